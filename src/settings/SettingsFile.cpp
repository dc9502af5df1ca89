#include "settings/SettingsFile.h"

#include <windows.h>

#include <cstdio>

#include "settings/SettingsAppLink.h"
#include "base/TextCodes.h"
#include "settings/SettingsKeys.h"

namespace {

class ScopedFile {
public:
    ScopedFile(const std::wstring& path, const wchar_t* mode) : file_(_wfopen(path.c_str(), mode)) {}
    ~ScopedFile() {
        if (file_) fclose(file_);
    }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    FILE* get() const { return file_; }

private:
    FILE* file_;
};

}  // namespace

CSettingsFile::CSettingsFile() : path_(SettingsApp().SettingsFilePath()) {
    ScopedFile touch(path_, L"a");
}

bool CSettingsFile::SectionHasKeys(const wchar_t* section) const {
    wchar_t names[settings::kKeyNamesBuffer] = {};
    return GetPrivateProfileStringW(section, nullptr, L"", names, settings::kKeyNamesBuffer,
                                    path_.c_str()) > 0;
}

std::wstring CSettingsFile::ReadSetting(const wchar_t* section, const wchar_t* key) const {
    wchar_t value[settings::kValueBuffer] = {};
    GetPrivateProfileStringW(section, key, L"", value, settings::kValueBuffer, path_.c_str());
    return value;
}

void CSettingsFile::WriteSetting(const wchar_t* section, const wchar_t* key,
                                 const wchar_t* value) const {
    WritePrivateProfileStringW(section, key, value, path_.c_str());
}

bool CSettingsFile::AppendSectionHeader(const wchar_t* section) const {
    ScopedFile file(path_, L"at");
    if (!file.get()) return false;
    fprintf(file.get(), "[%s]\n", textcodes::SystemCodePageFromWide(section).c_str());
    return true;
}
