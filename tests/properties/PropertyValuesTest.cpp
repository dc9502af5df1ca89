// Value codes and their display texts, per property and SDK.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "properties/PropertyValues.h"

namespace {

using P = CameraProperty;
constexpr CameraSdk CD = CameraSdk::CDSDK;
constexpr CameraSdk PR = CameraSdk::PRSDK;
constexpr CameraSdk ED = CameraSdk::EDSDK;

struct Row {
    P property;
    CameraSdk sdk;
    uint32_t code;
    const wchar_t* text;
};

std::string Describe(const Row& r) {
    char buf[160];
    snprintf(buf, sizeof buf, "property %d, sdk %d, code 0x%X, text \"%ls\"",
             static_cast<int>(r.property), static_cast<int>(r.sdk), r.code, r.text);
    return buf;
}

// Each row's code reads as its text.
void ExpectTexts(std::initializer_list<Row> rows) {
    for (const Row& r : rows)
        EXPECT_STREQ(r.text, PropertyValueText(r.property, r.sdk, r.code)) << Describe(r);
}

// Each row's text converts to its code.
void ExpectCodes(std::initializer_list<Row> rows) {
    for (const Row& r : rows)
        EXPECT_EQ(r.code, PropertyValueCode(r.property, r.sdk, r.text)) << Describe(r);
}

// Rows read off the value tables, a few per table and column, the odd texts among them.
const Row kRows[] = {
    {P::ShootingMode, CD, 0x01, L"Program"},
    {P::ShootingMode, CD, 0x6F, L"BW"},
    {P::ShootingMode, CD, 0xFFFF, L"(Invalid)"},
    {P::ShootingMode, PR, 0x04, L"M"},
    {P::ShootingMode, PR, 0x8F, L"DIGITALMACRO"},
    {P::ShootingMode, PR, 0xA0, L"FLASHINHIBIT"},
    {P::ShootingMode, ED, 0x00, L"P"},
    {P::ShootingMode, ED, 0x05, L"A-DEP"},
    {P::ShootingMode, ED, 0x06, L"DEP"},
    {P::AvValue, CD, 0x00, L"(No Lens)"},
    {P::AvValue, CD, 0x0D, L"f/1.2"},
    {P::AvValue, CD, 0x7FFE, L"Max"},
    {P::AvValue, CD, 0x7FFF, L"Open"},
    {P::AvValue, CD, 0xFFFF, L"(NA)"},
    {P::AvValue, PR, 0x0D, L"1.23)"},
    {P::AvValue, PR, 0x15, L"1.83)"},
    {P::AvValue, PR, 0x2B, L"4.53)"},
    {P::AvValue, PR, 0x2D, L"5.63)"},
    {P::AvValue, PR, 0x43, L"13.33)"},
    {P::AvValue, PR, 0x6D, L"81"},
    {P::AvValue, ED, 0x1D, L"2.53)"},
    {P::AvValue, ED, 0x25, L"3.53)"},
    {P::AvValue, ED, 0x2B, L"4.5)"},
    {P::AvValue, ED, 0x2D, L"5.0"},
    {P::AvValue, ED, 0x6D, L"80"},
    {P::AvValue, ED, 0xFF, L"Error"},
    {P::TvValue, CD, 0x04, L"Bulb"},
    {P::TvValue, CD, 0xA8, L"1/16000"},
    {P::TvValue, CD, 0xFFFF, L"(NA)"},
    {P::TvValue, PR, 0x04, L"Bulb"},
    {P::TvValue, PR, 0x15, L"20.33)"},
    {P::TvValue, PR, 0x4D, L"1/6.33)"},
    {P::TvValue, PR, 0x9D, L"1/6400"},
    {P::TvValue, ED, 0x0C, L"BULB"},
    {P::TvValue, ED, 0x1D, L"10.33)"},
    {P::TvValue, ED, 0x23, L"6.33)"},
    {P::TvValue, ED, 0x45, L"0.33)"},
    {P::TvValue, ED, 0x53, L"1/10.33)"},
    {P::TvValue, ED, 0x5B, L"1/20.33)"},
    {P::TvValue, ED, 0x9D, L"1/6400"},
    {P::WhiteBalance, CD, 0x06, L"Custom"},
    {P::WhiteBalance, CD, 0x09, L"Kelvin"},
    {P::WhiteBalance, CD, 0x7FFF, L"(Invalid)"},
    {P::WhiteBalance, PR, 0x06, L"Preset"},
    {P::WhiteBalance, PR, 0x0D, L"Missing number"},
    {P::WhiteBalance, PR, 0xFF, L"Error"},
    {P::WhiteBalance, ED, 0x06, L"Manual"},
    {P::WhiteBalance, ED, 0x10, L"Manual 3"},
    {P::WhiteBalance, ED, 0x15, L"Custom white balance: PC-5"},
    {P::AutoFocusDistance, CD, 0x09, L"Super Macro"},
    {P::AutoFocusDistance, PR, 0x03, L"Zone Focus (Close-up)"},
    {P::AutoFocusDistance, PR, 0x04, L"Zone Focus (Very Close )"},
    {P::AutoFocusDistance, PR, 0x0B, L"Zone Focus (Reserved 4)"},
    {P::AutoFocusDistance, PR, 0xFF, L"Invalid"},
    {P::AutoFocusLight, CD, 0x01, L"On"},
    {P::AutoFocusLight, PR, 0x00, L"Off"},
    {P::Beep, CD, 0x00, L"Off"},
    {P::Beep, PR, 0x01, L"On"},
    {P::ExposureCompensation, CD, 0x03, L"+ 2 2/3"},
    {P::ExposureCompensation, CD, 0x13, L"+   2/3"},
    {P::ExposureCompensation, CD, 0x1D, L"-   2/3"},
    {P::ExposureCompensation, PR, 0x00, L"+ 3"},
    {P::ExposureCompensation, PR, 0x14, L"+   1/2"},
    {P::ExposureCompensation, PR, 0x1B, L"-   1/3"},
    {P::ExposureCompensation, PR, 0x2D, L"- 2 (2/3)"},
    {P::ExposureCompensation, ED, 0xE8, L"- 3"},
    {P::ExposureCompensation, ED, 0xFD, L"- 1/3"},
    {P::ExposureCompensation, ED, 0x00, L"0"},
    {P::ExposureCompensation, ED, 0x03, L"+ (1/3)"},
    {P::ExposureCompensation, ED, 0x18, L"+ 3"},
    {P::FlashCompensation, CD, 0x15, L"+   1/3"},
    {P::FlashCompensation, CD, 0x30, L"- 3"},
    {P::FlashCompensation, PR, 0x1C, L"-   1/2"},
    {P::FlashCompensation, ED, 0xF4, L"- 1 (1/2)"},
    {P::FlashMode, CD, 0x04, L"Slow Sync"},
    {P::FlashMode, CD, 0xFF, L"(NA)"},
    {P::FlashMode, PR, 0x05, L"Auto + Red Eye Suppression"},
    {P::ISOSpeed, CD, 0x00, L"AUTO"},
    {P::ISOSpeed, CD, 0x2B, L"8"},
    {P::ISOSpeed, CD, 0x75, L"5000"},
    {P::ISOSpeed, CD, 0xFFFF, L"(Invalid)"},
    {P::ISOSpeed, PR, 0x00, L"Auto"},
    {P::ISOSpeed, PR, 0x43, L"64"},
    {P::ISOSpeed, PR, 0x78, L"6400"},
    {P::ISOSpeed, ED, 0x4B, L"125"},
    {P::ISOSpeed, ED, 0x88, L"25600"},
    {P::PhotoEffect, CD, 0x03, L"Low Sharpening"},
    {P::PhotoEffect, CD, 0xFFFF, L"(Unknown)"},
    {P::PhotoEffect, PR, 0x05, L"Monochrome"},
    {P::PhotoEffect, ED, 0x05, L"Black and white"},
    {P::FocusPoint, CD, 0x0000, L"(Unknown)"},
    {P::FocusPoint, CD, 0x3003, L"Auto - Center Point"},
    {P::FocusPoint, PR, 0x1000, L"Manual"},
    {P::FocusPoint, PR, 0x3000, L"Multiple Focusing Points (None Selected), Manual"},
    {P::ColorGain, CD, 0xFFFF, L"Low"},
    {P::ColorGain, CD, 0x7F, L"Invalid"},
    {P::ColorGain, PR, 0xFE, L"Low 2"},
    {P::ColorGain, PR, 0x02, L"High 2"},
    {P::Contrast, CD, 0x00, L"Normal"},
    {P::Contrast, ED, 0xFFFFFFFE, L"Low 2"},
    {P::Contrast, ED, 0xFFFFFFFF, L"Low"},
    {P::Sharpness, PR, 0xFF, L"Low"},
    {P::Sharpness, ED, 0x00, L"Standard"},
    {P::ImageSize, CD, 0x01, L"Medium"},
    {P::ImageSize, CD, 0x06, L"Medium2"},
    {P::ImageSize, PR, 0x01, L"Medium 1"},
    {P::ImageSize, PR, 0x07, L"Medium 3"},
    {P::CompressionQuality, CD, 0x05, L"Superfine"},
    {P::CompressionQuality, PR, 0x00, L"Not defined"},
    {P::CompressionQuality, PR, 0x05, L"SuperFine"},
    {P::MeteringMode, CD, 0x00, L"Center-weighted averaging"},
    {P::MeteringMode, CD, 0xFF, L"Invalid"},
    {P::MeteringMode, PR, 0x02, L"Average Metering "},
    {P::MeteringMode, PR, 0x06, L"Spot Metering Interlocked with AF Frame "},
    {P::MeteringMode, ED, 0x05, L"Center-weighted Average Metering"},
};

TEST(PropertyValues, HandPickedRowsReadAsWritten) {
    for (const Row& r : kRows)
        EXPECT_STREQ(r.text, PropertyValueText(r.property, r.sdk, r.code)) << Describe(r);
}

TEST(PropertyValues, HandPickedPrsdkAndEdsdkTextsConvertBackToTheirCode) {
    for (const Row& r : kRows) {
        if (r.sdk == CD) continue;  // CDSDK setters walk the offered values instead
        EXPECT_EQ(r.code, PropertyValueCode(r.property, r.sdk, r.text)) << Describe(r);
    }
}

// Every code with a row, its text converted back, reads the same text again.
TEST(PropertyValues, EveryPrsdkAndEdsdkRowSurvivesTheRoundTrip) {
    std::vector<uint32_t> codes;
    for (uint32_t c = 0; c <= 0xFFFF; ++c) codes.push_back(c);
    codes.push_back(0xFFFFFFFE);
    codes.push_back(0xFFFFFFFF);
    int rows = 0;
    for (CameraProperty p : kAllCameraProperties) {
        for (CameraSdk sdk : {PR, ED}) {
            for (uint32_t code : codes) {
                const wchar_t* text = FindPropertyValueText(p, sdk, code);
                if (!text) continue;
                ++rows;
                uint32_t back = PropertyValueCode(p, sdk, text);
                EXPECT_STREQ(text, PropertyValueText(p, sdk, back))
                    << Describe({p, sdk, code, text});
            }
        }
    }
    EXPECT_GT(rows, 500);
}

TEST(PropertyValues, EveryCdsdkFlashCompensationRowSurvivesTheRoundTrip) {
    for (int i = 0; i < kCdCompensationCount; ++i) {
        uint16_t code = CdCompensationCode(i);
        const wchar_t* text = PropertyValueText(P::FlashCompensation, CD, code);
        EXPECT_EQ(code, PropertyValueCode(P::FlashCompensation, CD, text)) << i;
    }
}

TEST(PropertyValues, CdsdkCompensationCodesRunFromPlusThreeToMinusThree) {
    const uint16_t expected[kCdCompensationCount] = {
        0x00, 0x03, 0x04, 0x05, 0x08, 0x0B, 0x0C, 0x0D, 0x10, 0x13, 0x14, 0x15, 0x18,
        0x1B, 0x1C, 0x1D, 0x20, 0x23, 0x24, 0x25, 0x28, 0x2B, 0x2C, 0x2D, 0x30};
    for (int i = 0; i < kCdCompensationCount; ++i) EXPECT_EQ(expected[i], CdCompensationCode(i));
    EXPECT_STREQ(L"+ 3", PropertyValueText(P::FlashCompensation, CD, CdCompensationCode(0)));
    EXPECT_STREQ(L"- 3", PropertyValueText(P::FlashCompensation, CD, CdCompensationCode(24)));
}

TEST(PropertyValues, IsoColumnsHoldThirteenPrsdkAndTwentyTwoEdsdkSpeeds) {
    int pr = 0, ed = 0;
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        pr += FindPropertyValueText(P::ISOSpeed, PR, c) != nullptr;
        ed += FindPropertyValueText(P::ISOSpeed, ED, c) != nullptr;
    }
    EXPECT_EQ(13, pr);
    EXPECT_EQ(22, ed);
}

TEST(PropertyValues, CodesWithoutARowReadAsTheTablesFallBack) {
    ExpectTexts({
        {P::WhiteBalance, CD, 0x0011, L"(NA)"},
        {P::WhiteBalance, CD, 0x8003, L"(NA)"},  // bit 15: no value, before the table
        {P::WhiteBalance, CD, 0xFFFF, L"(NA)"},
        {P::AutoFocusDistance, CD, 0x0B, L"(NA)"},
        {P::ExposureCompensation, CD, 0x01, L"(NA)"},
        {P::FlashCompensation, CD, 0xFF, L"(NA)"},
        {P::ShootingMode, CD, 0x08, L"(Error)"},
        {P::AvValue, CD, 0x09, L"(Error)"},
        {P::Contrast, CD, 0x0002, L"(Error)"},
        {P::Beep, CD, 0x02, L"(Error)"},
        {P::ImageSize, CD, 0x03, L"(Error)"},
        {P::AvValue, PR, 0x09, L"Error"},
        {P::AvValue, PR, 0xFF, L"Error"},
        {P::AutoFocusLight, PR, 0x02, L"(Error)"},
        {P::Beep, PR, 0x02, L""},
        {P::TvValue, PR, 0x0C, L""},  // EDSDK's bulb
        {P::TvValue, PR, 0x11, L""},
        {P::WhiteBalance, PR, 0x08, L""},
        {P::ISOSpeed, PR, 0x4B, L""},
        {P::TvValue, ED, 0x04, L""},  // PRSDK's bulb
        {P::ShootingMode, ED, 0x07, L""},
        {P::ISOSpeed, ED, 0x43, L""},
        {P::ExposureCompensation, ED, 0x30, L""},
        {P::AutoFocusDistance, ED, 0x01, L""},
    });
    EXPECT_EQ(nullptr, FindPropertyValueText(P::AvValue, PR, 0xFF));
    EXPECT_STREQ(L"(NA)", FindPropertyValueText(P::AvValue, CD, 0xFFFF));
}

TEST(PropertyValues, CdsdkCodesAreUnsigned16Bit) {
    EXPECT_STREQ(L"Low", PropertyValueText(P::Contrast, CD, 0xFFFFFFFF));
    EXPECT_STREQ(L"(Invalid)", PropertyValueText(P::WhiteBalance, CD, 0x00017FFF));
    EXPECT_STREQ(L"f/1.0", PropertyValueText(P::AvValue, CD, 0x00010008));
}

TEST(PropertyValues, SignedPrsdkValuesReadInEitherWidth) {
    EXPECT_STREQ(L"Low 2", PropertyValueText(P::ColorGain, PR, 0xFE));
    EXPECT_STREQ(L"Low 2", PropertyValueText(P::Contrast, PR, 0xFFFE));  // the 2-byte read
    EXPECT_STREQ(L"Low", PropertyValueText(P::Contrast, PR, 0xFFFF));
    EXPECT_STREQ(L"Low", PropertyValueText(P::Sharpness, PR, 0xFF));
    EXPECT_STREQ(L"High", PropertyValueText(P::Sharpness, PR, 0x01));
    // Unsigned properties keep their byte: 0xFF is a white-balance row of its own.
    EXPECT_STREQ(L"Error", PropertyValueText(P::WhiteBalance, PR, 0xFF));
    EXPECT_STREQ(L"", PropertyValueText(P::WhiteBalance, PR, 0xFFFF));
}

TEST(PropertyValues, SignedTextsConvertToThePatternOfTheWrittenWidth) {
    EXPECT_EQ(0xFEu, PropertyValueCode(P::ColorGain, PR, L"Low 2"));
    EXPECT_EQ(0xFFu, PropertyValueCode(P::Contrast, PR, L"Low"));
    EXPECT_EQ(0xFFu, PropertyValueCode(P::Sharpness, PR, L"Low"));
    EXPECT_EQ(0x02u, PropertyValueCode(P::Sharpness, PR, L"High 2"));
    EXPECT_EQ(0xFFFFFFFEu, PropertyValueCode(P::Contrast, ED, L"Low 2"));
    EXPECT_EQ(0xFFFFFFFFu, PropertyValueCode(P::Sharpness, ED, L"Low"));
}

TEST(PropertyValues, EdsdkCompensationCodesAreNeverSignExtended) {
    EXPECT_EQ(0xFDu, PropertyValueCode(P::ExposureCompensation, ED, L"- 1/3"));
    EXPECT_EQ(0xE8u, PropertyValueCode(P::FlashCompensation, ED, L"- 3"));
    EXPECT_STREQ(L"", PropertyValueText(P::ExposureCompensation, ED, 0xFFFFFFFD));
}

TEST(PropertyValues, TextToCodeTakesTheFirstRowInTableOrder) {
    EXPECT_EQ(0x07u, PropertyValueCode(P::WhiteBalance, PR, L"Fluorescent H"));
    EXPECT_STREQ(L"Fluorescent H", PropertyValueText(P::WhiteBalance, PR, 0x0E));
}

TEST(PropertyValues, ConversionAcceptsTheExtraTexts) {
    ExpectCodes({
        {P::AvValue, PR, 0x2B, L"4.5)"},
        {P::AvValue, ED, 0x2B, L"4.53)"},
        {P::AvValue, PR, 0x2D, L"5.0"},
        {P::AvValue, ED, 0x2D, L"5.63)"},
        {P::AvValue, PR, 0x6D, L"80"},
        {P::AvValue, ED, 0x6D, L"81"},
        {P::AvValue, PR, 0xFF, L"Error"},
        {P::WhiteBalance, PR, 0xFF, L"Error"},
        {P::AutoFocusDistance, PR, 0xFF, L"Invalid"},
        {P::ISOSpeed, PR, 0x53, L"250"},
        {P::ISOSpeed, PR, 0x55, L"320"},
        {P::ISOSpeed, PR, 0x63, L"1000"},
        {P::ISOSpeed, PR, 0x65, L"1250"},
        {P::FocusPoint, PR, 0x0000, L"Invalid"},
        {P::FocusPoint, PR, 0x1000, L"Focusing Point on Center Only, Manual"},
        {P::FocusPoint, PR, 0x1000, L"Manual"},
        {P::CompressionQuality, PR, 0x00, L"(Not defined)"},
        {P::MeteringMode, PR, 0x02, L"Average Metering"},
        {P::MeteringMode, ED, 0x02, L"Average Metering"},
        {P::MeteringMode, ED, 0xFF, L"Invalid"},
        {P::MeteringMode, ED, 0x00, L"Center-weighted Metering"},
        {P::MeteringMode, ED, 0x02, L"Average Metering "},
        {P::MeteringMode, ED, 0x06, L"Spot Metering Interlocked with AF Frame "},
        {P::MeteringMode, ED, 0x07, L"Multi-Spot Metering"},
    });
}

TEST(PropertyValues, ExtraTextsBelongToTheirSdkOnly) {
    EXPECT_EQ(0u, PropertyValueCode(P::ISOSpeed, ED, L"80"));
    EXPECT_EQ(0u, PropertyValueCode(P::WhiteBalance, ED, L"Error"));
    EXPECT_EQ(0u, PropertyValueCode(P::AutoFocusDistance, ED, L"Invalid"));
}

TEST(PropertyValues, OnlyEdsdkShootingModePhotoEffectAndBulbIgnoreCase) {
    ExpectCodes({
        {P::TvValue, ED, 0x0C, L"bulb"},
        {P::TvValue, ED, 0x0C, L"Bulb"},
        {P::TvValue, PR, 0, L"BULB"},
        {P::TvValue, PR, 0, L"bulb"},
        {P::ShootingMode, ED, 0x04, L"bulb"},
        {P::ShootingMode, ED, 0x05, L"a-dep"},
        {P::ShootingMode, ED, 0, L"Auto"},  // no such EDSDK text: code 0, "P"
        {P::ShootingMode, PR, 0, L"bulb"},
        {P::PhotoEffect, ED, 0x05, L"BLACK AND WHITE"},
        {P::PhotoEffect, ED, 0, L"Sepia"},
        {P::PhotoEffect, PR, 0, L"monochrome"},
        {P::WhiteBalance, ED, 0, L"shade"},
        {P::MeteringMode, PR, 0, L"average metering "},
    });
}

TEST(PropertyValues, SpacesAreCompared) {
    EXPECT_EQ(0u, PropertyValueCode(P::ExposureCompensation, PR, L"+ 2/3"));
    EXPECT_EQ(0x13u, PropertyValueCode(P::ExposureCompensation, PR, L"+   2/3"));
    EXPECT_EQ(0u, PropertyValueCode(P::AutoFocusDistance, PR, L"Zone Focus (Very Close)"));
    EXPECT_EQ(0x04u, PropertyValueCode(P::AutoFocusDistance, PR, L"Zone Focus (Very Close )"));
    EXPECT_EQ(0u, PropertyValueCode(P::MeteringMode, PR, L"Spot Metering Interlocked with AF Frame"));
}

TEST(PropertyValues, TextThatMatchesNothingGivesZero) {
    EXPECT_EQ(0u, PropertyValueCode(P::ExposureCompensation, PR, L"+ 4"));
    EXPECT_STREQ(L"+ 3", PropertyValueText(P::ExposureCompensation, PR, 0));
    EXPECT_EQ(0u, PropertyValueCode(P::ShootingMode, ED, L"Night"));
    EXPECT_STREQ(L"P", PropertyValueText(P::ShootingMode, ED, 0));
    EXPECT_EQ(0u, PropertyValueCode(P::AvValue, PR, L""));
}

TEST(PropertyValues, CdsdkFlashCompensationConvertsExactlyElseNoValue) {
    EXPECT_EQ(0x13u, PropertyValueCode(P::FlashCompensation, CD, L"+   2/3"));
    EXPECT_EQ(0x23u, PropertyValueCode(P::FlashCompensation, CD, L"- 1 1/3"));
    EXPECT_EQ(0xFFu, PropertyValueCode(P::FlashCompensation, CD, L"- 1 (1/3)"));
    EXPECT_EQ(0xFFu, PropertyValueCode(P::FlashCompensation, CD, L"(NA)"));
    EXPECT_EQ(0xFFu, PropertyValueCode(P::FlashCompensation, CD, L""));
}

TEST(PropertyValues, EdsdkImageSizeTextsAreTheQualityMapsStrings) {
    const QualityMap map = {{0x0213FF0F, 144}, {0x0113FF0F, 140}, {0x0013FF0F, 140}};
    auto lookup = [](int id) { return L"string " + std::to_wstring(id); };
    std::wstring text = L"old";
    EXPECT_TRUE(EdsImageSizeText(&map, 0x0213FF0F, lookup, &text));
    EXPECT_EQ(L"string 144", text);
    EXPECT_FALSE(EdsImageSizeText(&map, 0x0010FF0F, lookup, &text));
    EXPECT_EQ(L"", text);
    EXPECT_FALSE(EdsImageSizeText(nullptr, 0x0213FF0F, lookup, &text));
    uint32_t code = 0;
    // Two codes showing the same string: the lower code is taken.
    EXPECT_TRUE(EdsImageSizeCode(&map, L"string 140", lookup, &code));
    EXPECT_EQ(0x0013FF0Fu, code);
    EXPECT_FALSE(EdsImageSizeCode(&map, L"string 14", lookup, &code));
    EXPECT_FALSE(EdsImageSizeCode(nullptr, L"string 140", lookup, &code));
}

}  // namespace
