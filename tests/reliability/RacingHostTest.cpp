// Hosts whose calls meet: one button pressed from several threads at once, a quit request
// during a capture, a release of the camera under an open dialog, two launches at the same
// moment. Each press is carried out whole, one dialog gives one result, and nothing crashes or
// hangs.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "HostHarness.h"
#include "SimCamera.h"
#include "TraceCapture.h"
#include "capture/CaptureMessages.h"

using namespace zrvtest;

namespace {

constexpr char kCapturedTrace[] = ">> DeliverCapturedImage ";
constexpr char kAcceptedTrace[] = ">> DeliverAcceptedResult ";
constexpr char kWaitEndedTrace[] = "Out of loop: Got Message WM_USER+2";

std::string SdkName(const Sdk* sdk) { return sdk->name; }

struct Press {
    PFN_ZrvClickPelorinButton click = nullptr;
    int button = 0;
    ZRVRESULT result = 0;
};

DWORD WINAPI PressThread(LPVOID p) {
    auto* press = static_cast<Press*>(p);
    press->result = press->click(press->button);
    return 0;
}

// Presses a button from one thread per entry of `presses`, all at once. Runs on the dialog's
// thread and holds it until every presser has found the button enabled and sent its click (a
// sent message shows in the thread's queue status), so the dialog meets the clicks together.
std::vector<HANDLE> PressAtOnce(PFN_ZrvClickPelorinButton click, int button, std::vector<Press>& presses) {
    std::vector<HANDLE> threads;
    GetQueueStatus(QS_SENDMESSAGE);  // forgets what came before
    for (Press& p : presses) {
        p.click = click;
        p.button = button;
        threads.push_back(CreateThread(nullptr, 0, PressThread, &p, 0, nullptr));
        for (const DWORD start = GetTickCount(); GetTickCount() - start < 5000; Sleep(1))
            if (LOWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) break;
    }
    return threads;
}

bool JoinAll(std::vector<HANDLE>& threads, DWORD milliseconds) {
    const bool ended = WaitFor(
        [&] {
            for (HANDLE t : threads)
                if (WaitForSingleObject(t, 0) != WAIT_OBJECT_0) return false;
            return true;
        },
        milliseconds);
    for (HANDLE t : threads) CloseHandle(t);
    threads.clear();
    return ended;
}

// Capture pressed once; true when the output picture is there to accept.
testing::AssertionResult CaptureToOutput(Launch& launch) {
    if (!launch.Opened()) return testing::AssertionFailure() << "no dialog";
    if (!launch.WaitLive(15000)) return testing::AssertionFailure() << "no live video";
    if (!launch.Click(ZRV_BUTTON_CAPTURE, 30000)) return testing::AssertionFailure() << "Capture hangs";
    if (!WaitFor([&] { return launch.Enabled(IDC_ACCEPT); }, 15000))
        return testing::AssertionFailure() << "no output: \"" << Narrow(launch.Text(IDC_MESSAGE)) << "\"";
    return testing::AssertionSuccess();
}

// --- One Accept -----------------------------------------------------------------------------

struct AcceptPresses {
    const Sdk* sdk;
    int threads;
};

class AcceptPressedAtOnce : public testing::TestWithParam<AcceptPresses> {};

TEST_P(AcceptPressedAtOnce, DeliversOneAcceptedResult) {
    const AcceptPresses& c = GetParam();
    TraceCapture trace;
    Host host(*c.sdk, kQuickCamera);
    Recorded().Reset();
    {
        Launch launch(host, FrontalInputs());
        ASSERT_TRUE(CaptureToOutput(launch));
        std::vector<Press> presses(static_cast<size_t>(c.threads));
        std::vector<HANDLE> threads;
        ASSERT_TRUE(launch.OnHostThread([&] { threads = PressAtOnce(host.dialog.Click, ZRV_BUTTON_ACCEPT, presses); }));
        ASSERT_TRUE(launch.WaitReturned(20000));
        EXPECT_EQ(ZRVOK, launch.Result());
        ASSERT_TRUE(JoinAll(threads, 20000)) << "a press never returned";
        for (const Press& p : presses) EXPECT_EQ(ZRVOK, p.result);
    }
    EXPECT_EQ(1, trace.Count(kAcceptedTrace)) << c.threads << " presses at once";
    ASSERT_TRUE(Recorded().WaitIdle(15000));
    EXPECT_EQ(1, Recorded().accepted.load());
}

INSTANTIATE_TEST_SUITE_P(Presses, AcceptPressedAtOnce,
                         testing::Values(AcceptPresses{&kPrsdk, 2}, AcceptPresses{&kEdsdk, 4},
                                         AcceptPresses{&kCdsdk, 4}),
                         [](const testing::TestParamInfo<AcceptPresses>& i) {
                             return SdkName(i.param.sdk) + "_" + std::to_string(i.param.threads) + "Threads";
                         });

// --- Each SDK -------------------------------------------------------------------------------

class RacingHost : public testing::TestWithParam<const Sdk*> {
protected:
    void SetUp() override { Recorded().Reset(); }
    void TearDown() override { Recorded().WaitIdle(30000); }
};

// The second press finds the still the first one took and resumes live video: one still.
TEST_P(RacingHost, TwoCapturePressesAtOnceTakeOneStillAndResume) {
    TraceCapture trace;
    Host host(*GetParam(), kQuickCamera);
    Launch launch(host, FrontalInputs());
    ASSERT_TRUE(launch.Opened());
    ASSERT_TRUE(launch.WaitLive(15000));
    const std::wstring captureCaption = launch.Text(IDC_CAPTURE);
    std::vector<Press> presses(2);
    std::vector<HANDLE> threads;
    ASSERT_TRUE(launch.OnHostThread([&] { threads = PressAtOnce(host.dialog.Click, ZRV_BUTTON_CAPTURE, presses); }));
    ASSERT_TRUE(JoinAll(threads, 30000)) << "a press never returned";
    for (const Press& p : presses) EXPECT_EQ(ZRVOK, p.result);
    ASSERT_TRUE(launch.Responsive());
    EXPECT_EQ(1, trace.Count(kCapturedTrace));
    EXPECT_EQ(captureCaption, launch.Text(IDC_CAPTURE)) << "live video is to run again";
    EXPECT_TRUE(launch.Enabled(IDC_CAPTURE));
    EXPECT_EQ(L"", launch.Text(IDC_STILL_SIZE));
    launch.DestroyOnHostThread();
    ASSERT_TRUE(launch.WaitReturned(20000));
    EXPECT_EQ(ZRVOK, launch.Result());
}

// While a dialog uses the camera, releasing it is refused, from the host's window procedure
// (inside the dialog's loop) as from another thread; the dialog goes on with its camera, and
// once it has closed the release is done and the next launch builds a camera afresh.
TEST_P(RacingHost, ReleaseWhileTheDialogIsOpenIsRefused) {
    Host host(*GetParam(), kQuickCamera);
    const ZrvApi& api = host.library.Api();
    {
        Launch launch(host, FrontalInputs());
        ASSERT_TRUE(launch.Opened());
        ASSERT_TRUE(launch.WaitLive(15000));
        ZRVRESULT fromWindowProcedure = 0;
        ASSERT_TRUE(launch.OnHostThread([&] { fromWindowProcedure = api.ReleaseCameraSDK(); }));
        EXPECT_EQ(ZRV_E_LAUNCH_WINDOW, fromWindowProcedure);
        EXPECT_EQ(ZRV_E_LAUNCH_WINDOW, api.ReleaseCameraSDK());
        ASSERT_TRUE(CaptureToOutput(launch));
        ASSERT_TRUE(launch.Click(ZRV_BUTTON_ACCEPT, 30000));
        ASSERT_TRUE(launch.WaitReturned(20000));
        EXPECT_EQ(ZRVOK, launch.Result());
    }
    ASSERT_TRUE(Recorded().WaitIdle(15000));
    EXPECT_EQ(1, Recorded().accepted.load());
    EXPECT_EQ(ZRVOK, api.ReleaseCameraSDK());
    Launch again(host, FrontalInputs());
    ASSERT_TRUE(again.Opened());
    EXPECT_TRUE(again.WaitLive(15000));
    again.DestroyOnHostThread();
    ASSERT_TRUE(again.WaitReturned(20000));
    EXPECT_EQ(ZRVOK, again.Result());
}

DWORD WINAPI SendSettingChanged(LPVOID dialog) {
    constexpr UINT kCheckQualityChanged = 0x8003;  // its handling pumps the dialog's messages
    SendMessageW(static_cast<HWND>(dialog), kCheckQualityChanged, 0, 0);
    return 0;
}

// The dialog closes inside one of its own message pumps, run for a message another thread sent
// while the launch's loop waited: that pump also takes whatever the closing posted, and the
// launch returns all the same.
TEST_P(RacingHost, ClosedInsideItsOwnPumpTheLaunchReturns) {
    Host host(*GetParam(), kQuickCamera);
    Launch launch(host, FrontalInputs());
    ASSERT_TRUE(launch.Opened());
    ASSERT_TRUE(launch.WaitLive(15000));
    HANDLE sender = nullptr;
    bool sent = false;
    ASSERT_TRUE(launch.OnHostThread([&] {
        // The close request waits in the queue when the other thread's message comes.
        PostMessageW(launch.Dialog(), capture::kMsgDestroy, 0, 0);
        GetQueueStatus(QS_SENDMESSAGE);  // forgets what came before
        sender = CreateThread(nullptr, 0, SendSettingChanged, launch.Dialog(), 0, nullptr);
        for (const DWORD start = GetTickCount(); !sent && GetTickCount() - start < 5000; Sleep(1))
            sent = (LOWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0;
    }));
    EXPECT_TRUE(sent);
    const bool returned = launch.WaitReturned(20000);
    const bool senderEnded = WaitForSingleObject(sender, returned ? 20000 : 0) == WAIT_OBJECT_0;
    if (senderEnded) CloseHandle(sender);
    ASSERT_TRUE(returned) << "the launch did not return after the dialog closed";
    EXPECT_EQ(ZRVOK, launch.Result());
    EXPECT_TRUE(senderEnded);
}

struct RacingLaunch {
    HANDLE go = nullptr;
    std::atomic<bool> returned{false};
    ZRVRESULT result = 0;
    PFN_ZrvLaunchPelorinDialogEx2 launchEx2 = nullptr;
    PFN_ZrvLaunchPelorinDialogEx launchEx = nullptr;
    ZRV_LAUNCH_INPUTS in{};
    std::unique_ptr<DialogThread> thread;
};

// On the launch's own thread.
long RunRacingLaunch(RacingLaunch& r) {
    WaitForSingleObject(r.go, INFINITE);
    const ZRV_LAUNCH_INPUTS& in = r.in;
    r.result = r.launchEx2 ? r.launchEx2(nullptr, &in)
                           : r.launchEx(nullptr, 0, in.x, in.y, in.nWidth, in.nHeight, in.dwStyle, in.wFontSize,
                                        in.dwFlags, in.bFrontalFace, in.bKeepConnected, in.nOutputFormat,
                                        in.bShowCancel, 0, in.pfnCaptured, 0, in.pfnAccepted, in.pfnLiveQuality);
    r.returned = true;
    return r.result;
}

bool IsCaptureDialog(HWND w) { return GetDlgItem(w, IDC_CAPTURE) != nullptr; }

// The first launches of a freshly loaded library, started together: one opens the dialog, the
// other gets the answer of a launch while a dialog is open (the 18-argument launch
// ZRV_E_LAUNCH_WINDOW, Ex2 ZRVOK) and returns while that dialog stays open.
TEST_P(RacingHost, TwoLaunchesAtOnceOpenOneDialog) {
    Host host(*GetParam(), kQuickCamera);
    RacingLaunch launches[2];
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (RacingLaunch& r : launches) {
        r.go = go;
        r.in = FrontalInputs();
    }
    launches[0].launchEx2 = host.dialog.LaunchEx2;
    launches[1].launchEx =
        reinterpret_cast<PFN_ZrvLaunchPelorinDialogEx>(host.library.Export("ZrvLaunchPelorinDialogEx"));
    ASSERT_NE(nullptr, launches[1].launchEx);
    for (RacingLaunch& r : launches)
        r.thread = std::make_unique<DialogThread>([&r] { return static_cast<long>(RunRacingLaunch(r)); },
                                                  capture::kMsgDestroy, IsCaptureDialog);
    SetEvent(go);

    std::vector<HWND> dialogs;
    auto findDialogs = [&] {
        dialogs.clear();
        for (RacingLaunch& r : launches)
            if (HWND d = r.thread->WaitForDialog(0)) dialogs.push_back(d);
    };
    const bool oneReturned = WaitFor([&] { return launches[0].returned || launches[1].returned; }, 20000);
    WaitFor([&] { return findDialogs(), !dialogs.empty(); }, 20000);
    findDialogs();
    const size_t dialogsOpen = dialogs.size();
    const int loser = launches[0].returned ? 0 : 1;
    const bool winnerStillOpen = !launches[1 - loser].returned;
    for (HWND d : dialogs) PostMessageW(d, capture::kMsgDestroy, 0, 0);
    const bool bothReturned = WaitFor([&] { return launches[0].returned && launches[1].returned; }, 20000);
    for (RacingLaunch& r : launches) r.thread.reset();
    CloseHandle(go);
    ASSERT_TRUE(oneReturned) << "neither launch returned while the other's dialog was open";
    EXPECT_EQ(1u, dialogsOpen);
    EXPECT_TRUE(winnerStillOpen);
    EXPECT_EQ(loser == 0 ? ZRVOK : ZRV_E_LAUNCH_WINDOW, launches[loser].result) << "the loser is launch " << loser;
    ASSERT_TRUE(bothReturned);
    EXPECT_EQ(ZRVOK, launches[1 - loser].result);
}

bool IsSettingsDialog(HWND w) { return GetDlgItem(w, IDC_CAPTURE) == nullptr; }

// The settings dialog and the capture dialog launched at the same moment on a freshly loaded
// library: the camera object is built once, and both dialogs open on it and close.
TEST_P(RacingHost, SettingsAndCaptureLaunchedAtOnceBuildOneCamera) {
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        TraceCapture trace;
        Host host(*GetParam(), kQuickCamera);
        HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        RacingLaunch capture;
        capture.go = go;
        capture.in = FrontalInputs();
        capture.launchEx2 = host.dialog.LaunchEx2;
        auto launchSettings = reinterpret_cast<PFN_ZrvLaunchPelorinSettingsDialog>(
            host.library.Export("ZrvLaunchPelorinSettingsDialog"));
        ASSERT_NE(nullptr, launchSettings);
        std::atomic<bool> settingsReturned{false};
        capture.thread = std::make_unique<DialogThread>(
            [&capture] { return static_cast<long>(RunRacingLaunch(capture)); }, capture::kMsgDestroy, IsCaptureDialog);
        auto settings = std::make_unique<DialogThread>(
            [&] {
                WaitForSingleObject(go, INFINITE);
                const long result = static_cast<long>(launchSettings(nullptr, 0, 0, 0, 0, 0, 0));
                settingsReturned = true;
                return result;
            },
            WM_CLOSE, IsSettingsDialog);
        SetEvent(go);

        // Each dialog is closed once it is there, until both launches have returned.
        const bool bothReturned = WaitFor(
            [&] {
                if (HWND d = capture.thread->WaitForDialog(0)) PostMessageW(d, capture::kMsgDestroy, 0, 0);
                if (HWND d = settings->WaitForDialog(0)) PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
                return capture.returned && settingsReturned;
            },
            30000);
        capture.thread.reset();
        settings.reset();
        CloseHandle(go);
        ASSERT_TRUE(bothReturned) << "capture returned " << capture.returned.load() << ", settings returned "
                                  << settingsReturned.load();
        EXPECT_EQ(ZRVOK, capture.result);
        EXPECT_EQ(1, trace.Count("Inside BCamera Constructor"));
    }
}

// Two exports that each build the camera object when there is none, called at the same moment
// on a freshly loaded library: the camera object is built once.
TEST_P(RacingHost, ExportsCalledAtOnceOnAFreshLibraryBuildOneCamera) {
    enum Call { InitBCamera, SetCulture, Resume, LaunchEx2 };
    const struct {
        Call first, second;
    } pairs[] = {{InitBCamera, InitBCamera}, {SetCulture, Resume}, {InitBCamera, LaunchEx2}, {Resume, LaunchEx2}};
    constexpr int kRounds = 8;
    for (const auto& pair : pairs) {
        for (int round = 1; round <= kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << "calls " << pair.first << " and " << pair.second << ", round " << round);
            TraceCapture trace;
            Host host(*GetParam(), kQuickCamera);
            const ZrvApi& api = host.library.Api();
            auto resume = host.dialog.Resume;
            auto launchEx2 = host.dialog.LaunchEx2;
            HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            auto call = [&, go](Call c) {
                return [&, go, c]() -> long {
                    WaitForSingleObject(go, INFINITE);
                    const ZRV_LAUNCH_INPUTS in = FrontalInputs();
                    switch (c) {
                    case InitBCamera: return api.InitBCamera();
                    case SetCulture: return static_cast<long>(api.SetPelorinCultureW(L""));
                    case Resume: return static_cast<long>(resume());
                    case LaunchEx2: return static_cast<long>(launchEx2(nullptr, &in));
                    }
                    return 0;
                };
            };
            DialogThread a(call(pair.first), capture::kMsgDestroy, IsCaptureDialog);
            DialogThread b(call(pair.second), capture::kMsgDestroy, IsCaptureDialog);
            SetEvent(go);
            a.Join();
            if (pair.second == LaunchEx2) {
                HWND dialog = b.WaitForDialog();
                EXPECT_NE(nullptr, dialog) << "the launch opened no dialog";
                if (dialog) PostMessageW(dialog, capture::kMsgDestroy, 0, 0);
            }
            EXPECT_EQ(pair.second == InitBCamera ? 1 : ZRVOK, static_cast<ZRVRESULT>(b.Join()));
            CloseHandle(go);
            EXPECT_EQ(1, trace.Count("Inside BCamera Constructor"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachSdk, RacingHost, testing::Values(&kEdsdk, &kPrsdk, &kCdsdk),
                         [](const testing::TestParamInfo<const Sdk*>& i) { return SdkName(i.param); });

// --- A quit request ------------------------------------------------------------------------

struct QuitCase {
    const Sdk* sdk;
    bool slowDownload;  // EDSDK: the request comes while the dialog waits for the still
};

class QuitDuringTheCapture : public testing::TestWithParam<QuitCase> {
protected:
    void SetUp() override { Recorded().Reset(); }
    void TearDown() override { Recorded().WaitIdle(30000); }
};

// The host asks its thread to quit as Capture is pressed. With EDSDK the request ends the wait
// for the still (when the download is slow) or meets the still's arrival. On every SDK the
// capture goes on to its end with the picture the left view holds, and the request then reaches
// the loops further out, which end the dialog.
TEST_P(QuitDuringTheCapture, EndsTheDialogAfterTheCapture) {
    const QuitCase& c = GetParam();
    TraceCapture trace;
    Host host(*c.sdk, kQuickCamera);
    Launch launch(host, FrontalInputs());
    ASSERT_TRUE(launch.Opened());
    ASSERT_TRUE(launch.WaitLive(15000));
    if (c.slowDownload) host.sim->SetValue("Delays", "EdsDownload", "2000");
    const std::wstring captureCaption = launch.Text(IDC_CAPTURE);
    std::wstring captionAfter;
    bool captureEnabled = false, cancelEnabled = false;
    ASSERT_TRUE(launch.OnHostThread([&] {
        PostQuitMessage(0);
        host.dialog.Click(ZRV_BUTTON_CAPTURE);  // this thread: carried out before Click returns
        HWND capture = GetDlgItem(launch.Dialog(), IDC_CAPTURE);
        wchar_t text[64] = {};
        GetWindowTextW(capture, text, 64);
        captionAfter = text;
        captureEnabled = IsWindowEnabled(capture) != FALSE;
        cancelEnabled = IsWindowEnabled(GetDlgItem(launch.Dialog(), IDCANCEL)) != FALSE;
    }));
    ASSERT_TRUE(launch.WaitReturned(20000)) << "the quit request did not end the dialog";
    EXPECT_EQ(ZRVOK, launch.Result());
    EXPECT_TRUE(trace.Contains(kWaitEndedTrace));
    EXPECT_EQ(1, trace.Count(kCapturedTrace));
    EXPECT_NE(captureCaption, captionAfter) << "Capture reads Resume once a still is shown";
    EXPECT_TRUE(captureEnabled);
    EXPECT_TRUE(cancelEnabled);
    ASSERT_TRUE(Recorded().WaitIdle(15000));
    EXPECT_EQ(1, Recorded().captured.load());
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitDuringTheCapture,
                         testing::Values(QuitCase{&kEdsdk, true}, QuitCase{&kEdsdk, false},
                                         QuitCase{&kPrsdk, false}, QuitCase{&kCdsdk, false}),
                         [](const testing::TestParamInfo<QuitCase>& i) {
                             return SdkName(i.param.sdk) + (i.param.slowDownload ? "_SlowDownload" : "");
                         });

}  // namespace
