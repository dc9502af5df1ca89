#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "InProcessApp.h"
#include "Registry.h"
#include "TempDir.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"

using namespace zrvtest;

namespace {

constexpr const wchar_t* kGeneric = L"Capture Module Generic Settings";

// The library with its settings file in a temporary folder and a camera object without SDK.
class SettingsStore : public InProcessApp {
protected:
    TempDir dir;
    RegistryValues registry;

    void SetUp() override {
        InProcessApp::SetUp();
        app().moduleDirectory = dir.Path();
        UseInitRecord(false);
    }
    void UseInitRecord(bool present) {
        app().initRecordPresent = present;
        wcsncpy(app().initRecord.INIPath, dir.Path().c_str(), 259);
    }
    BCamera& CameraNamed(const wchar_t* model) {
        BCamera& camera = CameraWithoutSdk();
        UseInitRecord(true);
        wcsncpy(camera.m_szModelName, model, BCamera::kTextLength - 1);
        return camera;
    }
    std::wstring IniPath() const { return dir.File(L"ZrvPelorin.ini"); }
    void WriteIni(const std::string& text) const { dir.WriteFile(L"ZrvPelorin.ini", text); }
    std::string IniText() const { return dir.ReadFile(L"ZrvPelorin.ini"); }
    std::wstring Stored(const wchar_t* section, const std::wstring& key) const {
        wchar_t value[512] = {};
        GetPrivateProfileStringW(section, key.c_str(), L"<none>", value, 512, IniPath().c_str());
        return value;
    }
};

struct RatioCase {
    int outputFormat;
    const wchar_t* suffix;
};

class CroppingKeys : public SettingsStore, public testing::WithParamInterface<RatioCase> {};

TEST_P(CroppingKeys, EachFormatStoresItsEdgesUnderTheKeysOfItsAspectRatio) {
    const RatioCase c = GetParam();
    settings::WriteCroppingRect(POINT{120, 80}, POINT{840, 1040}, c.outputFormat);

    const std::wstring suffix = c.suffix;
    EXPECT_EQ(L"120", Stored(kGeneric, L"CroppingRectangleLeft" + suffix));
    EXPECT_EQ(L"80", Stored(kGeneric, L"CroppingRectangleTop" + suffix));
    EXPECT_EQ(L"840", Stored(kGeneric, L"CroppingRectangleRight" + suffix));
    EXPECT_EQ(L"1040", Stored(kGeneric, L"CroppingRectangleBottom" + suffix));
    EXPECT_EQ("[Capture Module Generic Settings]\r\n"
              "CroppingRectangleLeft" + Narrow(suffix) + "=120\r\n"
              "CroppingRectangleTop" + Narrow(suffix) + "=80\r\n"
              "CroppingRectangleRight" + Narrow(suffix) + "=840\r\n"
              "CroppingRectangleBottom" + Narrow(suffix) + "=1040\r\n",
              IniText());
}

INSTANTIATE_TEST_SUITE_P(OutputFormats, CroppingKeys,
                         testing::Values(RatioCase{0, L"1.2500"}, RatioCase{4, L"1.2500"},
                                         RatioCase{1, L"1.3333"}, RatioCase{2, L"1.3333"},
                                         RatioCase{3, L"1.3333"}, RatioCase{5, L"1.3333"},
                                         RatioCase{6, L"1.0000"}, RatioCase{7, L"1.1130"},
                                         RatioCase{8, L"1.1130"}, RatioCase{100, L"12345.0000"},
                                         RatioCase{9, L"1.3333"}, RatioCase{-1, L"1.3333"}));

TEST_F(SettingsStore, FormatsOfOneAspectRatioShareTheirRectangle) {
    const std::pair<int, int> sharing[] = {{1, 2}, {1, 3}, {1, 5}, {1, 9}, {7, 8}, {0, 4}};
    for (const auto& pair : sharing) {
        settings::WriteCroppingRect(POINT{pair.first, 2}, POINT{3, 4}, pair.first);
        RECT rect{-1, -1, -1, -1};
        settings::ReadCroppingRect(pair.second, &rect);
        EXPECT_EQ(pair.first, rect.left) << pair.first << " and " << pair.second;
        EXPECT_EQ(4, rect.bottom) << pair.first << " and " << pair.second;
    }
    RECT other{-1, -1, -1, -1};
    settings::ReadCroppingRect(6, &other);
    EXPECT_EQ(-1, other.left) << "format 6 has a ratio of its own";
}

TEST_F(SettingsStore, SmtModeReadsAndWritesOnlyTheSmtKeys) {
    WriteIni("[Capture Module Generic Settings]\r\n"
             "CroppingRectangleLeft1.2500=10\r\nCroppingRectangleTop1.2500=20\r\n"
             "CroppingRectangleRight1.2500=30\r\nCroppingRectangleBottom1.2500=40\r\n");
    app().smtMode = true;
    RECT before{-1, -2, -3, -4};
    settings::ReadCroppingRect(0, &before);
    EXPECT_EQ(-1, before.left) << "the normal keys are not read in SMT mode";
    EXPECT_EQ(-4, before.bottom);

    settings::WriteCroppingRect(POINT{120, 80}, POINT{840, 1040}, 0);
    EXPECT_EQ(L"120", Stored(kGeneric, L"SMTCroppingRectangleLeft1.2500"));
    EXPECT_EQ(L"80", Stored(kGeneric, L"SMTCroppingRectangleTop1.2500"));
    EXPECT_EQ(L"840", Stored(kGeneric, L"SMTCroppingRectangleRight1.2500"));
    EXPECT_EQ(L"1040", Stored(kGeneric, L"SMTCroppingRectangleBottom1.2500"));
    EXPECT_EQ(L"10", Stored(kGeneric, L"CroppingRectangleLeft1.2500"));
    EXPECT_EQ(L"40", Stored(kGeneric, L"CroppingRectangleBottom1.2500"));

    RECT smt{};
    settings::ReadCroppingRect(4, &smt);
    EXPECT_EQ(120, smt.left);
    app().smtMode = false;
    RECT normal{};
    settings::ReadCroppingRect(4, &normal);
    EXPECT_EQ(10, normal.left);
    EXPECT_EQ(40, normal.bottom);
}

TEST_F(SettingsStore, EdgesWithoutAStoredValueKeepWhatTheCallerPutIn) {
    WriteIni("[Capture Module Generic Settings]\r\n"
             "CroppingRectangleLeft1.3333=7\r\nCroppingRectangleTop1.3333=\r\n");
    RECT rect{100, 200, 300, 400};
    settings::ReadCroppingRect(1, &rect);
    EXPECT_EQ(7, rect.left);
    EXPECT_EQ(200, rect.top);
    EXPECT_EQ(300, rect.right);
    EXPECT_EQ(400, rect.bottom);
}

TEST_F(SettingsStore, AMissingFileIsCreatedEmptyAndReadsAsNoValues) {
    RECT rect{1, 2, 3, 4};
    settings::ReadCroppingRect(0, &rect);
    EXPECT_EQ(1, rect.left);
    EXPECT_TRUE(dir.Exists(L"ZrvPelorin.ini"));
    EXPECT_EQ("", IniText());
}

TEST_F(SettingsStore, ValuesAreReadCutTo254Characters) {
    const std::string longValue(300, 'x');
    WriteIni("[Canon EOS 90D]\r\nTvValue=" + longValue + "\r\n");
    CSettingsFile file;
    EXPECT_EQ(std::wstring(254, L'x'), file.ReadSetting(L"Canon EOS 90D", L"TvValue"));
    EXPECT_EQ(L"", file.ReadSetting(L"Canon EOS 90D", L"AvValue"));
    EXPECT_EQ(L"", file.ReadSetting(L"Canon EOS 5D", L"TvValue"));
    EXPECT_TRUE(file.SectionHasKeys(L"Canon EOS 90D"));
    EXPECT_FALSE(file.SectionHasKeys(L"Canon EOS 5D"));
}

TEST_F(SettingsStore, ANewCameraModelGetsAnEmptySectionHeader) {
    settings::LoadCameraSettings(&CameraNamed(L"Canon PowerShot G9"));
    EXPECT_EQ("[Canon PowerShot G9]\r\n[Capture Module Generic Settings]\r\n", IniText());
}

TEST_F(SettingsStore, AnEmptyModelNameGetsNoSectionHeader) {
    settings::LoadCameraSettings(&CameraNamed(L""));
    EXPECT_EQ("[Capture Module Generic Settings]\r\n", IniText());
}

TEST_F(SettingsStore, StoredGenericValuesReplaceTheInMemoryCopies) {
    WriteIni("[Canon PowerShot G9]\r\nVideoToCaptureFactor=2.500000\r\n"
             "[Capture Module Generic Settings]\r\nCameraRotated=3\r\nZoomPosition=5\r\n"
             "EnableZoom=0\r\nFindFacesInVideo=0\r\nCheckQuality=0\r\n"
             "DisplayBkGrndCheckMessage=0\r\nGrayAnalysisMode=1\r\n");
    settings::LoadCameraSettings(&CameraNamed(L"Canon PowerShot G9"));
    const GenericSettings& s = app().settings;
    EXPECT_FLOAT_EQ(2.5f, s.videoToCaptureFactor);
    EXPECT_EQ(3, s.cameraRotated);
    EXPECT_EQ(5, s.zoomPosition);
    EXPECT_FALSE(s.enableZoom);
    EXPECT_FALSE(s.findFacesInVideo);
    EXPECT_FALSE(s.checkQuality);
    EXPECT_FALSE(s.displayBackgroundCheckMessage);
    EXPECT_TRUE(s.grayAnalysisMode);
}

// Numbers no program state can hold are held to their range; the values files hold in use
// are read as they are.
TEST_F(SettingsStore, NumbersOutOfRangeAreHeldToItAtReading) {
    const struct {
        const char* factor;
        float wantFactor;  // 2.0 is the value before reading
        const char* number;
        int wantZoom, wantEdge;
    } cases[] = {
        {"1e30", 1000.0f, "2147483647", 0xFFFF, 32767},
        {"-1e30", -1000.0f, "-2147483648", -1, -32767},
        {"inf", 2.0f, "99999", 0xFFFF, 32767},
        {"nan", 2.0f, "-5", -1, -5},
        {"5.400000", 5.4f, "9", 9, 9},
        {"-1.000000", -1.0f, "-1", -1, -1},
    };
    for (const auto& c : cases) {
        WriteIni(std::string("[Canon PowerShot G9]\r\nVideoToCaptureFactor=") + c.factor +
                 "\r\n[Capture Module Generic Settings]\r\nZoomPosition=" + c.number +
                 "\r\nCroppingRectangleLeft1.3333=" + c.number + "\r\n");
        app().settings.videoToCaptureFactor = 2.0f;
        settings::LoadCameraSettings(&CameraNamed(L"Canon PowerShot G9"));
        EXPECT_FLOAT_EQ(c.wantFactor, app().settings.videoToCaptureFactor) << c.factor;
        EXPECT_EQ(c.wantZoom, app().settings.zoomPosition) << c.number;
        RECT rect{0, 0, 0, 0};
        settings::ReadCroppingRect(1, &rect);
        EXPECT_EQ(c.wantEdge, rect.left) << c.number;
    }
}

struct FlagCase {
    const char* stored;
    bool before;
    bool after;
};

class StoredFlag : public SettingsStore, public testing::WithParamInterface<FlagCase> {};

TEST_P(StoredFlag, AFlagIsTrueWhenItsIntegerIsNonZeroAndAnEmptyValueChangesNothing) {
    const FlagCase c = GetParam();
    WriteIni(std::string("[Capture Module Generic Settings]\r\nZoomPosition=1\r\nEnableZoom=") +
             c.stored + "\r\n");
    BCamera& camera = CameraNamed(L"");
    app().settings.enableZoom = c.before;
    settings::LoadCameraSettings(&camera);
    EXPECT_EQ(c.after, app().settings.enableZoom);
}

INSTANTIATE_TEST_SUITE_P(EnableZoom, StoredFlag,
                         testing::Values(FlagCase{"2", false, true}, FlagCase{"1", false, true},
                                         FlagCase{"0", true, false}, FlagCase{"", false, false},
                                         FlagCase{"", true, true}, FlagCase{"abc", true, false}));

TEST_F(SettingsStore, DetachWritesTheFactorIntoTheModelSectionAndTheZoomIntoTheGenericOne) {
    settings::WriteDetachSettings(L"Canon EOS 90D", -1.0f, 4);
    settings::WriteDetachSettings(L"", 3.0f, 6);
    EXPECT_EQ(L"-1.000000", Stored(L"Canon EOS 90D", L"VideoToCaptureFactor"));
    EXPECT_EQ(L"6", Stored(kGeneric, L"ZoomPosition"));
    EXPECT_EQ(L"<none>", Stored(L"", L"VideoToCaptureFactor"));
}

TEST_F(SettingsStore, LoadingWithoutACameraTouchesNothing) {
    settings::LoadCameraSettings(nullptr);
    EXPECT_FALSE(dir.Exists(L"ZrvPelorin.ini"));
}

// Registry values and the init record that replaces them.
TEST_F(SettingsStore, JpegQualityIsTheLowHalfOfTheRegistryValue) {
    EXPECT_EQ(100, settings::JpegQuality()) << "no value";
    registry.SetDword(L"JpegQuality", 0x00010050);
    EXPECT_EQ(80, settings::JpegQuality());
    registry.SetString(L"JpegQuality", L"80");
    EXPECT_EQ(100, settings::JpegQuality()) << "not a DWORD";
    UseInitRecord(true);
    app().initRecord.JpegQuality = 0x00020046;
    EXPECT_EQ(70, settings::JpegQuality());
}

TEST_F(SettingsStore, ForceAutoFocusFromTheRecordIsAnyNonZeroButFromTheRegistryOnlyOne) {
    struct Case {
        bool record;
        DWORD value;
        bool shown;
    };
    const Case cases[] = {{true, 2, true}, {true, 1, true}, {true, 0, false},
                          {false, 2, false}, {false, 1, true}, {false, 0, false}};
    for (const Case& c : cases) {
        UseInitRecord(c.record);
        app().initRecord.ShowAFButton = c.value;
        registry.SetDword(L"AllowForceAutoFocus", c.record ? 0 : c.value);
        EXPECT_EQ(c.shown, settings::AllowForceAutoFocus())
            << (c.record ? "record " : "registry ") << c.value;
    }
    UseInitRecord(false);
    registry.Remove(L"AllowForceAutoFocus");
    EXPECT_FALSE(settings::AllowForceAutoFocus()) << "no value";
}

}  // namespace
