// The quality boxes of the capture dialog over the library's own code: the dialog window built
// from the library's template in this process, without a camera, its boxes set directly and
// looked at on the screen.

#include <gtest/gtest.h>

#include "CaptureDlgIds.h"
#include "CaptureHost.h"
#include "InProcessApp.h"
#include "capture/CCaptureDlg.h"

using namespace zrvtest;

namespace {

void Pump() {
    MSG msg;
    for (int round = 0; round < 5; ++round) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(20);
    }
}

class QualityBoxes : public InProcessApp {
protected:
    std::unique_ptr<CCaptureDlg> dialog;

    void SetUp() override {
        InProcessApp::SetUp();
        app().EnsureInstanceInitialised();
        Open();
    }
    void TearDown() override {
        dialog.reset();
        InProcessApp::TearDown();
    }
    void Open() {
        dialog = std::make_unique<CCaptureDlg>(app(), nullptr);
        ASSERT_NE(nullptr, dialog->CreateWindowFromTemplate());
        SetWindowPos(dialog->Hwnd(), HWND_TOP, 20, 20, 700, 520, SWP_SHOWWINDOW);
        Pump();
    }
    HWND Box(int k) const { return dialog->QualityBox(k).Window(); }
    bool Visible(HWND hwnd) const { return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }
    bool Visible(int id) const { return Visible(dialog->Item(id)); }
};

TEST_F(QualityBoxes, FillAndSymbolFollowTheStoredValuesBand) {
    struct Case {
        float value;
        COLORREF fill;
        bool symbol;
    };
    const Case cases[] = {
        {-1.0f, RGB(204, 204, 204), false},
        {4.0f, RGB(243, 100, 130), true},   // the lower band includes its limit
        {7.0f, RGB(255, 255, 153), true},
        {7.04f, RGB(113, 240, 99), true},   // shown as 7.0, banded by the stored value
    };
    dialog->ShowQualityGroup(CCaptureDlg::kLiveMeasureGroup);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        dialog->SetQualityMeasure(0, 0, c.value);
        Pump();
        const ScreenPixels box = GrabWindow(Box(0));
        ASSERT_GT(box.width, 24);
        ASSERT_GT(box.height, 24);
        EXPECT_EQ(c.fill, box.At(1, box.height - 2)) << "a corner shows the fill";
        const COLORREF centre = box.At(box.width / 2, box.height / 2);
        EXPECT_EQ(c.symbol, centre != c.fill) << "the symbol covers the centre";
        if (c.value == 7.04f) SavePng(Box(0), L"quality_box_7_04.png");
    }
    EXPECT_EQ(7.04f, dialog->GetQualityMeasure(0, 0));
}

// A box is repainted only when it would look different: another band or another text. The value
// is stored all the same.
TEST_F(QualityBoxes, AValueThatDrawsTheSameBoxIsNotRepainted) {
    const struct {
        float shown, next;
        bool repainted;
    } cases[] = {
        {5.0f, 5.0f, false},  {5.0f, 5.5f, true},   {5.0f, 5.04f, false}, {4.96f, 5.0f, false},
        {7.0f, 7.04f, true},  {4.0f, 4.04f, true},  {-1.0f, 0.0f, true},  {0.0f, -1.0f, true},
        {-1.0f, -1.0f, false}, {9.94f, 9.9f, false},
    };
    dialog->ShowQualityGroup(CCaptureDlg::kLiveMeasureGroup);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " then " << c.next);
        dialog->SetQualityMeasure(0, 1, c.shown);
        Pump();
        RECT dirty{};
        ASSERT_FALSE(GetUpdateRect(Box(1), &dirty, FALSE));
        dialog->SetQualityMeasure(0, 1, c.next);
        EXPECT_EQ(c.repainted, GetUpdateRect(Box(1), &dirty, FALSE) != FALSE);
        EXPECT_EQ(c.next, dialog->GetQualityMeasure(0, 1));
    }
}

TEST_F(QualityBoxes, GroupsAddressTheirBoxesAndOtherGroupsNothing) {
    dialog->SetQualityMeasure(1, 2, 8.0f);
    dialog->SetQualityMeasure(2, 0, 9.0f);
    dialog->SetQualityMeasure(0, 3, 9.0f);  // the live group has three boxes
    EXPECT_EQ(8.0f, dialog->QualityBox(5).Value());
    EXPECT_EQ(8.0f, dialog->GetQualityMeasure(1, 2));
    EXPECT_EQ(-1.0f, dialog->GetQualityMeasure(2, 0));
    for (int k : {0, 1, 2, 3, 4, 6, 7, 8}) EXPECT_EQ(-1.0f, dialog->QualityBox(k).Value()) << k;
}

// Each step: the operation, then the state and what is visible (mark 2055, frames 2004 and
// 2005, live box 0, still box 3, and mark 2056).
TEST_F(QualityBoxes, ShowAndHideFollowTheGroupStates) {
    struct Step {
        bool show;
        int group;
        int state;
        bool mark, liveFrame, stillFrame, liveBox, stillBox, stillMark;
    };
    const Step steps[] = {
        {true, 0, 0, true, true, false, true, false, false},
        {true, 1, 2, true, true, true, true, false, false},
        {false, 0, 1, false, false, true, false, false, false},
        {false, 0, 1, false, false, true, false, false, false},  // not shown: nothing happens
        {true, 0, 2, true, true, true, true, false, false},
        {false, 1, 0, true, true, false, true, false, false},
        {false, 1, 0, true, true, false, true, false, false},
        {true, 1, 2, true, true, true, true, false, false},
        {false, 2, -1, false, false, false, false, false, false},
        {true, 1, 1, false, false, true, false, false, false},
        {false, 1, -1, false, false, false, false, false, false},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(++n);
        if (s.show) dialog->ShowQualityGroup(s.group);
        else dialog->HideQualityGroup(s.group);
        EXPECT_EQ(s.state, dialog->QualityGroupsShown());
        EXPECT_EQ(s.mark, Visible(IDC_LIVE_MARK));
        EXPECT_EQ(s.liveFrame, Visible(IDC_LIVE_GROUP));
        EXPECT_EQ(s.stillFrame, Visible(IDC_STILL_GROUP));
        EXPECT_EQ(s.liveBox, Visible(Box(0)));
        EXPECT_EQ(s.stillBox, Visible(Box(3)));
        EXPECT_EQ(s.stillMark, Visible(IDC_STILL_MARK));
    }
}

TEST_F(QualityBoxes, TheHideMaskHidesBoxesAndTheirPlaceholdersWhenAGroupIsShown) {
    app().invisibleControls = 0x002 | 0x004;
    dialog->ShowQualityGroup(CCaptureDlg::kLiveMeasureGroup);
    EXPECT_TRUE(Visible(Box(0)));
    EXPECT_TRUE(Visible(IDC_QUALITY_PLACE0));
    EXPECT_FALSE(Visible(Box(1)));
    EXPECT_FALSE(Visible(IDC_QUALITY_PLACE1));
    EXPECT_FALSE(Visible(Box(2)));
    EXPECT_FALSE(Visible(IDC_QUALITY_PLACE2));
}

TEST_F(QualityBoxes, ResolutionFollowsTheEyeDistanceAgainstTheFormatsNominalOne) {
    struct Case {
        int format;
        int distance;
        float value;
    };
    const Case cases[] = {
        {0, 120, 3.0f}, {0, 90, 0.0f},   {0, 105, 1.5f}, {0, 135, 6.5f}, {0, 150, 10.0f},
        {0, 0, -1.0f},  {0, -5, -1.0f},  {1, 120, 3.0f}, {2, 180, 3.0f}, {3, 210, 0.0f},
        {4, 96, 3.0f},  {6, 45, 1.5f},   {8, 165, 10.0f}, {100, 120, -1.0f}, {9, 120, -1.0f},
        {-1, 120, -1.0f},
    };
    for (const Case& c : cases) {
        CaptureLaunchOptions options;
        options.outputFormat = c.format;
        CCaptureDlg formatDialog(app(), nullptr, options);
        EXPECT_FLOAT_EQ(c.value, formatDialog.ResolutionMeasure(c.distance)) << c.format << " " << c.distance;
    }
}

}  // namespace
