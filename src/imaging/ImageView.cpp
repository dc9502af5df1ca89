#include "ImageView.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/ScopedWin.h"

namespace zrv::imaging {

namespace {

constexpr UINT kFrameArrived = WM_APP + 0x51;  // posted by CopyImage from other threads
constexpr std::size_t kLargestSpareFrame = 16u << 20;  // bytes kept for the next live frame
constexpr int kMarkGrab = 8;                   // view pixels within which a mark is picked up
constexpr COLORREF kBackground = RGB(224, 224, 224);
constexpr COLORREF kMarkColour = RGB(255, 0, 0);

HMODULE ownModule() {
    HMODULE m = nullptr;
    // Looks up the module by an address inside it, so the window class belongs to the module this
    // code is linked into, even when that is a library in another program. The reference count is
    // left alone, so nothing has to be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ownModule), &m);
    return m;
}

// The picture fitted into the client area, aspect kept and centred.
void fit(int iw, int ih, int cw, int ch, double& scale, int& ox, int& oy) {
    // Scale 1 for an empty picture or a collapsed window keeps ToImage from dividing by zero.
    if (iw <= 0 || ih <= 0 || cw <= 0 || ch <= 0) {
        scale = 1;
        ox = oy = 0;
        return;
    }
    // The tighter direction wins: 4000 × 3000 in an 800 × 800 area gives 0.2, with ox 0 and oy
    // (800 - 600) / 2 = 100.
    scale = std::min(double(cw) / iw, double(ch) / ih);
    ox = static_cast<int>((cw - iw * scale) / 2);
    oy = static_cast<int>((ch - ih * scale) / 2);
}

// Rows of a picture this tall read for its fingerprint: a few hundred, so a still costs about
// as little to check as a live frame.
int fingerprintStep(int height) { return std::max(1, height / 256); }

void drawPicture(HDC dc, int x, int y, int w, int h, const Picture& p) {
    // BITMAPINFO declares a single palette entry, but 8-bit pictures need all 256 grey levels;
    // 24-bit ones do not use the table.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD palette[256];
    } info{};
    info.h.biSize = sizeof info.h;
    info.h.biWidth = p.width();
    info.h.biHeight = -p.height();  // top-down rows
    info.h.biPlanes = 1;
    info.h.biBitCount = static_cast<WORD>(p.bitsPerPixel());
    info.h.biCompression = BI_RGB;
    for (int i = 0; i < 256; ++i)
        info.palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, x, y, w, h, 0, 0, p.width(), p.height(), p.data(), reinterpret_cast<BITMAPINFO*>(&info),
                  DIB_RGB_COLORS, SRCCOPY);
}

// Copies `p` into a 32-bit top-down bitmap's bits at (x, y), as much as fits: the view's own
// copy to its back buffer costs less than the window system's conversion of a 24-bit picture.
void copyToBits(std::uint8_t* bits, int bitsWidth, int bitsHeight, int x, int y, const Picture& p) {
    const int w = std::min(p.width(), bitsWidth - x), h = std::min(p.height(), bitsHeight - y);
    if (x < 0 || y < 0 || w <= 0 || h <= 0)
        return;
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* s = p.row(row);
        std::uint8_t* d = bits + (static_cast<std::size_t>(y + row) * bitsWidth + x) * 4;
        if (p.bitsPerPixel() == 24) {
            // A word at a time, its fourth byte (the next pixel's first) cleared; the last pixel,
            // which may end at the picture's last byte, a byte at a time.
            int i = 0;
            for (; i + 1 < w; ++i, s += 3, d += 4) {
                std::uint32_t v;
                std::memcpy(&v, s, 4);
                v &= 0x00FFFFFFu;
                std::memcpy(d, &v, 4);
            }
            for (; i < w; ++i, s += 3, d += 4)
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0;
        } else {
            for (int i = 0; i < w; ++i, ++s, d += 4)
                d[0] = d[1] = d[2] = *s, d[3] = 0;
        }
    }
}

}  // namespace

void CImageView::RegisterClass() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = &CImageView::WindowProc;
        wc.hInstance = ownModule();
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.hbrBackground = nullptr;  // all painting is ours, double-buffered
        wc.lpszClassName = kImageViewClass;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered)
        throw ImagingError("cannot register the image view class");
}

CImageView* CImageView::FromWindow(HWND hwnd) {
    // The class name is checked first because a window of another class may keep anything in its
    // user data, which must not be cast to a view.
    wchar_t name[32] = {};
    if (!hwnd || !GetClassNameW(hwnd, name, 32) || lstrcmpiW(name, kImageViewClass) != 0)
        return nullptr;
    return reinterpret_cast<CImageView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK CImageView::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    CImageView* view = reinterpret_cast<CImageView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages that arrive before this one find no view and go to the default procedure. Returning
    // FALSE makes the window's creation fail.
    if (msg == WM_NCCREATE) {
        view = new (std::nothrow) CImageView(hwnd);
        if (!view)
            return FALSE;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    }
    if (!view)
        return DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT r = 0;
    try {
        r = view->Handle(msg, wp, lp);
    } catch (...) {
        // Nothing may cross back into the window system; a failed paint leaves the old picture.
        r = DefWindowProcW(hwnd, msg, wp, lp);
    }
    // The last message a window receives, so the view is deleted only after Handle has finished
    // with it; pointers from FromWindow are dead from here on.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete view;
    }
    return r;
}

LRESULT CImageView::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;  // painted with the picture, no flicker
    case WM_PAINT:
        Paint();
        return 0;
    case kFrameArrived: {
        Picture frame;
        {
            std::lock_guard<std::mutex> g(frameLock_);
            if (!framePending_)
                return 0;
            framePending_ = false;
            frame = std::move(pendingFrame_);
        }
        Picture replaced = image_.Exchange(std::move(frame));
        rescale_ = true;
        newFrame_ = true;
        if (replaced.byteSize() <= kLargestSpareFrame) {
            std::lock_guard<std::mutex> g(frameLock_);
            spareFrame_ = std::move(replaced);
        }
        InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        Mouse(msg, wp, lp);
        return 0;
    default:
        return DefWindowProcW(hwnd_, msg, wp, lp);
    }
}

void CImageView::Layout(int& iw, int& ih, double& scale, int& ox, int& oy) const {
    // Width and Height take the image's lock, so Layout, ToView and ToImage must not be called
    // from inside Inspect.
    iw = image_.Width();
    ih = image_.Height();
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    fit(iw, ih, rc.right - rc.left, rc.bottom - rc.top, scale, ox, oy);
}

int CImageView::ImageWidth() const { return image_.Width(); }
int CImageView::ImageHeight() const { return image_.Height(); }

void CImageView::DisplayScale(float& sx, float& sy) const {
    int iw, ih, ox, oy;
    double s;
    Layout(iw, ih, s, ox, oy);
    sx = sy = static_cast<float>(s);
}

void CImageView::DisplayOffset(int& ox, int& oy) const {
    int iw, ih;
    double s;
    Layout(iw, ih, s, ox, oy);
}

POINT CImageView::ToView(int x, int y) const {
    int iw, ih, ox, oy;
    double s;
    Layout(iw, ih, s, ox, oy);
    return {static_cast<LONG>(x * s + ox), static_cast<LONG>(y * s + oy)};
}

POINT CImageView::ToImage(int vx, int vy) const {
    int iw, ih, ox, oy;
    double s;
    Layout(iw, ih, s, ox, oy);
    // Rounds, then clamps to the picture, so dragging past the border leaves the mark on the edge.
    // At scale 0.2 and oy 100, vy = 350 gives y = 1250; an empty picture gives (0, 0).
    const int x = static_cast<int>(std::lround((vx - ox) / s)), y = static_cast<int>(std::lround((vy - oy) / s));
    return {std::clamp(x, 0, std::max(0, iw - 1)), std::clamp(y, 0, std::max(0, ih - 1))};
}

void CImageView::EyeMarking(bool on) {
    marking_ = on;
    if (!on)
        dragging_ = -1;
}

void CImageView::SetEyeMarks(int x1, int y1, int x2, int y2) {
    marks_[0] = x1, marks_[1] = y1, marks_[2] = x2, marks_[3] = y2;
    // Zeros stand for a missing mark: (120, 80, 0, 0) counts one, four zeros count none.
    markCount_ = (x1 || y1 || x2 || y2) ? ((x2 || y2) ? 2 : 1) : 0;
    dragging_ = -1;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void CImageView::Redraw() {
    InvalidateRect(hwnd_, nullptr, FALSE);
    // Painting at once would wait for the window's thread; from the camera's threads (live
    // frames) the window paints when its thread gets to it, which may be blocked on the camera.
    if (GetWindowThreadProcessId(hwnd_, nullptr) == GetCurrentThreadId()) UpdateWindow(hwnd_);
}

void CImageView::UpdateView() {
    rescale_ = true;
    newFrame_ = false;
    Redraw();
}

void CImageView::ResetView() {
    image_.CreateBlank(0, 0, 8);
    rescale_ = true;
    newFrame_ = false;
    SetEyeMarks(0, 0, 0, 0);
    Redraw();
}

// Live frames come one after another at one size: the copy goes into the memory of the frame
// shown before the last, so no frame allocates (and first touches) a new buffer.
void CImageView::CopyImage(const CImageObject& frame) {
    Picture copy;
    {
        std::lock_guard<std::mutex> g(frameLock_);
        copy = std::move(spareFrame_);
    }
    frame.Inspect([&](const Picture& p) { copy = p; });
    HandOver(std::move(copy));
}

void CImageView::ShowFrame(CImageObject& frame) {
    Picture spare;
    {
        std::lock_guard<std::mutex> g(frameLock_);
        spare = std::move(spareFrame_);
    }
    HandOver(frame.Exchange(std::move(spare)));
}

void CImageView::HandOver(Picture frame) {
    {
        std::lock_guard<std::mutex> g(frameLock_);
        // A newer frame replaces one not yet shown, whose memory serves the next.
        if (framePending_ && pendingFrame_.byteSize() <= kLargestSpareFrame && spareFrame_.byteSize() == 0)
            spareFrame_ = std::move(pendingFrame_);
        pendingFrame_ = std::move(frame);
        framePending_ = true;
    }
    // Posted for every frame: the capture drops these messages to keep a still on show, and
    // the next frame must still get through.
    PostMessageW(hwnd_, kFrameArrived, 0, 0);
}

void CImageView::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    const int cw = std::max<LONG>(1, rc.right), ch = std::max<LONG>(1, rc.bottom);
    if (const HDC mem = BackBuffer(dc, cw, ch)) {
        win::ScopedBrush back(CreateSolidBrush(kBackground));
        // The picture is read where it is, under the image object's lock: a still is not copied
        // per paint, and a picture larger than the view is scaled down only when it changes.
        bool shown = false, scaled = false;
        int ox = 0, oy = 0, dw = 0, dh = 0;
        // Placed by the image's own size: a still kept as JPEG shows its reduced picture.
        const int iw = image_.Width(), ih = image_.Height();
        image_.Inspect([&](const Picture& p) {
            if (p.empty())
                return;
            double s;
            fit(iw, ih, rc.right, rc.bottom, s, ox, oy);
            dw = std::max(1, static_cast<int>(iw * s));
            dh = std::max(1, static_cast<int>(ih * s));
            shown = true;
            scaled = dw < p.width() || dh < p.height();
            // The picture covers its part of the view: only the margins are filled.
            const RECT margins[] = {{0, 0, cw, oy}, {0, oy + dh, cw, ch}, {0, oy, ox, oy + dh}, {ox + dw, oy, cw, oy + dh}};
            for (const RECT& m : margins)
                if (m.right > m.left && m.bottom > m.top)
                    FillRect(mem, &m, back.Get());
            if (scaled)
                Rescale(p, std::min(dw, p.width()), std::min(dh, p.height()));
            else
                drawPicture(mem, ox, oy, dw, dh, p);  // enlarged pixel by pixel, as small as it is
        });
        if (!shown) {
            shown_ = Picture();
            FillRect(mem, &rc, back.Get());
        } else if (scaled) {
            GdiFlush();  // the bits are written directly
            copyToBits(backBits_, backWidth_, backHeight_, ox, oy, shown_);
        }
        if (markCount_ > 0 && shown) {
            win::ScopedPen pen(CreatePen(PS_SOLID, 2, kMarkColour));
            win::SelectedObject selectedPen(mem, pen.Get());
            for (int m = 0; m < markCount_; ++m) {
                const POINT v = ToView(marks_[2 * m], marks_[2 * m + 1]);
                MoveToEx(mem, v.x - 6, v.y, nullptr);
                LineTo(mem, v.x + 7, v.y);
                MoveToEx(mem, v.x, v.y - 6, nullptr);
                LineTo(mem, v.x, v.y + 7);
            }
        }
        if (listener_)
            listener_->PaintOverlay(mem);
        BitBlt(dc, 0, 0, cw, ch, mem, 0, 0, SRCCOPY);
    }
    EndPaint(hwnd_, &ps);
    if (listener_)
        listener_->Painted();
}

void CImageView::Rescale(const Picture& p, int dw, int dh) {
    std::uint64_t print = 0;
    if (!newFrame_ || !rescale_) {
        print = pixelFingerprint(p, fingerprintStep(p.height()));
        if (!rescale_ && printTaken_ && shown_.width() == dw && shown_.height() == dh && shownPrint_ == print &&
            shownFrom_ == p.data())
            return;
    }
    boxDownscale(p, shown_, dw, dh);
    printTaken_ = !(newFrame_ && rescale_);
    shownPrint_ = print;
    shownFrom_ = p.data();
    rescale_ = false;
    newFrame_ = false;
}

HDC CImageView::BackBuffer(HDC windowDc, int width, int height) {
    if (!backDc_)
        backDc_ = CreateCompatibleDC(windowDc);
    if (!backDc_)
        return nullptr;
    if (!backBitmap_ || backWidth_ != width || backHeight_ != height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap || !bits) {
            if (bitmap)
                DeleteObject(bitmap);
            return nullptr;
        }
        backBits_ = static_cast<std::uint8_t*>(bits);
        HGDIOBJ previous = SelectObject(backDc_, bitmap);
        if (backBitmap_)
            DeleteObject(backBitmap_);  // no longer selected
        else
            backPrevious_ = previous;
        backBitmap_ = bitmap;
        backWidth_ = width;
        backHeight_ = height;
    }
    return backDc_;
}

CImageView::~CImageView() {
    if (backDc_) {
        if (backPrevious_)
            SelectObject(backDc_, backPrevious_);
        DeleteDC(backDc_);
    }
    if (backBitmap_)
        DeleteObject(backBitmap_);
}

void CImageView::Mouse(UINT msg, WPARAM wp, LPARAM lp) {
    // Read as signed values, since a captured pointer left of or above the view has negative
    // coordinates.
    const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    const int shift = ((wp & MK_SHIFT) ? 1 : 0) | ((wp & MK_CONTROL) ? 2 : 0);
    // A press or release names the one button that changed; a move carries the sum of those held,
    // for example 3 for left and right.
    int button = 0;
    switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: button = 1; break;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: button = 2; break;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: button = 4; break;
    default:
        button = ((wp & MK_LBUTTON) ? 1 : 0) | ((wp & MK_RBUTTON) ? 2 : 0) | ((wp & MK_MBUTTON) ? 4 : 0);
    }
    const bool haveImage = image_.Width() > 0;
    if (msg == WM_LBUTTONDOWN) {
        SetCapture(hwnd_);
        if (marking_ && haveImage) {
            // Pick up a mark near the pointer; else place the next mark (or move the nearer one).
            const POINT ip = ToImage(x, y);
            int nearest = -1;
            // Squared view pixels, so the reach is the same at any scale: 6 across and 5 down is
            // 61 and hits, 6 and 6 is 72 and misses.
            long best = kMarkGrab * kMarkGrab + 1;
            for (int m = 0; m < markCount_; ++m) {
                const POINT v = ToView(marks_[2 * m], marks_[2 * m + 1]);
                const long d = (v.x - x) * (v.x - x) + (v.y - y) * (v.y - y);
                if (d < best)
                    best = d, nearest = m;
            }
            if (nearest < 0) {
                // With no mark or one, the post-increment yields the index of the new mark, 0 or
                // 1. With two, the index starts at 0 and the block below picks the nearer mark, a
                // tie going to the first.
                nearest = markCount_ < 2 ? markCount_++ : 0;
                if (markCount_ == 2 && nearest == 0) {
                    const long d0 = std::labs(marks_[0] - ip.x) + std::labs(marks_[1] - ip.y);
                    const long d1 = std::labs(marks_[2] - ip.x) + std::labs(marks_[3] - ip.y);
                    nearest = d1 < d0 ? 1 : 0;
                }
            }
            marks_[2 * nearest] = ip.x;
            marks_[2 * nearest + 1] = ip.y;
            dragging_ = nearest;
            InvalidateRect(hwnd_, nullptr, FALSE);
        }
        if (listener_)
            listener_->MouseDown(button, shift, x, y);
    } else if (msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
        if (listener_)
            listener_->MouseDown(button, shift, x, y);
    } else if (msg == WM_MOUSEMOVE) {
        if (dragging_ >= 0 && (wp & MK_LBUTTON)) {
            const POINT ip = ToImage(x, y);
            marks_[2 * dragging_] = ip.x;
            marks_[2 * dragging_ + 1] = ip.y;
            InvalidateRect(hwnd_, nullptr, FALSE);
        }
        if (listener_)
            listener_->MouseMove(button, shift, x, y);
    } else {
        if (msg == WM_LBUTTONUP) {
            ReleaseCapture();
            if (dragging_ >= 0) {
                // The swap below waits for the release, because during the drag dragging_ is the
                // index of the mark in hand and would end up pointing at the other one.
                dragging_ = -1;
                // The first eye is always the one on the picture's left.
                if (markCount_ == 2 && marks_[0] > marks_[2]) {
                    std::swap(marks_[0], marks_[2]);
                    std::swap(marks_[1], marks_[3]);
                }
                InvalidateRect(hwnd_, nullptr, FALSE);
                // A missing second mark is reported as (0, 0), the same convention SetEyeMarks
                // reads.
                if (listener_)
                    listener_->EyesMarked(marks_[0], marks_[1], markCount_ == 2 ? marks_[2] : 0,
                                          markCount_ == 2 ? marks_[3] : 0);
            }
        }
        if (listener_)
            listener_->MouseUp(button, shift, x, y);
    }
}

}  // namespace zrv::imaging
