#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "ImageView.h"

using namespace zrv::imaging;

namespace {

struct Recorder : IImageViewListener {
    int painted = 0;
    std::vector<std::vector<int>> marked;
    int downs = 0, ups = 0, moves = 0;
    void Painted() override { ++painted; }
    void MouseDown(int, int, int, int) override { ++downs; }
    void MouseMove(int, int, int, int) override { ++moves; }
    void MouseUp(int, int, int, int) override { ++ups; }
    void EyesMarked(int x1, int y1, int x2, int y2) override { marked.push_back({x1, y1, x2, y2}); }
};

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void fill(CImageObject& image, int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    PixelBuffer px(static_cast<std::size_t>(Picture::strideFor(w, 24)) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = px.data() + y * Picture::strideFor(w, 24) + 3 * x;
            p[0] = b, p[1] = g, p[2] = r;
        }
    image.LoadPixels(px, w, h, 24);
}

class ImageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        CImageView::RegisterClass();
        RECT rc{0, 0, 400, 300};
        AdjustWindowRect(&rc, WS_POPUP | WS_BORDER, FALSE);
        hwnd = CreateWindowExW(0, kImageViewClass, L"view", WS_POPUP | WS_BORDER | WS_VISIBLE, 10, 10,
                               rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(hwnd, nullptr);
        view = CImageView::FromWindow(hwnd);
        ASSERT_NE(view, nullptr);
        view->SetListener(&events);
        pump();
    }
    void TearDown() override {
        if (hwnd)
            DestroyWindow(hwnd);
        pump();
    }
    void click(UINT msg, int x, int y, WPARAM keys) {
        SendMessageW(hwnd, msg, keys, MAKELPARAM(x, y));
    }

    HWND hwnd = nullptr;
    CImageView* view = nullptr;
    Recorder events;
};

}  // namespace

TEST_F(ImageViewTest, WideAndTallPicturesAreFittedCentred) {
    struct Case {
        int w, h;
        float scale;
        int ox, oy;
    };
    for (const Case& c : {Case{800, 400, 0.5f, 0, 50}, Case{200, 600, 0.5f, 150, 0}, Case{100, 75, 4.0f, 0, 0},
                          Case{400, 300, 1.0f, 0, 0}}) {
        fill(view->Image(), c.w, c.h, 0, 0, 255);
        view->UpdateView();
        float sx = 0, sy = 0;
        int ox = -1, oy = -1;
        view->DisplayScale(sx, sy);
        view->DisplayOffset(ox, oy);
        EXPECT_FLOAT_EQ(sx, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(sy, c.scale);
        EXPECT_EQ(ox, c.ox) << c.w << "x" << c.h;
        EXPECT_EQ(oy, c.oy) << c.w << "x" << c.h;
        EXPECT_EQ(view->ImageWidth(), c.w);
        EXPECT_EQ(view->ImageHeight(), c.h);
    }
    EXPECT_GT(events.painted, 0);
    view->ResetView();
    EXPECT_EQ(view->ImageWidth(), 0);
}

TEST_F(ImageViewTest, DraggedEyeMarksRaiseEyesMarkedInImagePixels) {
    fill(view->Image(), 800, 600, 200, 200, 200);  // scale 0.5, no offset
    view->UpdateView();
    view->EyeMarking(true);
    // First eye: a click.
    click(WM_LBUTTONDOWN, 100, 150, MK_LBUTTON);
    click(WM_LBUTTONUP, 100, 150, 0);
    ASSERT_EQ(events.marked.size(), 1u);
    EXPECT_EQ(events.marked[0], (std::vector<int>{200, 300, 0, 0}));
    // Second eye: a click, then it is dragged 20 view pixels right.
    click(WM_LBUTTONDOWN, 160, 150, MK_LBUTTON);
    click(WM_MOUSEMOVE, 170, 152, MK_LBUTTON);
    click(WM_MOUSEMOVE, 180, 154, MK_LBUTTON);
    click(WM_LBUTTONUP, 180, 154, 0);
    ASSERT_EQ(events.marked.size(), 2u);
    EXPECT_EQ(events.marked[1], (std::vector<int>{200, 300, 360, 308}));
    // Dragging the first mark past the second: the pair comes back left-to-right.
    click(WM_LBUTTONDOWN, 101, 151, MK_LBUTTON);
    click(WM_MOUSEMOVE, 250, 151, MK_LBUTTON);
    click(WM_LBUTTONUP, 250, 151, 0);
    ASSERT_EQ(events.marked.size(), 3u);
    EXPECT_EQ(events.marked[2], (std::vector<int>{360, 308, 500, 302}));
    EXPECT_EQ(events.downs, 3);
    EXPECT_EQ(events.ups, 3);
    // With marking off, clicks are only mouse events.
    view->EyeMarking(false);
    click(WM_LBUTTONDOWN, 50, 50, MK_LBUTTON);
    click(WM_LBUTTONUP, 50, 50, 0);
    EXPECT_EQ(events.marked.size(), 3u);
    EXPECT_EQ(events.downs, 4);
}

TEST_F(ImageViewTest, FramesCopiedFromAnotherThreadShowUp) {
    CImageObject frame;
    fill(frame, 400, 300, 0, 255, 0);  // green
    std::thread camera([&] { view->CopyImage(frame); });
    camera.join();
    for (int i = 0; i < 200 && view->ImageWidth() != 400; ++i) {
        pump();
        Sleep(5);
    }
    ASSERT_EQ(view->ImageWidth(), 400);
    view->Redraw();
    HDC dc = GetDC(hwnd);
    const COLORREF c = GetPixel(dc, 200, 150);
    ReleaseDC(hwnd, dc);
    EXPECT_EQ(c, RGB(0, 255, 0));
}

// A picture larger than the view is scaled down once and kept: a picture changed behind the
// view's back (no UpdateView, only a repaint) must still show, as must a change of view size.
TEST_F(ImageViewTest, ScaledDownPictureFollowsChangesOfPictureAndSize) {
    const auto shownAt = [&](int x, int y) {
        HDC dc = GetDC(hwnd);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(hwnd, dc);
        return c;
    };
    const auto repaint = [&] {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    };
    fill(view->Image(), 1600, 1200, 255, 0, 0);  // blue, scale 0.25
    view->UpdateView();
    EXPECT_EQ(shownAt(200, 150), RGB(0, 0, 255));
    const int before = events.painted;
    fill(view->Image(), 1600, 1200, 0, 0, 255);  // red, same size
    repaint();
    EXPECT_EQ(shownAt(200, 150), RGB(255, 0, 0));
    // Rows changed in place through the planes, then UpdateView: the stripe is scaled in.
    std::uint8_t* planes = view->Image().ReadPlanes();
    ASSERT_NE(planes, nullptr);
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 600; y < 604; ++y)
            std::fill_n(planes + plane * 1600 * 1200 + y * 1600, 1600, plane == 1 ? 255 : 0);
    view->Image().ReturnPlanes();
    view->UpdateView();
    EXPECT_EQ(shownAt(200, 150), RGB(0, 255, 0));
    EXPECT_GT(events.painted, before + 1);  // every paint is still followed by the event
    RECT rc{0, 0, 200, 150};
    AdjustWindowRect(&rc, WS_POPUP | WS_BORDER, FALSE);
    SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER);
    UpdateWindow(hwnd);
    float sx = 0, sy = 0;
    view->DisplayScale(sx, sy);
    EXPECT_FLOAT_EQ(sx, 0.125f);
    EXPECT_EQ(shownAt(100, 20), RGB(255, 0, 0));
    EXPECT_EQ(shownAt(199, 149), RGB(255, 0, 0));
}
