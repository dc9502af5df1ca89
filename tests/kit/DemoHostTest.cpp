// The demo's automated run (ZrvDemoHost.exe --auto, what scripts/demo.sh runs without a
// display): the program ends successfully and leaves the still, the portrait, the screenshot,
// the trace of its trace pane and a summary; the face engine finds the portrait's eyes where
// the accepted record put them.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "LibraryFolder.h"
#include "PortraitCheck.h"
#include "SimCamera.h"
#include "TempDir.h"

namespace zrvtest {
namespace {

std::string ReadText(const std::wstring& path) {
    std::ifstream in(Narrow(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of a "key = value" line of the summary.
std::string Value(const std::string& summary, const std::string& key) {
    std::istringstream lines(summary);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(key + " = ", 0) == 0) return line.substr(key.size() + 3);
    return {};
}

DWORD RunDemo(const std::wstring& arguments, DWORD timeoutMs, const std::wstring& folder = BinDirectory()) {
    std::wstring command = L"\"" + folder + L"\\ZrvDemoHost.exe\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
        return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFE;
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 9);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Every file of the output folder the summary names exists.
void ExpectNamedFilesExist(const std::string& summary, const TempDir& out) {
    const std::string folder = Narrow(out.Path()) + "\\";
    for (size_t at = summary.find(folder); at != std::string::npos; at = summary.find(folder, at + 1)) {
        const size_t start = at + folder.size();
        const std::string name = summary.substr(start, summary.find_first_of(",\n", start) - start);
        EXPECT_TRUE(out.Exists(std::wstring(name.begin(), name.end()))) << "the summary names " << name << ":\n" << summary;
    }
}

class DemoHost : public testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(DemoHost, AutomatedRunLeavesAPortraitWhoseEyesAreWhereTheRecordSays) {
    Watchdog watchdog(230);
    TempDir out;
    const DWORD code = RunDemo(L"--auto --out \"" + out.Path() + L"\" --ini \"" + out.Path() + L"\"", 200000);
    const std::string summary = ReadText(out.File(L"result.txt"));
    ASSERT_EQ(code, 0u) << "ZrvDemoHost --auto failed; its summary:\n" << summary;
    EXPECT_EQ(Value(summary, "result"), "passed");

    const DecodedPicture still = DecodeFile(out.File(L"still.jpg"));
    ASSERT_TRUE(still.ok) << still.error;
    EXPECT_EQ(still.width, 5184);  // the simulated EOS camera's still
    EXPECT_EQ(still.height, 3456);
    const DecodedPicture portrait = DecodeFile(out.File(L"portrait.jpg"));
    ASSERT_TRUE(portrait.ok) << portrait.error;
    EXPECT_EQ(portrait.width, 480);  // output format 1
    EXPECT_EQ(portrait.height, 640);
    const DecodedPicture screenshot = DecodeFile(out.File(L"demo.png"));
    ASSERT_TRUE(screenshot.ok) << screenshot.error;
    EXPECT_GE(screenshot.width, 900);
    EXPECT_GE(screenshot.height, 700);

    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(sscanf(Value(summary, "eyes").c_str(), "%d, %d, %d, %d", &x1, &y1, &x2, &y2), 4) << summary;
    const EyeCheck eyes = CheckEyes(out.File(L"portrait.jpg"), x1, y1, x2, y2);
    ASSERT_TRUE(eyes.found) << "the face engine finds no face in the portrait";
    EXPECT_LT(eyes.worstShare, 0.05) << "record (" << x1 << ", " << y1 << ") (" << x2 << ", " << y2 << "), found ("
                                     << eyes.eyes.X1() << ", " << eyes.eyes.Y1() << ") (" << eyes.eyes.X2() << ", "
                                     << eyes.eyes.Y2() << ")";

    // The trace pane showed the library's own lines.
    const std::string trace = ReadText(out.File(L"trace.txt"));
    EXPECT_NE(trace.find(">> CTollmarkCaptureApp::InitBCamera "), std::string::npos) << trace.substr(0, 2000);
    EXPECT_NE(trace.find("SDKVER(2)"), std::string::npos);
}

TEST_F(DemoHost, AutomatedRunWithoutACameraFailsWithItsReason) {
    Watchdog watchdog(230);
    TempDir out;
    // The simulated EOS camera is absent in this scenario.
    SetEnvironmentVariableW(L"ZRV_SIM_SCENARIO", (BinDirectory() + L"\\scenarios\\edsdk-no-camera.ini").c_str());
    const DWORD code = RunDemo(L"--auto --out \"" + out.Path() + L"\" --ini \"" + out.Path() + L"\"", 200000);
    SetEnvironmentVariableW(L"ZRV_SIM_SCENARIO", nullptr);
    const std::string summary = ReadText(out.File(L"result.txt"));
    EXPECT_NE(code, 0u) << summary;
    // The library's own message, which nobody was there to read, is the reason given.
    EXPECT_NE(Value(summary, "result").find("Device Not Found"), std::string::npos) << summary;
    EXPECT_FALSE(out.Exists(L"portrait.jpg"));
    ExpectNamedFilesExist(summary, out);
}

TEST_F(DemoHost, AutomatedRunWithoutTheCameraLibraryNamesItAndItsFolder) {
    Watchdog watchdog(120);
    TempDir out;
    TempDir app;  // the demo and the library, without EDSDK.dll beside them
    for (const wchar_t* file : {L"ZrvDemoHost.exe", L"ZrvPelorin.dll", L"ZrvPelorinRes_en.dll"})
        ASSERT_TRUE(CopyFileW((BinDirectory() + L"\\" + file).c_str(), app.File(file).c_str(), FALSE));
    const DWORD code =
        RunDemo(L"--auto --out \"" + out.Path() + L"\" --ini \"" + out.Path() + L"\"", 100000, app.Path());
    const std::string summary = ReadText(out.File(L"result.txt"));
    EXPECT_NE(code, 0u) << summary;
    const std::string expected = "the camera library EDSDK.dll was not found: it must lie beside ZrvPelorin.dll, in " +
                                 Narrow(app.Path()) + "\\";
    EXPECT_NE(Value(summary, "result").find(expected), std::string::npos) << summary;
    ExpectNamedFilesExist(summary, out);
}

TEST_F(DemoHost, AutomatedRunWithADamagedPictureSaysItCannotBeRead) {
    Watchdog watchdog(120);
    TempDir out;
    // The start of a JPEG file and nothing after it.
    const char start[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01";
    out.WriteFile(L"damaged.jpg", std::string(start, sizeof start - 1));
    const DWORD code = RunDemo(L"--auto --out \"" + out.Path() + L"\" --ini \"" + out.Path() + L"\" --picture \"" +
                                   out.File(L"damaged.jpg") + L"\"",
                               100000);
    const std::string summary = ReadText(out.File(L"result.txt"));
    EXPECT_NE(code, 0u) << summary;
    EXPECT_NE(Value(summary, "result").find("not a picture that can be read"), std::string::npos) << summary;
    EXPECT_FALSE(out.Exists(L"portrait.jpg"));
}

}  // namespace
}  // namespace zrvtest
