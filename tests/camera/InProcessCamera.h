#pragma once
// A fixture that drives the camera object in this process the way the capture dialog does: a
// fresh application object per test, the chosen simulator copied into a folder of its own, a
// test dialog with a real image view as the camera's video target.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LibraryFolder.h"
#include "Sdks.h"
#include "SimCamera.h"
#include "TempDir.h"
#include "TestDialog.h"
#include "TraceCapture.h"
#include "api/TollmarkCaptureApp.h"
#include "camera/BCamera.h"

namespace zrvtest {

class InProcessCamera : public testing::Test {
protected:
    explicit InProcessCamera(DWORD watchdogSeconds) : watchdog(watchdogSeconds) {}

    Watchdog watchdog;
    TraceCapture trace;
    TempDir dir;
    std::unique_ptr<SimCamera> sim;
    std::unique_ptr<TestDialog> dialog;
    bool captureFinished = false;

    void SetUp() override { CreateApp(GetModuleHandleW(nullptr)); }
    void TearDown() override {
        DetachFromCamera();
        // Released on another thread while this one pumps: the worker may be sending a picture to
        // the dialog's window, which lives on this thread.
        HANDLE release = CreateThread(nullptr, 0, ReleaseCameraThread, nullptr, 0, nullptr);
        PumpUntil([&] { return WaitForSingleObject(release, 0) == WAIT_OBJECT_0; }, 60000);
        CloseHandle(release);
        dialog.reset();
        sim.reset();
        App().ExitInstance();
        DestroyApp();
    }
    void Restart() {
        TearDown();
        SetUp();
    }

    // The camera of `sdk`, its simulator set up by `scenario`, attached to a new test dialog;
    // `rotated` is the camera orientation setting.
    BCamera& Camera(const Sdk& sdk, const std::string& scenario, int rotated = 0) {
        CopyFileTo(BinDirectory() + L"\\" + sdk.library, dir.File(sdk.library));
        CTollmarkCaptureApp& app = App();
        app.moduleDirectory = dir.Path();
        app.initRecordPresent = true;
        app.initRecord.SDKVER = sdk.version;
        app.InitBCamera();
        app.settings.cameraRotated = rotated;
        sim = std::make_unique<SimCamera>(dir.File(sdk.library));
        sim->LoadScenario(scenario);
        dialog = std::make_unique<TestDialog>();
        Attach();
        return *app.camera;
    }
    void Attach() {
        App().camera->m_pCaptureDlg = dialog.get();
        App().camera->SetVideoTarget(dialog->hwnd, dialog->video, dialog->videoWnd);
    }

    template <typename Done>
    bool PumpUntil(Done done, DWORD milliseconds = 8000) {
        return PumpMessagesUntil(done, milliseconds, captureFinished);
    }
    void Pump(DWORD milliseconds) { PumpUntil([] { return false; }, milliseconds); }
};

}  // namespace zrvtest
