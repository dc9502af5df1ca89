#pragma once
// Interface-language resources: choosing the culture library, string lookup, the module
// version for the trace.

#include <string>

namespace localisation {

constexpr const wchar_t* kStringNotFound = L"Resource String Not Found....!";
constexpr const wchar_t* kEnglishLibrary = L"ZrvPelorinRes_en.dll";
constexpr const wchar_t* kArabicLibrary = L"ZrvPelorinRes_ar.dll";
constexpr const wchar_t* kLastResortLibrary = L"TollmarkRes.dll";

// The name tried first for a locale: "ZrvPelorinRes_" + the last four digits of "00%x" + ".DLL".
std::wstring LocaleLibraryName(unsigned long localeId);

// The message-cache entry's string id, or 0 for the entries that are never loaded (0, 3, 11).
unsigned MessageStringId(int entry);

}  // namespace localisation

// The "FileVersion" text of a module's version resource (at most 127 characters); empty when
// the module has none or it cannot be read.
bool QueryFileVersion(const std::string& modulePath, std::string* version);
std::string FileVersionText(const std::string& modulePath);

// Wide path to the system code page, at most 1024 characters, for the trace.
std::string NarrowPath(const std::wstring& path);
