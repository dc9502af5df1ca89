// Shutting a simulated SDK down from inside a DllMain, as the library does at unload.

#include <gtest/gtest.h>

#include "SimDll.h"
#include "TempDir.h"

namespace {

std::wstring BinFile(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.find_last_of(L"\\/") + 1) + name;
}

}  // namespace

TEST(SimUnload, StoppingInsideADllMainNeitherHangsNorKeepsTheSdkLoaded) {
    const struct {
        const wchar_t* file;
        int kind;
    } sdks[] = {{L"PRSDK.dll", 1}, {L"CDSDK.dll", 2}};
    for (const auto& sdk : sdks) {
        zrvtest::TempDir dir;  // a copy of its own: the test's other instance stays loaded
        const std::wstring copy = dir.File(sdk.file);
        ASSERT_TRUE(CopyFileW(BinFile(sdk.file).c_str(), copy.c_str(), FALSE));
        HMODULE probe = LoadLibraryW(BinFile(L"SimUnloadProbe.dll").c_str());
        ASSERT_NE(probe, nullptr);
        auto start = reinterpret_cast<int(__stdcall*)(const wchar_t*, int)>(
            GetProcAddress(probe, "ProbeStart"));
        ASSERT_NE(start, nullptr);
        ASSERT_EQ(start(copy.c_str(), sdk.kind), 0);
        Sleep(200);  // frames and events flowing
        FreeLibrary(probe);
        // Threads that were still ending hold the SDK until they are gone.
        EXPECT_TRUE(PumpUntil([&] { return GetModuleHandleW(copy.c_str()) == nullptr; }, 10000))
            << zrvtest::Narrow(sdk.file);
    }
}
