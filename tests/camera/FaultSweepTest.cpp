// Faults swept over every SDK entry point a camera session calls: a clean session (connect,
// live frames, a still, disconnect) lists the calls through the simulator's call log, then each
// of them fails once on its first call and once from its second call on. The session's results
// must follow the library's failure paths, nothing may crash, hang or leak handles, and once
// the fault is gone the camera connects again. Also the camera pulled out during live view and
// during a PRSDK transfer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ImageObject.h"
#include "LibraryFolder.h"
#include "ProcessCounts.h"
#include "Sdks.h"
#include "SimCamera.h"
#include "TempDir.h"
#include "TestDialog.h"
#include "TraceCapture.h"
#include "api/TollmarkCaptureApp.h"
#include "camera/BCamera.h"

using namespace zrvtest;
using zrv::imaging::CImageObject;

namespace {

// Fast live view and small stills keep the sweep short.
const char kBaseScenario[] = "[LiveView]\nRate = 50\n[Still]\nWidth = 320\nHeight = 240\n";

// What one session gave.
struct Outcome {
    bool connected = false;
    bool frames = false;     // a live frame reached the view
    int captured = -1;       // Capture's result; -1 when not connected, so not tried
    bool picture = false;    // a still reached the dialog (or the caller's picture, CDSDK)
    bool finished = false;   // EDSDK: WM_USER+2 arrived
    bool disconnected = false;
    std::wstring box;        // the message boxes shown, joined by '|'
    std::wstring error;      // the camera error text reported, if any

    std::string Text() const {
        char text[160];
        snprintf(text, sizeof text, "connect=%d frames=%d capture=%d picture=%d finished=%d disconnect=%d box=",
                 connected, frames, captured, picture, finished, disconnected);
        return text + Narrow(box) + " error=" + Narrow(error);
    }
};

// Faults whose session differs from the clean one. Every other swept fault must leave the
// session's results as they are without faults.
struct Expected {
    std::vector<std::string> calls;
    const char* when;  // "@1" or "@2+"
    Outcome outcome;
    bool sdkUnloaded = false;  // the camera object lets go of the SDK; the host creates it anew
};

Outcome Result(bool connected, bool frames, int captured, bool picture, bool finished, bool disconnected,
               const wchar_t* box = L"", const wchar_t* error = L"") {
    Outcome o;
    o.connected = connected, o.frames = frames, o.captured = captured, o.picture = picture;
    o.finished = finished, o.disconnected = disconnected, o.box = box, o.error = error;
    return o;
}

class FaultSweep : public testing::Test {
protected:
    Watchdog watchdog{230};  // a case takes under a minute; a loaded machine may double it
    TraceCapture trace;
    TempDir dir;
    std::unique_ptr<SimCamera> sim;
    std::unique_ptr<TestDialog> dialog;
    std::unique_ptr<MessageBoxOperator> operatorAtTheDesk;
    Sdk sdk{};
    bool captureFinished = false;

    void SetUp() override { CreateApp(GetModuleHandleW(nullptr)); }
    void TearDown() override {
        ReleaseTheCamera();
        operatorAtTheDesk.reset();
        dialog.reset();
        sim.reset();
        App().ExitInstance();
        DestroyApp();
    }

    // The camera object let go of, as the host does when it releases the camera.
    void ReleaseTheCamera() {
        DetachFromCamera();
        // Released on another thread while this one pumps: the worker may be sending a picture
        // to the dialog's window, which lives on this thread.
        HANDLE release = CreateThread(nullptr, 0, ReleaseCameraThread, nullptr, 0, nullptr);
        PumpUntil([&] { return WaitForSingleObject(release, 0) == WAIT_OBJECT_0; }, 30000);
        CloseHandle(release);
    }

    // The camera object made again, as a host does after the SDK could not be started.
    BCamera& NewCamera() {
        ReleaseTheCamera();
        CTollmarkCaptureApp& app = App();
        app.moduleDirectory = dir.Path();
        app.InitBCamera();
        BCamera& camera = *app.camera;
        camera.m_pCaptureDlg = dialog.get();
        camera.SetVideoTarget(dialog->hwnd, dialog->video, dialog->videoWnd);
        return camera;
    }

    BCamera& Camera(const Sdk& which) {
        sdk = which;
        CopyFileTo(BinDirectory() + L"\\" + sdk.library, dir.File(sdk.library));
        CTollmarkCaptureApp& app = App();
        app.moduleDirectory = dir.Path();
        app.initRecordPresent = true;
        app.initRecord.SDKVER = sdk.version;
        app.InitBCamera();
        sim = std::make_unique<SimCamera>(dir.File(sdk.library));
        sim->LoadScenario(kBaseScenario);
        dialog = std::make_unique<TestDialog>();
        operatorAtTheDesk = std::make_unique<MessageBoxOperator>();
        BCamera& camera = *app.camera;
        camera.m_pCaptureDlg = dialog.get();
        camera.SetVideoTarget(dialog->hwnd, dialog->video, dialog->videoWnd);
        return camera;
    }

    template <typename Done>
    bool PumpUntil(Done done, DWORD milliseconds) {
        return PumpMessagesUntil(done, milliseconds, captureFinished);
    }
    void Pump(DWORD milliseconds) { PumpUntil([] { return false; }, milliseconds); }

    // Whether a live frame reaches the view within the time.
    bool FrameArrives(DWORD milliseconds) {
        dialog->video->ResetView();
        return PumpUntil([&] { return dialog->video->ImageWidth() > 0; }, milliseconds);
    }

    // Connect, a live frame, a still (restarting live view where the SDK can), disconnect.
    Outcome Session(BCamera& camera) {
        const size_t boxesBefore = operatorAtTheDesk->TextsSeen().size();
        Outcome o;
        camera.m_szLastError[0] = L'\0';
        dialog->video->ResetView();
        dialog->pictures.clear();
        captureFinished = false;
        o.connected = camera.Connect();
        if (o.connected) {
            o.frames = FrameArrives(1000);
            if (sdk.version == kCdsdk.version) {
                CImageObject output;
                o.captured = static_cast<int>(camera.Capture(&output, true));
                o.picture = output.Width() > 0;
            } else {
                o.captured = static_cast<int>(camera.Capture(nullptr, true));
                if (sdk.version == kEdsdk.version) o.finished = PumpUntil([&] { return captureFinished; }, 2000);
                o.picture = !dialog->pictures.empty();
            }
        }
        o.disconnected = camera.DisConnect();
        // A box shown by the worker while the requester waits is closed by the operator; let
        // its last one be seen before reading them.
        Pump(50);
        const std::vector<std::wstring> boxes = operatorAtTheDesk->TextsSeen();
        for (size_t i = boxesBefore; i < boxes.size(); ++i) o.box += (o.box.empty() ? L"" : L"|") + boxes[i];
        o.error = camera.LastError();
        return o;
    }

    // The entry points of a clean session, in the order of their first call.
    std::vector<std::string> CallsOfACleanSession(BCamera& camera, Outcome* clean) {
        sim->ClearCallLog();
        *clean = Session(camera);
        std::vector<std::string> names;
        for (const std::string& n : sim->CallNames())
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        return names;
    }

    // With the fault gone: whatever the faulted session left is closed, and the camera connects,
    // streams and disconnects again.
    BCamera& ExpectRecovery(BCamera& camera, bool sdkUnloaded, const std::string& label) {
        sim->LoadScenario(kBaseScenario);
        camera.DisConnect();
        BCamera& now = sdkUnloaded ? NewCamera() : camera;
        EXPECT_TRUE(now.Connect()) << label << ": no connection after the fault";
        EXPECT_TRUE(FrameArrives(2000)) << label << ": no frames after the fault";
        EXPECT_TRUE(now.DisConnect()) << label << ": no disconnection after the fault";
        return now;
    }
    void Sweep(const Sdk& which, const std::vector<Expected>& expected) {
        BCamera* camera = &Camera(which);
        Outcome clean;
        const std::vector<std::string> calls = CallsOfACleanSession(*camera, &clean);
        const Outcome asClean = Result(true, true, which.version == kEdsdk.version ? 0 : 1, true,
                                       which.version == kEdsdk.version, true);
        ASSERT_EQ(asClean.Text(), clean.Text()) << "the clean session";
        // Every fault of the table is one the session really meets.
        for (const Expected& e : expected)
            for (const std::string& call : e.calls)
                EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), call)) << call << " is not called";

        int cases = 0;
        for (const std::string& call : calls) {
            for (const char* when : {"@1", "@2+"}) {
                const std::string label = std::string(which.name) + " " + call + " " + when;
                Outcome want = asClean;
                bool sdkUnloaded = false;
                for (const Expected& e : expected)
                    if (std::string(when) == e.when && std::find(e.calls.begin(), e.calls.end(), call) != e.calls.end())
                        want = e.outcome, sdkUnloaded = e.sdkUnloaded;

                const DWORD handlesBefore = ProcessHandleCount();
                const int filesBefore = TemporaryPictureFiles();
                sim->LoadScenario(std::string(kBaseScenario) + "[Faults]\n" + call + " = " + which.busy + " " +
                                  when + "\n");
                EXPECT_EQ(want.Text(), Session(*camera).Text()) << label;
                camera = &ExpectRecovery(*camera, sdkUnloaded, label);
                // Threads that end on their own (the EDSDK worker is not waited for) get a moment.
                Pump(150);
                EXPECT_LE(ProcessHandleCount(), handlesBefore + 2) << label << ": handles left behind";
                EXPECT_EQ(filesBefore, TemporaryPictureFiles()) << label << ": temporary files left behind";
                ++cases;
            }
        }
        printf("%s: %d entry points, %d faulted sessions\n", which.name, static_cast<int>(calls.size()), cases);
    }
};

}  // namespace

const wchar_t kBusyText[] = L"Camera Error: the device is busy; 0x00000081";

TEST_F(FaultSweep, Edsdk) {
    const Outcome notConnected = Result(false, false, -1, false, false, true);
    const Outcome busyBox = Result(false, false, -1, false, false, true, L"Device Busy");
    Sweep(kEdsdk, {
        {{"EdsInitializeSDK"}, "@1", Result(false, false, -1, false, false, true, L"Device Busy", kBusyText)},
        {{"EdsGetCameraList", "EdsGetChildCount", "EdsGetChildAtIndex", "EdsGetDeviceInfo",
          "EdsSetPropertyEventHandler", "EdsSetObjectEventHandler", "EdsOpenSession", "EdsSetPropertyData",
          "EdsSetCapacity"}, "@1", busyBox},
        // The output device was read but not written: no live view, so no connection.
        {{"EdsSetPropertyData"}, "@2+", notConnected},
        // Neither the output device nor the firmware version can be read.
        {{"EdsGetPropertyData"}, "@2+", notConnected},
        // The frame loop ends at the first frame it really asks for.
        {{"EdsCreateMemoryStream", "EdsCreateEvfImageRef", "EdsDownloadEvfImage", "EdsGetPointer"}, "@1",
         Result(true, false, 0, true, true, true)},
        {{"EdsCreateMemoryStream", "EdsCreateEvfImageRef", "EdsDownloadEvfImage"}, "@2+",
         Result(true, false, 0, true, true, true)},
        // The shutter command fails: no picture and no transfer request; the end is announced at
        // once, with the camera's error.
        {{"EdsSendCommand"}, "@2+", Result(true, true, 0, false, true, true, L"", kBusyText)},
        // A failed download still announces the end.
        {{"EdsGetDirectoryItemInfo", "EdsCreateFileStream", "EdsDownload", "EdsDownloadComplete"}, "@1",
         Result(true, true, 0, false, true, true)},
        // The download's stream is not released, so the SDK keeps its file open and it cannot be
        // read; the file goes once the SDK is terminated.
        {{"EdsRelease"}, "@2+", Result(true, true, 0, false, true, true)},
    });
}

TEST_F(FaultSweep, Prsdk) {
    const Outcome notConnected = Result(false, false, -1, false, false, true);
    const Outcome noStill = Result(true, true, 0, false, false, true);
    const Outcome refused = Result(true, true, 1, true, false, false);
    Sweep(kPrsdk, {
        {{"PR_StartSDK"}, "@1", notConnected, true},
        {{"PR_GetDeviceList", "PR_CreateCameraObject", "PR_SetEventCallBack", "PR_ConnectCamera",
          "PR_InitiateReleaseControl", "PR_SetDevicePropValue"}, "@1", notConnected},
        {{"PR_GetDeviceList"}, "@2+", noStill},
        {{"PR_RC_Release", "PR_RC_GetReleasedData"}, "@1", noStill},
        // A view finder that does not start ends release control: no still, and letting go of
        // release control is then refused at disconnection.
        {{"PR_RC_StartViewFinder"}, "@1", Result(true, false, 0, false, false, false)},
        {{"PR_RC_StartViewFinder"}, "@2+", refused},
        {{"PR_TerminateReleaseControl", "PR_ClearEventCallBack", "PR_DisconnectCamera"}, "@1", refused},
    });
}

TEST_F(FaultSweep, Cdsdk) {
    const wchar_t listText[] = L"Camera Error: 0x00000081";
    const Outcome busy = Result(false, false, -1, false, false, true, L"", kBusyText);
    const Outcome noStill = Result(true, true, 0, false, false, true, L"", kBusyText);
    const Outcome reported = Result(true, true, 1, true, false, true, L"", kBusyText);
    const Outcome refused = Result(true, true, 1, true, false, false, L"", kBusyText);
    Sweep(kCdsdk, {
        {{"CDEnumDeviceReset", "CDGetDeviceCount"}, "@1", Result(false, false, -1, false, false, true, L"", listText)},
        {{"CDEnumDeviceNext"}, "@1", Result(false, false, -1, false, false, true)},
        // Reported, and the device listed is used all the same.
        {{"CDEnumDeviceRelease"}, "@1", Result(true, true, 1, true, false, true, L"", listText)},
        {{"CDOpenSource", "CDLockUI", "CDRegisterEventCallbackFunction", "CDEnumVolumeReset", "CDEnumVolumeNext",
          "CDGetVolumeInfo", "CDEnumVolumeRelease", "CDEnumDevicePropertyReset", "CDGetDevicePropertyData",
          "CDEnumDevicePropertyRelease", "CDEnterReleaseControl", "CDSelectReleaseDataKind", "CDUnlockUI"},
         "@1", busy},
        {{"CDGetDevicePropertyData"}, "@2+", busy},
        // The view finder's failure leaves release control, so choosing the release data kind
        // fails next, with the SDK's own code.
        {{"CDStartViewfinder"}, "@1",
         Result(false, false, -1, false, false, true, L"", L"Camera Error: invalid function call; 0x000000F1")},
        {{"CDStartViewfinder", "CDTermViewfinder"}, "@2+", reported},
        {{"CDTermViewfinder"}, "@1", reported},
        {{"CDLockUI"}, "@2+", noStill},
        {{"CDRelease", "CDCreateMemStream", "CDGetReleasedData", "CDGetStreamInfo"}, "@1", noStill},
        {{"CDExitReleaseControl", "CDUnregisterEventCallbackFunction", "CDCloseSource"}, "@1", refused},
    });
}

// Unplugged while live frames flow: they stop, and once the camera is back it is disconnected
// and connected again. CDSDK refuses to let go of the source it lost (the camera-lost event has
// already marked it disconnected); connecting again opens a new one.
TEST_F(FaultSweep, CameraUnpluggedDuringLiveView) {
    const struct {
        Sdk sdk;
        bool disconnected;
    } cases[] = {{kEdsdk, true}, {kPrsdk, true}, {kCdsdk, false}};
    for (const auto& c : cases) {
        const Sdk& which = c.sdk;
        BCamera& camera = Camera(which);
        const DWORD handlesBefore = ProcessHandleCount();
        ASSERT_TRUE(camera.Connect()) << which.name;
        ASSERT_TRUE(FrameArrives(2000)) << which.name;
        sim->Unplug();
        Pump(200);  // a frame already on its way may still be shown
        EXPECT_FALSE(FrameArrives(600)) << which.name << ": frames after unplugging";
        sim->Plug();
        EXPECT_EQ(c.disconnected, camera.DisConnect()) << which.name;
        EXPECT_TRUE(camera.Connect()) << which.name << ": no connection after plugging back";
        EXPECT_TRUE(FrameArrives(2000)) << which.name << ": no frames after plugging back";
        EXPECT_TRUE(camera.DisConnect()) << which.name;
        Pump(150);
        EXPECT_LE(ProcessHandleCount(), handlesBefore + 2) << which.name << ": handles left behind";
        TearDown();
        SetUp();
    }
}

// The cable pulled while a still is transferred: the transfer breaks off with the unplugged
// camera's code; no picture, no temporary file, and the camera works again once it is back.
TEST_F(FaultSweep, PrsdkTransferCutByUnplugging) {
    BCamera& camera = Camera(kPrsdk);
    const int filesBefore = TemporaryPictureFiles();
    ASSERT_TRUE(camera.Connect());
    sim->LoadScenario(std::string(kBaseScenario) + "BlockSize = 4096\nCutAt = 50\nCutError = 0x80\n");
    EXPECT_EQ(0u, camera.Capture(nullptr, false));
    sim->Unplug();
    EXPECT_TRUE(dialog->pictures.empty());
    EXPECT_EQ(filesBefore, TemporaryPictureFiles());
    EXPECT_NE(std::string::npos, sim->Log().find("blocks, cut) = 0x00000080")) << sim->Log();
    sim->Plug();
    sim->LoadScenario(kBaseScenario);
    EXPECT_TRUE(camera.DisConnect());
    ASSERT_TRUE(camera.Connect());
    EXPECT_EQ(1u, camera.Capture(nullptr, false));
    EXPECT_EQ(1u, dialog->pictures.size());
    EXPECT_TRUE(camera.DisConnect());
    EXPECT_EQ(filesBefore, TemporaryPictureFiles());
}
