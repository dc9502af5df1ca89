// What the operator and the host see of the capture dialog's states, keys, closing paths and
// steering exports, with the DLL loaded by this test host and a simulated camera.

#include <gtest/gtest.h>

#include <objbase.h>

#include <atomic>
#include <thread>

#include "CaptureDlgIds.h"
#include "CaptureHost.h"
#include "TempDir.h"

using namespace zrvtest;

namespace {

constexpr const wchar_t* kNotConnected = L"Camera Not Connected or Powered OFF.";

// What the buttons and the message line show.
struct Looks {
    std::wstring capture;
    bool captureEnabled;
    bool acceptEnabled;
    std::wstring cancel;
    bool cancelEnabled;
    std::wstring message;
};

Looks LooksOf(HWND dialog) {
    return {ItemText(dialog, IDC_CAPTURE), IsWindowEnabled(GetDlgItem(dialog, IDC_CAPTURE)) != FALSE,
            IsWindowEnabled(GetDlgItem(dialog, IDC_ACCEPT)) != FALSE, ItemText(dialog, IDCANCEL),
            IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) != FALSE, ItemText(dialog, IDC_MESSAGE)};
}

std::wstring Describe(const Looks& l) {
    return l.capture + (l.captureEnabled ? L"+" : L"-") + L" accept" + (l.acceptEnabled ? L"+" : L"-") + L" " +
           l.cancel + (l.cancelEnabled ? L"+" : L"-") + L" [" + l.message + L"]";
}

const Looks kLive{L"Capture", true, false, L"Cancel", true, L""};
const Looks kNotConnectedLooks{L"Resume", true, false, L"Cancel", true, kNotConnected};

// Once the dialog's thread has handled what was posted to it: a dialog that closed has ended
// its loop and takes no more messages.
bool StillOpen(DialogSession& session, HWND dialog) {
    return WaitForPostedMessages(dialog) && !session.Finished() && IsWindow(dialog) && IsWindowVisible(dialog);
}

struct OtherDialogSearch {
    HWND capture;
    HWND found;
};

BOOL CALLBACK FindOtherDialog(HWND hwnd, LPARAM p) {
    auto* s = reinterpret_cast<OtherDialogSearch*>(p);
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (hwnd != s->capture && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The about box (or any other dialog) the capture dialog's thread has open, besides the capture
// dialog itself.
HWND OtherDialogOfThread(DWORD thread, HWND capture) {
    OtherDialogSearch search{capture, nullptr};
    EnumThreadWindows(thread, FindOtherDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class DialogStates : public testing::Test {
protected:
    std::unique_ptr<CaptureHost> host;
    void Start(const Sdk& sdk, const std::string& scenario = "") {
        host = std::make_unique<CaptureHost>(sdk, scenario);
    }
    const DialogApi& Api() { return host->Api(); }
};

}  // namespace

TEST_F(DialogStates, WithoutACameraTheDialogOpensNotConnectedAndCaptureOnlyRepeatsTheMessage) {
    Start(kPrsdk, "[Camera]\nPresent = 0\n");
    DialogSession session(Api(), LaunchSpec{});
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(Describe(kNotConnectedLooks), Describe(LooksOf(dialog)));
    SetDlgItemTextW(dialog, IDC_MESSAGE, L"");
    EXPECT_EQ(ZRVOK, Api().Click(ZRV_BUTTON_CAPTURE));
    EXPECT_EQ(Describe({L"Resume", true, false, L"Close", true, kNotConnected}), Describe(LooksOf(dialog)));
    Api().Click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRV_E_LAUNCH_WINDOW, session.Join()) << "the camera could not be brought up";
}

TEST_F(DialogStates, ACameraUnpluggedWhileLiveTurnsTheDialogNotConnected) {
    Start(kCdsdk);
    DialogSession session(Api(), LaunchSpec{});
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(Describe(kLive), Describe(LooksOf(dialog)));
    host->Sim().Unplug();
    EXPECT_TRUE(WaitUntil([&] { return ItemText(dialog, IDC_MESSAGE) == kNotConnected; }, 5000));
    EXPECT_EQ(Describe(kNotConnectedLooks), Describe(LooksOf(dialog)));
    Api().Click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, session.Join());
    host->Sim().Plug();
}

TEST_F(DialogStates, ResumingLiveVideoKeepsTheLiveStateAndTheVideo) {
    Start(kPrsdk);
    DialogSession session(Api(), LaunchSpec{});
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    SetDlgItemTextW(dialog, IDC_MESSAGE, L"a note");
    host->Sim().ClearCallLog();
    EXPECT_EQ(ZRVOK, Api().Resume());
    EXPECT_EQ(Describe(kLive), Describe(LooksOf(dialog)));
    EXPECT_EQ(1u, host->Sim().CallCount("PR_RC_StartViewFinder"));
    EXPECT_TRUE(WaitUntil([&] { return PictureColours(GetDlgItem(dialog, IDC_LIVE_VIEW)) > 50; }, 5000));
    Api().Click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, session.Join());
    EXPECT_EQ(ZRVOK, Api().Resume()) << "no dialog: nothing to resume, and no failure";
}

TEST_F(DialogStates, EscapeNeverClosesEnterCapturesOnlyWhileCaptureIsEnabled) {
    Start(kPrsdk);
    DialogSession session(Api(), LaunchSpec{});
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    PressKey(cancel, VK_ESCAPE);
    PressKey(dialog, VK_ESCAPE);
    EXPECT_TRUE(StillOpen(session, dialog));

    // Focus on the zoom slider, so an Enter let through reaches no button.
    PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_ZOOM)), TRUE);
    EnableWindow(GetDlgItem(dialog, IDC_CAPTURE), FALSE);
    PressKey(GetDlgItem(dialog, IDC_ZOOM), VK_RETURN);
    EXPECT_TRUE(StillOpen(session, dialog));
    EXPECT_EQ(L"Cancel", ItemText(dialog, IDCANCEL)) << "no capture while Capture is disabled";

    EnableWindow(GetDlgItem(dialog, IDC_CAPTURE), TRUE);
    PressKey(GetDlgItem(dialog, IDC_ZOOM), VK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return ItemText(dialog, IDCANCEL) == L"Close"; }, 5000))
        << "Enter ran the capture command";
    EXPECT_TRUE(StillOpen(session, dialog));
    Api().Click(ZRV_BUTTON_CANCEL);
    session.Join();
}

TEST_F(DialogStates, TheCloseBoxEndsTheDialogOnlyWhenTheLaunchAllowsIt) {
    Start(kPrsdk);
    for (DWORD flags : {0ul, 2ul, 1ul, 3ul}) {
        SCOPED_TRACE(flags);
        LaunchSpec spec;
        spec.flags = flags;
        DialogSession session(Api(), spec);
        HWND dialog = session.WaitForDialog();
        ASSERT_NE(nullptr, dialog);
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        if (flags & ZRV_FLAG_ALLOW_CLOSE) {
            EXPECT_EQ(ZRVOK, session.Join());
        } else {
            EXPECT_TRUE(StillOpen(session, dialog));
            PostMessageW(dialog, 0x1002, 0, 0);
            EXPECT_EQ(ZRVOK, session.Join());
        }
    }
}

TEST_F(DialogStates, DialogMessagesWithANonZeroWParamDoNothing) {
    Start(kPrsdk);
    DialogSession session(Api(), LaunchSpec{});
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    for (UINT message : {0x1001u, 0x1002u, 0x1003u}) PostMessageW(dialog, message, 1, 0);
    EXPECT_TRUE(StillOpen(session, dialog));
    EXPECT_EQ(nullptr, OtherDialogOfThread(session.ThreadId(), dialog));
    // The settings dialog opens on a thread of its own: one asked for now comes after any the
    // message above would have started, and the settings launch is then entered once only.
    PostMessageW(dialog, 0x1003, 0, 0);
    HWND settings = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (settings = FindWindowW(L"#32770", L"Camera Settings")) != nullptr; }, 10000));
    if (settings) PostMessageW(settings, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(settings) && IsWindowEnabled(dialog); }, 10000));
    EXPECT_EQ(1, host->Trace().Count(">> ZrvLaunchPelorinSettingsDialog "));

    PostMessageW(dialog, 0x1001, 0, 0);
    HWND about = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (about = OtherDialogOfThread(session.ThreadId(), dialog)) != nullptr; }, 5000));
    if (about) PostMessageW(about, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); }, 5000));
    PostMessageW(dialog, 0x1002, 0, 0);
    EXPECT_EQ(ZRVOK, session.Join());
}

// The click export from this thread, a second one beside the dialog's.
TEST_F(DialogStates, ClicksFromAnotherThreadPressOnlyEnabledButtons) {
    Start(kPrsdk);
    for (int code : {1, 2, 3, 4}) EXPECT_EQ(ZRV_E_NOT_SUPPORTED, Api().Click(code)) << "no dialog " << code;

    LaunchSpec spec;
    spec.showCancel = 0;
    DialogSession session(Api(), spec);
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDCANCEL)));
    EXPECT_EQ(ZRVOK, Api().Click(3));
    EXPECT_EQ(ZRVOK, Api().Click(ZRV_BUTTON_ACCEPT)) << "Accept is disabled";
    EXPECT_TRUE(StillOpen(session, dialog));
    EXPECT_EQ(L"Cancel", ItemText(dialog, IDCANCEL));
    EXPECT_EQ(ZRVOK, Api().Click(ZRV_BUTTON_CAPTURE));
    EXPECT_EQ(L"Close", ItemText(dialog, IDCANCEL)) << "the capture command ran before the click returned";
    EXPECT_EQ(ZRVOK, Api().Click(ZRV_BUTTON_CANCEL)) << "a hidden Cancel is still enabled";
    EXPECT_EQ(ZRVOK, session.Join());
    EXPECT_EQ(ZRV_E_NOT_SUPPORTED, Api().Click(ZRV_BUTTON_CANCEL));
}

// Clicks and texts keep arriving from other threads while the dialog closes and the launch
// ends: each finds the dialog or finds none.
TEST_F(DialogStates, ClicksAndTextsFromOtherThreadsDuringTheCloseFindNoFreedDialog) {
    Start(kPrsdk);
    for (int round = 0; round < 3; ++round) {
        DialogSession session(Api(), LaunchSpec{});
        ASSERT_NE(nullptr, session.WaitForDialog());
        volatile bool stop = false;
        std::atomic<int> calls{0};
        const DialogApi api = Api();
        auto hammer = [&stop, &calls, api](int code) {
            while (!stop) {
                api.Click(code);
                api.Text2W(L"busy", 0);
                api.Text1A("line");
                ++calls;
            }
        };
        std::thread a(hammer, 3), b(hammer, ZRV_BUTTON_ACCEPT);
        EXPECT_TRUE(WaitUntil([&] { return calls >= 40; }, 10000)) << "the other threads' calls hang";
        EXPECT_EQ(ZRVOK, Api().Click(ZRV_BUTTON_CANCEL));
        EXPECT_EQ(ZRVOK, session.Join());
        stop = true;
        a.join();
        b.join();
    }
}

TEST_F(DialogStates, ALaunchWhileADialogIsOpenLeavesItAlone) {
    Start(kPrsdk);
    DialogSession first(Api(), LaunchSpec{});
    HWND dialog = first.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    struct Case {
        Variant variant;
        ZRVRESULT result;
    };
    for (const Case& c : {Case{Variant::Plain, ZRV_E_LAUNCH_WINDOW}, Case{Variant::Ex, ZRV_E_LAUNCH_WINDOW},
                          Case{Variant::Ex2, ZRVOK}}) {
        LaunchSpec spec;
        spec.variant = c.variant;
        DialogSession second(Api(), spec);
        EXPECT_EQ(c.result, second.Join()) << VariantName(c.variant);
    }
    EXPECT_TRUE(StillOpen(first, dialog));
    Api().Click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, first.Join());
}

TEST_F(DialogStates, RawThroughExIsRefusedAndOpensNothing) {
    Start(kPrsdk);
    LaunchSpec spec;
    spec.variant = Variant::Ex;
    spec.raw = 1;
    DialogSession session(Api(), spec);
    EXPECT_EQ(ZRV_E_NOT_SUPPORTED, session.Join());
    EXPECT_TRUE(host->Trace().Contains("Inside ZrvLaunchPelorinDialogEx, RAW Not Supported......"));
    EXPECT_EQ(0u, host->Sim().CallCount("PR_ConnectCamera"));

    spec.variant = Variant::Ex2;
    DialogSession honoured(Api(), spec);
    ASSERT_NE(nullptr, honoured.WaitForDialog()) << "Ex2 takes the request";
    Api().Click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, honoured.Join());
}

TEST_F(DialogStates, TextExportsBeforeAndDuringALaunch) {
    Start(kPrsdk);
    EXPECT_EQ(ZRV_E_TEXT_WINDOW, Api().Text1W(L"Station 4"));
    EXPECT_EQ(ZRV_E_TEXT_WINDOW, Api().Text2W(L"lost", 0));
    DialogSession session(Api(), LaunchSpec{});
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(L"Station 4", ItemText(dialog, IDC_ADDITIONAL_TEXT)) << "kept from before the launch";
    EXPECT_EQ(L"", ItemText(dialog, IDC_MESSAGE)) << "line 2 is not kept";

    struct Case {
        std::function<ZRVRESULT()> call;
        int id;
        std::wstring shown;
    };
    const DialogApi api = Api();
    const Case cases[] = {
        {[api] { return api.Text1W(L"Desk 2"); }, IDC_ADDITIONAL_TEXT, L"Desk 2"},
        {[api] { return api.Text1A("Desk 3"); }, IDC_ADDITIONAL_TEXT, L"Desk 3"},
        {[api] { return api.Text1W(nullptr); }, IDC_ADDITIONAL_TEXT, L""},
        {[api] { return api.Text2W(L"Look at the camera", 1); }, IDC_MESSAGE, L"Look at the camera"},
        {[api] { return api.Text2A("Chin up", 0); }, IDC_MESSAGE, L"Chin up"},
        {[api] { return api.Text2A(nullptr, 0); }, IDC_MESSAGE, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZRVOK, c.call());
        EXPECT_EQ(c.shown, ItemText(dialog, c.id));
    }
    Api().Click(ZRV_BUTTON_CANCEL);
    session.Join();
}

TEST_F(DialogStates, AcceptIsShownByTheLowByteOfItsFlagUnlessTheMaskHidesIt) {
    Start(kPrsdk);
    struct Case {
        int show;
        unsigned long mask;
        bool shown;
    };
    const Case cases[] = {{1, 0, true}, {0x100, 0, false}, {0x101, 0, true}, {1, 0x200, false}, {0, 0x400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        EXPECT_EQ(ZRVOK, Api().ShowAccept(c.show));
        EXPECT_EQ(ZRVOK, Api().SetInvisible(c.mask));
        DialogSession session(Api(), LaunchSpec{});
        HWND dialog = session.WaitForDialog();
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ(c.shown, IsWindowVisible(GetDlgItem(dialog, IDC_ACCEPT)) != FALSE);
        EXPECT_EQ(!(c.mask & 0x400), IsWindowVisible(GetDlgItem(dialog, IDC_ADDITIONAL_TEXT)) != FALSE);
        Api().Click(ZRV_BUTTON_CANCEL);
        session.Join();
    }
    Api().ShowAccept(1);
    Api().SetInvisible(0);
}

TEST_F(DialogStates, MoveAndDestroyReachTheOpenDialog) {
    Start(kPrsdk);
    EXPECT_EQ(ZRV_E_MOVE_WINDOW, Api().Move(0, 0, 640, 480));
    EXPECT_EQ(ZRVOK, Api().Destroy()) << "nothing to destroy is no failure";
    EXPECT_EQ(ZRVOK, Api().ClearOutput());
    DialogSession session(Api(), LaunchSpec{});
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(ZRVOK, Api().Move(10, 20, 800, 600));
    RECT rect{};
    GetWindowRect(dialog, &rect);
    EXPECT_EQ((RECT{10, 20, 810, 620}.right), rect.right);
    EXPECT_EQ(20, rect.top);
    EXPECT_EQ(ZRVOK, Api().ClearOutput());
    EXPECT_EQ(ZRVOK, Api().Destroy());
    EXPECT_EQ(ZRVOK, session.Join());
    EXPECT_EQ(1u, host->Sim().CallCount("PR_DisconnectCamera"));
}

TEST(AutoFocusButton, PressAndReleaseReachTheCameraWhenTheButtonIsShown) {
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        CaptureHost host(kEdsdk, "", L"ZrvPelorinRes_en.dll", shown);
        DialogSession session(host.Api(), LaunchSpec{});
        HWND dialog = session.WaitForDialog();
        ASSERT_NE(nullptr, dialog);
        HWND button = GetDlgItem(dialog, IDC_AUTO_FOCUS);
        EXPECT_EQ(shown, IsWindowVisible(button) != FALSE);
        if (shown) {
            EXPECT_TRUE(IsWindowEnabled(button));
            host.Sim().ClearCallLog();
            PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
            PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
            EXPECT_TRUE(WaitUntil([&] { return host.Sim().CallCount("EdsSendCommand") > 0; }, 5000))
                << "the release runs the live-view auto-focus";
        }
        host.Api().Click(ZRV_BUTTON_CANCEL);
        EXPECT_EQ(ZRVOK, session.Join());
    }
}

TEST(SettingsFromTheCaptureDialog, MessageZeroX1003OpensTheSettingsDialogOnAThreadOfItsOwn) {
    CaptureHost host(kPrsdk);
    DialogSession session(host.Api(), LaunchSpec{});
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    PostMessageW(dialog, 0x1003, 0, 0);
    HWND settings = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (settings = FindWindowW(L"#32770", L"Camera Settings")) != nullptr; }, 8000));
    ASSERT_NE(nullptr, settings);
    EXPECT_NE(GetWindowThreadProcessId(settings, nullptr), session.ThreadId());
    EXPECT_TRUE(IsWindowVisible(dialog)) << "the capture dialog stays open";
    PostMessageW(settings, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(settings); }, 8000));
    host.Api().Click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, session.Join());
    EXPECT_EQ(1u, host.Sim().CallCount("PR_DisconnectCamera")) << "the camera is let go once, at the end";
}

// The launching thread's COM apartment and cursor are as they were once the launch returns, for
// a thread new to COM and for one already in the multi-threaded apartment.
TEST(LaunchThread, ComAndTheCursorAreLeftAsTheLaunchFoundThem) {
    CaptureHost host(kPrsdk);
    const DWORD modes[] = {~0ul, COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED};
    for (DWORD com : modes) {
        SCOPED_TRACE(com);
        LaunchSpec spec;
        spec.comBefore = com;
        DialogSession session(host.Api(), spec);
        ASSERT_NE(nullptr, session.WaitForDialog());
        host.Api().Click(ZRV_BUTTON_CANCEL);
        EXPECT_EQ(ZRVOK, session.Join());
        EXPECT_TRUE(session.ComAsBefore());
        EXPECT_TRUE(session.CursorAsBefore());
    }
}

// A picture the host supplies through Ex2 takes the camera's place: the camera is not connected.
TEST(HostImage, AnEx2LaunchWithAPictureLeavesTheCameraAlone) {
    CaptureHost host(kPrsdk);
    static const unsigned char kPicture[] = {0xFF, 0xD8, 0xFF, 0xD9};
    LaunchSpec spec;
    spec.image = kPicture;
    spec.imageSize = sizeof kPicture;
    DialogSession session(host.Api(), spec);
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(0u, host.Sim().CallCount("PR_ConnectCamera"));
    EXPECT_NE(kNotConnected, ItemText(dialog, IDC_MESSAGE)) << "no camera is expected";
    host.Api().Click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, session.Join());
}
