// Every property operation survives a camera that fails any of its calls or goes away: no
// crash, no hang, a text for every getter, and the camera works again once it answers.
// (Coming back after unplugging is a new connection, not a property operation.)

#include <cwchar>

#include "PropertyCamera.h"
#include "SimCamera.h"
#include "camera/CameraErrors.h"

namespace {

class PropertyFaults : public PropertyCamera {
protected:
    void RunEveryOperation(const std::string& situation) {
        SCOPED_TRACE(situation);
        BCamera& c = camera();
        for (CameraProperty p : kAllCameraProperties) {
            const wchar_t* text = c.GetProperty(p);
            ASSERT_NE(nullptr, text);
            ASSERT_LT(std::wcslen(text), 256u);
            const std::wstring current = text;
            c.SetProperty(p, L"Auto");
            c.SetProperty(p, current.c_str());
            c.RetrieveProperty(p);
            c.HasReleaseSetting(PropertyRowOf(p).cd.setting);
        }
        int32_t a = 0, b = 0;
        float factor = 0.0f;
        c.GetZoomRange(&a, &b);
        c.GetZoomPosition(&a);
        c.GetDigitalZoomMagnification(&factor);
        c.SetZoomPosition(1);
        c.SendAutoFocus(false);
        Window().Notices();
    }

    void Sweep(CameraSdk sdk, const std::vector<const char*>& entryPoints) {
        Start(sdk);
        Window();
        const std::wstring before = camera().GetTvValue();
        ASSERT_NE(L"", before);
        // A hang fails the run instead of stalling the suite.
        zrvtest::Watchdog watchdog(120);
        for (const char* name : entryPoints) {
            for (const char* rule : {"0x81", "0x81 @2", "0x2003 @3+"}) {
                ASSERT_EQ(0, sim().SetValue("Faults", name, rule)) << name;
                RunEveryOperation(std::string(name) + " = " + rule);
                ASSERT_EQ(0, sim().SetValue("Faults", name, "none"));
            }
        }
        EXPECT_EQ(before, camera().GetTvValue());
        sim().Unplug();
        RunEveryOperation("unplugged");
        sim().Plug();
    }
};

TEST_F(PropertyFaults, Prsdk) {
    Sweep(CameraSdk::PRSDK,
          {"PR_GetDevicePropValue", "PR_SetDevicePropValue", "PR_GetDevicePropDesc"});
}

TEST_F(PropertyFaults, Cdsdk) {
    Sweep(CameraSdk::CDSDK,
          {"CDGetMaximumZoomPos",          "CDGetZoomPos",
           "CDGetDZoomMagnification",      "CDSetZoomPos",
           "CDEnumRelCamSettingReset",     "CDEnumRelCamSettingNext",
           "CDEnumRelCamSettingRelease",   "CDGetRelCamSettingData",
           "CDSetRelCamSettingData",       "CDEnumRelCamSettingDataReset",
           "CDEnumRelCamSettingDataNext",  "CDEnumRelCamSettingDataRelease",
           "CDGetShootingMode",            "CDSetShootingMode",
           "CDEnumShootingModeReset",      "CDEnumShootingModeNext",
           "CDEnumShootingModeRelease",    "CDGetAvValue",
           "CDSetAvValue",                 "CDEnumAvValueReset",
           "CDEnumAvValueNext",            "CDEnumAvValueRelease",
           "CDGetTvValue",                 "CDSetTvValue",
           "CDEnumTvValueReset",           "CDEnumTvValueNext",
           "CDEnumTvValueRelease",         "CDGetWBSetting",
           "CDSetWBSetting",               "CDEnumWBSettingReset",
           "CDEnumWBSettingNext",          "CDEnumWBSettingRelease",
           "CDGetAFDistanceSetting",       "CDSetAFDistanceSetting",
           "CDEnumAFDistanceSettingReset", "CDEnumAFDistanceSettingNext",
           "CDEnumAFDistanceSettingRelease", "CDGetExposureComp",
           "CDSetExposureComp",            "CDEnumExposureCompReset",
           "CDEnumExposureCompNext",       "CDEnumExposureCompRelease",
           "CDGetFlashSetting",            "CDSetFlashSetting",
           "CDEnumFlashSettingReset",      "CDEnumFlashSettingNext",
           "CDEnumFlashSettingRelease",    "CDGetImageFormatAttribute",
           "CDSetImageFormatAttribute",    "CDEnumImageFormatAttributeReset",
           "CDEnumImageFormatAttributeNext", "CDEnumImageFormatAttributeRelease",
           "CDGetImageFormatAttributeCount"});
}

TEST_F(PropertyFaults, Edsdk) {
    Sweep(CameraSdk::EDSDK,
          {"EdsGetPropertyData", "EdsSetPropertyData", "EdsGetPropertyDesc", "EdsSendCommand"});
}

// A CDSDK failure is told to the settings window in the camera error text of its code.
TEST_F(PropertyFaults, CdsdkFailuresAreReportedWithTheirCode) {
    Start(CameraSdk::CDSDK, "[Faults]\nCDEnumRelCamSettingReset = 0x2003\n");
    Window();
    EXPECT_STREQ(L"", camera().GetContrast());
    const std::wstring expected = L"Camera Error: session not open; 0x00002003";
    EXPECT_EQ(expected, camera().LastError());
    EXPECT_EQ(std::vector<std::wstring>{expected}, Window().Notices());
}

}  // namespace
