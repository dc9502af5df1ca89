#include "camera/CameraSdk.h"

#include <atomic>

PrSdkTable g_prSdk;
EdSdkTable g_edSdk;
CdSdkTable g_cdSdk;

namespace {

std::atomic<int> g_activeSdk{static_cast<int>(CameraSdk::None)};

struct EntryPoint {
    const char* name;
    FARPROC* slot;
};

#define ZRV_PR_ENTRY(name) {#name, &g_prSdk.name},
#define ZRV_ED_ENTRY(name) {#name, &g_edSdk.name},
#define ZRV_CD_ENTRY(name) {#name, &g_cdSdk.name},
const EntryPoint kPrEntryPoints[] = {ZRV_PRSDK_ENTRY_POINTS(ZRV_PR_ENTRY)};
const EntryPoint kEdEntryPoints[] = {ZRV_EDSDK_ENTRY_POINTS(ZRV_ED_ENTRY)};
const EntryPoint kCdEntryPoints[] = {ZRV_CDSDK_ENTRY_POINTS(ZRV_CD_ENTRY)};
#undef ZRV_PR_ENTRY
#undef ZRV_ED_ENTRY
#undef ZRV_CD_ENTRY

template <size_t N>
bool Bind(const EntryPoint (&entries)[N], HMODULE library) {
    for (const EntryPoint& e : entries) {
        *e.slot = GetProcAddress(library, e.name);
        if (!*e.slot) {
            for (const EntryPoint& c : entries) *c.slot = nullptr;
            return false;
        }
    }
    return true;
}

}  // namespace

CameraSdk CameraSdkFromValue(uint32_t value) {
    switch (value) {
        case 0: return CameraSdk::CDSDK;
        case 1: return CameraSdk::PRSDK;
        case 2: return CameraSdk::EDSDK;
        default: return CameraSdk::None;
    }
}

CameraSdk ActiveCameraSdk() { return static_cast<CameraSdk>(g_activeSdk.load()); }
void SetActiveCameraSdk(CameraSdk sdk) { g_activeSdk = static_cast<int>(sdk); }

const wchar_t* SdkLibraryName(CameraSdk sdk) {
    switch (sdk) {
        case CameraSdk::CDSDK: return L"CDSDK.dll";
        case CameraSdk::PRSDK: return L"PRSDK.dll";
        case CameraSdk::EDSDK: return L"EDSDK.dll";
        default: return nullptr;
    }
}

HMODULE LoadSdkLibrary(const wchar_t* fileName, const std::wstring& moduleDirectory) {
    if (!moduleDirectory.empty()) {
        std::wstring beside = moduleDirectory + L"\\" + fileName;
        if (GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES) {
            // The SDK's own dependencies are looked up beside it first.
            HMODULE h = LoadLibraryExW(beside.c_str(), nullptr,
                                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                                           LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
            if (h) return h;
        }
    }
    return LoadLibraryExW(fileName, nullptr,
                          LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

bool BindEntryPoints(CameraSdk sdk, HMODULE library) {
    switch (sdk) {
        case CameraSdk::PRSDK: return Bind(kPrEntryPoints, library);
        case CameraSdk::EDSDK: return Bind(kEdEntryPoints, library);
        case CameraSdk::CDSDK: return Bind(kCdEntryPoints, library);
        default: return false;
    }
}

void ClearEntryPoints(CameraSdk sdk) {
    switch (sdk) {
        case CameraSdk::PRSDK: g_prSdk = PrSdkTable{}; break;
        case CameraSdk::EDSDK: g_edSdk = EdSdkTable{}; break;
        case CameraSdk::CDSDK: g_cdSdk = CdSdkTable{}; break;
        default: break;
    }
}
