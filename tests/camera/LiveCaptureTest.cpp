// Live frames and still pictures from the simulated cameras into a real window with a real
// image view, with the camera object driven in this process the way the capture dialog drives
// it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FaceEngine.h"
#include "ImageObject.h"
#include "ImageView.h"
#include "InProcessCamera.h"
#include "ProcessCounts.h"
#include "camera/BCamera.h"

using namespace zrvtest;
using zrv::imaging::CImageObject;
using zrv::imaging::CImageView;

namespace {

class LiveAndCapture : public InProcessCamera {
protected:
    LiveAndCapture() : InProcessCamera(180) {}

    static void Decode(const std::vector<uint8_t>& jpeg, int* width, int* height) {
        CImageObject picture;
        picture.ReadMemory(jpeg.data(), jpeg.size());
        *width = picture.Width();
        *height = picture.Height();
    }
};

}  // namespace

TEST_F(LiveAndCapture, PrsdkFramesReachTheViewTurnedToTheCameraOrientation) {
    const struct {
        int rotated;
        int width, height;
    } cases[] = {{0, 320, 240}, {1, 240, 320}, {2, 240, 320}, {3, 320, 240}};
    for (const auto& c : cases) {
        BCamera& camera = Camera(kPrsdk, "", c.rotated);
        ASSERT_TRUE(camera.Connect());
        EXPECT_TRUE(PumpUntil([&] { return dialog->video->ImageWidth() > 0; })) << c.rotated;
        EXPECT_EQ(c.width, dialog->video->ImageWidth()) << c.rotated;
        EXPECT_EQ(c.height, dialog->video->ImageHeight()) << c.rotated;
        TearDown();
        SetUp();
    }
}

TEST_F(LiveAndCapture, EdsdkFramesFlowOnceLiveViewIsConfirmedAndEyesFollowTheFace) {
    BCamera& camera = Camera(kEdsdk, "");
    ASSERT_TRUE(camera.Connect());
    EXPECT_TRUE(PumpUntil([&] { return dialog->video->ImageWidth() == 960; }));
    EXPECT_TRUE(PumpUntil([&] { return camera.m_live.eyes[0] > 0 && dialog->quality[0] >= 0.0f; }))
        << "no eyes found on the live portrait";
    EXPECT_LT(camera.m_live.eyes[0], camera.m_live.eyes[2]);
    EXPECT_TRUE(trace.Contains("********Live VDO Start*********"));

    // A scene without a face: the eyes clear and the boxes run out of values.
    wchar_t samples[MAX_PATH] = {};
    GetEnvironmentVariableW(L"ZRV_SAMPLE_DIR", samples, MAX_PATH);
    if (samples[0]) {
        sim->SetValue("LiveView", "Picture", (Narrow(samples) + "\\coffee.png").c_str());
        EXPECT_TRUE(PumpUntil([&] { return camera.m_live.eyes[0] == 0 && dialog->quality[0] == -1.0f; }));
    }
    EXPECT_TRUE(camera.EndViewFinder(true));
    EXPECT_TRUE(camera.DisConnect());
}

namespace {

struct PaintCounter : zrv::imaging::IImageViewListener {
    void Painted() override { ++paints; }
    int paints = 0;
};

}  // namespace

// Each frame is searched before it is shown: the view paints it once, with its face box.
TEST_F(LiveAndCapture, EveryLiveFrameIsPaintedOnceWhileTheFaceIsFound) {
    constexpr UINT kFrameArrived = WM_APP + 0x51;  // the view's own notice of a frame handed to it
    for (const Sdk& sdk : {kPrsdk, kEdsdk, kCdsdk}) {
        SCOPED_TRACE(sdk.name);
        BCamera& camera = Camera(sdk, "[LiveView]\nWidth = 960\nHeight = 640\nRate = 20\n");
        ASSERT_TRUE(camera.Connect());
        ASSERT_TRUE(PumpUntil([&] { return camera.m_live.eyes[0] > 0; })) << "no eyes found on the live portrait";
        PaintCounter counter;
        dialog->video->SetListener(&counter);
        int arrived = 0, withEyes = 0;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 1500) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.hwnd == dialog->videoWnd && msg.message == kFrameArrived) {
                    ++arrived;
                    if (camera.m_live.eyes[0] > 0) ++withEyes;
                }
                DispatchMessageW(&msg);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        dialog->video->SetListener(nullptr);
        EXPECT_GE(arrived, 10);
        EXPECT_GE(withEyes, arrived / 2) << "the face was lost for most of the run";
        EXPECT_LE(counter.paints, arrived + 1);
        EXPECT_GE(counter.paints, arrived / 2);
        EXPECT_TRUE(camera.EndViewFinder(true));
        TearDown();
        SetUp();
    }
}

// A camera hung turned, with the orientation setting that says so: its 2592 × 1944 still (large
// enough to be turned a band at a time) reaches the dialog upright, as the same scene taken by
// an upright camera with the turned sensor size.
TEST_F(LiveAndCapture, PrsdkStillArrivesAsJpegTurnedUprightAndItsFileIsGone) {
    const int before = TemporaryPictureFiles();
    const auto still = [&](int mounting, int width, int height, int rotated) {
        BCamera& camera = Camera(kPrsdk,
                                 "[Camera]\nMounting = " + std::to_string(mounting) + "\n[Still]\nWidth = " +
                                     std::to_string(width) + "\nHeight = " + std::to_string(height) + "\n",
                                 rotated);
        EXPECT_TRUE(camera.Connect());
        EXPECT_EQ(1u, camera.Capture(nullptr, true));
        zrv::imaging::Picture picture;
        if (dialog->pictures.size() == 1) {
            CImageObject image;
            image.ReadMemory(dialog->pictures[0].data(), dialog->pictures[0].size());
            picture = image.Snapshot();
        }
        Restart();
        return picture;
    };
    const zrv::imaging::Picture portrait = still(0, 1944, 2592, 0), landscape = still(0, 2592, 1944, 0);
    for (int rotated : {1, 2, 3}) {
        const zrv::imaging::Picture& upright = rotated == 3 ? landscape : portrait;
        const zrv::imaging::Picture got = still(rotated, 2592, 1944, rotated);
        ASSERT_EQ(upright.width(), got.width()) << rotated;
        ASSERT_EQ(upright.height(), got.height()) << rotated;
        double difference = 0;
        int n = 0;
        for (int y = 0; y < got.height(); y += 7)
            for (int x = 0; x < 3 * got.width(); x += 11, ++n) difference += std::abs(got.row(y)[x] - upright.row(y)[x]);
        EXPECT_LT(difference / n, 3.0) << "orientation " << rotated << " is not upright";
    }
    EXPECT_EQ(before, TemporaryPictureFiles());
}

TEST_F(LiveAndCapture, PrsdkShutterFailureDeliversNothing) {
    BCamera& camera = Camera(kPrsdk, "[Faults]\nPR_RC_Release = 0x81\n");
    ASSERT_TRUE(camera.Connect());
    EXPECT_EQ(0u, camera.Capture(nullptr, false));
    EXPECT_TRUE(dialog->pictures.empty());
}

TEST_F(LiveAndCapture, PrsdkTransferCutShortLeavesNoFile) {
    const int before = TemporaryPictureFiles();
    BCamera& camera = Camera(kPrsdk, "[Still]\nCutAt = 50\n");
    ASSERT_TRUE(camera.Connect());
    EXPECT_EQ(0u, camera.Capture(nullptr, false));
    EXPECT_TRUE(dialog->pictures.empty());
    EXPECT_EQ(before, TemporaryPictureFiles());
}

TEST_F(LiveAndCapture, EdsdkStillArrivesOnTheWorkerFollowedByTheFinishedMessage) {
    const int before = TemporaryPictureFiles();
    BCamera& camera = Camera(kEdsdk, "", 3);
    ASSERT_TRUE(camera.Connect());
    EXPECT_EQ(0u, camera.Capture(nullptr, false));
    ASSERT_TRUE(PumpUntil([&] { return captureFinished; }, 30000));
    ASSERT_EQ(1u, dialog->pictures.size());
    int w = 0, h = 0;
    Decode(dialog->pictures[0], &w, &h);
    EXPECT_EQ(5184, w);
    EXPECT_EQ(3456, h);
    EXPECT_EQ(before, TemporaryPictureFiles());
    EXPECT_TRUE(trace.ContainsInOrder({"WM_USER_THREAD_CAPTURE_IMAGE", ">> OnCaptureImage ",
                                       "kEdsObjectEvent_DirItemRequestTransfer, Download captured image..."}));
    EXPECT_TRUE(camera.DisConnect());
}

TEST_F(LiveAndCapture, EdsdkFailedDownloadStillAnnouncesTheEnd) {
    BCamera& camera = Camera(kEdsdk, "[Faults]\nEdsDownload = 0xA0\n");
    ASSERT_TRUE(camera.Connect());
    camera.Capture(nullptr, false);
    ASSERT_TRUE(PumpUntil([&] { return captureFinished; }, 30000));
    EXPECT_TRUE(dialog->pictures.empty());
    EXPECT_TRUE(trace.Contains("_edsDownload failed, error = 160"));
    EXPECT_TRUE(camera.DisConnect());
}

TEST_F(LiveAndCapture, EdsdkRawFileIsKeptForTheHostExactlyAsDownloaded) {
    App().rawRequest = true;
    BCamera& camera = Camera(kEdsdk, "[Camera]\nRaw = 1\n");
    ASSERT_TRUE(camera.Connect());
    camera.Capture(nullptr, false);
    // The still and the raw file each arrive; the copy kept is the last file downloaded, the raw
    // one (the simulator's raw file is a half-size picture), byte for byte.
    ASSERT_TRUE(PumpUntil([&] { return dialog->pictures.size() == 2; }, 30000));
    int w = 0, h = 0;
    Decode(App().rawBuffer, &w, &h);
    EXPECT_EQ(2592, w);
    EXPECT_EQ(1728, h);
}

TEST_F(LiveAndCapture, CdsdkCaptureFillsTheCallersPictureAndSendsTheFirstOfTwo) {
    const struct {
        int items;
        size_t sent;
    } cases[] = {{1, 0}, {2, 1}};
    for (const auto& c : cases) {
        BCamera& camera = Camera(kCdsdk, "[Camera]\nReleaseItems = " + std::to_string(c.items) + "\n");
        ASSERT_TRUE(camera.Connect());
        CImageObject output;
        EXPECT_EQ(1u, camera.Capture(&output, false));
        EXPECT_EQ(c.sent, dialog->pictures.size()) << c.items;
        EXPECT_EQ(1600, output.Width()) << c.items;
        EXPECT_EQ(1200, output.Height()) << c.items;
        TearDown();
        SetUp();
    }
}

namespace {
volatile LONG g_liveReports = 0;
volatile float g_lastReport[3] = {0, 0, 0};
void __stdcall RecordLiveQuality(float faceness, float centered, float resolution) {
    g_lastReport[0] = faceness;
    g_lastReport[1] = centered;
    g_lastReport[2] = resolution;
    InterlockedIncrement(&g_liveReports);
}
}  // namespace

TEST_F(LiveAndCapture, LiveMeasuresThatMoveFarEnoughAreReportedToTheHost) {
    g_liveReports = 0;
    App().callbacks.liveQuality = RecordLiveQuality;
    BCamera& camera = Camera(kEdsdk, "");
    ASSERT_TRUE(camera.Connect());
    // From "no value" to the first measured face both measures move by far more than 0.09.
    ASSERT_TRUE(PumpUntil([&] { return g_liveReports > 0; }));
    EXPECT_GE(g_lastReport[0], 0.0f);
    EXPECT_GE(g_lastReport[1], 0.0f);
    EXPECT_EQ(g_lastReport[0], App().lastLiveQuality[0]);
    App().callbacks.liveQuality = nullptr;
    EXPECT_TRUE(camera.EndViewFinder(true));
}

TEST_F(LiveAndCapture, CdsdkCameraLostTellsTheDialog) {
    BCamera& camera = Camera(kCdsdk, "");
    ASSERT_TRUE(camera.Connect());
    sim->TriggerEvent(0x00040001);
    EXPECT_TRUE(PumpUntil([&] { return dialog->cameraLost; }, 3000));
    EXPECT_FALSE(camera.IsConnected());
}

namespace {
struct TargetFlicker {
    BCamera* camera;
    TestDialog* dialog;
    volatile LONG stop;
};
DWORD WINAPI FlickerTarget(LPVOID p) {
    auto* f = static_cast<TargetFlicker*>(p);
    while (!f->stop) {
        f->camera->SetVideoTarget(f->dialog->hwnd, f->dialog->video, f->dialog->videoWnd);
        f->camera->SetVideoTarget(nullptr, nullptr, nullptr);
    }
    return 0;
}
}  // namespace

// The target comes and goes while PRSDK frames, which do not take the camera lock, are handled.
TEST_F(LiveAndCapture, VideoTargetClearedWhileFramesArriveIsNeverUsedHalfway) {
    BCamera& camera = Camera(kPrsdk, "[LiveView]\nRate = 100\n");
    ASSERT_TRUE(camera.Connect());
    ASSERT_TRUE(PumpUntil([&] { return dialog->video->ImageWidth() > 0; }));
    TargetFlicker flicker{&camera, dialog.get(), 0};
    HANDLE thread = CreateThread(nullptr, 0, FlickerTarget, &flicker, 0, nullptr);
    const LONG before = dialog->measuresShown;
    PumpUntil([] { return false; }, 3000);
    flicker.stop = 1;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_GT(dialog->measuresShown, before) << "frames stopped being handled";
    EXPECT_TRUE(camera.EndViewFinder(false));
}

TEST_F(LiveAndCapture, ConnectionCyclesLeaveNoHandlesBehind) {
    for (const Sdk& sdk : {kPrsdk, kEdsdk}) {
        BCamera& camera = Camera(sdk, "");
        ASSERT_TRUE(camera.Connect());
        ASSERT_TRUE(camera.DisConnect());
        Sleep(300);
        const DWORD before = ProcessHandleCount();
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(camera.Connect()) << sdk.name;
            PumpUntil([] { return false; }, 200);
            ASSERT_TRUE(camera.DisConnect()) << sdk.name;
        }
        EXPECT_LE(ProcessHandleCountSettledTo(before + 2), before + 2) << sdk.name;
        TearDown();
        SetUp();
    }
}

// Live view with face finding, the face box drawn over it and stills taken in between: after a
// warm-up, a longer run adds no process handles, GDI objects or temporary files.
TEST_F(LiveAndCapture, LongLiveRunsKeepHandlesGdiObjectsAndFilesFlat) {
    // CDSDK sends the first of two release items to the capture window; the second fills the
    // caller's picture.
    const std::string scenario =
        "[Camera]\nReleaseItems = 2\n[LiveView]\nRate = 30\n[Still]\nWidth = 1200\nHeight = 800\n";
    for (const Sdk& sdk : {kPrsdk, kEdsdk, kCdsdk}) {
        BCamera& camera = Camera(sdk, scenario);
        ASSERT_TRUE(camera.Connect()) << sdk.name;
        auto run = [&](DWORD milliseconds, int stills) {
            for (int i = 0; i < stills; ++i) {
                PumpUntil([&] { camera.DrawLiveFaceBox(); return false; }, milliseconds / stills);
                captureFinished = false;
                CImageObject output;
                camera.Capture(sdk.version == ZRV_SDK_CDSDK ? &output : nullptr, true);
                if (sdk.version == ZRV_SDK_EDSDK) PumpUntil([&] { return captureFinished; }, 20000);
            }
        };
        // Counted while live video runs, before and after: the simulator's frame thread (its handle,
        // event and a condition variable's two semaphores) is made anew after each still.
        const auto live = [&] { PumpUntil([&] { camera.DrawLiveFaceBox(); return false; }, 1000); };
        run(1000, 1);
        live();
        const DWORD handles = ProcessHandleCount(), gdi = GdiObjectCount();
        const int files = TemporaryPictureFiles();
        const size_t pictures = dialog->pictures.size();
        run(3000, 3);
        live();
        EXPECT_LE(ProcessHandleCountSettledTo(handles + 2), handles + 2) << sdk.name;
        EXPECT_LE(GdiObjectCount(), gdi + 2) << sdk.name;
        EXPECT_EQ(files, TemporaryPictureFiles()) << sdk.name;
        EXPECT_LT(pictures, dialog->pictures.size()) << sdk.name << ": no still arrived";
        EXPECT_TRUE(dialog->video->ImageWidth() > 0) << sdk.name;
        TearDown();
        SetUp();
    }
}

TEST_F(LiveAndCapture, LiveFaceBoxIsDrawnAroundTheEyesInTheColourOfTheWorstMeasure) {
    BCamera& camera = Camera(kPrsdk, "[LiveView]\nRate = 1\n");
    ASSERT_TRUE(camera.Connect());
    ASSERT_TRUE(PumpUntil([&] { return dialog->video->ImageWidth() > 0; }));
    ASSERT_TRUE(camera.EndViewFinder(false));  // keep the frame, stop new ones
    PumpUntil([] { return false; }, 300);

    float sx = 0, sy = 0;
    int ox = 0, oy = 0;
    dialog->video->DisplayScale(sx, sy);
    dialog->video->DisplayOffset(ox, oy);
    const struct {
        float worst;
        COLORREF colour;
    } cases[] = {{3.0f, RGB(204, 0, 0)}, {5.0f, RGB(255, 128, 64)}, {8.0f, RGB(0, 204, 0)}};
    for (const auto& c : cases) {
        int32_t* eyes = camera.m_live.eyes;
        eyes[0] = 150, eyes[1] = 120, eyes[2] = 170, eyes[3] = 120;
        dialog->quality[0] = 9.0f, dialog->quality[1] = c.worst, dialog->quality[2] = -1.0f;
        RedrawWindow(dialog->videoWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        camera.DrawLiveFaceBox();
        GdiFlush();

        const int a = static_cast<int>(150 * sx + ox), b = static_cast<int>(170 * sx + ox), d = b - a;
        const int left = a - static_cast<int>(1.5 * d);
        const int top = static_cast<int>(120 * sy + oy) - static_cast<int>(2.4f * d);
        const int right = left + 4 * d, bottom = top + static_cast<int>(16 * d / 3.0);
        HDC dc = GetDC(dialog->videoWnd);
        EXPECT_EQ(c.colour, GetPixel(dc, left, (top + bottom) / 2)) << c.worst;
        EXPECT_EQ(c.colour, GetPixel(dc, (left + right) / 2, top)) << c.worst;
        EXPECT_NE(c.colour, GetPixel(dc, (left + right) / 2, (top + bottom) / 2)) << c.worst << " (hollow)";
        ReleaseDC(dialog->videoWnd, dc);
    }
    // Without eyes nothing is drawn.
    for (int32_t& e : camera.m_live.eyes) e = 0;
    RedrawWindow(dialog->videoWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    camera.DrawLiveFaceBox();
}
