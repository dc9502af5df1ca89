// Hosts that do what hosts do: callbacks that take their time, callbacks that press the
// dialog's buttons or close it through the click export from their own threads, a host that
// releases the camera while callbacks still run, a host thread already in a multithreaded COM
// apartment. Nothing may deadlock or crash, and every buffer stays valid while its callback runs.

#include <gtest/gtest.h>

#include <objbase.h>

#include <string>
#include <vector>

#include "HostHarness.h"
#include "ImageObject.h"
#include "PictureMutator.h"
#include "SimCamera.h"

using namespace zrvtest;

namespace {

class AwkwardHost : public testing::TestWithParam<const Sdk*> {
protected:
    void SetUp() override {
        host = std::make_unique<Host>(*GetParam(), kQuickCamera);
        ASSERT_TRUE(host->dialog.Complete()) << "capture dialog exports missing";
        Recorded().Reset();
    }
    void TearDown() override {
        Recorded().WaitIdle(30000);
        const std::vector<std::string> problems = Recorded().Problems();
        EXPECT_TRUE(problems.empty()) << problems.size() << " buffer problems, first: " << problems.front();
        Recorded().Reset();
        host.reset();
    }

    // Capture, then Accept once the output is there; false with the reason when a step fails.
    testing::AssertionResult CaptureAndAccept(Launch& launch) {
        if (!launch.Opened()) return testing::AssertionFailure() << "no dialog";
        if (!launch.WaitLive(15000)) return testing::AssertionFailure() << "no live video";
        const bool captureEnabled = launch.Enabled(IDC_CAPTURE);
        ZRVRESULT clicked = 0;
        if (!launch.Click(ZRV_BUTTON_CAPTURE, 30000, &clicked)) return testing::AssertionFailure() << "Capture hangs";
        if (!WaitFor([&] { return launch.Enabled(IDC_ACCEPT); }, 15000))
            return testing::AssertionFailure() << "no output: \"" << Narrow(launch.Text(IDC_MESSAGE))
                                               << "\"; Capture was " << (captureEnabled ? "enabled" : "disabled")
                                               << ", the click gave 0x" << std::hex << clicked << std::dec
                                               << ", Capture reads \"" << Narrow(launch.Text(IDC_CAPTURE))
                                               << "\"; SDK calls:\n" << CallsOfNote(host->sim->Log());
        if (!launch.Click(ZRV_BUTTON_ACCEPT, 30000)) return testing::AssertionFailure() << "Accept hangs";
        return testing::AssertionSuccess();
    }

    std::unique_ptr<Host> host;
};

TEST_P(AwkwardHost, CallbacksOfTwoSecondsHoldNeitherTheDialogNorTheirBuffers) {
    Deliveries& d = Recorded();
    d.delayMs = 2000;
    Launch launch(*host, FrontalInputs());
    ASSERT_TRUE(CaptureAndAccept(launch));
    const DWORD accepted = GetTickCount();
    ASSERT_TRUE(launch.WaitReturned(10000));
    printf("%s: the launch returned %lu ms after Accept, with callbacks of 2 s\n", GetParam()->name,
           GetTickCount() - accepted);
    ASSERT_TRUE(d.WaitIdle(15000));
    EXPECT_EQ(ZRVOK, launch.Result());
    ASSERT_EQ(1, d.accepted.load());
    EXPECT_TRUE(DecodesAsPicture(d.TakeAccepted().front().jpeg));
}

TEST_P(AwkwardHost, CallbackThatPressesCaptureDuringTheCapture) {
    Deliveries& d = Recorded();
    std::vector<ZRVRESULT> results;
    d.onCaptured = [&] { results.push_back(host->dialog.Click(ZRV_BUTTON_CAPTURE)); };
    Launch launch(*host, FrontalInputs());
    ASSERT_TRUE(CaptureAndAccept(launch));
    ASSERT_TRUE(launch.WaitReturned(10000));
    ASSERT_TRUE(d.WaitIdle(15000));
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(ZRVOK, results.front());
    EXPECT_EQ(1, d.accepted.load());
}

TEST_P(AwkwardHost, CallbackThreadClosesTheDialogThroughTheClickExport) {
    Deliveries& d = Recorded();
    std::vector<ZRVRESULT> results;
    // The captured-still callback presses Accept until the dialog is gone.
    d.onCaptured = [&] {
        for (DWORD start = GetTickCount(); GetTickCount() - start < 20000; Sleep(30)) {
            const ZRVRESULT r = host->dialog.Click(ZRV_BUTTON_ACCEPT);
            results.push_back(r);
            if (r != ZRVOK) return;
        }
    };
    Launch launch(*host, FrontalInputs());
    ASSERT_TRUE(launch.Opened());
    ASSERT_TRUE(launch.WaitLive(15000));
    ASSERT_TRUE(launch.Click(ZRV_BUTTON_CAPTURE, 30000));
    ASSERT_TRUE(launch.WaitReturned(30000)) << "the callback's Accept did not close the dialog";
    EXPECT_EQ(ZRVOK, launch.Result());
    ASSERT_TRUE(d.WaitIdle(25000));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(ZRV_E_NOT_SUPPORTED, results.back()) << "once the dialog is gone, a click finds none";
    for (size_t i = 0; i + 1 < results.size(); ++i) EXPECT_EQ(ZRVOK, results[i]);
    EXPECT_EQ(1, d.accepted.load());
}

TEST_P(AwkwardHost, ReleaseRightAfterTheLaunchWhileCallbacksRun) {
    Deliveries& d = Recorded();
    d.delayMs = 2000;
    ZRVRESULT released = 0;
    DWORD releasedAt = 0;
    {
        Launch launch(*host, FrontalInputs(), Launch::Com::None,
                      [&] {
                          released = host->library.Api().ReleaseCameraSDK();
                          releasedAt = GetTickCount();
                      });
        ASSERT_TRUE(CaptureAndAccept(launch));
        ASSERT_TRUE(launch.WaitReturned(15000));
    }
    EXPECT_EQ(ZRVOK, released);
    ASSERT_TRUE(d.WaitIdle(15000));
    if (releasedAt > d.lastReturn.load()) printf("%s: the callbacks had ended before the release\n", GetParam()->name);
    ASSERT_EQ(1, d.accepted.load());
    EXPECT_TRUE(DecodesAsPicture(d.TakeAccepted().front().jpeg));
    // The next launch builds a camera afresh and captures.
    d.delayMs = 0;
    Launch again(*host, FrontalInputs());
    ASSERT_TRUE(CaptureAndAccept(again));
    ASSERT_TRUE(again.WaitReturned(15000));
    EXPECT_EQ(ZRVOK, again.Result());
}

TEST_P(AwkwardHost, LaunchFromAThreadInAMultithreadedApartment) {
    Launch launch(*host, FrontalInputs(), Launch::Com::MultiThreaded);
    ASSERT_TRUE(CaptureAndAccept(launch));
    ASSERT_TRUE(launch.WaitReturned(15000));
    EXPECT_EQ(ZRVOK, launch.Result());
    // The host's apartment is still there: joining it again only counts up.
    EXPECT_EQ(S_FALSE, launch.ComAfter());
    ASSERT_TRUE(Recorded().WaitIdle(15000));
    EXPECT_EQ(1, Recorded().accepted.load());
}

INSTANTIATE_TEST_SUITE_P(EachSdk, AwkwardHost, testing::Values(&kEdsdk, &kPrsdk, &kCdsdk),
                         [](const testing::TestParamInfo<const Sdk*>& i) { return std::string(i.param->name); });

}  // namespace

namespace {

// Damaged and hostile pictures handed to the Ex2 launch instead of a camera: the dialog opens,
// stays responsive, and closes when the host closes it; a picture it can read is worked on.
TEST(HostPictureLaunch, DamagedPicturesNeitherCrashNorHangTheDialog) {
    Host host(kEdsdk, kQuickCamera);
    ASSERT_TRUE(host.dialog.Complete()) << "capture dialog exports missing";
    Recorded().Reset();
    Bytes grey(160 * 200 * 3);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 7);
    zrv::imaging::CImageObject small;
    small.LoadPixels(grey.data(), 160, 200, 24);
    const Bytes seeds[] = {small.ExportJpeg(90), WritePngRgb(grey, 160, 200), WriteBmp24(grey, 160, 200, false)};
    for (std::uint64_t number = 1; number <= 9; ++number) {
        const Mutant m = Mutate(seeds[number % 3], number * 7919);
        ZRV_LAUNCH_INPUTS in = FrontalInputs();
        in.cbImage = static_cast<int>(m.bytes.size());
        in.pImage = m.bytes.data();
        Launch launch(host, in);
        ASSERT_TRUE(launch.Opened()) << m.how;
        WaitFor([&] { return launch.Enabled(IDC_ACCEPT) || !launch.Text(IDC_MESSAGE).empty(); }, 5000);
        EXPECT_TRUE(launch.Responsive()) << m.how;
        printf("%-8s %-50s message \"%s\", Accept %s\n", KindName(KindOf(seeds[number % 3])), m.how.c_str(),
               Narrow(launch.Text(IDC_MESSAGE)).c_str(), launch.Enabled(IDC_ACCEPT) ? "enabled" : "disabled");
        launch.DestroyOnHostThread();
        ASSERT_TRUE(launch.WaitReturned(15000)) << m.how;
        EXPECT_EQ(ZRVOK, launch.Result());
    }
    ASSERT_TRUE(Recorded().WaitIdle(15000));
}

}  // namespace
