#include <gtest/gtest.h>

#include <cwchar>

#include "InProcessApp.h"
#include "TempDir.h"
#include "TraceCapture.h"

using namespace zrvtest;

class SettingsLocation : public InProcessApp {
protected:
    TraceCapture trace;
    TempDir dir;

    void SetUp() override {
        InProcessApp::SetUp();
        app().moduleDirectory = L"C:\\Program Files\\Host";
    }
    void UseInitRecordPath(const std::wstring& path) {
        app().initRecordPresent = true;
        wcsncpy(app().initRecord.INIPath, path.c_str(), 259);
    }
};

TEST_F(SettingsLocation, WithoutInitRecordTheFileSitsBesideTheLibrary) {
    EXPECT_EQ(L"C:\\Program Files\\Host\\ZrvPelorin.ini", app().SettingsFilePath());
    EXPECT_EQ(std::vector<std::string>{"Use Default INI file C:\\Program Files\\Host\\ZrvPelorin.ini"},
              trace.Lines());
}

TEST_F(SettingsLocation, InitRecordNamingAFolderHoldsTheFile) {
    UseInitRecordPath(dir.Path());
    EXPECT_EQ(dir.File(L"ZrvPelorin.ini"), app().SettingsFilePath());
    EXPECT_EQ(std::vector<std::string>{}, trace.Lines());
}

TEST_F(SettingsLocation, InitRecordNamingAnExistingFileIsThatFile) {
    dir.WriteFile(L"site.ini", "[Capture Module Generic Settings]\r\n");
    UseInitRecordPath(dir.File(L"site.ini"));
    EXPECT_EQ(dir.File(L"site.ini"), app().SettingsFilePath());
}

TEST_F(SettingsLocation, InitRecordNamingNothingFallsBackToTheDefault) {
    UseInitRecordPath(dir.File(L"missing\\settings.ini"));
    EXPECT_EQ(L"C:\\Program Files\\Host\\ZrvPelorin.ini", app().SettingsFilePath());
    EXPECT_EQ((std::vector<std::string>{" INI file not found at location " + Narrow(dir.File(L"missing\\settings.ini")),
                                        "Use Default INI file C:\\Program Files\\Host\\ZrvPelorin.ini"}),
              trace.Lines());
}

TEST_F(SettingsLocation, ModuleWithoutFolderGivesABareFileName) {
    app().moduleDirectory.clear();
    EXPECT_EQ(L"\\ZrvPelorin.ini", app().SettingsFilePath());
}
