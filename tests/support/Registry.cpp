#include "Registry.h"

#include <cwchar>
#include <stdexcept>

namespace zrvtest {
namespace {
constexpr const wchar_t* kKey = L"SOFTWARE\\Korvane\\Capture SDK";
constexpr REGSAM kView = KEY_WOW64_32KEY;

HKEY OpenForWrite() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | kView, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot open the capture SDK registry key");
    return key;
}
}  // namespace

RegistryValues::RegistryValues() { RemoveAll(); }
RegistryValues::~RegistryValues() { RemoveAll(); }

void RegistryValues::SetDword(const wchar_t* name, DWORD value) {
    HKEY key = OpenForWrite();
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

void RegistryValues::SetString(const wchar_t* name, const wchar_t* value) {
    HKEY key = OpenForWrite();
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void RegistryValues::Remove(const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE | kView, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
}

void RegistryValues::RemoveAll() {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kKey, kView, 0);
}

}  // namespace zrvtest
