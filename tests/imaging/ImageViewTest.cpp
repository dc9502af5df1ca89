#include <gtest/gtest.h>

#include <windows.h>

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
