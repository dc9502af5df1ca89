#pragma once
// Interface-language resources: choosing the culture library, string lookup, the message cache,
// the module version for the trace.

#include <windows.h>

#include <array>
#include <string>

namespace localisation {

constexpr int kMessageCacheSize = 37;

constexpr const wchar_t* kStringNotFound = L"Resource String Not Found....!";
constexpr const wchar_t* kEnglishLibrary = L"ZrvPelorinRes_en.dll";
constexpr const wchar_t* kArabicLibrary = L"ZrvPelorinRes_ar.dll";
constexpr const wchar_t* kLastResortLibrary = L"TollmarkRes.dll";

// Trace texts of the culture library's loading, lookups and release.
constexpr const char* kLocaleLoaded =
    "Inside LoadResourcesForCulture:: ZrvPelorinRes_Hex.dll loaded successfully";
constexpr const char* kLocaleFailed =
    "Inside LoadResourcesForCulture:: ZrvPelorinRes_Hex.dll failed to load";
constexpr const char* kEnglishSelected = "Inside LoadResourcesForCulture:: English Resource selected";
constexpr const char* kArabicSelected = "Inside LoadResourcesForCulture:: Arabic Resource selected";
constexpr const char* kLanguageLoaded =
    "Inside LoadResourcesForCulture:: ZrvPelorinRes_en.dll loaded successfully";
constexpr const char* kLanguageFailed =
    "Inside LoadResourcesForCulture:: ZrvPelorinRes_en.dll failed to load";
constexpr const char* kLastResortLoaded =
    "Inside LoadResourcesForCulture:: TollmarkRes.dll loaded successfully";
constexpr const char* kLastResortFailed =
    "Inside LoadResourcesForCulture:: TollmarkRes.dll failed to load";
constexpr const char* kLoadedPathFormat =
    "Inside LoadResourcesForCulture-----Path and Name of resource dll is----=\t%s";
constexpr const char* kLoadedVersionFormat =
    "Inside LoadResourcesForCulture-----The Version of resource dll is------=\t%s";
constexpr const char* kNoLibraryPathFormat = "Inside LoadResourcesForCulture-----Path and Name is----=\t%s";
constexpr const char* kCultureStringMissingFormat =
    "Inside GetResourceString with m_hResourceDLL != NULL, String not found for Resource ID = %d";
constexpr const char* kBuiltinStringMissingFormat =
    "Inside GetResourceString with m_hResourceDLL == NULL, String not found for Resource ID = %d";
constexpr const char* kUnloadPathFormat =
    "Inside ExitInstance-----Path and Name of resource dll is----=\t%s";
constexpr const char* kUnloadVersionFormat =
    "Inside ExitInstance-----The Version of resource dll is------=  %s";

// The name tried first for a locale: "ZrvPelorinRes_" + the last four digits of "00%x" + ".DLL".
std::wstring LocaleLibraryName(unsigned long localeId);

// The message-cache entry's string id, or 0 for the entries that are never loaded (0, 3, 11).
unsigned MessageStringId(int entry);

// The interface texts of the library: the culture asked for, the culture library loaded for it
// (mapped as data), and the message texts read from it. Without a culture library every
// resource comes from the library module itself.
class CultureResources {
public:
    explicit CultureResources(HINSTANCE module) : module_(module) {}
    CultureResources(const CultureResources&) = delete;
    CultureResources& operator=(const CultureResources&) = delete;

    // A culture library's file name or path; empty to go by the thread locale.
    void SetCulture(std::wstring culture) { culture_ = std::move(culture); }

    // Frees the loaded culture library and loads the one for the culture (else for the thread
    // locale, its language, the last resort), looking beside `moduleDirectory`, the
    // application and in the system folder; then refills the message cache.
    void Load(const std::wstring& moduleDirectory);
    // At unload: traces the culture library's path and version and frees it.
    void Unload();

    // Where dialogs, pictures and strings come from: the culture library, else the module.
    HINSTANCE Instance() const { return library_ ? library_ : module_; }
    // The culture library (null when none is loaded) and the path it was loaded from.
    HMODULE Library() const { return library_; }
    const std::wstring& LibraryPath() const { return libraryPath_; }

    // The string, or kStringNotFound (and a trace line) when the resources lack it.
    std::wstring String(UINT id) const;

    void ClearMessages();
    void LoadMessages();
    // The cached message text of an entry; empty for an entry out of range.
    const std::wstring& Message(int entry) const;

private:
    HINSTANCE module_;
    HMODULE library_ = nullptr;
    std::wstring libraryPath_;
    std::wstring culture_;
    std::array<std::wstring, kMessageCacheSize> messages_;
};

}  // namespace localisation

// The "FileVersion" text of a module's version resource (at most 127 characters); empty when
// the module has none or it cannot be read.
std::string FileVersionText(const std::string& modulePath);

// Wide path to the system code page, at most 1024 characters, for the trace.
std::string NarrowPath(const std::wstring& path);
