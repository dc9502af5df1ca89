/*
 * Checks where the program's texts come from: a built-in table while no culture library is loaded,
 * and the culture DLL once UseCulture has loaded one. Each test has its own temporary module
 * directory, into which UseCulture copies the DLL it needs. The captured trace shows which source
 * a failed lookup went to, and that successful lookups log nothing.
 */
#include <gtest/gtest.h>

#include "InProcessApp.h"
#include "LibraryFolder.h"
#include "TraceCapture.h"

using namespace zrvtest;

class ResourceStrings : public InProcessApp {
protected:
    TraceCapture trace;
    TempDir dir;

    // The base setup runs first, so the module directory set here is the one in force when the
    // test body starts.
    void SetUp() override {
        InProcessApp::SetUp();
        app().moduleDirectory = dir.Path();
    }
    // The DLL has to be in the module directory before the load. The trace is cleared last, so
    // lines logged while loading do not upset the tests that compare the whole trace.
    void UseCulture(const std::wstring& file) {
        CopyFileTo(BinDirectory() + L"\\" + file, dir.File(file));
        app().resources.SetCulture(file);
        app().LoadResourcesForCulture();
        ASSERT_NE(nullptr, app().resources.Library());
        trace.Clear();
    }
};

// The built-in texts start with "~ ", which tells them apart from a culture library's; id 613 has
// nothing after that mark. Id 99 has no mark: it is "0" here and "1" in the Arabic library.
TEST_F(ResourceStrings, BuiltInTableServesWithoutCultureLibrary) {
    EXPECT_EQ(L"~ Camera Settings", app().resources.String(102));
    EXPECT_EQ(L"0", app().resources.String(99));
    EXPECT_EQ(L"~ Rotated 90° Clockwise", app().resources.String(132));
    EXPECT_EQ(L"~ ", app().resources.String(613));
    EXPECT_EQ(std::vector<std::string>{}, trace.Lines());
}

TEST_F(ResourceStrings, IdOnlyACultureLibraryHasReadsAsNotFound) {
    EXPECT_EQ(L"Resource String Not Found....!", app().resources.String(138));
    EXPECT_EQ(std::vector<std::string>{"Inside GetResourceString with m_hResourceDLL == NULL, "
                                       "String not found for Resource ID = 138"},
              trace.Lines());
}

// The trace must hold the line for 9999 alone, so the three lookups that succeed log nothing.
TEST_F(ResourceStrings, CultureLibraryServesEveryTextWithoutFallingBack) {
    UseCulture(L"ZrvPelorinRes_en.dll");
    EXPECT_EQ(L"Camera Settings", app().resources.String(102));
    EXPECT_EQ(L"Gray Analysis Mode", app().resources.String(138));
    EXPECT_EQ(L"Large Fine", app().resources.String(140));
    EXPECT_EQ(L"Resource String Not Found....!", app().resources.String(9999));
    EXPECT_EQ(std::vector<std::string>{"Inside GetResourceString with m_hResourceDLL != NULL, "
                                       "String not found for Resource ID = 9999"},
              trace.Lines());
}

TEST_F(ResourceStrings, ArabicLibraryReadsRightToLeft) {
    UseCulture(L"ZrvPelorinRes_ar.dll");
    EXPECT_EQ(L"1", app().resources.String(99));
    EXPECT_EQ(L"إعدادات الكاميرا", app().resources.String(102));
}

TEST_F(ResourceStrings, CultureLibrariesCarryEveryIdTheLibraryAsksFor) {
    std::vector<UINT> ids = {99, 138};
    for (UINT id = 102; id <= 137; ++id) ids.push_back(id);
    for (UINT id = 301; id <= 318; ++id) ids.push_back(id);
    for (UINT id = 501; id <= 503; ++id) ids.push_back(id);
    // 604 and 612 are skipped because they match the empty message entries 3 and 11 tested below.
    for (UINT id = 602; id <= 637; ++id)
        if (id != 604 && id != 612) ids.push_back(id);
    for (UINT id : {100, 101, 123, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149}) ids.push_back(id);
    for (UINT id = 195; id <= 204; ++id) ids.push_back(id);
    for (const wchar_t* culture : {L"ZrvPelorinRes_en.dll", L"ZrvPelorinRes_ar.dll"}) {
        UseCulture(culture);
        for (UINT id : ids) {
            std::wstring text = app().resources.String(id);
            EXPECT_NE(L"Resource String Not Found....!", text) << Narrow(culture) << " " << id;
            // A leading "~" would mean the text came from the built-in table. An empty text
            // passes, with a blank standing in for its first character.
            EXPECT_NE(L'~', text.empty() ? L' ' : text[0]) << Narrow(culture) << " " << id;
        }
    }
}

// Message 36 is string 637, an offset of 601. At that offset the empty entries 0, 3 and 11 fall on
// 601, 604 and 612, which the id list above leaves out.
TEST_F(ResourceStrings, MessageCacheLeavesEntriesZeroThreeAndElevenEmpty) {
    UseCulture(L"ZrvPelorinRes_en.dll");
    EXPECT_EQ(L"", app().resources.Message(0));
    EXPECT_EQ(L"Click on the Second Eye or Retry Capture", app().resources.Message(1));
    EXPECT_EQ(L"", app().resources.Message(3));
    EXPECT_EQ(L"Mugshot Captured Successfully", app().resources.Message(5));
    EXPECT_EQ(L"", app().resources.Message(11));
    EXPECT_EQ(app().resources.String(637), app().resources.Message(36));
}
