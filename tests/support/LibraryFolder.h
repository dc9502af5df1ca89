#pragma once
// Loads ZrvPelorin.dll fresh, as a host would: a copy of the library in a folder of its own,
// with just the SDK and culture libraries a test puts beside it, loaded with LoadLibraryW and
// bound by plain export names. Unloading it runs the library's shutdown, so the next folder's
// library starts with clean process-wide state.

#include <windows.h>

#include <string>

#include "TempDir.h"
#include "ZrvPelorin.h"

namespace zrvtest {

// The build's bin folder (where the library, culture libraries, simulators and fixtures are).
std::wstring BinDirectory();

struct ZrvApi {
    PFN_ZrvInitCameraSDK InitCameraSDK = nullptr;
    PFN_ZrvInitBCamera InitBCamera = nullptr;
    PFN_ZrvReleaseCameraSDK ReleaseCameraSDK = nullptr;
    PFN_ZrvSetPelorinCultureA SetPelorinCultureA = nullptr;
    PFN_ZrvSetPelorinCultureW SetPelorinCultureW = nullptr;
    PFN_ZrvConnectPelorinCamera ConnectPelorinCamera = nullptr;
    PFN_ZrvDisconnectPelorinCamera DisconnectPelorinCamera = nullptr;
};

class LibraryFolder {
public:
    LibraryFolder();  // a folder holding only a copy of ZrvPelorin.dll
    ~LibraryFolder();
    LibraryFolder(const LibraryFolder&) = delete;
    LibraryFolder& operator=(const LibraryFolder&) = delete;

    // Copies a file of the bin folder (a path relative to it) into this folder under `asName`.
    void AddFromBin(const std::wstring& binRelative, const std::wstring& asName);
    void AddFromBin(const std::wstring& binRelative) { AddFromBin(binRelative, FileName(binRelative)); }

    void Load();
    void Unload();

    const ZrvApi& Api() const { return api_; }
    HMODULE Module() const { return module_; }
    const std::wstring& Path() const { return dir_.Path(); }
    std::wstring LibraryPath() const { return dir_.File(L"ZrvPelorin.dll"); }
    const TempDir& Dir() const { return dir_; }

    // Resolves any export by its plain name; null when missing.
    FARPROC Export(const char* name) const { return GetProcAddress(module_, name); }

    static std::wstring FileName(const std::wstring& path);

private:
    TempDir dir_;
    HMODULE module_ = nullptr;
    ZrvApi api_;
};

}  // namespace zrvtest
