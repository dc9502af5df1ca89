// A still that does not fit on the disk. This executable runs with every file it writes capped
// at 256 KB (FILE_SIZE_LIMIT_KB), so the PRSDK transfer's temporary file fills up part-way, as on
// a full disk.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LibraryFolder.h"
#include "SimCamera.h"
#include "TestDialog.h"
#include "api/TollmarkCaptureApp.h"
#include "camera/BCamera.h"

using namespace zrvtest;

TEST(FullDisk, PrsdkStillThatCannotBeSavedIsReportedAndLeavesNothingBehind) {
    Watchdog watchdog{120};
    CreateApp(GetModuleHandleW(nullptr));
    // The simulator is used where it was built: a copy of it would not fit under the cap.
    CTollmarkCaptureApp& app = App();
    app.moduleDirectory = BinDirectory();
    app.initRecordPresent = true;
    app.initRecord.SDKVER = ZRV_SDK_PRSDK;
    app.InitBCamera();
    auto sim = std::make_unique<SimCamera>(BinDirectory() + L"\\PRSDK.dll");
    // Well beyond the cap: about 1 MB of JPEG.
    sim->LoadScenario("[Still]\nWidth = 5184\nHeight = 3456\nBlockSize = 65536\n");
    auto dialog = std::make_unique<TestDialog>();
    BCamera& camera = *app.camera;
    camera.m_pCaptureDlg = dialog.get();
    camera.SetVideoTarget(dialog->hwnd, dialog->video, dialog->videoWnd);
    ASSERT_TRUE(camera.Connect());

    const int before = TemporaryPictureFiles();
    {
        MessageBoxOperator operatorAtTheDesk;
        EXPECT_EQ(0u, camera.Capture(nullptr, false));
        EXPECT_EQ(std::vector<std::wstring>{L"Error Saving image"}, operatorAtTheDesk.TextsSeen());
    }
    EXPECT_TRUE(dialog->pictures.empty());
    EXPECT_EQ(before, TemporaryPictureFiles());

    // The camera is still usable: a smaller still goes through.
    sim->LoadScenario("[Still]\nWidth = 640\nHeight = 480\nQuality = 80\n");
    EXPECT_EQ(1u, camera.Capture(nullptr, false));
    bool finished = false;
    PumpMessagesUntil([&] { return !dialog->pictures.empty(); }, 5000, finished);
    EXPECT_EQ(1u, dialog->pictures.size());

    DetachFromCamera();
    HANDLE release = CreateThread(nullptr, 0, ReleaseCameraThread, nullptr, 0, nullptr);
    PumpMessagesUntil([&] { return WaitForSingleObject(release, 0) == WAIT_OBJECT_0; }, 60000, finished);
    CloseHandle(release);
    dialog.reset();
    sim.reset();
    App().ExitInstance();
    DestroyApp();
}
