// samples/minimal_host.c, compiled into this test with the MinGW C compiler against the import
// library, run as its main on a thread of this process; the test presses the dialog's buttons
// through ZrvClickPelorinButton, as an operator would press them, and checks the portrait the
// sample saved.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "CaptureDlgIds.h"
#include "DialogDriver.h"
#include "PortraitCheck.h"
#include "SimCamera.h"
#include "TempDir.h"
#include "ZrvPelorin.h"

extern "C" int MinimalHostMain(int argc, char** argv);

namespace zrvtest {
namespace {

struct SampleRun {
    std::string portrait;
    int result = -1;
};

long RunSample(SampleRun& run) {
    char name[] = "minimal_host";
    char* argv[] = {name, &run.portrait[0], nullptr};
    run.result = MinimalHostMain(2, argv);
    return run.result;
}

template <typename Condition>
bool WaitFor(Condition condition, DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += 50) {
        if (condition()) return true;
        Sleep(50);
    }
    return condition();
}

bool IsCaptureDialog(HWND window) { return GetDlgItem(window, IDC_CAPTURE) != nullptr; }

bool Enabled(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    return button && IsWindowEnabled(button) && IsWindowVisible(button);
}

TEST(SampleHost, SavesThePortraitAcceptedThroughTheButtonExport) {
    Watchdog watchdog(150);
    TempDir dir;
    SampleRun run;
    run.portrait = Narrow(dir.File(L"portrait.jpg"));
    DialogThread sample([&run] { return RunSample(run); }, WM_CLOSE, IsCaptureDialog);

    // No button behind code 3: the answer turns to ZRVOK once the sample's dialog exists.
    ASSERT_TRUE(WaitFor([] { return ZrvClickPelorinButton(3) == ZRVOK; }, 30000)) << "the dialog never opened";
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (dialog = sample.WaitForDialog(0)) != nullptr; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return Enabled(dialog, IDC_CAPTURE); }, 20000)) << "no live video";
    Sleep(500);

    EXPECT_EQ(ZrvClickPelorinButton(ZRV_BUTTON_CAPTURE), ZRVOK);
    ASSERT_TRUE(WaitFor([&] { return Enabled(dialog, IDC_ACCEPT); }, 20000))
        << "no portrait to accept; the dialog's message line reads \"" << Narrow(ItemText(dialog, IDC_MESSAGE))
        << "\"; Accept " << (GetDlgItem(dialog, IDC_ACCEPT) ? "exists" : "is missing") << ", "
        << (IsWindowVisible(GetDlgItem(dialog, IDC_ACCEPT)) ? "visible" : "hidden") << ", "
        << (IsWindowEnabled(GetDlgItem(dialog, IDC_ACCEPT)) ? "enabled" : "disabled");
    EXPECT_EQ(ZrvClickPelorinButton(ZRV_BUTTON_ACCEPT), ZRVOK);

    ASSERT_TRUE(WaitFor([&] { return sample.Finished(); }, 30000)) << "the sample did not end after Accept";
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(ZrvClickPelorinButton(3), ZRV_E_NOT_SUPPORTED) << "the dialog is still there";

    const DecodedPicture picture = DecodeFile(dir.File(L"portrait.jpg"));
    ASSERT_TRUE(picture.ok) << picture.error;
    EXPECT_EQ(picture.width, 480);
    EXPECT_EQ(picture.height, 640);
    // Output format 1 puts the eyes at fixed places.
    const EyeCheck eyes = CheckEyes(dir.File(L"portrait.jpg"), 180, 288, 299, 288);
    ASSERT_TRUE(eyes.found) << "the face engine finds no face in the saved portrait";
    EXPECT_LT(eyes.worstShare, 0.05) << "eyes found at (" << eyes.eyes.X1() << ", " << eyes.eyes.Y1() << ") and ("
                                     << eyes.eyes.X2() << ", " << eyes.eyes.Y2() << ")";
}

}  // namespace
}  // namespace zrvtest
