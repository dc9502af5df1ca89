#pragma once
// The application object built inside the test process, as DllMain builds it in the library.

#include <gtest/gtest.h>

#include "api/TollmarkCaptureApp.h"
#include "camera/BCamera.h"

class InProcessApp : public testing::Test {
protected:
    void SetUp() override { CreateApp(GetModuleHandleW(nullptr)); }
    void TearDown() override {
        App().ExitInstance();
        DestroyApp();
    }
    CTollmarkCaptureApp& app() { return App(); }
    // A camera object without SDK: nothing is loaded, nothing is sent anywhere.
    BCamera& CameraWithoutSdk() {
        app().initRecordPresent = true;
        app().initRecord.SDKVER = 7;
        app().InitBCamera();
        return *app().camera;
    }
};
