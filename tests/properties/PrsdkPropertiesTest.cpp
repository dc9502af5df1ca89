// Reading, writing and listing the properties of a PRSDK camera.

#include <cwchar>

#include "PropertyCamera.h"
#include "camera/CameraErrors.h"
#include "settings/SettingsStore.h"

namespace {

using Items = std::vector<std::pair<uint32_t, std::wstring>>;
using V = std::vector<std::string>;

class PrsdkProperties : public PropertyCamera {};

TEST_F(PrsdkProperties, GettersShowTheCurrentValuesText) {
    Start(CameraSdk::PRSDK,
          "[Properties]\n"
          "TvValue = 0x70 | 0x70\n"
          "AvValue = 0x0D | 0x0D 0x20\n"
          "Contrast = -2 | -2 0\n"
          "MeteringMode = 2 | 2 3\n"
          "FocusPoint = 0x1000 | 0x1000\n"
          "ExposureCompensation = 0x13 | 0x13\n"
          "AutoFocusDistance = 4 | 4\n");
    EXPECT_STREQ(L"1/125", camera().GetTvValue());
    EXPECT_STREQ(L"1.23)", camera().GetAvValue());
    EXPECT_STREQ(L"Low 2", camera().GetContrast());
    EXPECT_STREQ(L"Average Metering ", camera().GetMeteringMode());
    EXPECT_STREQ(L"Manual", camera().GetFocusPoint());
    EXPECT_STREQ(L"+   2/3", camera().GetExposureCompensation());
    EXPECT_STREQ(L"Zone Focus (Very Close )", camera().GetAutoFocusDistance());
    // Contrast is read as two bytes.
    const V reads = Args("PR_GetDevicePropValue");
    ASSERT_EQ(7u, reads.size());
    EXPECT_EQ("0xD017, 2, *0xFFFE", reads[2]);
    EXPECT_STREQ(L"", camera().LastError());
}

TEST_F(PrsdkProperties, SettersWriteTheCodeInThePropertysWidth) {
    Start(CameraSdk::PRSDK);
    struct Case {
        bool (BCamera::*set)(const wchar_t*);
        const wchar_t* text;
        const char* written;
    };
    const Case cases[] = {
        {&BCamera::SetColorGain, L"Low", "0xD018, 1, 0xFF"},
        {&BCamera::SetContrast, L"Low 2", "0xD017, 1, 0xFE"},
        {&BCamera::SetSharpness, L"High 2", "0xD019, 1, 0x2"},
        {&BCamera::SetTvValue, L"1/125", "0xD01E, 2, 0x70"},
        {&BCamera::SetTvValue, L"BULB", "0xD01E, 2, 0x0"},
        {&BCamera::SetAvValue, L"4.5)", "0xD01D, 2, 0x2B"},
        {&BCamera::SetWhiteBalance, L"Fluorescent H", "0xD013, 1, 0x7"},
        {&BCamera::SetMeteringMode, L"Average Metering", "0xD010, 1, 0x2"},
        {&BCamera::SetAutoFocusLight, L"On", "0xD041, 2, 0x1"},
        {&BCamera::SetBeep, L"Loud", "0xD00B, 1, 0x0"},
        {&BCamera::SetFocusPoint, L"Focusing Point on Center Only, Manual", "0xD012, 2, 0x1000"},
        {&BCamera::SetISOSpeed, L"1250", "0xD01C, 2, 0x65"},
        {&BCamera::SetExposureCompensation, L"- 2 (1/3)", "0xD01F, 1, 0x2B"},
        {&BCamera::SetImageSize, L"Medium 2", "0xD008, 1, 0x3"},
    };
    for (const Case& c : cases) {
        ClearLog();
        EXPECT_TRUE((camera().*c.set)(c.text));
        EXPECT_EQ(V{c.written}, Args("PR_SetDevicePropValue")) << zrvtest::Narrow(c.text);
    }
}

TEST_F(PrsdkProperties, EachPropertyIsReadWrittenAndListedThroughItsOwnDeviceProperty) {
    Start(CameraSdk::PRSDK);
    struct Case {
        CameraProperty property;
        const char* read;     // device property code and bytes read
        const char* written;  // device property code and bytes written
        unsigned message;     // fill message of its list
    };
    using P = CameraProperty;
    const Case cases[] = {
        {P::ShootingMode, "0xD00C, 1, ", "0xD00C, 1, ", 0x800A},
        {P::TvValue, "0xD01E, 2, ", "0xD01E, 2, ", 0x800C},
        {P::AvValue, "0xD01D, 2, ", "0xD01D, 2, ", 0x800B},
        {P::WhiteBalance, "0xD013, 1, ", "0xD013, 1, ", 0x800D},
        {P::AutoFocusDistance, "0xD011, 1, ", "0xD011, 1, ", 0x800E},
        {P::AutoFocusLight, "0xD041, 2, ", "0xD041, 2, ", 0x800F},
        {P::ExposureCompensation, "0xD01F, 1, ", "0xD01F, 1, ", 0x8010},
        {P::FlashCompensation, "0xD020, 1, ", "0xD020, 1, ", 0x8011},
        {P::FlashMode, "0xD00A, 1, ", "0xD00A, 1, ", 0x8012},
        {P::ISOSpeed, "0xD01C, 2, ", "0xD01C, 2, ", 0x8013},
        {P::PhotoEffect, "0xD040, 2, ", "0xD040, 2, ", 0x8014},
        {P::FocusPoint, "0xD012, 2, ", "0xD012, 2, ", 0x8015},
        {P::ColorGain, "0xD018, 1, ", "0xD018, 1, ", 0x8016},
        {P::Contrast, "0xD017, 2, ", "0xD017, 1, ", 0x8017},
        {P::Beep, "0xD00B, 1, ", "0xD00B, 1, ", 0x8018},
        {P::ImageSize, "0xD008, 1, ", "0xD008, 1, ", 0x8019},
        {P::CompressionQuality, "0xD006, 1, ", "0xD006, 1, ", 0x801A},
        {P::Sharpness, "0xD019, 1, ", "0xD019, 1, ", 0x801B},
        {P::MeteringMode, "0xD010, 1, ", "0xD010, 1, ", 0x801C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        ExpectReadCall(c.property, "PR_GetDevicePropValue", c.read);
        const std::wstring current = camera().GetProperty(c.property);
        ClearLog();
        EXPECT_TRUE(camera().SetProperty(c.property, current.c_str()));
        const V writes = Args("PR_SetDevicePropValue");
        ASSERT_EQ(1u, writes.size());
        EXPECT_EQ(0u, writes[0].rfind(c.written, 0)) << writes[0];
        Window().fills.clear();
        camera().RetrieveProperty(c.property);
        EXPECT_FALSE(Window().fills.empty());
        for (const Fill& f : Window().fills) EXPECT_EQ(c.message, f.message);
    }
}

// Loading the settings reads each property under its own key and writes what differs from the
// camera, in property order whatever the order of the file.
TEST_F(PrsdkProperties, StoredValuesAreAppliedUnderTheirKeysInPropertyOrder) {
    Start(CameraSdk::PRSDK);
    zrvtest::TempDir dir;
    std::wcsncpy(App().initRecord.INIPath, dir.Path().c_str(), 259);
    const char* keys[] = {"MeteringMode", "Sharpness", "CompressionQuality", "ImageSize", "Beep",
                          "Contrast", "ColorGain", "FocusPoint", "PhotoEffect", "ISOSpeed",
                          "FlashMode", "FlashCompensation", "ExposureCompensation",
                          "AutoFocusLight", "AutoFocusDistance", "WhiteBalance", "AvValue",
                          "TvValue", "ShootingMode"};
    std::string ini = "[Canon PowerShot G9]\r\n";
    for (const char* key : keys) ini += std::string(key) + "=none\r\n";
    dir.WriteFile(L"ZrvPelorin.ini", ini);
    ClearLog();
    settings::LoadCameraSettings(&camera());
    // A text no value shows is written as code 0.
    EXPECT_EQ((V{"0xD00C, 1, 0x0", "0xD01E, 2, 0x0", "0xD01D, 2, 0x0", "0xD013, 1, 0x0",
                 "0xD011, 1, 0x0", "0xD041, 2, 0x0", "0xD01F, 1, 0x0", "0xD020, 1, 0x0",
                 "0xD00A, 1, 0x0", "0xD01C, 2, 0x0", "0xD040, 2, 0x0", "0xD012, 2, 0x0",
                 "0xD018, 1, 0x0", "0xD017, 1, 0x0", "0xD00B, 1, 0x0", "0xD008, 1, 0x0",
                 "0xD006, 1, 0x0", "0xD019, 1, 0x0", "0xD010, 1, 0x0"}),
              Args("PR_SetDevicePropValue"));
}

TEST_F(PrsdkProperties, FailedWriteStillAnswersTrueAndFailedReadIsEmpty) {
    Start(CameraSdk::PRSDK);
    ASSERT_EQ(0, sim().SetValue("Faults", "PR_SetDevicePropValue", "0x81"));
    ASSERT_EQ(0, sim().SetValue("Faults", "PR_GetDevicePropValue", "0x81"));
    Window();
    EXPECT_TRUE(camera().SetTvValue(L"1/125"));
    EXPECT_EQ(1u, sim().CallCount("PR_SetDevicePropValue"));
    EXPECT_STREQ(L"", camera().GetTvValue());
    EXPECT_STREQ(L"", camera().LastError());
    EXPECT_TRUE(Window().Notices().empty());
}

TEST_F(PrsdkProperties, WithoutCameraEveryOperationReportsNotConnected) {
    Start(CameraSdk::PRSDK, "", false);
    Window();
    EXPECT_STREQ(L"", camera().GetTvValue());
    EXPECT_FALSE(camera().SetTvValue(L"1/125"));
    EXPECT_TRUE(FillsOf(&BCamera::RetrieveTvValue).empty());
    int32_t a = 0, b = 0;
    EXPECT_FALSE(camera().GetZoomRange(&a, &b));
    EXPECT_EQ(-1, a);
    EXPECT_STREQ(camera_errors::kNotConnected, camera().LastError());
    EXPECT_EQ(std::vector<std::wstring>(4, camera_errors::kNotConnected), Window().Notices());
    EXPECT_TRUE(sim().LogLines().empty());
}

TEST_F(PrsdkProperties, ListsSendEachOfferedValueWithItsCode) {
    Start(CameraSdk::PRSDK,
          "[Properties]\n"
          "AvValue = 0x0D | 0x0D 0x09 0x20\n"
          "TvValue = 0x10 | 0x04 0x0C 0x10\n"
          "ISOSpeed = 0 | 0x00 0x4B 0x70 0x70 0x48\n"
          "AutoFocusLight = 1 | 0 1 2\n"
          "Contrast = 0 | -2 -1 0 1 2\n");
    // Values without a text of their own are skipped by these lists...
    EXPECT_EQ(Fills(0x800B, Items{{0x0D, L"1.23)"}, {0x20, L"2.8"}}),
              FillsOf(&BCamera::RetrieveAvValue));
    EXPECT_EQ(Fills(0x800C, Items{{0x04, L"Bulb"}, {0x10, L"30"}}),
              FillsOf(&BCamera::RetrieveTvValue));
    EXPECT_EQ(Fills(0x8013, Items{{0x00, L"Auto"}, {0x70, L"3200"}, {0x48, L"100"}}),
              FillsOf(&BCamera::RetrieveISOSpeed));
    // ...and sent with the fall-back text by these.
    EXPECT_EQ(Fills(0x800F, Items{{0, L"Off"}, {1, L"On"}, {2, L"(Error)"}}),
              FillsOf(&BCamera::RetrieveAutoFocusLight));
    EXPECT_EQ(Fills(0x8017, Items{{0xFE, L"Low 2"},
                                  {0xFF, L"Low"},
                                  {0, L"Standard"},
                                  {1, L"High"},
                                  {2, L"High 2"}}),
              FillsOf(&BCamera::RetrieveContrast));
}

TEST_F(PrsdkProperties, WhiteBalanceWithoutTextIsSentEmptyAndEachSendIsLogged) {
    Start(CameraSdk::PRSDK, "[Properties]\nWhiteBalance = 0 | 0 8\n");
    EXPECT_EQ(Fills(0x800D, Items{{0, L"Auto"}, {8, L""}}),
              FillsOf(&BCamera::RetrieveWhiteBalance));
    const std::string sending =
        ">> RetrieveWhiteBalance : Send Message = WM_CAMERA_POPULATE_WHITE_BALANCE ";
    const std::string sent =
        "<< RetrieveWhiteBalance : Message sent = WM_CAMERA_POPULATE_WHITE_BALANCE ";
    EXPECT_EQ((V{sending, sent, sending, sent}), trace.Lines());
}

TEST_F(PrsdkProperties, CameraWithoutWhiteBalanceOrFlashListsNothingForThem) {
    Start(CameraSdk::PRSDK,
          "[Properties]\nWhiteBalance = 0 |\nFlashMode = -\nFlashCompensation = -\n");
    EXPECT_TRUE(FillsOf(&BCamera::RetrieveWhiteBalance).empty());
    EXPECT_TRUE(FillsOf(&BCamera::RetrieveFlashMode).empty());
    EXPECT_TRUE(FillsOf(&BCamera::RetrieveFlashCompensation).empty());
    EXPECT_EQ(3u, sim().CallCount("PR_GetDevicePropDesc"));
    EXPECT_STREQ(L"", camera().LastError());
}

TEST_F(PrsdkProperties, ShootingModeListLogsWhatItFinds) {
    Start(CameraSdk::PRSDK, "[Properties]\nShootingMode = 1 |\n");
    EXPECT_TRUE(FillsOf(&BCamera::RetrieveShootingMode).empty());
    EXPECT_EQ((V{"Inside Shooting Mode\n", "The num of Elements for Shooting Mode is Zero\n"}),
              trace.Lines());
    // A shooting mode without a list of values is described without the enumeration form.
    ASSERT_EQ(0, sim().SetValue("Properties", "ShootingMode", "1"));
    trace.Clear();
    EXPECT_TRUE(FillsOf(&BCamera::RetrieveShootingMode).empty());
    EXPECT_EQ((V{"Inside Shooting Mode\n", "if ( bFormFlag != 0x02 ) \n"}), trace.Lines());
}

TEST_F(PrsdkProperties, WithoutSettingsWindowTheValuesAreVisitedButNotSent) {
    Start(CameraSdk::PRSDK, "[Properties]\nShootingMode = 1 | 0x01 0x82 0x07\n");
    camera().RetrieveShootingMode();
    EXPECT_EQ((V{"Inside Shooting Mode\n", "m_hWndSettings = NULL\n", "m_hWndSettings = NULL\n",
                 "m_hWndSettings = NULL\n"}),
              trace.Lines());
    EXPECT_EQ(Fills(0x800A, Items{{0x01, L"P"}, {0x82, L"PORTRAIT"}, {0x07, L"Bulb"}}),
              FillsOf(&BCamera::RetrieveShootingMode));
}

TEST_F(PrsdkProperties, ZoomReadsTheRangesMaximumAndWritesTwoBytes) {
    Start(CameraSdk::PRSDK, "[Camera]\nZoomMax = 9\nZoom = 4\n");
    int32_t first = 0, second = 0, position = 0;
    EXPECT_TRUE(camera().GetZoomRange(&first, &second));
    EXPECT_EQ(9, first);
    EXPECT_EQ(9, second);
    EXPECT_TRUE(camera().GetZoomPosition(&position));
    EXPECT_EQ(4, position);
    EXPECT_TRUE(camera().SetZoomPosition(0x10003));
    EXPECT_EQ(V{"0xD02A, 2, 0x3"}, Args("PR_SetDevicePropValue"));
    float factor = 1.0f;
    EXPECT_TRUE(camera().GetDigitalZoomMagnification(&factor));
    EXPECT_EQ(0.0f, factor);
    EXPECT_EQ(0x80004001u, camera().SendAutoFocus(false));
    EXPECT_TRUE(camera().HasReleaseSetting(0x0800000C));
}

}  // namespace
