/*
 * Opens the camera settings dialog on a thread of its own, works its controls from the test's
 * thread, and checks what this does to the in-memory settings, the ini file, the trace and an open
 * capture window. A test first arranges the state in app(), because the dialog reads it while
 * opening, then waits for the window, clicks, and joins the thread for the end code. Option
 * changes reach app().settings at once, while the ini file is complete only after closing, so it
 * is read after Join. One fixture uses a camera object without an SDK, the other the simulated
 * PRSDK camera, whose lists have entries to select.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "DialogDriver.h"
#include "InProcessApp.h"
#include "LibraryFolder.h"
#include "TempDir.h"
#include "TraceCapture.h"
#include "ZrvPelorin.h"
#include "resources/CameraSettingsIds.h"
#include "settings/CameraPropertyTable.h"
#include "settings/CameraSettingsDlg.h"

using namespace zrvtest;

namespace {

// The dialog on a camera object without SDK whose connection the test arranges; the settings
// file lives in a temporary folder.
class SettingsDialog : public InProcessApp {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees an ini file left by
    // another.
    TempDir dir;

    void SetUp() override {
        InProcessApp::SetUp();
        BCamera& camera = CameraWithoutSdk();
        wcsncpy(app().initRecord.INIPath, dir.Path().c_str(), 259);
        // This flag alone lets the dialog open without an SDK. The launch-error test clears it
        // again and gets ZRV_E_LAUNCH_WINDOW.
        camera.m_bConnected = true;
    }
    // Takes a bare file name, looked up in BinDirectory(). Call it before Open, since the dialog
    // takes its texts and reading order while it is being set up.
    void UseCulture(const wchar_t* library) {
        app().resources.SetCulture(BinDirectory() + L"\\" + library);
        app().LoadResourcesForCulture();
    }
    // The model name becomes the ini section that holds the camera's values. While it is empty,
    // closing writes the generic section alone.
    void NameCamera(const wchar_t* model) {
        wcsncpy(app().camera->m_szModelName, model, BCamera::kTextLength - 1);
    }
    // The lambda copies both arguments, because it runs on the dialog's thread and may outlive
    // this call. The dialog is built and run on that same thread, and its end code comes back
    // through Join.
    DialogThread Open(unsigned fontSize = 0, bool keepConnected = false) {
        return DialogThread([fontSize, keepConnected] {
            CCameraSettingsDlg dialog(nullptr, fontSize, keepConnected);
            return static_cast<long>(dialog.Run());
        });
    }
    // Gives an empty string when no file was written, which the launch-error test relies on.
    std::string IniText() const { return dir.ReadFile(L"ZrvPelorin.ini"); }
};

// Zoom and gray analysis are set to the opposite of their defaults, so the boxes can only match if
// the dialog really reads the in-memory settings.
TEST_F(SettingsDialog, OptionsShowTheInMemorySettingsAndClicksChangeThemAtOnce) {
    GenericSettings& memory = app().settings;
    memory.enableZoom = false;
    memory.grayAnalysisMode = true;
    DialogThread thread = Open();
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);

    EXPECT_FALSE(IsChecked(dialog, IDC_ENABLE_ZOOM));
    EXPECT_TRUE(IsChecked(dialog, IDC_FIND_FACES));
    EXPECT_TRUE(IsChecked(dialog, IDC_CHECK_QUALITY));
    EXPECT_TRUE(IsChecked(dialog, IDC_BACKGROUND_WARNINGS));
    EXPECT_TRUE(IsEnabled(dialog, IDC_BACKGROUND_WARNINGS));
    EXPECT_TRUE(IsChecked(dialog, IDC_GRAY_ANALYSIS));

    Click(dialog, IDC_ENABLE_ZOOM);
    Click(dialog, IDC_FIND_FACES);
    Click(dialog, IDC_GRAY_ANALYSIS);
    EXPECT_TRUE(memory.enableZoom);
    EXPECT_FALSE(memory.findFacesInVideo);
    EXPECT_FALSE(memory.grayAnalysisMode);

    // Unchecking the quality box also clears and disables the background warnings box, but the
    // flag behind that box stays true for now.
    Click(dialog, IDC_CHECK_QUALITY);
    EXPECT_FALSE(memory.checkQuality);
    EXPECT_FALSE(IsChecked(dialog, IDC_BACKGROUND_WARNINGS));
    EXPECT_FALSE(IsEnabled(dialog, IDC_BACKGROUND_WARNINGS));
    EXPECT_TRUE(memory.displayBackgroundCheckMessage) << "the flag keeps its value until closing";

    Click(dialog, IDOK);
    EXPECT_EQ(IDOK, thread.Join());
    // DisplayBkGrndCheckMessage is 0 although its flag was still true just before OK, so closing
    // is what brings the flag into line with the cleared box. There is no camera section because
    // the model has no name.
    EXPECT_EQ("[Capture Module Generic Settings]\r\nCameraRotated=0\r\nEnableZoom=1\r\n"
              "FindFacesInVideo=0\r\nCheckQuality=0\r\nDisplayBkGrndCheckMessage=0\r\n"
              "GrayAnalysisMode=0\r\n",
              IniText());
}

// Starts from the unchecked state, so the dependent box must be disabled on opening and not just
// after a click.
TEST_F(SettingsDialog, CheckingTheQualityBoxEnablesTheBackgroundWarningsAgain) {
    app().settings.checkQuality = false;
    DialogThread thread = Open();
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_FALSE(IsEnabled(dialog, IDC_BACKGROUND_WARNINGS));
    Click(dialog, IDC_CHECK_QUALITY);
    EXPECT_TRUE(IsEnabled(dialog, IDC_BACKGROUND_WARNINGS));
    EXPECT_TRUE(app().settings.checkQuality);
    Click(dialog, IDOK);
    thread.Join();
}

TEST_F(SettingsDialog, TheOrientationListSetsTheOrientationAndForgetsTheVideoFactor) {
    app().settings.cameraRotated = 3;
    app().settings.videoToCaptureFactor = 2.5f;
    DialogThread thread = Open();
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ((std::vector<std::wstring>{L"~ Unrotated", L"~ Rotated 90\u00b0 Clockwise",
                                         L"~ Rotated 90\u00b0 Counterclockwise",
                                         L"~ Rotated 180\u00b0"}),
              ListItems(dialog, IDC_ORIENTATION));
    // The list index is the stored value itself: 3 selects the fourth entry, 180°, and choosing
    // entry 1 below stores 1 and writes CameraRotated=1.
    EXPECT_EQ(3, ListSelection(dialog, IDC_ORIENTATION));

    SelectListItem(dialog, IDC_ORIENTATION, 1);
    EXPECT_EQ(1, app().settings.cameraRotated);
    // -1 stands for no known factor. The 2.5 set above belonged to the old orientation and must
    // not survive the change.
    EXPECT_FLOAT_EQ(-1.0f, app().settings.videoToCaptureFactor);
    Click(dialog, IDOK);
    thread.Join();
    EXPECT_NE(std::string::npos, IniText().find("CameraRotated=1\r\n"));
}

// OK, the Escape key (Cancel) and the close box all end the dialog through the same closing
// steps; only the end code differs.
TEST_F(SettingsDialog, EveryWayOfClosingWritesTheSameFile) {
    // The lambdas capture nothing, so they convert to plain function pointers.
    struct Way {
        const char* name;
        void (*close)(HWND);
        long code;
    };
    const Way ways[] = {
        {"OK", [](HWND d) { Click(d, IDOK); }, IDOK},
        {"Escape",
         [](HWND d) {
             // The keys are posted to the OK button, not sent, so that they pass through the
             // dialog's message loop, which turns Escape into IDCANCEL. In the last argument the
             // low word is a repeat count of 1 and the next byte the scan code 1; the key-up adds
             // the two top bits, for a key that was down and is now released.
             HWND focus = GetDlgItem(d, IDOK);
             PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
             PostMessageW(focus, WM_KEYUP, VK_ESCAPE, 0xC0010001);
         },
         IDCANCEL},
        {"close box", [](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); }, IDCANCEL},
    };
    NameCamera(L"Canon PowerShot G9");
    std::string first;
    for (const Way& way : ways) {
        // Puts the same starting file back for each way of closing; otherwise the second round
        // would start from what the first one wrote.
        dir.WriteFile(L"ZrvPelorin.ini", "[Canon PowerShot G9]\r\nTvValue=1/60\r\n");
        DialogThread thread = Open();
        HWND dialog = thread.WaitForDialog();
        ASSERT_NE(nullptr, dialog) << way.name;
        Click(dialog, IDC_GRAY_ANALYSIS);
        way.close(dialog);
        EXPECT_EQ(way.code, thread.Join()) << way.name;
        const std::string text = IniText();
        // The first round's text is the reference for the later ones, and is itself compared with
        // the full expected text after the loop.
        if (first.empty()) first = text;
        EXPECT_EQ(first, text) << way.name;
        // The click above toggles the flag. Without this reset the second round would switch it
        // off and write GrayAnalysisMode=0, and the files would differ.
        app().settings.grayAnalysisMode = false;
    }
    // Lists without a selection keep a stored value and create the other keys empty; Beep is
    // never written.
    EXPECT_EQ("[Canon PowerShot G9]\r\nTvValue=1/60\r\nShootingMode=\r\nAvValue=\r\n"
              "WhiteBalance=\r\nAutoFocusDistance=\r\nAutoFocusLight=\r\n"
              "ExposureCompensation=\r\nFlashCompensation=\r\nFlashMode=\r\nISOSpeed=\r\n"
              "PhotoEffect=\r\nFocusPoint=\r\nColorGain=\r\nContrast=\r\nImageSize=\r\n"
              "CompressionQuality=\r\nSharpness=\r\nMeteringMode=\r\n"
              "[Capture Module Generic Settings]\r\nCameraRotated=0\r\nEnableZoom=1\r\n"
              "FindFacesInVideo=1\r\nCheckQuality=1\r\nDisplayBkGrndCheckMessage=1\r\n"
              "GrayAnalysisMode=1\r\n",
              first);
}

TEST_F(SettingsDialog, AnEmptyModelNameWritesOnlyTheGenericSection) {
    DialogThread thread = Open();
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    Click(dialog, IDOK);
    thread.Join();
    EXPECT_EQ("[Capture Module Generic Settings]\r\nCameraRotated=0\r\nEnableZoom=1\r\n"
              "FindFacesInVideo=1\r\nCheckQuality=1\r\nDisplayBkGrndCheckMessage=1\r\n"
              "GrayAnalysisMode=0\r\n",
              IniText());
}

// No dialog window is expected, so the test joins the thread directly instead of waiting for a
// window.
TEST_F(SettingsDialog, ACameraThatCannotBeBroughtUpEndsTheDialogWithTheLaunchError) {
    app().camera->m_bConnected = false;
    TraceCapture trace;
    DialogThread thread = Open();
    EXPECT_EQ(ZRV_E_LAUNCH_WINDOW, thread.Join());
    EXPECT_EQ(nullptr, app().camera->m_hWndSettings);
    EXPECT_FALSE(trace.Contains(">> ----- PopulateCameraControls"));
    EXPECT_EQ("", IniText()) << "nothing is written";
}

TEST_F(SettingsDialog, ListsTheCameraDoesNotFillAreDisabledWithTheirLabels) {
    TraceCapture trace;
    DialogThread thread = Open();
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    int lists = 0;
    for (CameraProperty property : kAllCameraProperties) {
        const auto& controls = PropertyRowOf(property).dialog;
        // Some properties have no list in the dialog; a zero listId marks them.
        if (!controls.listId) continue;
        ++lists;
        EXPECT_EQ(0u, ListItems(dialog, controls.listId).size());
        EXPECT_FALSE(IsEnabled(dialog, controls.listId)) << controls.listId;
        EXPECT_FALSE(IsEnabled(dialog, controls.labelId)) << controls.labelId;
    }
    // Guards against a table row silently losing its list. It equals the number of camera keys
    // that EveryWayOfClosingWritesTheSameFile expects in the ini file.
    EXPECT_EQ(18, lists);
    // The orientation entries come from the program and not from the camera, so this list stays
    // usable.
    EXPECT_TRUE(IsEnabled(dialog, IDC_ORIENTATION));
    Click(dialog, IDOK);
    thread.Join();
    // The order shows that disabling the empty lists happens inside the filling step. The odd
    // spelling is the literal trace text and has to match.
    EXPECT_TRUE(trace.ContainsInOrder({">> ----- PopulateCameraControls", ">> ----- DiableEmptyComboBoxes",
                                       "<< ----- DiableEmptyComboBoxes", "<< ----- PopulateCameraControls"}));
}

TEST_F(SettingsDialog, ControlsGetArialAtTheLaunchSizeAndTheirTextsFromTheStringTable) {
    struct Case {
        unsigned fontSize;
        int points;
    };
    // A launch size of 0 falls back to 8 points; other sizes are taken as they are, here 12.
    for (const Case c : {Case{0, 8}, Case{12, 12}}) {
        DialogThread thread = Open(c.fontSize);
        HWND dialog = thread.WaitForDialog();
        ASSERT_NE(nullptr, dialog);
        LOGFONTW font{};
        HFONT hfont = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, IDC_TV_VALUE_LABEL, WM_GETFONT, 0, 0));
        ASSERT_TRUE(GetObjectW(hfont, sizeof font, &font));
        EXPECT_STREQ(L"Arial", font.lfFaceName);
        HDC screen = GetDC(nullptr);
        // A negative lfHeight asks for a character height without the internal leading. At 96 dots
        // per inch, 8 points give -11 and 12 points give -16.
        EXPECT_EQ(-MulDiv(c.points, GetDeviceCaps(screen, LOGPIXELSY), 72), font.lfHeight);
        ReleaseDC(nullptr, screen);

        // The leading "~" shows that a text came from the built-in table; the English culture
        // library gives "Camera Settings" without it.
        EXPECT_EQ(L"~ Camera Settings", Text(dialog));
        EXPECT_EQ(L"~ OK", ItemText(dialog, IDOK));
        EXPECT_EQ(L"~ Shutter Speed (sec)", ItemText(dialog, IDC_TV_VALUE_LABEL));
        EXPECT_EQ(L"~ Exposure", ItemText(dialog, IDC_GROUP_EXPOSURE));
        EXPECT_EQ(L"~ Show Background Warnings", ItemText(dialog, IDC_BACKGROUND_WARNINGS));
        EXPECT_EQ(L"Resource String Not Found....!", ItemText(dialog, IDC_GRAY_ANALYSIS))
            << "the built-in table has no string 138";
        EXPECT_FALSE(ExStyle(dialog, 0) & WS_EX_RTLREADING);
        Click(dialog, IDOK);
        thread.Join();
    }
}
// An open capture dialog, as far as the settings dialog sees one: a window of the test's thread
// that receives what the settings dialog posts.
class CaptureWindow {
public:
    // STATIC is a system class, so nothing needs registering, and without WS_VISIBLE the window
    // stays hidden. Messages posted to it wait in the queue of the thread that created it.
    CaptureWindow()
        : hwnd_(CreateWindowExW(0, L"STATIC", L"capture", WS_POPUP, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr)) {}
    ~CaptureWindow() { DestroyWindow(hwnd_); }
    HWND Get() const { return hwnd_; }
    // The settings messages posted to it so far, as (message, wParam).
    std::vector<std::pair<UINT, WPARAM>> Posted() const {
        // Must run on the thread that created the window, because PeekMessageW sees only the
        // calling thread's messages. PM_REMOVE takes them out, so a second call returns only what
        // came since.
        std::vector<std::pair<UINT, WPARAM>> posted;
        MSG msg;
        while (PeekMessageW(&msg, hwnd_, WM_APP + 1, WM_APP + 6, PM_REMOVE))
            posted.push_back({msg.message, msg.wParam});
        return posted;
    }

private:
    HWND hwnd_;
};

TEST_F(SettingsDialog, AnOpenCaptureDialogIsDisabledMeanwhileAndToldOfEveryChange) {
    CaptureWindow capture;
    app().captureDialogWindow = capture.Get();
    // Goes through the exported launch function instead of Open, so a successful end is ZRVOK and
    // not IDOK.
    DialogThread thread([] { return ZrvLaunchPelorinSettingsDialog(nullptr, 0, 0, 0, 0, 0, 0); });
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_FALSE(IsWindowEnabled(capture.Get()));
    Click(dialog, IDC_ENABLE_ZOOM);
    Click(dialog, IDC_CHECK_QUALITY);
    SelectListItem(dialog, IDC_ORIENTATION, 2);
    Click(dialog, IDC_GRAY_ANALYSIS);
    Click(dialog, IDC_FIND_FACES);
    Click(dialog, IDOK);
    EXPECT_EQ(ZRVOK, thread.Join());
    EXPECT_TRUE(IsWindowEnabled(capture.Get()));
    using P = std::pair<UINT, WPARAM>;
    // One message per change, in click order, with the new value in wParam: zoom off, quality off,
    // orientation 2, gray analysis on, face finding off. Unchecking quality also clears the
    // background warnings box, yet no WM_APP + 4 is expected for that, and OK posts nothing in
    // this range.
    EXPECT_EQ((std::vector<P>{P{WM_APP + 1, 0}, P{WM_APP + 3, 0}, P{WM_APP + 5, 2},
                              P{WM_APP + 6, 1}, P{WM_APP + 2, 0}}),
              capture.Posted());
    // The window is destroyed when the test ends, so the shared app object must not keep its
    // handle.
    app().captureDialogWindow = nullptr;
}

// The same dialog on the simulated PRSDK camera beside the test's library code.
class SettingsDialogOnCamera : public InProcessApp {
protected:
    TempDir dir;

    // The SDK choice, the ini folder and the module folder are filled in before InitBCamera, so
    // that they are there when the camera object is set up.
    void SetUp() override {
        InProcessApp::SetUp();
        app().initRecordPresent = true;
        app().initRecord.SDKVER = ZRV_SDK_PRSDK;
        wcsncpy(app().initRecord.INIPath, dir.Path().c_str(), 259);
        app().moduleDirectory = BinDirectory();
        app().InitBCamera();
    }
};

TEST_F(SettingsDialogOnCamera, ChangingTheImageSizeForgetsTheVideoFactor) {
    // Written after SetUp has run and still picked up, because the factor is read when the dialog
    // attaches the camera. The section name has to match the simulated camera's model.
    dir.WriteFile(L"ZrvPelorin.ini", "[Canon PowerShot G9]\r\nVideoToCaptureFactor=2.500000\r\n");
    DialogThread thread([] {
        CCameraSettingsDlg dialog(nullptr, 0, false);
        return static_cast<long>(dialog.Run());
    });
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_FLOAT_EQ(2.5f, app().settings.videoToCaptureFactor) << "read when the camera was attached";
    // Picks an entry other than the current one, so the selection really changes: 0 becomes 1,
    // anything else becomes 0.
    SelectListItem(dialog, IDC_WHITE_BALANCE, ListSelection(dialog, IDC_WHITE_BALANCE) == 0 ? 1 : 0);
    EXPECT_FLOAT_EQ(2.5f, app().settings.videoToCaptureFactor) << "white balance leaves it";
    const int size = ListSelection(dialog, IDC_IMAGE_SIZE);
    ASSERT_GE(size, 0);
    SelectListItem(dialog, IDC_IMAGE_SIZE, size == 0 ? 1 : 0);
    EXPECT_EQ(size == 0 ? 1 : 0, ListSelection(dialog, IDC_IMAGE_SIZE));
    EXPECT_FLOAT_EQ(-1.0f, app().settings.videoToCaptureFactor);
    Click(dialog, IDOK);
    EXPECT_EQ(IDOK, thread.Join());
    // With keepConnected false, closing the dialog also ends the camera connection.
    EXPECT_FALSE(app().camera->IsConnected());
}

struct CultureCase {
    const wchar_t* library;
    const char* screenshot;
    bool rightToLeft;
    const wchar_t* title;
};

// Adds the parameter to the plain fixture, so these cases run with the same SetUp and camera
// without an SDK.
class SettingsDialogCulture : public SettingsDialog,
                              public testing::WithParamInterface<CultureCase> {};

// The dialog as the operator sees it in each culture: the texts of the culture library, the
// reading order its string 99 asks for, white behind every control.
TEST_P(SettingsDialogCulture, TheCultureLibraryGivesTextsAndReadingOrder) {
    const CultureCase c = GetParam();
    UseCulture(c.library);
    TraceCapture trace;
    DialogThread thread = Open();
    HWND dialog = thread.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    // Taken before the checks below, so the picture exists even when one of them fails.
    SaveScreenshot(dialog, Widen(c.screenshot));

    EXPECT_EQ(c.title, Text(dialog));
    // For a left-to-right culture both values are 0, so the masked comparisons also prove that the
    // right-to-left bits are absent.
    const LONG_PTR rtl = c.rightToLeft ? WS_EX_RTLREADING : 0;
    const LONG_PTR right = c.rightToLeft ? WS_EX_RIGHT : 0;
    EXPECT_EQ(rtl | right, ExStyle(dialog, 0) & (WS_EX_RTLREADING | WS_EX_RIGHT));
    EXPECT_EQ(rtl, ExStyle(dialog, IDOK) & WS_EX_RTLREADING);
    for (int list : {IDC_TV_VALUE, IDC_WHITE_BALANCE, IDC_ORIENTATION})
        EXPECT_EQ(rtl | right, ExStyle(dialog, list) & (WS_EX_RTLREADING | WS_EX_RIGHT)) << list;
    // SS_LEFT is 0 and cannot be tested as a bit, so the whole type field is masked out and
    // compared.
    for (int label : {IDC_TV_VALUE_LABEL, IDC_AUTO_FOCUS_LIGHT_LABEL, IDC_ORIENTATION_LABEL})
        EXPECT_EQ(c.rightToLeft ? SS_RIGHT : SS_LEFT, Style(dialog, label) & SS_TYPEMASK) << label;
    EXPECT_EQ(c.rightToLeft ? BS_RIGHT : 0, Style(dialog, IDC_GROUP_FOCUS) & BS_RIGHT);
    EXPECT_EQ(c.rightToLeft ? (BS_LEFTTEXT | BS_RIGHT) : 0,
              Style(dialog, IDC_GRAY_ANALYSIS) & (BS_LEFTTEXT | BS_RIGHT));

    // Pixels are read from the screen, in screen coordinates, so the dialog must be visible and
    // uncovered at these points: one 3 pixels left of the group's frame, the other 8 pixels in
    // from its lower left corner.
    RECT group{};
    GetWindowRect(GetDlgItem(dialog, IDC_GROUP_MISCELLANEOUS), &group);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(screen, group.left - 3, group.top + 40))
        << "between the groups";
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(screen, group.left + 8, group.bottom - 8))
        << "inside a group";
    ReleaseDC(nullptr, screen);

    Click(dialog, IDOK);
    thread.Join();
    const std::string path = Narrow(BinDirectory() + L"\\" + c.library);
    EXPECT_TRUE(trace.Contains(
        "Inside LoadInterfaceStrings-----Path and Name of resource dll is----=\t " + path));
    // Matches the beginning of the line only, so the test does not depend on the library's version
    // number, but the line must appear exactly once.
    EXPECT_EQ(1u, trace.LinesStartingWith(
                      "Inside LoadInterfaceStrings-----The Version of resource dll is------=\t ")
                      .size());
}

// The Arabic title is spelled in escapes, so it does not depend on the encoding the compiler
// assumes for the source.
INSTANTIATE_TEST_SUITE_P(
    Cultures, SettingsDialogCulture,
    testing::Values(CultureCase{L"ZrvPelorinRes_en.dll", "settings_dialog_en.bmp", false,
                                L"Camera Settings"},
                    CultureCase{L"ZrvPelorinRes_ar.dll", "settings_dialog_ar.bmp", true,
                                L"\u0625\u0639\u062f\u0627\u062f\u0627\u062a "
                                L"\u0627\u0644\u0643\u0627\u0645\u064a\u0631\u0627"}));

}  // namespace
