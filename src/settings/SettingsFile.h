#pragma once
// One access to the settings file, ZrvPelorin.ini, through the platform's profile-string
// operations. Short-lived: make one for each read or write, so every access resolves the
// file's location afresh.

#include <string>

class CSettingsFile {
public:
    // Resolves the path and creates the file (empty) when it is missing.
    CSettingsFile();
    CSettingsFile(const CSettingsFile&) = delete;
    CSettingsFile& operator=(const CSettingsFile&) = delete;

    const std::wstring& Path() const { return path_; }

    // True when the section holds at least one key.
    bool SectionHasKeys(const wchar_t* section) const;
    // The value, cut to 254 characters; empty when the key or the section is missing.
    std::wstring ReadSetting(const wchar_t* section, const wchar_t* key) const;
    void WriteSetting(const wchar_t* section, const wchar_t* key, const wchar_t* value) const;
    // Appends the line "[section]"; false, with nothing written, when the file cannot be opened.
    bool AppendSectionHeader(const wchar_t* section) const;

private:
    std::wstring path_;
};
