// The cropping region of profile captures on the left view (start, drawing, pointer, cursors,
// arrow keys), the output picture it cuts from the still, and the background squares drawn on
// the right view. Everything here runs on the dialog's thread.

#include <windows.h>

#include <vector>

#include "ImageObject.h"
#include "ImageView.h"
#include "api/Deliveries.h"
#include "api/TollmarkCaptureApp.h"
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

CaptureTime LocalCaptureTime() {
    const TimeRecord now = LocalTimeRecord();
    CaptureTime t;
    for (int i = 0; i < 9; ++i) t.field[i] = now.fields[i];
    return t;
}

TimeRecord ToRecord(const CaptureTime& t) {
    TimeRecord r;
    for (int i = 0; i < 9; ++i) r.fields[i] = t.field[i];
    return r;
}

// The squares are drawn and hovered only while a still is shown, a check has placed them and
// grey analysis is on.
bool SquaresShown(const CCaptureDlg& d) {
    return d.stillShown && d.backgroundSquares[4].bottom > 0 && d.OutputView() &&
           d.OutputView()->ImageWidth() > 0 && App().settings.grayAnalysisMode;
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

void CCaptureDlg::InitRegion(int formatCode) {
    if (!liveView_) return;
    const float aspect = capture::RegionAspect(formatCode);
    aspectMode = capture::AspectModeFor(aspect);
    RECT client{};
    GetClientRect(liveView_->Window(), &client);
    cropView = RectOf(capture::InitialRegion(client.right, client.bottom, aspect));
    settings::ReadCroppingRect(formatCode, &cropView);
    liveView_->Redraw();
}

void CCaptureDlg::MakeRegionOutput(int a, int b, int c, int d) {
    if (!liveView_ || !outputView_) return;
    zrv::imaging::CImageObject& still = liveView_->Image();
    const Region r = capture::ClampToStill(Region{a, b, c, d}, still.Width(), still.Height());
    const capture::OutputFormat* format = capture::FindOutputFormat(outputFormat);
    if (!format || format->width <= 0 || format->height <= 0) {
        outputView_->Redraw();
        return;
    }
    const int w = format->width, h = format->height, bpp = still.BitsPerPixel();
    zrv::imaging::PixelBuffer pixels;
    if (still.MapTwoPoints(w, h, bpp, PointF{double(r.left), double(r.top)}, PointF{double(r.right), double(r.bottom)},
                           PointF{0, 0}, PointF{double(w - 1), double(h - 1)}, pixels)) {
        outputView_->Image().LoadPixels(pixels, w, h, bpp);
        cropImage = RectOf(r);
        manualAlignment = true;
        backgroundOk = true;
        outputTime = LocalCaptureTime();
        const std::vector<uint8_t> jpeg = outputView_->Image().ExportJpeg(100);
        OutputResult result;
        result.jpeg = jpeg.data();
        result.length = static_cast<int>(jpeg.size());
        result.captureTime = ToRecord(captureTime);
        result.outputTime = ToRecord(outputTime);
        result.captureClock = captureClock;
        result.manualAlignment = manualAlignment;
        for (int i = 0; i < capture::kStillMeasures; ++i) result.measures[i] = GetQualityMeasure(kStillGroup, i);
        result.backgroundOk = backgroundOk;
        DeliverOutputImage(result);
    }
    outputView_->Redraw();
    EnableWindow(Item(IDC_ACCEPT), TRUE);
    ShowPictureSize(IDC_OUTPUT_SIZE, outputView_);
}

void CCaptureDlg::RegionToImage() {
    if (!liveView_) return;
    const Region r = capture::ViewToImage(RegionOf(cropView), GeometryOf(*liveView_));
    MakeRegionOutput(r.left, r.top, r.right, r.bottom);
}

void CCaptureDlg::PaintCropRegion() {
    if (!liveView_ || frontalFace || !stillShown) return;
    const ViewGeometry view = GeometryOf(*liveView_);
    const Region r = capture::RegionForDrawing(RegionOf(cropView), view);
    cropView = RectOf(r);
    win::WindowDc dc(liveView_->Window());
    if (!dc.Get()) return;
    win::ScopedPen pen(CreatePen(PS_DOT, 1, RGB(255, 0, 0)));
    win::SelectedObject selectedPen(dc.Get(), pen.Get());
    win::SelectedObject hollow(dc.Get(), GetStockObject(NULL_BRUSH));
    const int oldMode = SetBkMode(dc.Get(), TRANSPARENT);
    Rectangle(dc.Get(), r.left, r.top, r.right, r.bottom);
    if (App().smtMode) {
        const int y = capture::SmtGuideLine(r);
        MoveToEx(dc.Get(), r.left, y, nullptr);
        LineTo(dc.Get(), r.right, y);
    }
    SetBkMode(dc.Get(), oldMode);
}

void CCaptureDlg::OnLeftViewMouse(int kind, int button, int x, int y) {
    if (kind == 0) pointerDown = true;
    if (kind == 2) pointerDown = false;
    if (!liveView_ || frontalFace || !stillShown) return;
    const ViewGeometry view = GeometryOf(*liveView_);
    switch (kind) {
        case 0:
            if (button == 1 && hovering) {
                dragging = true;
                lastPointer = {x, y};
                liveView_->Redraw();
            }
            return;
        case 1:
            if (!dragging) {
                // Picking alone changes nothing on the view unless the handle changes: a
                // repaint of a large still per pointer move would make the pointer lag.
                const int32_t handle = capture::PickHandle(RegionOf(cropView), x, y);
                if (handle == dragHandle && hovering == (handle != capture::kHandleNone)) return;
                dragHandle = handle;
                hovering = handle != capture::kHandleNone;
            } else if (dragHandle == capture::kHandleMove) {
                cropView = RectOf(capture::MoveRegion(RegionOf(cropView), x - lastPointer.x, y - lastPointer.y, view));
                lastPointer = {x, y};
            } else {
                const float shape = outputView_ && outputView_->ImageWidth() > 0
                                        ? static_cast<float>(outputView_->ImageHeight()) / outputView_->ImageWidth()
                                        : 0.0f;
                cropView = RectOf(capture::DragCorner(RegionOf(cropView), dragHandle, x, y, aspectMode, shape, view));
            }
            liveView_->Redraw();
            return;
        case 2:
            if (!dragging) return;
            cropView = RectOf(capture::Ordered(RegionOf(cropView)));
            lastPointer = {-1, -1};
            dragging = false;
            liveView_->Redraw();
            RegionToImage();
            return;
        default:
            return;
    }
}

void CCaptureDlg::OnDialogMouseMove(int /*x*/, int /*y*/) {
    if (!liveView_ || (!dragging && !hovering)) return;
    if (dragging) {
        cropView = RectOf(capture::Ordered(RegionOf(cropView)));
        RegionToImage();
    }
    lastPointer = {-1, -1};
    hovering = false;
    dragging = false;
    liveView_->Redraw();
}

HCURSOR CCaptureDlg::RegionCursor() {
    if (!hovering && !dragging) return nullptr;
    const int resource = capture::CursorForHandle(dragHandle);
    if (!resource) return nullptr;
    if (HCURSOR own = LoadCursorW(App().ModuleInstance(), MAKEINTRESOURCEW(resource))) return own;
    return SystemCursorFor(resource);
}

bool CCaptureDlg::OnRegionArrowKey(UINT vk, int repeat) {
    if (!liveView_ || frontalFace || !stillShown || dragging) return false;
    const int n = repeat > 0 ? repeat : 1;
    Region r = RegionOf(cropImage);
    switch (vk) {
        case VK_LEFT: r.left -= n, r.right -= n; break;
        case VK_RIGHT: r.left += n, r.right += n; break;
        case VK_UP: r.top -= n, r.bottom -= n; break;
        case VK_DOWN: r.top += n, r.bottom += n; break;
        default: return false;
    }
    MakeRegionOutput(r.left, r.top, r.right, r.bottom);
    cropView = RectOf(capture::ImageToView(RegionOf(cropImage), GeometryOf(*liveView_)));
    liveView_->Redraw();
    liveView_->UpdateView();
    return true;
}

void CCaptureDlg::PaintBackgroundSquares() {
    if (!SquaresShown(*this)) return;
    int ox = 0, oy = 0;
    float sx = 1, sy = 1;
    outputView_->DisplayOffset(ox, oy);
    outputView_->DisplayScale(sx, sy);
    win::WindowDc dc(outputView_->Window());
    if (!dc.Get()) return;
    win::SelectedObject hollow(dc.Get(), GetStockObject(NULL_BRUSH));
    const int oldMode = SetBkMode(dc.Get(), OPAQUE);
    for (const BackgroundSquare& s : backgroundSquares) {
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
    if (!SquaresShown(*this)) return;
    int ox = 0, oy = 0;
    float sx = 1, sy = 1;
    outputView_->DisplayOffset(ox, oy);
    outputView_->DisplayScale(sx, sy);
    const POINT p{x, y};
    for (const BackgroundSquare& s : backgroundSquares) {
        RECT r = MappedSquare(s, 0, ox, oy, sx, sy);
        InflateRect(&r, kHoverMargin, kHoverMargin);
        if (!PtInRect(&r, p)) continue;
        for (const SquareText& t : kSquareTexts)
            if (t.code == s.code) ShowMessageEntry(t.entry);
    }
}
