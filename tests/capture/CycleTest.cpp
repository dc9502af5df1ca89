// Many dialogs one after another, as a busy station opens them: every launch returns, the camera
// is let go unless kept, and the process keeps no threads or memory from one dialog to the next.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

#include "CaptureDlgIds.h"
#include "CaptureHost.h"
#include "ProcessCounts.h"

using namespace zrvtest;

namespace {

const char* DisconnectCall(const Sdk& sdk) {
    if (sdk.version == ZRV_SDK_PRSDK) return "PR_DisconnectCamera";
    if (sdk.version == ZRV_SDK_CDSDK) return "CDCloseSource";
    return "EdsCloseSession";
}

// One dialog: opened, live video seen, closed by Cancel.
void OneDialog(CaptureHost& host, const LaunchSpec& spec, bool waitForVideo) {
    DialogSession session(host.Api(), spec);
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    if (waitForVideo) {
        EXPECT_TRUE(WaitUntil([&] { return PictureColours(GetDlgItem(dialog, IDC_LIVE_VIEW)) > 50; }, 8000))
            << "no live picture";
    }
    EXPECT_EQ(ZRVOK, host.Api().Click(ZRV_BUTTON_CANCEL));
    EXPECT_EQ(ZRVOK, session.Join());
}

class CyclesPerSdk : public testing::TestWithParam<Sdk> {};

}  // namespace

TEST_P(CyclesPerSdk, FiftyDialogsLeaveNoThreadsOrMemoryBehind) {
    CaptureHost host(GetParam());
    // The first dialog makes what lives for the process: the face engine, the SDK's threads.
    OneDialog(host, LaunchSpec{}, true);
    const DWORD threads = ThreadCount();
    const SIZE_T committed = CommittedBytes();
    host.Sim().ClearCallLog();
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        LaunchSpec spec;
        spec.variant = static_cast<Variant>(i % 3);
        OneDialog(host, spec, false);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(50u, host.Sim().CallCount(DisconnectCall(GetParam()))) << "each dialog let the camera go";
    WaitUntil([&] { return ThreadCount() <= threads; }, 5000);
    EXPECT_LE(ThreadCount(), threads + 1);
    const double grownMb = (static_cast<double>(CommittedBytes()) - static_cast<double>(committed)) / (1 << 20);
    printf("committed memory: %.1f MB after the first dialog, %+.1f MB after fifty more\n",
           static_cast<double>(committed) / (1 << 20), grownMb);
    EXPECT_LT(grownMb, 8.0) << "committed memory grew by " << grownMb << " MB";
}

// A kept camera stays connected from one dialog to the next, and each dialog shows its video.
TEST_P(CyclesPerSdk, AKeptCameraStaysConnectedAndEveryDialogShowsVideo) {
    CaptureHost host(GetParam());
    host.Sim().ClearCallLog();
    LaunchSpec spec;
    spec.keepConnected = 1;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        OneDialog(host, spec, true);
    }
    EXPECT_EQ(0u, host.Sim().CallCount(DisconnectCall(GetParam())));
    EXPECT_EQ(ZRVOK, host.Library().DisconnectPelorinCamera());
    EXPECT_EQ(1u, host.Sim().CallCount(DisconnectCall(GetParam())));
}

// One SDK per executable (ZRV_CYCLE_SDK picks it), so each stays well within its time limit.
INSTANTIATE_TEST_SUITE_P(Sdks, CyclesPerSdk, testing::Values(kAllSdks[ZRV_CYCLE_SDK]),
                         [](const testing::TestParamInfo<Sdk>& info) { return info.param.name; });
