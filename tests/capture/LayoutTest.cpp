// The capture dialog's layout and fonts: controls where the layout rule puts them, worked out by
// hand from template 2011; the fonts the launch gives; the right-to-left reading of the Arabic
// library.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CaptureDlgIds.h"
#include "CaptureHost.h"
#include "TempDir.h"

using namespace zrvtest;

namespace {

// Where the layout rule puts a control in a client area of a size: left, top, width, height.
struct Placed {
    int id;
    int left, top, width, height;
};
struct LayoutCase {
    SIZE client;
    std::vector<Placed> controls;
};

// Worked out by hand from template 2011. The dialog's font, Arial 14 pt (Liberation Sans under
// Wine, which has Arial's metrics), gives base units of 11 x 21 pixels for 4 x 8 template units,
// so the template's 368 x 271 units are recorded as 1012 x 711 pixels. A control's recorded
// place is its template place in pixels (rounded, as MapDialogRect does) plus the control's
// adjustment; each of left, top, width and height is then scaled by the client size over the
// recorded one and truncated. Cancel, (317, 233, 47, 16) units, is (872, 612, 129, 42) pixels
// and has no adjustment; at 640 x 480: 872 * 640 / 1012 = 551.5, 612 * 480 / 711 = 413.2,
// 129 * 640 / 1012 = 81.6 and 42 * 480 / 711 = 28.4 make (551, 413, 81, 28).
//   message line  (3, 13, 361, 17)   (8, 34, 993, 45)    top +655
//   live frame    (3, 25, 185, 176)  (8, 66, 509, 462)   top -60, width +85, height +65
//   live view     (7, 41, 178, 149)  (19, 108, 490, 391) top -60, width +85, height +85
//   Capture       (302, 171, 47, 16) (831, 449, 129, 42) top +170, left -100
//   Accept        (333, 171, 47, 16) (916, 449, 129, 42) top +171, left -340
// The message line's width at 640 x 480, 993 * 640 / 1012 = 627.98, tells truncation from
// rounding.
const LayoutCase kLayouts[] = {
    {{640, 480},
     {{IDC_MESSAGE, 5, 465, 627, 30},
      {IDC_LIVE_FRAME, 5, 4, 375, 355},
      {IDC_LIVE_VIEW, 12, 32, 363, 321},
      {IDC_CAPTURE, 462, 417, 81, 28},
      {IDC_ACCEPT, 364, 418, 81, 28},
      {IDCANCEL, 551, 413, 81, 28}}},
    {{1024, 768},
     {{IDC_MESSAGE, 8, 744, 1004, 48},
      {IDC_LIVE_FRAME, 8, 6, 601, 569},
      {IDC_LIVE_VIEW, 19, 51, 581, 514},
      {IDC_CAPTURE, 739, 668, 130, 45},
      {IDC_ACCEPT, 582, 669, 130, 45},
      {IDCANCEL, 882, 661, 130, 45}}},
};

std::string Text(int left, int top, int width, int height) {
    return std::to_string(left) + "," + std::to_string(top) + " " + std::to_string(width) + "x" +
           std::to_string(height);
}

// The placeholders of the quality boxes, in box order.
constexpr int kPlaceholders[] = {IDC_QUALITY_PLACE0, IDC_QUALITY_PLACE1, IDC_QUALITY_PLACE2,
                                 IDC_QUALITY_PLACE3, IDC_QUALITY_PLACE4, IDC_QUALITY_PLACE5,
                                 IDC_QUALITY_PLACE6, IDC_QUALITY_PLACE7, IDC_QUALITY_PLACE8};

}  // namespace

TEST(CaptureLayout, EveryControlSitsWhereTheLayoutRulePutsIt) {
    CaptureHost host(kPrsdk);
    for (const LayoutCase& layout : kLayouts) {
        const SIZE size = layout.client;
        SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
        LaunchSpec spec;
        spec.style = WS_POPUP | WS_VISIBLE;  // no frame: the client area is the window
        spec.width = size.cx;
        spec.height = size.cy;
        DialogSession session(host.Api(), spec);
        HWND dialog = session.WaitForDialog();
        ASSERT_NE(nullptr, dialog);
        RECT units{0, 0, 4, 8};
        MapDialogRect(dialog, &units);
        // The dialog font's base units, which the places below are worked out with.
        ASSERT_EQ(11, units.right);
        ASSERT_EQ(21, units.bottom);
        for (const Placed& want : layout.controls) {
            const RECT r = ControlRect(dialog, want.id);
            EXPECT_EQ(Text(want.left, want.top, want.width, want.height),
                      Text(r.left, r.top, r.right - r.left, r.bottom - r.top))
                << "control " << want.id;
        }
        // Every control of the template, none more, and the boxes (identifier 0xFFFF) on their
        // placeholders, in box order of creation.
        int controls = 0;
        std::vector<RECT> boxes;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (GetDlgCtrlID(child) != 0xFFFF) {
                ++controls;
                continue;
            }
            RECT r{};
            GetWindowRect(child, &r);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
            boxes.push_back(r);
        }
        EXPECT_EQ(32, controls);
        ASSERT_EQ(9u, boxes.size());
        for (int k = 0; k < 9; ++k) {
            const RECT place = ControlRect(dialog, kPlaceholders[k]);
            bool onIt = false;
            for (const RECT& b : boxes) onIt = onIt || EqualRect(&b, &place);
            EXPECT_TRUE(onIt) << "box " << k;
        }
        if (size.cx == 1024) SavePng(dialog, L"capture_dialog_1024x768.png");
        host.Api().Click(ZRV_BUTTON_CANCEL);
        session.Join();
    }
}

TEST(CaptureLayout, TheDialogPaintsTheInsideOfItsFrames) {
    // Embedded in a host window painted grey: inside the two frames, around the views and the
    // other controls, the dialog's own background shows, never the host's grey beneath it.
    CaptureHost host(kPrsdk);
    LaunchSpec spec;
    spec.childOfHost = true;
    spec.x = spec.y = 0;
    spec.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    DialogSession session(host.Api(), spec);
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    HWND live = GetDlgItem(dialog, IDC_LIVE_VIEW);
    ASSERT_TRUE(WaitUntil([&] { return PictureColours(live) > 0; }, 15000)) << "no live picture";
    // The host gives the dialog its panel's size, as an embedding host does on every resize.
    ASSERT_EQ(ZRVOK, host.Api().Move(0, 0, 760, 560));
    // Nothing of the dialog waits for painting (the image views aside: their frames keep
    // coming), also once the dialog's thread has handled what the move posted.
    auto painted = [dialog] {
        if (GetUpdateRect(dialog, nullptr, FALSE)) return false;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            wchar_t cls[32] = {};
            GetClassNameW(child, cls, 32);
            if (wcscmp(cls, L"ZrvImageView") != 0 && GetUpdateRect(child, nullptr, FALSE)) return false;
        }
        return true;
    };
    ASSERT_TRUE(WaitUntil(painted, 10000) && WaitForPostedMessages(dialog) && WaitUntil(painted, 10000))
        << "the dialog did not paint after the move";

    const ScreenPixels shot = GrabWindow(dialog);
    std::vector<RECT> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(child);
        if (!IsWindowVisible(child) || id == IDC_LIVE_FRAME || id == IDC_OUTPUT_FRAME) continue;
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        controls.push_back(r);
    }
    for (int frame : {IDC_LIVE_FRAME, IDC_OUTPUT_FRAME}) {
        SCOPED_TRACE(frame);
        const RECT f = ControlRect(dialog, frame);
        int hostGrey = 0, seen = 0;
        for (int y = std::max<LONG>(0, f.top); y < std::min<LONG>(shot.height, f.bottom); ++y)
            for (int x = std::max<LONG>(0, f.left); x < std::min<LONG>(shot.width, f.right); ++x) {
                const POINT p{x, y};
                bool covered = false;
                for (const RECT& r : controls) covered = covered || PtInRect(&r, p);
                if (covered) continue;
                ++seen;
                if (shot.At(x, y) == RGB(128, 128, 128)) ++hostGrey;
            }
        EXPECT_GT(seen, 0);
        EXPECT_EQ(0, hostGrey) << "of " << seen << " pixels inside the frame around its controls";
    }
    host.Api().Click(ZRV_BUTTON_CANCEL);
    session.Join();
}

TEST(CaptureFonts, TheBaseFontAndTheBoxAndMessageFontsFollowTheFontSize) {
    CaptureHost host(kPrsdk);
    struct Case {
        unsigned long fontSize;
        int base, boxes, lines;  // tenths of a point
    };
    const Case cases[] = {{0, 140, 112, 168}, {65536, 140, 112, 168}, {10, 100, 80, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontSize);
        for (Variant v : {Variant::Plain, Variant::Ex, Variant::Ex2}) {
            LaunchSpec spec;
            spec.variant = v;
            spec.fontSize = c.fontSize;
            DialogSession session(host.Api(), spec);
            HWND dialog = session.WaitForDialog();
            ASSERT_NE(nullptr, dialog);
            for (int id : {IDC_CAPTURE, IDCANCEL, IDC_LIVE_FRAME, IDC_ZOOM_OUT_LABEL}) {
                EXPECT_EQ(FontHeightOfTenths(c.base), WindowFont(GetDlgItem(dialog, id)).height) << id;
                EXPECT_EQ(L"Arial", WindowFont(GetDlgItem(dialog, id)).face);
            }
            for (int id : {IDC_MESSAGE, IDC_ADDITIONAL_TEXT}) EXPECT_EQ(FontHeightOfTenths(c.lines), WindowFont(GetDlgItem(dialog, id)).height);
            for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                if (GetDlgCtrlID(child) == 0xFFFF) EXPECT_EQ(FontHeightOfTenths(c.boxes), WindowFont(child).height);
            host.Api().Click(ZRV_BUTTON_CANCEL);
            session.Join();
        }
    }
}

TEST(CaptureCulture, TheArabicLibraryReadsRightToLeft) {
    CaptureHost host(kPrsdk, "", L"ZrvPelorinRes_ar.dll");
    DialogSession session(host.Api(), LaunchSpec{});
    HWND dialog = session.WaitForDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(WaitUntil([&] { return PictureColours(GetDlgItem(dialog, IDC_LIVE_VIEW)) > 50; }, 8000));
    wchar_t title[128] = {};
    GetWindowTextW(dialog, title, 128);
    EXPECT_EQ(std::wstring(L"\x0627\x0644\x062A\x0642\x0627\x0637 \x0627\x0644\x0648\x062C\x0647 "
                           L"\x0627\x0644\x0623\x0645\x0627\x0645\x064A"),
              title);
    EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_RTLREADING);
    EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_RIGHT);
    for (int id : {IDCANCEL, IDC_CAPTURE, IDC_ACCEPT})
        EXPECT_TRUE(GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_EXSTYLE) & WS_EX_RTLREADING) << id;
    for (int id : {IDC_LIVE_FRAME, IDC_OUTPUT_FRAME})
        EXPECT_TRUE(GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & BS_RIGHT) << id;
    SavePng(dialog, L"capture_dialog_arabic.png");
    host.Api().Click(ZRV_BUTTON_CANCEL);
    EXPECT_EQ(ZRVOK, session.Join());
}
