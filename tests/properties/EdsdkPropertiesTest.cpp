// Reading, writing and listing the properties of an EDSDK camera, through the camera worker.

#include "PropertyCamera.h"
#include "camera/CameraErrors.h"

namespace {

using Items = std::vector<std::pair<uint32_t, std::wstring>>;
using V = std::vector<std::string>;

class EdsdkProperties : public PropertyCamera {};

TEST_F(EdsdkProperties, SettersWriteThe32BitCode) {
    Start(CameraSdk::EDSDK);
    struct Case {
        bool (BCamera::*set)(const wchar_t*);
        const wchar_t* text;
        const char* written;
    };
    const Case cases[] = {
        {&BCamera::SetContrast, L"Low 2", "0x109, 0, 4, 0xFFFFFFFE"},
        {&BCamera::SetSharpness, L"Low", "0x10C, 0, 4, 0xFFFFFFFF"},
        {&BCamera::SetExposureCompensation, L"- 1/3", "0x407, 0, 4, 0xFD"},
        {&BCamera::SetShootingMode, L"bulb", "0x400, 0, 4, 0x4"},
        {&BCamera::SetShootingMode, L"Auto", "0x400, 0, 4, 0x0"},
        {&BCamera::SetTvValue, L"Bulb", "0x406, 0, 4, 0xC"},
        {&BCamera::SetPhotoEffect, L"black and white", "0x10F, 0, 4, 0x5"},
        {&BCamera::SetPhotoEffect, L"Sepia", "0x10F, 0, 4, 0x0"},
        {&BCamera::SetMeteringMode, L"Average Metering ", "0x403, 0, 4, 0x2"},
        {&BCamera::SetAvValue, L"4.53)", "0x405, 0, 4, 0x2B"},
    };
    for (const Case& c : cases) {
        ClearLog();
        (camera().*c.set)(c.text);
        EXPECT_EQ(V{c.written}, Args("EdsSetPropertyData")) << zrvtest::Narrow(c.text);
    }
}

TEST_F(EdsdkProperties, EachPropertyWithAnEdsdkPathReadsItsOwnProperty) {
    Start(CameraSdk::EDSDK);
    using P = CameraProperty;
    struct Case {
        CameraProperty property;
        const char* read;  // property id, parameter and size; null: no EDSDK read
    };
    const Case cases[] = {
        {P::ShootingMode, "0x400, 0, 4, "},
        {P::TvValue, "0x406, 0, 4, "},
        {P::AvValue, "0x405, 0, 4, "},
        {P::WhiteBalance, "0x106, 0, 4, "},
        {P::AutoFocusDistance, nullptr},
        {P::AutoFocusLight, nullptr},
        {P::ExposureCompensation, "0x407, 0, 4, "},
        {P::FlashCompensation, "0x408, 0, 4, "},
        {P::FlashMode, nullptr},
        {P::ISOSpeed, "0x402, 0, 4, "},
        {P::PhotoEffect, "0x10F, 0, 4, "},
        {P::FocusPoint, nullptr},
        {P::ColorGain, nullptr},
        {P::Contrast, "0x109, 0, 4, "},
        {P::Beep, nullptr},
        {P::ImageSize, "0x100, 0, 4, "},
        {P::CompressionQuality, nullptr},
        {P::Sharpness, "0x10C, 0, 4, "},
        {P::MeteringMode, "0x403, 0, 4, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.property));
        ExpectReadCall(c.property, "EdsGetPropertyData", c.read);
    }
}

TEST_F(EdsdkProperties, SetterAnswersWhetherTheCameraTookTheValue) {
    Start(CameraSdk::EDSDK, "[Properties]\nContrast = 0 | -2 0\n");
    EXPECT_TRUE(camera().SetContrast(L"Low 2"));
    EXPECT_FALSE(camera().SetContrast(L"High"));  // not offered: refused
    EXPECT_STREQ(L"", camera().LastError());
}

TEST_F(EdsdkProperties, GettersShowTheCurrentValuesText) {
    Start(CameraSdk::EDSDK,
          "[Properties]\n"
          "TvValue = 0x0C | 0x0C 0x10\n"
          "Contrast = -2 | -2 0\n"
          "ExposureCompensation = 0xFD | 0xFD 0x00\n"
          "ImageSize = 0x0013FF0F | 0x0013FF0F\n"
          "MeteringMode = 5 | 5\n");
    EXPECT_STREQ(L"BULB", camera().GetTvValue());
    EXPECT_STREQ(L"Low 2", camera().GetContrast());
    EXPECT_STREQ(L"- 1/3", camera().GetExposureCompensation());
    EXPECT_STREQ(L"Large Fine", camera().GetImageSize());
    EXPECT_STREQ(L"Center-weighted Average Metering", camera().GetMeteringMode());
    EXPECT_STREQ(L"", camera().LastError());
}

TEST_F(EdsdkProperties, ImageSizeGoesThroughTheImageQualityMap) {
    Start(CameraSdk::EDSDK, "[Properties]\nImageSize = 0x12345678 | 0x12345678 0x0213FF0F\n");
    EXPECT_STREQ(L"", camera().GetImageSize());  // not in the map
    EXPECT_TRUE(camera().SetImageSize(L"Small Fine"));
    EXPECT_EQ(V{"0x100, 0, 4, 0x213FF0F"}, Args("EdsSetPropertyData"));
    EXPECT_TRUE(camera().SetImageSize(L"Huge"));
    EXPECT_EQ(1u, sim().CallCount("EdsSetPropertyData"));
    EXPECT_STREQ(L"Small Fine", camera().GetImageSize());
}

TEST_F(EdsdkProperties, PropertiesWithoutEdsdkPath) {
    Start(CameraSdk::EDSDK);
    Window();
    // Auto-focus distance and light report the missing CDSDK source...
    EXPECT_STREQ(L"", camera().GetAutoFocusDistance());
    EXPECT_FALSE(camera().SetAutoFocusLight(L"On"));
    EXPECT_EQ(std::vector<std::wstring>(2, camera_errors::kNotConnected), Window().Notices());
    // ...the others answer quietly.
    camera().ReportError(L"");
    Window().Notices();
    EXPECT_STREQ(L"", camera().GetFlashMode());
    EXPECT_FALSE(camera().SetFlashMode(L"On"));
    EXPECT_STREQ(L"", camera().GetBeep());
    EXPECT_FALSE(camera().SetCompressionQuality(L"Fine"));
    EXPECT_TRUE(FillsOf(&BCamera::RetrieveFocusPoint).empty());
    EXPECT_STREQ(L"", camera().LastError());
    EXPECT_TRUE(sim().LogLines().empty());
}

TEST_F(EdsdkProperties, WithoutCameraOnlyTheExceptionsGoAheadUnreported) {
    Start(CameraSdk::EDSDK, "", false);  // no camera reference and no worker
    EXPECT_STREQ(L"", camera().GetTvValue());
    EXPECT_FALSE(camera().SetTvValue(L"30"));
    EXPECT_STREQ(camera_errors::kNotConnected, camera().LastError());
    camera().ReportError(L"");
    // A request that cannot be posted leaves the value 0 and the result 0.
    EXPECT_STREQ(L"P", camera().GetShootingMode());
    EXPECT_TRUE(camera().SetShootingMode(L"Tv"));
    EXPECT_STREQ(L"", camera().GetAvValue());
    EXPECT_TRUE(FillsOf(&BCamera::RetrieveShootingMode).empty());
    EXPECT_TRUE(FillsOf(&BCamera::RetrieveFlashCompensation).empty());
    EXPECT_STREQ(L"", camera().LastError());
    EXPECT_TRUE(FillsOf(&BCamera::RetrieveTvValue).empty());
    EXPECT_STREQ(camera_errors::kNotConnected, camera().LastError());
}

TEST_F(EdsdkProperties, ListsSendTheOfferedValuesThatHaveText) {
    Start(CameraSdk::EDSDK,
          "[Properties]\n"
          "ISOSpeed = 0x70 | 0x4B 0x43 0x70 0x70\n"
          "TvValue = 0x10 | 0x10 0x0C 0x04\n"
          "ShootingMode = 0 | 0 4 6 7\n"
          "MeteringMode = 3 | 2 3 0x0F\n"
          "FlashCompensation = 0 | 0xFD 0x00 0x08\n"
          "ImageSize = 0x0013FF0F | 0x0013FF0F 0x12345678 0x0010FF0F\n"
          "WhiteBalance = 0 | 0 7\n");
    EXPECT_EQ(Fills(0x8013, Items{{0x4B, L"125"}, {0x70, L"3200"}}),
              FillsOf(&BCamera::RetrieveISOSpeed));
    EXPECT_EQ(Fills(0x800C, Items{{0x10, L"30"}, {0x0C, L"BULB"}}),
              FillsOf(&BCamera::RetrieveTvValue));
    EXPECT_EQ(Fills(0x800A, Items{{0, L"P"}, {4, L"BULB"}, {6, L"DEP"}}),
              FillsOf(&BCamera::RetrieveShootingMode));
    // Metering shows the PRSDK texts of the codes up to 7.
    EXPECT_EQ(Fills(0x801C, Items{{2, L"Average Metering "}, {3, L"Evaluative Metering"}, {0x0F, L""}}),
              FillsOf(&BCamera::RetrieveMeteringMode));
    EXPECT_EQ(Fills(0x8011, Items{{0xFD, L"- 1/3"}, {0x00, L"0"}, {0x08, L"+ 1"}}),
              FillsOf(&BCamera::RetrieveFlashCompensation));
    EXPECT_EQ(Fills(0x8019, Items{{0x0013FF0F, L"Large Fine"}, {0x0010FF0F, L"RAW"}}),
              FillsOf(&BCamera::RetrieveImageSize));
    EXPECT_EQ(Fills(0x800D, Items{{0, L"Auto"}, {7, L""}}), FillsOf(&BCamera::RetrieveWhiteBalance));
    EXPECT_EQ(7u, sim().CallCount("EdsGetPropertyDesc"));
}

TEST_F(EdsdkProperties, PhotoEffectListIsOffAndBlackAndWhiteWhenTheEffectCanBeRead) {
    Start(CameraSdk::EDSDK);
    EXPECT_EQ(Fills(0x8014, Items{{0, L"Off"}, {5, L"Black and white"}}),
              FillsOf(&BCamera::RetrievePhotoEffect));
    EXPECT_EQ(0u, sim().CallCount("EdsGetPropertyDesc"));
    EXPECT_EQ(V{"0x10F, 0, 4, *0x0"}, Args("EdsGetPropertyData"));
    ASSERT_EQ(0, sim().SetValue("Properties", "PhotoEffect", "-"));
    EXPECT_TRUE(FillsOf(&BCamera::RetrievePhotoEffect).empty());
}

TEST_F(EdsdkProperties, AutoFocusAndZoom) {
    Start(CameraSdk::EDSDK);
    EXPECT_EQ(0x80004001u, camera().SendAutoFocus(true));
    EXPECT_EQ(0u, sim().CallCount("EdsSendCommand"));
    EXPECT_EQ(0u, camera().SendAutoFocus(false));
    EXPECT_EQ((V{"0x102, 0", "0x102, 1"}), Args("EdsSendCommand"));
    ClearLog();
    EXPECT_TRUE(camera().SetZoomPosition(5));
    int32_t first = 0, second = 0;
    EXPECT_FALSE(camera().GetZoomRange(&first, &second));
    EXPECT_EQ(-1, second);
    EXPECT_TRUE(sim().LogLines().empty());
}

}  // namespace
