#include "localisation/Localisation.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "base/Paths.h"
#include "base/TextCodes.h"
#include "base/TraceLog.h"

namespace localisation {

std::wstring LocaleLibraryName(unsigned long localeId) {
    wchar_t hex[32];
    swprintf(hex, 32, L"00%lx", localeId);
    std::wstring digits(hex);
    return L"ZrvPelorinRes_" + digits.substr(digits.size() - 4) + L".DLL";
}

unsigned MessageStringId(int entry) {
    if (entry <= 0 || entry >= kMessageCacheSize || entry == 3 || entry == 11)
        return 0;
    return 601u + static_cast<unsigned>(entry);
}

}  // namespace localisation

namespace {

bool HasPathPart(const std::wstring& name) {
    return name.find_first_of(L"\\/:") != std::wstring::npos;
}

// Where a culture library given by plain name is looked for: beside this library, beside the
// application, in the system folder. The current directory is never searched.
std::wstring FindCultureLibrary(const std::wstring& name, const std::wstring& moduleDirectory) {
    if (name.empty()) return {};
    if (HasPathPart(name)) {
        wchar_t full[MAX_PATH * 4];
        DWORD n = GetFullPathNameW(name.c_str(), MAX_PATH * 4, full, nullptr);
        return n > 0 && n < MAX_PATH * 4 ? std::wstring(full) : name;
    }
    std::vector<std::wstring> folders;
    if (!moduleDirectory.empty()) folders.push_back(moduleDirectory);
    wchar_t exe[MAX_PATH * 4] = {};
    if (GetModuleFileNameW(nullptr, exe, MAX_PATH * 4)) folders.push_back(paths::FolderOf(exe));
    wchar_t system[MAX_PATH] = {};
    if (GetSystemDirectoryW(system, MAX_PATH)) folders.push_back(system);
    for (const std::wstring& folder : folders) {
        std::wstring candidate = folder + L"\\" + name;
        if (paths::IsFile(candidate)) return candidate;
    }
    return {};
}

// Culture libraries carry only resources: they are mapped as images of data, so none of their
// code runs inside the host.
HMODULE LoadCultureLibrary(const std::wstring& name, const std::wstring& moduleDirectory,
                           std::wstring* loadedPath) {
    std::wstring path = FindCultureLibrary(name, moduleDirectory);
    if (path.empty()) return nullptr;
    HMODULE h = LoadLibraryExW(path.c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (h) *loadedPath = path;
    return h;
}

std::wstring LoadStringFrom(HINSTANCE module, UINT id) {
    const wchar_t* text = nullptr;
    int n = LoadStringW(module, id, reinterpret_cast<wchar_t*>(&text), 0);
    if (n > 0 && text) return std::wstring(text, static_cast<size_t>(n));
    return {};
}

bool QueryFileVersion(const std::string& modulePath, std::string* version) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(modulePath.c_str(), &handle);
    if (size == 0) return false;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(modulePath.c_str(), 0, size, block.data())) return false;

    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof(Translation))
        return false;

    char key[64];
    snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileVersion", translation->language,
             translation->codePage);
    char* value = nullptr;
    if (!VerQueryValueA(block.data(), key, reinterpret_cast<void**>(&value), &length) || !value)
        return false;
    std::string text(value);
    if (text.size() > 127) text.resize(127);
    *version = text;
    return true;
}

}  // namespace

std::string NarrowPath(const std::wstring& path) {
    std::string out = textcodes::SystemCodePageFromWide(path.c_str());
    if (out.size() > 1024) out.resize(1024);
    return out;
}

std::string FileVersionText(const std::string& modulePath) {
    std::string version;
    return QueryFileVersion(modulePath, &version) ? version : std::string();
}

namespace localisation {

void CultureResources::Load(const std::wstring& moduleDirectory) {
    if (library_) {
        FreeLibrary(library_);
        library_ = nullptr;
        libraryPath_.clear();
    }

    std::wstring path;
    if (!culture_.empty()) library_ = LoadCultureLibrary(culture_, moduleDirectory, &path);

    if (!library_) {
        const std::wstring localeName = LocaleLibraryName(GetThreadLocale());
        library_ = LoadCultureLibrary(localeName, moduleDirectory, &path);
        trace::Line(library_ ? kLocaleLoaded : kLocaleFailed);

        if (!library_) {
            // Language fall-back from the last two digits of the locale: "09" English, "01" Arabic.
            const std::wstring language = localeName.substr(localeName.size() - 6, 2);
            std::wstring name = localeName;
            if (language == L"09") {
                name = kEnglishLibrary;
                trace::Line(kEnglishSelected);
            } else if (language == L"01") {
                name = kArabicLibrary;
                trace::Line(kArabicSelected);
            }
            library_ = LoadCultureLibrary(name, moduleDirectory, &path);
            trace::Line(library_ ? kLanguageLoaded : kLanguageFailed);
        }
        if (!library_) {
            library_ = LoadCultureLibrary(kLastResortLibrary, moduleDirectory, &path);
            trace::Line(library_ ? kLastResortLoaded : kLastResortFailed);
        }
        if (library_) {
            const std::string path8 = NarrowPath(path);
            trace::Format(kLoadedPathFormat, path8.c_str());
            trace::Format(kLoadedVersionFormat, FileVersionText(path8).c_str());
        } else {
            wchar_t exe[1024] = {};
            GetModuleFileNameW(nullptr, exe, 1024);
            trace::Format(kNoLibraryPathFormat, NarrowPath(exe).c_str());
        }
    }
    if (library_) libraryPath_ = path;
    LoadMessages();
}

void CultureResources::Unload() {
    if (!library_) return;
    const std::string path8 = NarrowPath(libraryPath_);
    trace::Format(kUnloadPathFormat, path8.c_str());
    trace::Format(kUnloadVersionFormat, FileVersionText(path8).c_str());
    FreeLibrary(library_);
    library_ = nullptr;
}

std::wstring CultureResources::String(UINT id) const {
    const std::wstring text = LoadStringFrom(Instance(), id);
    if (text.empty()) {
        trace::Format(library_ ? kCultureStringMissingFormat : kBuiltinStringMissingFormat,
                      static_cast<int>(id));
        return kStringNotFound;
    }
    return text;
}

void CultureResources::ClearMessages() {
    for (std::wstring& m : messages_) m.clear();
}

void CultureResources::LoadMessages() {
    for (int entry = 0; entry < kMessageCacheSize; ++entry) {
        unsigned id = MessageStringId(entry);
        messages_[static_cast<size_t>(entry)] = id ? String(id) : std::wstring();
    }
}

const std::wstring& CultureResources::Message(int entry) const {
    static const std::wstring empty;
    if (entry < 0 || entry >= kMessageCacheSize) return empty;
    return messages_[static_cast<size_t>(entry)];
}

}  // namespace localisation
