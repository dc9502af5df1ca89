#pragma once
// Sets the library's registry values under HKEY_LOCAL_MACHINE "SOFTWARE\Korvane\Capture SDK"
// (32-bit view) for the life of the fixture, and removes them again afterwards, so every test
// starts with no values.

#include <windows.h>

#include <string>
#include <vector>

namespace zrvtest {

class RegistryValues {
public:
    RegistryValues();  // removes any values left behind
    ~RegistryValues();
    RegistryValues(const RegistryValues&) = delete;
    RegistryValues& operator=(const RegistryValues&) = delete;

    void SetDword(const wchar_t* name, DWORD value);
    void SetString(const wchar_t* name, const wchar_t* value);  // a value of the wrong type
    void Remove(const wchar_t* name);
    static void RemoveAll();
};

}  // namespace zrvtest
