// The camera object driven in-process as the capture dialog drives it, on the paths where the
// dialog's thread, the camera worker and the SDKs' threads meet: waits, detaching, stopping.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImageView.h"
#include "InProcessCamera.h"
#include "camera/BCamera.h"

using namespace zrvtest;

namespace {

class CameraPaths : public InProcessCamera {
protected:
    CameraPaths() : InProcessCamera(200) {}
};

// Waits until `done` holds, up to the time, without taking this thread's messages.
template <typename Done>
bool WaitNotPumping(Done done, DWORD milliseconds = 20000) {
    for (const DWORD start = GetTickCount(); !done(); Sleep(5))
        if (GetTickCount() - start > milliseconds) return false;
    return true;
}

// Another thread waits in a SendMessage to one of this thread's windows.
bool MessageSentToThisThread() { return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; }

}  // namespace

// Cancel, close or Resume while an EDSDK still is being delivered: the worker sends the picture
// to the dialog's window while the dialog's thread waits for the worker. The dialog's thread
// has looked at its queue status since the picture was sent, as a host's loop may.
TEST_F(CameraPaths, EdsdkRequestsMadeWhileAStillIsDeliveredHandleThePicture) {
    BCamera& camera = Camera(kEdsdk, "[Still]\nWidth = 1200\nHeight = 800\n");
    ASSERT_TRUE(camera.Connect());
    ASSERT_TRUE(PumpUntil([&] { return dialog->video->ImageWidth() > 0; }));
    const struct {
        const char* name;
        std::function<void()> request;
    } requests[] = {
        {"EndViewFinder", [&] { camera.EndViewFinder(false); }},
        {"BeginViewFinder", [&] { camera.BeginViewFinder(); }},
        {"GetTvValue", [&] { camera.GetTvValue(); }},
    };
    for (const auto& r : requests) {
        dialog->pictures.clear();
        captureFinished = false;
        const unsigned downloads = sim->CallCount("EdsDownloadComplete");
        camera.Capture(nullptr, false);
        // Not pumping: the worker has downloaded the still (it makes the frames' calls too, so
        // none of theirs is left) and waits while it sends the picture here.
        ASSERT_TRUE(WaitNotPumping(
            [&] { return sim->CallCount("EdsDownloadComplete") > downloads && MessageSentToThisThread(); }))
            << r.name << ": the still is not being sent";
        r.request();
        EXPECT_EQ(1u, dialog->pictures.size()) << r.name;
        EXPECT_TRUE(PumpUntil([&] { return captureFinished; }, 10000)) << r.name;
        EXPECT_TRUE(camera.BeginViewFinder()) << r.name;
    }
}

// The output device cannot be switched to the computer: no confirmation will come.
TEST_F(CameraPaths, EdsdkBeginViewFinderRefusedByTheCameraReturnsFalse) {
    BCamera& camera = Camera(kEdsdk, "");
    ASSERT_TRUE(camera.Connect());
    ASSERT_TRUE(camera.EndViewFinder(false));
    sim->SetValue("Faults", "EdsSetPropertyData:0x500", "0x81");
    EXPECT_FALSE(camera.BeginViewFinder());
    EXPECT_TRUE(trace.Contains("OnBeginViewFinder failed... set Event"));
}

// Without a live-video window the camera's confirmation starts nothing and wakes no one: the
// wait ends at its bound with the result the worker wrote at once.
TEST_F(CameraPaths, EdsdkBeginViewFinderWithoutAVideoWindowReturns) {
    BCamera& camera = Camera(kEdsdk, "");
    HWND videoWnd = dialog->videoWnd;
    dialog->videoWnd = nullptr;  // HasLiveVideoWindow is false
    ASSERT_TRUE(camera.Connect());
    EXPECT_TRUE(camera.BeginViewFinder());
    EXPECT_EQ(0, dialog->video->ImageWidth());
    dialog->videoWnd = videoWnd;
}

// Every switch to the computer is confirmed, also while live view runs: still one frame loop.
TEST_F(CameraPaths, EdsdkConfirmationsWhileLiveViewRunsKeepOneFrameLoop) {
    BCamera& camera = Camera(kEdsdk, "");
    ASSERT_TRUE(camera.Connect());
    ASSERT_TRUE(PumpUntil([&] { return dialog->video->ImageWidth() > 0; }));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0u, sim->TriggerEvent(0x101, 0x500, 0));
    ASSERT_TRUE(camera.BeginViewFinder());
    Pump(300);
    ASSERT_TRUE(camera.EndViewFinder(false));
    Pump(500);
    EXPECT_EQ(1, trace.Count("m_Outdevice is not set to kEdsEvfOutputDevice_PC"));
}

// Frames requested before the disconnection must not reach the SDK afterwards: the camera
// object then frees the SDK library.
TEST_F(CameraPaths, EdsdkNothingCallsTheSdkOnceDisconnected) {
    BCamera& camera = Camera(kEdsdk, "[LiveView]\nRate = 100\n");
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(camera.Connect());
        dialog->video->ResetView();
        ASSERT_TRUE(PumpUntil([&] { return dialog->video->ImageWidth() > 0; }));
        ASSERT_TRUE(camera.DisConnect());
        sim->ClearCallLog();
        // What this looks for leaves no trace when it does not happen: the frames' requests
        // had been made within a frame interval (10 ms here) before the disconnection.
        Sleep(300);
        EXPECT_EQ(std::vector<std::string>{}, sim->CallNames()) << i;
    }
}

// The dialog detaches (under the camera lock) while frames are on their way: once detached it
// is not called by a frame that had started before.
TEST_F(CameraPaths, DetachedDialogIsNotCalledByAFrameInFlight) {
    for (const Sdk& sdk : {kPrsdk, kEdsdk}) {
        BCamera& camera = Camera(sdk, "[LiveView]\nRate = 100\n");
        ASSERT_TRUE(camera.Connect());
        for (int i = 0; i < 8; ++i) {
            const int shown = dialog->measuresShown;
            ASSERT_TRUE(PumpUntil([&] { return dialog->measuresShown > shown; })) << sdk.name;
            DetachFromCamera();
            const int detached = dialog->measuresShown;
            if (sdk.version == ZRV_SDK_EDSDK) {
                // The worker handles one frame at a time: two downloads on, the frame it had in
                // hand at the detach is done.
                const unsigned downloads = sim->CallCount("EdsDownloadEvfImage");
                ASSERT_TRUE(WaitNotPumping([&] { return sim->CallCount("EdsDownloadEvfImage") >= downloads + 2; }))
                    << "no more frames";
            } else {
                // PRSDK frames handled without a dialog leave no trace: a frame that had started
                // would show within the frame interval (10 ms here).
                Sleep(200);
            }
            EXPECT_EQ(detached, dialog->measuresShown) << sdk.name << " " << i;
            Attach();
        }
        Restart();
    }
}

// Ending the view finder while frames are delivered: the SDK joins its frame thread, and the
// frame callback must not be left waiting for a lock the caller holds.
TEST_F(CameraPaths, EndViewFinderLetsTheFrameBeingDeliveredFinish) {
    for (const Sdk& sdk : {kPrsdk, kCdsdk}) {
        // The terminate calls take a moment before they stop the frames: frames keep arriving.
        BCamera& camera = Camera(sdk,
                                 "[LiveView]\nRate = 100\n[Delays]\nCDTermViewfinder = 100\n"
                                 "PR_RC_TermViewFinder = 100\n");
        ASSERT_TRUE(camera.Connect());
        for (int i = 0; i < 6; ++i) {
            dialog->video->ResetView();
            ASSERT_TRUE(PumpUntil([&] { return dialog->video->ImageWidth() > 0; })) << sdk.name;
            Pump(100);
            sim->ClearCallLog();
            EXPECT_TRUE(camera.EndViewFinder(false)) << sdk.name;
            EXPECT_EQ(std::string::npos, sim->Log().find("frame still being delivered")) << sim->Log();
            EXPECT_TRUE(camera.BeginViewFinder()) << sdk.name;
        }
        Restart();
    }
}

// A camera whose live frame stays "not ready" is asked again after a pause, not at once.
TEST_F(CameraPaths, EdsdkFrameNotReadyIsAskedForAgainAfterAPause) {
    BCamera& camera = Camera(kEdsdk, "[LiveView]\nNotReadyFrames = 1000000\n");
    ASSERT_TRUE(camera.Connect());
    Pump(200);
    sim->ClearCallLog();
    Pump(1000);
    const unsigned asked = sim->CallCount("EdsDownloadEvfImage");
    printf("not-ready frame asked for %u times in a second\n", asked);
    EXPECT_LT(asked, 100u);
    EXPECT_GT(asked, 10u);
}

// A temporary folder whose name the system code page cannot write (a user name in another
// script): the still still arrives, and no file is left behind.
TEST_F(CameraPaths, EdsdkStillArrivesThroughATemporaryFolderNamedInAnotherScript) {
    const std::wstring folder = dir.File(L"\x0424\x043E\x0442\x043E \x7167\x7247");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    wchar_t tmp[MAX_PATH] = {}, temp[MAX_PATH] = {};
    GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
    GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
    SetEnvironmentVariableW(L"TMP", folder.c_str());
    SetEnvironmentVariableW(L"TEMP", folder.c_str());
    BCamera& camera = Camera(kEdsdk, "[Still]\nWidth = 1200\nHeight = 800\n");
    ASSERT_TRUE(camera.Connect());
    camera.Capture(nullptr, false);
    EXPECT_TRUE(PumpUntil([&] { return captureFinished; }, 20000));
    EXPECT_EQ(1u, dialog->pictures.size());
    EXPECT_TRUE(camera.DisConnect());
    SetEnvironmentVariableW(L"TMP", tmp[0] ? tmp : nullptr);
    SetEnvironmentVariableW(L"TEMP", temp[0] ? temp : nullptr);
    WIN32_FIND_DATAW data;
    int left = 0;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do left += data.cFileName[0] != L'.';
        while (FindNextFileW(find, &data));
        FindClose(find);
    }
    EXPECT_EQ(0, left);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L"Zrv*.tmp"));
}
