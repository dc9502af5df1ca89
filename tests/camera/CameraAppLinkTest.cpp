// The camera object built against an application of the test's own, in a process where the
// library's application object is never created: all the camera takes from its application
// comes through CameraAppLink.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageObject.h"
#include "LibraryFolder.h"
#include "SimCamera.h"
#include "TempDir.h"
#include "TestDialog.h"
#include "camera/BCamera.h"
#include "camera/CameraLock.h"

using namespace zrvtest;

namespace {

class TestApp final : public CameraAppLink {
public:
    TestApp(std::wstring folder, uint32_t sdk) : folder_(std::move(folder)), sdk_(sdk) {
        InitializeCriticalSection(&lock_);
    }
    ~TestApp() { DeleteCriticalSection(&lock_); }

    bool InitRecordSdk(uint32_t* sdkver) override {
        *sdkver = sdk_;
        return true;
    }
    std::wstring ModuleDirectory() override { return folder_; }
    void ReloadCulture() override { ++cultureReloads; }
    std::wstring ResourceString(UINT id) override { return L"#" + std::to_wstring(id); }
    int CameraRotation() override { return rotation; }
    bool FindFacesInVideo() override { return false; }
    bool CheckQuality() override { return false; }
    float VideoToCaptureFactor() override { return -1.0f; }
    void KeepRawPicture(const std::vector<uint8_t>& bytes) override { raw = bytes; }
    const float* LastLiveQuality() override { return lastQuality_; }
    void DeliverLiveQuality(float, float, float) override { ++liveQualityDeliveries; }
    CRITICAL_SECTION* CameraLock() override { return &lock_; }

    int rotation = 0;
    int cultureReloads = 0;
    int liveQualityDeliveries = 0;
    std::vector<uint8_t> raw;

private:
    std::wstring folder_;
    uint32_t sdk_;
    float lastQuality_[3] = {-1.0f, -1.0f, -1.0f};
    CRITICAL_SECTION lock_;
};

void SizeOf(const std::vector<uint8_t>& jpeg, int* width, int* height) {
    zrv::imaging::CImageObject picture;
    picture.ReadMemory(jpeg.data(), jpeg.size());
    *width = picture.Width();
    *height = picture.Height();
}

}  // namespace

TEST(CameraAppLink, PrsdkCameraTakesItsLibraryOrientationAndRawCopyFromTheApplication) {
    Watchdog watchdog{90};
    TempDir dir;
    ASSERT_TRUE(CopyFileTo(BinDirectory() + L"\\PRSDK.dll", dir.File(L"PRSDK.dll")));
    TestApp app(dir.Path(), 1);
    app.rotation = 1;
    SimCamera sim(dir.File(L"PRSDK.dll"));
    sim.LoadScenario("");
    TestDialog dialog;
    bool captureFinished = false;
    {
        BCamera camera(app);
        EXPECT_EQ(1, app.cultureReloads);
        ASSERT_TRUE(camera.IsSdkLoaded());
        camera.m_pCaptureDlg = &dialog;
        camera.SetVideoTarget(dialog.hwnd, dialog.video, dialog.videoWnd);
        ASSERT_TRUE(camera.Connect());

        // Live frames and the still are turned a quarter; the raw copy is the file as delivered.
        EXPECT_TRUE(PumpMessagesUntil([&] { return dialog.video->ImageWidth() > 0; }, 8000, captureFinished));
        EXPECT_EQ(240, dialog.video->ImageWidth());
        EXPECT_EQ(320, dialog.video->ImageHeight());
        EXPECT_EQ(1u, camera.Capture(nullptr, false));
        ASSERT_EQ(1u, dialog.pictures.size());
        int w = 0, h = 0;
        SizeOf(dialog.pictures[0], &w, &h);
        EXPECT_EQ(1944, w);
        EXPECT_EQ(2592, h);
        SizeOf(app.raw, &w, &h);
        EXPECT_EQ(2592, w);
        EXPECT_EQ(1944, h);

        {
            CameraLockScope detach(app.CameraLock());
            camera.SetVideoTarget(nullptr, nullptr, nullptr);
            camera.m_pCaptureDlg = nullptr;
        }
        EXPECT_TRUE(camera.DisConnect());
    }
    EXPECT_GT(sim.CallCount("PR_FinishSDK"), 0u);
}
