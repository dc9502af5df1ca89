// The capture dialog's layout and fonts: every control where the layout rule puts it, worked out
// here from template 2011 as the culture library carries it; the fonts the launch gives; the
// right-to-left reading of the Arabic library.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "CaptureDlgIds.h"
#include "CaptureHost.h"
#include "TempDir.h"

using namespace zrvtest;

namespace {

struct TemplateItem {
    int id;
    short x, y, cx, cy;
};

struct DialogTemplate {
    short cx = 0, cy = 0;
    std::vector<TemplateItem> items;
};

// Skips a name-or-ordinal field of a dialog template.
const WORD* SkipNameOrOrdinal(const WORD* p) {
    if (*p == 0) return p + 1;
    if (*p == 0xFFFF) return p + 2;
    while (*p) ++p;
    return p + 1;
}

const WORD* AlignDword(const WORD* p) {
    return reinterpret_cast<const WORD*>((reinterpret_cast<ULONG_PTR>(p) + 3) & ~static_cast<ULONG_PTR>(3));
}

// Reads an extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX records).
DialogTemplate ReadTemplate(HMODULE module, int id) {
    DialogTemplate out;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));
    if (!found) return out;
    const auto* p = static_cast<const WORD*>(LockResource(LoadResource(module, found)));
    if (p[1] != 0xFFFF) return out;
    const DWORD style = *reinterpret_cast<const DWORD*>(p + 6);
    const WORD count = p[8];
    out.cx = static_cast<short>(p[11]);
    out.cy = static_cast<short>(p[12]);
    p += 13;
    p = SkipNameOrOrdinal(p);  // menu
    p = SkipNameOrOrdinal(p);  // class
    p = SkipNameOrOrdinal(p);  // title
    if (style & DS_SETFONT) {
        p += 3;  // point size, weight, italic and character set
        p = SkipNameOrOrdinal(p);
    }
    for (WORD i = 0; i < count; ++i) {
        p = AlignDword(p);
        TemplateItem item{};
        item.x = static_cast<short>(p[6]);
        item.y = static_cast<short>(p[7]);
        item.cx = static_cast<short>(p[8]);
        item.cy = static_cast<short>(p[9]);
        item.id = static_cast<int>(*reinterpret_cast<const DWORD*>(p + 10));
        p += 12;
        p = SkipNameOrOrdinal(p);  // class
        p = SkipNameOrOrdinal(p);  // title
        const WORD extra = *p++;
        p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
        out.items.push_back(item);
    }
    return out;
}

// The rule: recorded place (template units mapped to pixels with the dialog's font), plus the
// adjustment of the control, each of left, top, width and height then scaled by the client size
// over the recorded one and truncated.
struct Adjustment {
    int top, left, width, height;
};
const std::map<int, Adjustment> kAdjustments = {
    {2002, {-60, 0, 85, 65}}, {2003, {-60, 85, -80, -80}}, {2006, {-60, 0, 85, 85}}, {2007, {-60, 85, -80, -70}},
    {2008, {171, -340, 0, 0}}, {2011, {170, -100, 0, 0}},  {2015, {155, 0, 0, 0}},   {2053, {655, 0, 0, 0}},
};

struct Place {
    int left, top, width, height;
};

Place Expected(const TemplateItem& item, int baseX, int baseY, int recordedW, int recordedH, int w, int h) {
    Place p{MulDiv(item.x, baseX, 4), MulDiv(item.y, baseY, 8), MulDiv(item.cx, baseX, 4), MulDiv(item.cy, baseY, 8)};
    auto a = kAdjustments.find(item.id);
    if (a != kAdjustments.end()) {
        p.left += a->second.left;
        p.top += a->second.top;
        p.width += a->second.width;
        p.height += a->second.height;
    }
    return {static_cast<int>(static_cast<long long>(p.left) * w / recordedW),
            static_cast<int>(static_cast<long long>(p.top) * h / recordedH),
            static_cast<int>(static_cast<long long>(p.width) * w / recordedW),
            static_cast<int>(static_cast<long long>(p.height) * h / recordedH)};
}

std::string Text(const Place& p) {
    return std::to_string(p.left) + "," + std::to_string(p.top) + " " + std::to_string(p.width) + "x" +
           std::to_string(p.height);
}

// The placeholders of the quality boxes, in box order.
constexpr int kPlaceholders[] = {2057, 2060, 2059, 2061, 2063, 2062, 2064, 2066, 2065};

}  // namespace

TEST(CaptureLayout, EveryControlSitsWhereTheLayoutRulePutsIt) {
    CaptureHost host(kPrsdk);
    HMODULE culture = LoadLibraryExW((host.Path() + L"\\ZrvPelorinRes_en.dll").c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, culture);
    const DialogTemplate tmpl = ReadTemplate(culture, IDD_CAPTURE);
    ASSERT_EQ(368, tmpl.cx);
    ASSERT_EQ(271, tmpl.cy);
    ASSERT_EQ(32u, tmpl.items.size()) << "every control of the dialog, none more";

    for (const SIZE size : {SIZE{640, 480}, SIZE{1024, 768}}) {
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
        const int recordedW = MulDiv(tmpl.cx, units.right, 4);
        const int recordedH = MulDiv(tmpl.cy, units.bottom, 8);
        for (const TemplateItem& item : tmpl.items) {
            const RECT r = ControlRect(dialog, item.id);
            const Place seen{r.left, r.top, r.right - r.left, r.bottom - r.top};
            const Place want = Expected(item, units.right, units.bottom, recordedW, recordedH, size.cx, size.cy);
            EXPECT_EQ(Text(want), Text(seen)) << "control " << item.id;
        }
        // The boxes (identifier 0xFFFF) lie on their placeholders, in box order of creation.
        std::vector<RECT> boxes;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (GetDlgCtrlID(child) == 0xFFFF) {
                RECT r{};
                GetWindowRect(child, &r);
                MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
                boxes.push_back(r);
            }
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
    FreeLibrary(culture);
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
    Sleep(500);  // the dialog's own painting after the move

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
