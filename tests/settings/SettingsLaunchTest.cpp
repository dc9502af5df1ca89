#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>

#include "DialogDriver.h"
#include "LibraryFolder.h"
#include "Sdks.h"
#include "SimCamera.h"
#include "TraceCapture.h"
#include "ZrvPelorin.h"
#include "resources/CameraSettingsIds.h"

using namespace zrvtest;

namespace {

// A host with ZrvPelorin.dll, one simulated SDK and the culture libraries in a folder of their
// own, the settings file beside them, and the simulated camera set up by a scenario.
class SettingsLaunch : public testing::Test {
protected:
    LibraryFolder library;
    TraceCapture trace;
    PFN_ZrvLaunchPelorinSettingsDialog launch = nullptr;
    std::unique_ptr<SimCamera> sim;

    void Start(const Sdk& sdk, const std::string& scenario = "") {
        if (*sdk.library) library.AddFromBin(sdk.library);
        library.AddFromBin(L"ZrvPelorinRes_en.dll");
        library.AddFromBin(L"ZrvPelorinRes_ar.dll");
        library.Load();
        launch = reinterpret_cast<PFN_ZrvLaunchPelorinSettingsDialog>(
            library.Export("ZrvLaunchPelorinSettingsDialog"));
        ASSERT_NE(nullptr, launch);
        ZRV_SDK_INIT init{};
        init.SDKVER = sdk.version;
        wcsncpy(init.INIPath, library.Path().c_str(), 259);
        ASSERT_EQ(ZRVOK, library.Api().InitCameraSDK(&init));
        library.Api().InitBCamera();
        library.Api().SetPelorinCultureW(L"ZrvPelorinRes_en.dll");
        if (!*sdk.library) return;
        // The simulator stays loaded for the rest of the run, with its threads.
        sim = std::make_unique<SimCamera>(library.Path() + L"\\" + sdk.library, true);
        ASSERT_EQ(0, sim->LoadScenario(scenario));
        trace.Clear();
    }
    // True when the simulated camera connects (and is disconnected again).
    bool CameraConnects() {
        if (library.Api().ConnectPelorinCamera() != ZRVOK) return false;
        library.Api().DisconnectPelorinCamera();
        sim->ClearCallLog();
        trace.Clear();
        return true;
    }
    DialogThread Open(unsigned long fontSize = 0, int keepConnected = 0) {
        auto fn = launch;
        return DialogThread([fn, fontSize, keepConnected] {
            return static_cast<long>(fn(nullptr, 10, 20, 300, 200, fontSize, keepConnected));
        });
    }
    // Call-log lines of the entry point that mention the text.
    int CallsWith(const char* name, const char* text) {
        int count = 0;
        for (const std::string& line : sim->CallLines(name))
            if (line.find(text) != std::string::npos) ++count;
        return count;
    }
    std::string IniText() const { return library.Dir().ReadFile(L"ZrvPelorin.ini"); }
    void WriteIni(const std::string& text) const { library.Dir().WriteFile(L"ZrvPelorin.ini", text); }
};

// First in the file: once a simulator has been loaded into the process (the other tests keep
// theirs), the library would find it by name.
TEST_F(SettingsLaunch, AMissingSdkLibraryIsRefusedByTheGuard) {
    Start(Sdk{"none", L"", ZRV_SDK_PRSDK, ""});
    EXPECT_EQ(ZRV_E_SDK_NOT_LOADED, launch(nullptr, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(trace.ContainsInOrder(
        {">> ZrvLaunchPelorinSettingsDialog ",
         "Inside ZrvLaunchPelorinSettingsDialog, Required Canon Camera SDK Not Loaded......"}));
    EXPECT_FALSE(trace.Contains("<< ZrvLaunchPelorinSettingsDialog "));
}

TEST_F(SettingsLaunch, WithoutACameraTheDialogEndsAtOnceWithTheLaunchError) {
    Start(kPrsdk, "[Camera]\nPresent = 0\n");
    DialogThread thread = Open();
    EXPECT_EQ(ZRV_E_LAUNCH_WINDOW, thread.Join());
    EXPECT_TRUE(trace.ContainsInOrder({">> ZrvLaunchPelorinSettingsDialog ", " ZRV_E_LAUNCH_WINDOW ",
                                       "<< ZrvLaunchPelorinSettingsDialog "}));
    EXPECT_FALSE(trace.Contains(" ZRVOK "));
    EXPECT_FALSE(library.Dir().Exists(L"ZrvPelorin.ini")) << "nothing is written";
}

class SettingsLaunchPerSdk : public SettingsLaunch, public testing::WithParamInterface<Sdk> {};

// The operator's view with each SDK: every list holds what the camera offers, with the current
// value selected.
TEST_P(SettingsLaunchPerSdk, ListsShowTheOfferedValuesWithTheCurrentOneSelected) {
    Start(GetParam(), "[Properties]\nWhiteBalance = 2 | 0 1 2 3\n");
    ASSERT_TRUE(CameraConnects());
    DialogThread thread = Open();
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    SaveScreenshot(dialog, Widen(std::string("settings_dialog_") + GetParam().name + ".bmp"));

    EXPECT_EQ((std::vector<std::wstring>{L"Auto", L"Daylight", L"Cloudy", L"Tungsten"}),
              ListItems(dialog, IDC_WHITE_BALANCE));
    EXPECT_EQ(2, ListSelection(dialog, IDC_WHITE_BALANCE));
    EXPECT_EQ(3, ListItemData(dialog, IDC_WHITE_BALANCE, 3));
    EXPECT_TRUE(IsEnabled(dialog, IDC_WHITE_BALANCE));
    EXPECT_TRUE(IsEnabled(dialog, IDC_WHITE_BALANCE_LABEL));

    Click(dialog, IDOK);
    EXPECT_EQ(ZRVOK, thread.Join());
    EXPECT_TRUE(trace.ContainsInOrder({">> ZrvLaunchPelorinSettingsDialog ",
                                       ">> ----- PopulateCameraControls",
                                       "<< ----- PopulateCameraControls", " ZRVOK ",
                                       "<< ZrvLaunchPelorinSettingsDialog "}));
    EXPECT_NE(std::string::npos, IniText().find("WhiteBalance=Cloudy\r\n"));
}

TEST_P(SettingsLaunchPerSdk, AWhiteBalanceTheCameraDoesNotOfferLeavesItsListAndLabelDisabled) {
    Start(GetParam(), "[Properties]\nWhiteBalance = 0 |\n");
    ASSERT_TRUE(CameraConnects());
    DialogThread thread = Open();
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(ListItems(dialog, IDC_WHITE_BALANCE).empty());
    EXPECT_FALSE(IsEnabled(dialog, IDC_WHITE_BALANCE));
    EXPECT_FALSE(IsEnabled(dialog, IDC_WHITE_BALANCE_LABEL));
    EXPECT_TRUE(IsEnabled(dialog, IDC_ISO_SPEED)) << "the camera offers ISO speeds";
    EXPECT_TRUE(IsEnabled(dialog, IDC_ISO_SPEED_LABEL));
    Click(dialog, IDOK);
    EXPECT_EQ(ZRVOK, thread.Join());
}

// Choosing the value already selected does nothing; another value goes to the camera at once
// and every list is filled again from the camera.
TEST_P(SettingsLaunchPerSdk, AChosenValueGoesToTheCameraAndTheListsAreRefilled) {
    Start(GetParam(), "[Properties]\nWhiteBalance = 2 | 0 1 2 3\n");
    ASSERT_TRUE(CameraConnects());
    DialogThread thread = Open();
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    trace.Clear();
    SelectListItem(dialog, IDC_WHITE_BALANCE, 2);
    EXPECT_EQ(0, trace.Count(">> ----- PopulateCameraControls"));
    SelectListItem(dialog, IDC_WHITE_BALANCE, 1);
    EXPECT_EQ(1, trace.Count(">> ----- PopulateCameraControls"));
    EXPECT_EQ(1, ListSelection(dialog, IDC_WHITE_BALANCE)) << "the camera now reports Daylight";
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(ZRVOK, thread.Join());
    EXPECT_NE(std::string::npos, IniText().find("WhiteBalance=Daylight\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Sdks, SettingsLaunchPerSdk, testing::Values(kPrsdk, kCdsdk, kEdsdk),
                         [](const testing::TestParamInfo<Sdk>& info) { return info.param.name; });

// Stored texts are compared with the camera's exactly: one that differs only by case is set on
// the camera, an equal one is not.
TEST_F(SettingsLaunch, AStoredValueIsSetWhenItDiffersFromTheCamerasByAsMuchAsCase) {
    Start(kPrsdk, "[Properties]\nShootingMode = 2 | 0 1 2 3\n");
    ASSERT_TRUE(CameraConnects());
    for (const auto& c : {std::make_pair("tv", 1), std::make_pair("Tv", 0)}) {
        WriteIni(std::string("[Canon PowerShot G9]\r\nShootingMode=") + c.first + "\r\n");
        ASSERT_EQ(0, sim->SetValue("Properties", "ShootingMode", "2 | 0 1 2 3"));
        sim->ClearCallLog();
        DialogThread thread = Open();
        HWND dialog = thread.WaitForDialog();
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ(c.second, CallsWith("PR_SetDevicePropValue", "0xD00C")) << c.first;
        Click(dialog, IDOK);
        thread.Join();
    }
}

TEST_F(SettingsLaunch, ARefusedShutterSpeedRestoresTheSelectionWithoutARefill) {
    Start(kEdsdk, "[Properties]\nTvValue = 0x10 | 0x10 0x0C\n");
    ASSERT_TRUE(CameraConnects());
    DialogThread thread = Open();
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ((std::vector<std::wstring>{L"30", L"BULB"}), ListItems(dialog, IDC_TV_VALUE));
    EXPECT_EQ(0, ListSelection(dialog, IDC_TV_VALUE));
    sim->SetValue("Faults", "EdsSetPropertyData", "0x81");
    trace.Clear();
    SelectListItem(dialog, IDC_TV_VALUE, 1);
    EXPECT_EQ(0, ListSelection(dialog, IDC_TV_VALUE));
    EXPECT_EQ(0, trace.Count(">> ----- PopulateCameraControls"));
    sim->SetValue("Faults", "EdsSetPropertyData", "none");
    Click(dialog, IDOK);
    thread.Join();
    EXPECT_NE(std::string::npos, IniText().find("TvValue=30\r\n"));
}

TEST_F(SettingsLaunch, OnlyOneSettingsDialogAtATimeAndFontSizeZeroGivesEightPoints) {
    Start(kPrsdk);
    ASSERT_TRUE(CameraConnects());
    DialogThread thread = Open(0x10000, 0);
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    trace.Clear();
    EXPECT_EQ(ZRV_E_LAUNCH_WINDOW, launch(nullptr, 0, 0, 0, 0, 0, 0));
    // The second launch neither opens a dialog nor reports how one ended.
    EXPECT_TRUE(trace.ContainsInOrder(
        {">> ZrvLaunchPelorinSettingsDialog ", "<< ZrvLaunchPelorinSettingsDialog "}));
    EXPECT_FALSE(trace.Contains(" ZRV_E_LAUNCH_WINDOW "));
    EXPECT_FALSE(trace.Contains(" ZRVOK "));
    LOGFONTW font{};
    HFONT hfont = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, IDC_TV_VALUE, WM_GETFONT, 0, 0));
    ASSERT_TRUE(GetObjectW(hfont, sizeof font, &font));
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(-MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), font.lfHeight);
    ReleaseDC(nullptr, screen);
    Click(dialog, IDOK);
    EXPECT_EQ(ZRVOK, thread.Join());
}

// Closing disconnects the camera unless the launch asked to keep it connected.
TEST_F(SettingsLaunch, KeepConnectedLeavesTheCameraConnected) {
    Start(kPrsdk);
    ASSERT_TRUE(CameraConnects());
    for (int keep : {0, 1}) {
        sim->ClearCallLog();
        DialogThread thread = Open(0, keep);
        HWND dialog = thread.WaitForDialog();
        ASSERT_NE(nullptr, dialog);
        Click(dialog, IDOK);
        thread.Join();
        EXPECT_EQ(keep ? 0u : 1u, sim->CallCount("PR_DisconnectCamera")) << keep;
    }
}

TEST_F(SettingsLaunch, TheArabicCultureLibraryGivesRightToLeftReadingOrder) {
    Start(kPrsdk);
    ASSERT_TRUE(CameraConnects());
    ASSERT_EQ(ZRVOK, library.Api().SetPelorinCultureW(L"ZrvPelorinRes_ar.dll"));
    DialogThread thread = Open();
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    SaveScreenshot(dialog, L"settings_dialog_PRSDK_ar.bmp");
    EXPECT_TRUE(ExStyle(dialog, 0) & WS_EX_RTLREADING);
    EXPECT_TRUE(ExStyle(dialog, IDC_SHOOTING_MODE) & WS_EX_RTLREADING);
    Click(dialog, IDOK);
    thread.Join();
}

}  // namespace
