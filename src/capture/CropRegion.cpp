// The cropping region of profile captures on the left view (start, drawing, pointer, cursors,
// arrow keys), the output picture it cuts from the still, and the background squares drawn on
// the right view. Everything here runs on the dialog's thread.

#include <windows.h>

#include <vector>

#include "ImageObject.h"
#include "ImageView.h"
#include "capture/CaptureAppLink.h"
#include "localisation/Localisation.h"
#include "capture/BackgroundCheck.h"
#include "capture/CCaptureDlg.h"
#include "capture/OutputFormats.h"
#include "capture/RegionGeometry.h"
#include "resources/CaptureDlgIds.h"
#include "settings/SettingsStore.h"
#include "base/ScopedWin.h"

using capture::Region;
using capture::ViewGeometry;
using zrv::imaging::CImageView;
using zrv::imaging::PointF;

namespace {

constexpr int kSquarePen = 5;
constexpr int kHoverMargin = 2;

Region RegionOf(const RECT& r) { return Region{r.left, r.top, r.right, r.bottom}; }
RECT RectOf(const Region& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

ViewGeometry GeometryOf(const CImageView& view) {
    ViewGeometry g;
    RECT client{};
    GetClientRect(view.Window(), &client);
    g.clientWidth = client.right;
    g.clientHeight = client.bottom;
    view.DisplayOffset(g.offsetX, g.offsetY);
    view.DisplayScale(g.scaleX, g.scaleY);
    return g;
}

// A square mapped onto the right view, `grow` image pixels larger on every side.
RECT MappedSquare(const BackgroundSquare& s, int grow, int ox, int oy, float sx, float sy) {
    return RECT{static_cast<LONG>(ox + sx * (s.left - grow)), static_cast<LONG>(oy + sy * (s.top - grow)),
                static_cast<LONG>(ox + sx * (s.right + grow)), static_cast<LONG>(oy + sy * (s.bottom + grow))};
}

struct SquareText {
    int32_t code;
    int entry;
};
constexpr SquareText kSquareTexts[] = {{capture::kSquarePlain, capture::message::kSquarePlain},
                                       {capture::kSquareDark, capture::message::kSquareDark},
                                       {capture::kSquareColoured, capture::message::kSquareColoured}};

HCURSOR SystemCursorFor(int resource) {
    switch (resource) {
        case IDC_CURSOR_DIAGONAL_CROSS: return LoadCursorW(nullptr, IDC_SIZENESW);
        case IDC_CURSOR_DIAGONAL_MAIN: return LoadCursorW(nullptr, IDC_SIZENWSE);
        default: return LoadCursorW(nullptr, IDC_SIZEALL);
    }
}

}  // namespace

// The squares are drawn and hovered only while a still is shown, a check has placed them and
// grey analysis is on.
bool CCaptureDlg::SquaresShown() const {
    return stillShown_ && backgroundSquares_[4].bottom > 0 && outputView_ &&
           outputView_->ImageWidth() > 0 && app_.Settings().grayAnalysisMode;
}

void CCaptureDlg::InitRegion(int formatCode) {
    if (!liveView_) return;
    const float aspect = capture::RegionAspect(formatCode);
    aspectMode_ = capture::AspectModeFor(aspect);
    RECT client{};
    GetClientRect(liveView_->Window(), &client);
    cropView_ = RectOf(capture::InitialRegion(client.right, client.bottom, aspect));
    settings::ReadCroppingRect(formatCode, &cropView_);
    liveView_->Redraw();
}

void CCaptureDlg::MakeRegionOutput(int a, int b, int c, int d) {
    if (!liveView_ || !outputView_) return;
    zrv::imaging::CImageObject& still = liveView_->Image();
    const Region r = capture::ClampToStill(Region{a, b, c, d}, still.Width(), still.Height());
    const capture::OutputFormat* format = capture::FindOutputFormat(options_.outputFormat);
    if (!format || format->width <= 0 || format->height <= 0) {
        outputView_->Redraw();
        return;
    }
    const int w = format->width, h = format->height, bpp = still.BitsPerPixel();
    zrv::imaging::PixelBuffer pixels;
    if (still.MapTwoPoints(w, h, bpp, PointF{double(r.left), double(r.top)}, PointF{double(r.right), double(r.bottom)},
                           PointF{0, 0}, PointF{double(w - 1), double(h - 1)}, pixels)) {
        outputView_->Image().LoadPixels(pixels, w, h, bpp);
        cropImage_ = RectOf(r);
        manualAlignment_ = true;
        backgroundOk_ = true;
        outputTime_ = LocalTimeRecord();
        const std::vector<uint8_t> jpeg = outputView_->Image().ExportJpeg(100);
        const int32_t noEyes[4] = {};
        app_.DeliverOutputImage(ResultOf(jpeg, noEyes));
    }
    outputView_->Redraw();
    EnableWindow(Item(IDC_ACCEPT), TRUE);
    ShowPictureSize(IDC_OUTPUT_SIZE, outputView_);
}

void CCaptureDlg::RegionToImage() {
    if (!liveView_) return;
    const Region r = capture::ViewToImage(RegionOf(cropView_), GeometryOf(*liveView_));
    MakeRegionOutput(r.left, r.top, r.right, r.bottom);
}

void CCaptureDlg::PaintCropRegion() {
    if (!liveView_ || options_.frontalFace || !stillShown_) return;
    const ViewGeometry view = GeometryOf(*liveView_);
    const Region r = capture::RegionForDrawing(RegionOf(cropView_), view);
    cropView_ = RectOf(r);
    win::WindowDc dc(liveView_->Window());
    if (!dc.Get()) return;
    win::ScopedPen pen(CreatePen(PS_DOT, 1, RGB(255, 0, 0)));
    win::SelectedObject selectedPen(dc.Get(), pen.Get());
    win::SelectedObject hollow(dc.Get(), GetStockObject(NULL_BRUSH));
    const int oldMode = SetBkMode(dc.Get(), TRANSPARENT);
    Rectangle(dc.Get(), r.left, r.top, r.right, r.bottom);
    if (app_.SmtMode()) {
        const int y = capture::SmtGuideLine(r);
        MoveToEx(dc.Get(), r.left, y, nullptr);
        LineTo(dc.Get(), r.right, y);
    }
    SetBkMode(dc.Get(), oldMode);
}

void CCaptureDlg::OnLeftViewMouse(int kind, int button, int x, int y) {
    if (kind == 0) pointerDown_ = true;
    if (kind == 2) pointerDown_ = false;
    if (!liveView_ || options_.frontalFace || !stillShown_) return;
    const ViewGeometry view = GeometryOf(*liveView_);
    switch (kind) {
        case 0:
            if (button == 1 && hovering_) {
                dragging_ = true;
                lastPointer_ = {x, y};
                liveView_->Redraw();
            }
            return;
        case 1:
            if (!dragging_) {
                // Picking alone changes nothing on the view unless the handle changes: a
                // repaint of a large still per pointer move would make the pointer lag.
                const int32_t handle = capture::PickHandle(RegionOf(cropView_), x, y);
                if (handle == dragHandle_ && hovering_ == (handle != capture::kHandleNone)) return;
                dragHandle_ = handle;
                hovering_ = handle != capture::kHandleNone;
            } else if (dragHandle_ == capture::kHandleMove) {
                cropView_ = RectOf(capture::MoveRegion(RegionOf(cropView_), x - lastPointer_.x, y - lastPointer_.y, view));
                lastPointer_ = {x, y};
            } else {
                const float shape = outputView_ && outputView_->ImageWidth() > 0
                                        ? static_cast<float>(outputView_->ImageHeight()) / outputView_->ImageWidth()
                                        : 0.0f;
                cropView_ = RectOf(capture::DragCorner(RegionOf(cropView_), dragHandle_, x, y, aspectMode_, shape, view));
            }
            liveView_->Redraw();
            return;
        case 2:
            if (!dragging_) return;
            cropView_ = RectOf(capture::Ordered(RegionOf(cropView_)));
            lastPointer_ = {-1, -1};
            dragging_ = false;
            liveView_->Redraw();
            RegionToImage();
            return;
        default:
            return;
    }
}

void CCaptureDlg::OnDialogMouseMove(int /*x*/, int /*y*/) {
    if (!liveView_ || (!dragging_ && !hovering_)) return;
    if (dragging_) {
        cropView_ = RectOf(capture::Ordered(RegionOf(cropView_)));
        RegionToImage();
    }
    lastPointer_ = {-1, -1};
    hovering_ = false;
    dragging_ = false;
    liveView_->Redraw();
}

HCURSOR CCaptureDlg::RegionCursor() {
    if (!hovering_ && !dragging_) return nullptr;
    const int resource = capture::CursorForHandle(dragHandle_);
    if (!resource) return nullptr;
    if (HCURSOR own = LoadCursorW(app_.ModuleInstance(), MAKEINTRESOURCEW(resource))) return own;
    return SystemCursorFor(resource);
}

bool CCaptureDlg::OnRegionArrowKey(UINT vk, int repeat) {
    if (!liveView_ || options_.frontalFace || !stillShown_ || dragging_) return false;
    const int n = repeat > 0 ? repeat : 1;
    Region r = RegionOf(cropImage_);
    switch (vk) {
        case VK_LEFT: r.left -= n, r.right -= n; break;
        case VK_RIGHT: r.left += n, r.right += n; break;
        case VK_UP: r.top -= n, r.bottom -= n; break;
        case VK_DOWN: r.top += n, r.bottom += n; break;
        default: return false;
    }
    MakeRegionOutput(r.left, r.top, r.right, r.bottom);
    cropView_ = RectOf(capture::ImageToView(RegionOf(cropImage_), GeometryOf(*liveView_)));
    liveView_->Redraw();
    liveView_->UpdateView();
    return true;
}

void CCaptureDlg::PaintBackgroundSquares() {
    if (!SquaresShown()) return;
    int ox = 0, oy = 0;
    float sx = 1, sy = 1;
    outputView_->DisplayOffset(ox, oy);
    outputView_->DisplayScale(sx, sy);
    win::WindowDc dc(outputView_->Window());
    if (!dc.Get()) return;
    win::SelectedObject hollow(dc.Get(), GetStockObject(NULL_BRUSH));
    const int oldMode = SetBkMode(dc.Get(), OPAQUE);
    for (const BackgroundSquare& s : backgroundSquares_) {
        {
            win::ScopedPen outer(CreatePen(PS_SOLID, kSquarePen, capture::SquareOuterColour(s.code)));
            win::SelectedObject selectedOuter(dc.Get(), outer.Get());
            const RECT o = MappedSquare(s, 2, ox, oy, sx, sy);
            Rectangle(dc.Get(), o.left, o.top, o.right, o.bottom);
        }
        win::ScopedPen inner(CreatePen(PS_SOLID, kSquarePen, capture::SquareInnerColour(s.code)));
        win::SelectedObject selectedInner(dc.Get(), inner.Get());
        const RECT i = MappedSquare(s, 0, ox, oy, sx, sy);
        Rectangle(dc.Get(), i.left, i.top, i.right, i.bottom);
    }
    SetBkMode(dc.Get(), oldMode);
}

void CCaptureDlg::OnRightViewMouseMove(int x, int y) {
    if (!SquaresShown()) return;
    int ox = 0, oy = 0;
    float sx = 1, sy = 1;
    outputView_->DisplayOffset(ox, oy);
    outputView_->DisplayScale(sx, sy);
    const POINT p{x, y};
    for (const BackgroundSquare& s : backgroundSquares_) {
        RECT r = MappedSquare(s, 0, ox, oy, sx, sy);
        InflateRect(&r, kHoverMargin, kHoverMargin);
        if (!PtInRect(&r, p)) continue;
        for (const SquareText& t : kSquareTexts)
            if (t.code == s.code) ShowMessageEntry(t.entry);
    }
}
