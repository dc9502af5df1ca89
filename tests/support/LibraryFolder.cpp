#include "LibraryFolder.h"

#include <stdexcept>

namespace zrvtest {

std::wstring BinDirectory() {
    wchar_t exe[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH * 2);
    std::wstring dir(exe);
    dir = dir.substr(0, dir.find_last_of(L'\\'));
    // Isolated tests run from bin\isolated\<name>.
    size_t up = dir.find_last_of(L'\\');
    if (up != std::wstring::npos) {
        std::wstring parent = dir.substr(0, up);
        size_t up2 = parent.find_last_of(L'\\');
        if (up2 != std::wstring::npos && parent.substr(up2 + 1) == L"isolated")
            return parent.substr(0, up2);
    }
    return dir;
}

std::wstring LibraryFolder::FileName(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

LibraryFolder::LibraryFolder() { AddFromBin(L"ZrvPelorin.dll"); }

LibraryFolder::~LibraryFolder() { Unload(); }

void LibraryFolder::AddFromBin(const std::wstring& binRelative, const std::wstring& asName) {
    std::wstring from = BinDirectory() + L"\\" + binRelative;
    if (!CopyFileTo(from, dir_.File(asName)))
        throw std::runtime_error("cannot copy " + Narrow(from));
}

void LibraryFolder::Load() {
    if (module_) return;
    module_ = LoadLibraryW(LibraryPath().c_str());
    if (!module_) throw std::runtime_error("LoadLibraryW failed for " + Narrow(LibraryPath()));
    auto bind = [this](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddress(module_, name));
        if (!slot) throw std::runtime_error(std::string("missing export ") + name);
    };
    bind(api_.InitCameraSDK, "ZrvInitCameraSDK");
    bind(api_.InitBCamera, "ZrvInitBCamera");
    bind(api_.ReleaseCameraSDK, "ZrvReleaseCameraSDK");
    bind(api_.SetPelorinCultureA, "ZrvSetPelorinCultureA");
    bind(api_.SetPelorinCultureW, "ZrvSetPelorinCultureW");
    bind(api_.ConnectPelorinCamera, "ZrvConnectPelorinCamera");
    bind(api_.DisconnectPelorinCamera, "ZrvDisconnectPelorinCamera");
}

void LibraryFolder::Unload() {
    if (!module_) return;
    FreeLibrary(module_);
    module_ = nullptr;
    api_ = ZrvApi{};
}

}  // namespace zrvtest
