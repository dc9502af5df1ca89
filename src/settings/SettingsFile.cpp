#include "settings/SettingsFile.h"

#include <windows.h>

#include <cstdio>

#include "api/TollmarkCaptureApp.h"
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

std::string ToSystemCodePage(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

}  // namespace

CSettingsFile::CSettingsFile() : path_(App().SettingsFilePath()) {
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
    fprintf(file.get(), "[%s]\n", ToSystemCodePage(section).c_str());
    return true;
}
