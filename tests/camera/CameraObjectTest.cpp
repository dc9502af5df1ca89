#include <gtest/gtest.h>

#include <cstring>

#include "InProcessApp.h"
#include "TempDir.h"

using CameraObject = InProcessApp;

TEST_F(CameraObject, WithoutSdkTheCameraCountsAsLoadedAndStartsClear) {
    BCamera& camera = CameraWithoutSdk();
    EXPECT_TRUE(camera.IsSdkLoaded());
    EXPECT_FALSE(camera.IsConnected());
    EXPECT_TRUE(camera.m_live.findFaces);
    EXPECT_STREQ(L"", camera.GetModelName());
    EXPECT_TRUE(camera.QualityMapNew().empty());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(0, camera.m_live.eyes[i]);
    LiveMeasures m = camera.GetLiveMeasures();
    EXPECT_EQ(-1.0f, m.faceness);
    EXPECT_EQ(-1.0f, m.centered);
    EXPECT_EQ(-1.0f, m.resolution);
}

TEST_F(CameraObject, EdsdkModelNameDropsItsLastCharacter) {
    zrvtest::TempDir empty;  // no EDSDK.dll beside the library
    app().moduleDirectory = empty.Path();
    app().initRecordPresent = true;
    app().initRecord.SDKVER = ZRV_SDK_EDSDK;
    app().InitBCamera();
    BCamera& camera = *app().camera;
    EXPECT_FALSE(camera.IsSdkLoaded());
    EXPECT_EQ(GetCurrentThreadId(), camera.NotifyThreadId());
    EXPECT_EQ(14u, camera.QualityMapNew().size());
    EXPECT_EQ(10u, camera.QualityMapLegacy().size());
    EXPECT_EQ(123, camera.QualityMapNew().at(0x0610FF0F));
    EXPECT_EQ(204, camera.QualityMapLegacy().at(0x02120000));

    EXPECT_STREQ(L"", camera.GetModelName());
    strcpy(camera.m_eds.modelName, "Canon EOS 5D Mark IV ");
    EXPECT_STREQ(L"Canon EOS 5D Mark IV", camera.GetModelName());
    strcpy(camera.m_eds.modelName, "X");
    EXPECT_STREQ(L"", camera.GetModelName());
}

TEST_F(CameraObject, LiveMeasuresAverageTheValuesTheHistoryHolds) {
    BCamera& camera = CameraWithoutSdk();
    // Per measure: newest, previous.
    const float history[6] = {4.0f, 6.0f, -1.0f, 3.0f, -1.0f, -1.0f};
    std::memcpy(camera.m_live.history, history, sizeof history);
    LiveMeasures m = camera.GetLiveMeasures();
    EXPECT_FLOAT_EQ(5.0f, m.faceness);
    EXPECT_FLOAT_EQ(3.0f, m.centered);
    EXPECT_EQ(-1.0f, m.resolution);
}

TEST_F(CameraObject, VideoTargetAndSettingsWindowAreStored) {
    BCamera& camera = CameraWithoutSdk();
    HWND capture = reinterpret_cast<HWND>(0x1234);
    camera.SetVideoTarget(capture, nullptr, reinterpret_cast<HWND>(0x99));
    EXPECT_EQ(capture, camera.m_hWndCapture);
    EXPECT_EQ(nullptr, camera.m_pVideoWnd);
    camera.SetSettingsWindow(capture);
    EXPECT_EQ(capture, camera.m_hWndSettings);
    camera.SetLiveFaceFinding(false);
    EXPECT_FALSE(camera.m_live.findFaces);
}
