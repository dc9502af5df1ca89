// Reading, writing and listing the properties of a CDSDK camera.

#include "PropertyCamera.h"
#include "SimCamera.h"
#include "camera/CameraErrors.h"

namespace {

using Items = std::vector<std::pair<uint32_t, std::wstring>>;
using V = std::vector<std::string>;

constexpr wchar_t kBusy[] = L"Camera Error: the device is busy; 0x00000081";

class CdsdkProperties : public PropertyCamera {};

TEST_F(CdsdkProperties, GettersShowTheCurrentValuesText) {
    Start(CameraSdk::CDSDK,
          "[Properties]\n"
          "ShootingMode = 0x65 | 0x65\n"
          "Contrast = 0xFFFF | 0xFFFF 0\n"
          "ImageFormat = 2,5 | 2,5\n"
          "FlashMode = 3 | 3\n"
          "FlashCompensation = 0x13\n"
          "ISOSpeed = 0x2B | 0x2B\n");
    EXPECT_STREQ(L"Manual", camera().GetShootingMode());
    EXPECT_STREQ(L"Low", camera().GetContrast());
    EXPECT_STREQ(L"Medium1", camera().GetImageSize());
    EXPECT_STREQ(L"Normal", camera().GetCompressionQuality());
    EXPECT_STREQ(L"Red Eye", camera().GetFlashMode());
    EXPECT_STREQ(L"+   2/3", camera().GetFlashCompensation());
    EXPECT_STREQ(L"8", camera().GetISOSpeed());
    // A release setting: listed first, then read as two bytes.
    EXPECT_EQ(2u, sim().CallCount("CDEnumRelCamSettingReset"));
    EXPECT_EQ((V{"0x8000008, 2, *0xFFFF", "0x800000C, 2, *0x2B"}), Args("CDGetRelCamSettingData"));
    EXPECT_STREQ(L"", camera().LastError());
}

TEST_F(CdsdkProperties, ReleaseSettingPropertiesReadTheirOwnSetting) {
    Start(CameraSdk::CDSDK);
    using P = CameraProperty;
    struct Case {
        CameraProperty property;
        const char* read;  // setting id and size; null: not a release setting
    };
    const Case cases[] = {
        {P::ShootingMode, nullptr},
        {P::TvValue, nullptr},
        {P::AvValue, nullptr},
        {P::WhiteBalance, nullptr},
        {P::AutoFocusDistance, nullptr},
        {P::AutoFocusLight, "0x8000C00, 2, "},
        {P::ExposureCompensation, nullptr},
        {P::FlashCompensation, nullptr},
        {P::FlashMode, nullptr},
        {P::ISOSpeed, "0x800000C, 2, "},
        {P::PhotoEffect, "0x8000B00, 2, "},
        {P::FocusPoint, "0x8000005, 2, "},
        {P::ColorGain, "0x8000009, 2, "},
        {P::Contrast, "0x8000008, 2, "},
        {P::Beep, "0x8000002, 2, "},
        {P::ImageSize, nullptr},
        {P::CompressionQuality, nullptr},
        {P::Sharpness, "0x800000A, 2, "},
        {P::MeteringMode, "0x8000004, 2, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.property));
        ExpectReadCall(c.property, "CDGetRelCamSettingData", c.read);
    }
    EXPECT_STREQ(L"", camera().LastError());
}

TEST_F(CdsdkProperties, ReleaseSettingTheCameraDoesNotListIsNeitherReadNorWritten) {
    Start(CameraSdk::CDSDK, "[Properties]\nISOSpeed = -\n");
    EXPECT_STREQ(L"", camera().GetISOSpeed());
    EXPECT_FALSE(camera().SetISOSpeed(L"100"));
    EXPECT_TRUE(FillsOf(&BCamera::RetrieveISOSpeed).empty());
    EXPECT_FALSE(camera().HasReleaseSetting(0x0800000C));
    EXPECT_EQ(0u, sim().CallCount("CDGetRelCamSettingData"));
    EXPECT_EQ(0u, sim().CallCount("CDSetRelCamSettingData"));
    EXPECT_EQ(0u, sim().CallCount("CDEnumRelCamSettingDataReset"));
    EXPECT_STREQ(L"", camera().LastError());
}

TEST_F(CdsdkProperties, FailedReadIsReportedAndEmpty) {
    Start(CameraSdk::CDSDK, "[Faults]\nCDGetTvValue = 0x81\n");
    Window();
    EXPECT_STREQ(L"", camera().GetTvValue());
    EXPECT_STREQ(kBusy, camera().LastError());
    EXPECT_EQ(std::vector<std::wstring>{kBusy}, Window().Notices());
}

TEST_F(CdsdkProperties, SetterWritesTheFirstOfferedValueShowingTheText) {
    Start(CameraSdk::CDSDK, "[Properties]\nAvValue = 0x20 | 0x20 0x0D 0x0C\n");
    EXPECT_TRUE(camera().SetAvValue(L"f/1.2"));
    EXPECT_EQ(V{"0xD"}, Args("CDSetAvValue"));
    EXPECT_EQ(2u, sim().CallCount("CDEnumAvValueNext"));  // stops at the match
    EXPECT_EQ(1u, sim().CallCount("CDEnumAvValueRelease"));
}

TEST_F(CdsdkProperties, SetterWritesNothingForATextNoOfferedValueShows) {
    Start(CameraSdk::CDSDK, "[Properties]\nAvValue = 0x20 | 0x20 0x0D\n");
    EXPECT_TRUE(camera().SetAvValue(L"f/91"));
    EXPECT_TRUE(camera().SetAvValue(L"1.23)"));  // the PRSDK text
    EXPECT_EQ(0u, sim().CallCount("CDSetAvValue"));
    EXPECT_STREQ(L"", camera().LastError());
}

TEST_F(CdsdkProperties, FailedReleaseOrWriteFailsTheSetter) {
    Start(CameraSdk::CDSDK, "[Faults]\nCDEnumAvValueRelease = 0x81\nCDSetTvValue = 0x81\n");
    EXPECT_FALSE(camera().SetAvValue(L"f/2.8"));
    EXPECT_EQ(0u, sim().CallCount("CDSetAvValue"));
    EXPECT_STREQ(kBusy, camera().LastError());
    camera().ReportError(L"");
    EXPECT_FALSE(camera().SetTvValue(L"1/125"));
    EXPECT_EQ(V{"0x70"}, Args("CDSetTvValue"));
    EXPECT_STREQ(kBusy, camera().LastError());
}

TEST_F(CdsdkProperties, FailedResetFailsTheSetter) {
    Start(CameraSdk::CDSDK, "[Faults]\nCDEnumWBSettingReset = 0x81\n");
    EXPECT_FALSE(camera().SetWhiteBalance(L"Daylight"));
    EXPECT_EQ(0u, sim().CallCount("CDSetWBSetting"));
    EXPECT_STREQ(kBusy, camera().LastError());
}

TEST_F(CdsdkProperties, EachKindOfPropertyIsWrittenThroughItsOwnCall) {
    Start(CameraSdk::CDSDK,
          "[Properties]\n"
          "ImageFormat = 3,0 | 3,0 3,5 2,0 2,5\n"
          "ISOSpeed = 0 | 0x00 0x48\n"
          "MeteringMode = 3 | 3 1\n"
          "FlashMode = 0 | 0 3\n");
    // Each keeps the other part of the format as it is.
    EXPECT_TRUE(camera().SetCompressionQuality(L"Normal"));
    EXPECT_TRUE(camera().SetImageSize(L"Medium1"));
    EXPECT_EQ((V{"0x2, 0x0", "0x2, 0x5"}), Args("CDSetImageFormatAttribute"));
    EXPECT_TRUE(camera().SetISOSpeed(L"100"));
    EXPECT_TRUE(camera().SetMeteringMode(L"Spot"));
    EXPECT_EQ((V{"0x800000C, 2, 0x48", "0x8000004, 2, 0x1"}), Args("CDSetRelCamSettingData"));
    EXPECT_TRUE(camera().SetFlashMode(L"Red Eye"));
    EXPECT_TRUE(camera().SetFlashCompensation(L"- 1 1/3"));
    EXPECT_TRUE(camera().SetFlashCompensation(L"- 1 (1/3)"));  // no CDSDK text: unchanged
    EXPECT_EQ((V{"0x3, 0xFF", "0xFF, 0x23"}), Args("CDSetFlashSetting"));
    EXPECT_STREQ(L"", camera().LastError());
}

TEST_F(CdsdkProperties, ListsSendEveryOfferedValueWithItsText) {
    Start(CameraSdk::CDSDK,
          "[Properties]\n"
          "AutoFocusDistance = 1 | 1 0x0B\n"
          "ISOSpeed = 0 | 0x00 0x2B\n"
          "Contrast = 0 | 0xFFFF 0 2\n");
    EXPECT_EQ(Fills(0x800E, Items{{1, L"Auto"}, {0x0B, L"(NA)"}}),
              FillsOf(&BCamera::RetrieveAutoFocusDistance));
    EXPECT_EQ(Fills(0x8013, Items{{0x00, L"AUTO"}, {0x2B, L"8"}}),
              FillsOf(&BCamera::RetrieveISOSpeed));
    EXPECT_EQ(Fills(0x8017, Items{{0xFFFF, L"Low"}, {0, L"Normal"}, {2, L"(Error)"}}),
              FillsOf(&BCamera::RetrieveContrast));
}

TEST_F(CdsdkProperties, ImageFormatsListEachSizeAndQualityOnce) {
    Start(CameraSdk::CDSDK, "[Properties]\nImageFormat = 1,0 | 1,0 2,0 1,1 0xFFFF,0xFFFF\n");
    EXPECT_EQ(Fills(0x8019, Items{{0, L"Large"}, {1, L"Medium"}}),
              FillsOf(&BCamera::RetrieveImageSize));
    EXPECT_EQ(Fills(0x801A, Items{{1, L"Economy"}, {2, L"Normal"}}),
              FillsOf(&BCamera::RetrieveCompressionQuality));
    EXPECT_EQ(2u, sim().CallCount("CDGetImageFormatAttributeCount"));
}

TEST_F(CdsdkProperties, FlashCompensationListFollowsTheCurrentValue) {
    Start(CameraSdk::CDSDK, "[Properties]\nFlashCompensation = 0xFF\n");
    EXPECT_EQ(Fills(0x8011, Items{{0xFF, L"(NA)"}}),
              FillsOf(&BCamera::RetrieveFlashCompensation));
    ASSERT_EQ(0, sim().SetValue("Properties", "FlashCompensation", "0x18"));
    std::vector<Fill> all = FillsOf(&BCamera::RetrieveFlashCompensation);
    ASSERT_EQ(25u, all.size());
    EXPECT_EQ((Fill{0x8011, 0x00, L"+ 3"}), all.front());
    EXPECT_EQ((Fill{0x8011, 0x13, L"+   2/3"}), all[9]);
    EXPECT_EQ((Fill{0x8011, 0x30, L"- 3"}), all.back());
}

TEST_F(CdsdkProperties, FailedApertureResetEndsQuietlyButWhiteBalanceReports) {
    Start(CameraSdk::CDSDK,
          "[Faults]\nCDEnumAvValueReset = 0x81\nCDEnumWBSettingReset = 0x81\n");
    Window();
    EXPECT_TRUE(FillsOf(&BCamera::RetrieveAvValue).empty());
    EXPECT_STREQ(L"", camera().LastError());
    EXPECT_TRUE(Window().Notices().empty());
    EXPECT_TRUE(FillsOf(&BCamera::RetrieveWhiteBalance).empty());
    EXPECT_STREQ(kBusy, camera().LastError());
    EXPECT_EQ(std::vector<std::wstring>{kBusy}, Window().Notices());
}

TEST_F(CdsdkProperties, ZoomAndDigitalZoom) {
    Start(CameraSdk::CDSDK, "[Camera]\nZoomMax = 5\nZoomMaxDigital = 20\nZoom = 2\nDigitalZoom = 4/1\n");
    int32_t first = 0, second = 0, position = 0;
    EXPECT_TRUE(camera().GetZoomRange(&first, &second));
    EXPECT_EQ(5, first);
    EXPECT_EQ(20, second);
    EXPECT_TRUE(camera().GetZoomPosition(&position));
    EXPECT_EQ(2, position);
    float factor = 0.0f;
    EXPECT_TRUE(camera().GetDigitalZoomMagnification(&factor));
    EXPECT_FLOAT_EQ(4.0f, factor);
    EXPECT_TRUE(camera().SetZoomPosition(3));
    EXPECT_EQ(V{"3"}, Args("CDSetZoomPos"));
    EXPECT_EQ(0x80004001u, camera().SendAutoFocus(false));

    ASSERT_EQ(0, sim().SetValue("Camera", "DigitalZoom", "4/0"));
    EXPECT_TRUE(camera().GetDigitalZoomMagnification(&factor));
    EXPECT_EQ(0.0f, factor);

    ASSERT_EQ(0, sim().SetValue("Faults", "CDGetZoomPos", "0x81"));
    EXPECT_FALSE(camera().GetZoomPosition(&position));
    EXPECT_EQ(-1, position);
    EXPECT_STREQ(kBusy, camera().LastError());
}

TEST_F(CdsdkProperties, WithoutSourceEveryOperationReportsNotConnected) {
    Start(CameraSdk::CDSDK, "", false);
    EXPECT_STREQ(L"", camera().GetBeep());
    EXPECT_FALSE(camera().SetAvValue(L"f/2.8"));
    float factor = 0.0f;
    EXPECT_FALSE(camera().GetDigitalZoomMagnification(&factor));
    EXPECT_EQ(-1.0f, factor);
    EXPECT_FALSE(camera().HasReleaseSetting(0x08000002));
    EXPECT_STREQ(camera_errors::kNotConnected, camera().LastError());
    EXPECT_EQ(0u, sim().CallCount("CDEnumRelCamSettingReset"));
}

}  // namespace

// An SDK whose enumeration never reports its end: the walk is cut off at a bound no camera's
// list reaches, instead of growing the list for ever.
TEST_F(CdsdkProperties, EnumerationsThatNeverEndAreCutOff) {
    zrvtest::Watchdog watchdog(120);
    const struct {
        const char* next;
        void (BCamera::*retrieve)();
    } cases[] = {
        {"CDEnumTvValueNext", &BCamera::RetrieveTvValue},
        {"CDEnumRelCamSettingDataNext", &BCamera::RetrieveContrast},
    };
    for (const auto& c : cases) {
        Start(CameraSdk::CDSDK, std::string("[Faults]\n") + c.next + " = 0x0\n");
        const size_t fills = FillsOf(c.retrieve).size();
        EXPECT_LE(fills, 1024u) << c.next;
        EXPECT_EQ(1024u, sim().CallCount(c.next)) << c.next;
        TearDown();
    }
    Start(CameraSdk::CDSDK, "[Faults]\nCDEnumRelCamSettingNext = 0x0\n");
    EXPECT_FALSE(camera().HasReleaseSetting(0x0800000C));
    EXPECT_EQ(1024u, sim().CallCount("CDEnumRelCamSettingNext"));
}
