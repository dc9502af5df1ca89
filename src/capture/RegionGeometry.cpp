/*
 * Arithmetic for a selection rectangle laid over a picture that is shown scaled and offset in a
 * view. A pointer position becomes a handle code, the code decides which edges a drag moves, and
 * the resulting region is converted to picture pixels and cut to the picture's bounds. The
 * functions keep no state: the caller holds the region and the handle between pointer events and
 * passes both back in. ClampToStill expects sorted edges, so Ordered has to run before it when a
 * drag may have crossed over.
 */
#include "capture/RegionGeometry.h"

#include <cstdlib>
#include <utility>

namespace capture {

namespace {

constexpr int kNear = 10;
constexpr float kRatioMode1 = 1.3333334f;
constexpr float kRatioMode2 = 1.25f;
constexpr int kMinimumWidth = 20;
constexpr int kMinimumHeight = 25;

bool Near(int a, int b) { return std::abs(a - b) <= kNear; }

// A handle not named in these two tests counts as moving the bottom or the right edge, so
// DragCorner has to turn away kHandleNone and kHandleMove first.
bool MovesTop(int32_t handle) { return handle == kHandleTopLeft || handle == kHandleTopRight; }
bool MovesLeft(int32_t handle) { return handle == kHandleTopLeft || handle == kHandleBottomLeft; }

// The moving horizontal edge placed `distance` from the fixed one.
void PlaceHorizontal(Region& r, int32_t handle, int distance) {
    if (MovesTop(handle)) r.top = r.bottom - distance;
    else r.bottom = r.top + distance;
}

void PlaceVertical(Region& r, int32_t handle, int distance) {
    if (MovesLeft(handle)) r.left = r.right - distance;
    else r.right = r.left + distance;
}

}  // namespace

// The exact comparison works because 1.25 has an exact float value; a ratio even slightly off it
// selects mode 1.
int AspectModeFor(float aspect) { return aspect == kRatioMode2 ? 2 : 1; }

Region InitialRegion(int cw, int ch, float aspect) {
    int w, h;
    // The tighter direction sets the size. For a 300 × 500 area at 1.25, 375 is below 500, so w is
    // 301 and h 376, giving left 0, top 62, right 300, bottom 437. The cast turns the -0.5 of the
    // centring into 0, which keeps left from becoming the -1 that marks an unset region.
    if (ch > static_cast<int>(static_cast<float>(cw) * aspect)) {
        w = cw + 1;
        h = static_cast<int>(aspect * static_cast<float>(cw + 1));
    } else {
        h = ch + 1;
        w = static_cast<int>(static_cast<float>(ch + 1) / aspect);
    }
    Region r;
    r.left = static_cast<int>((cw - w) * 0.5);
    r.top = static_cast<int>((ch - h) * 0.5);
    r.right = r.left + w - 1;
    r.bottom = r.top + h - 1;
    return r;
}

Region RegionForDrawing(Region r, const ViewGeometry& v) {
    if (r.left == -1 || r.right == -1) r = Region{0, 0, v.clientWidth, v.clientHeight};
    const int ox = v.offsetX, oy = v.offsetY;
    const int width = std::abs(r.right - r.left), height = std::abs(r.bottom - r.top);
    if (r.left < ox) r.left = ox, r.right = ox + width;
    if (r.top < oy) r.top = oy, r.bottom = oy + height;
    if (r.right > v.clientWidth - ox) r.right = v.clientWidth - ox, r.left = r.right - width;
    if (r.bottom > v.clientHeight - oy) r.bottom = v.clientHeight - oy, r.top = r.bottom - height;
    return r;
}

int32_t SmtGuideLine(const Region& r) { return r.bottom + (r.top - r.bottom) * 55 / 100; }

// Edges are tested before the inside, top first, so a small region resizes rather than moves. A
// hit between two corners goes to the nearer one: with left 0 and right 101, x = 40 on the top
// edge gives top left and x = 60 top right. Ties go to the right or the bottom corner.
int32_t PickHandle(const Region& r, int x, int y) {
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    if (Near(T, y)) {
        if (Near(L, x)) return kHandleTopLeft;
        if (Near(R - 1, x)) return kHandleTopRight;
        if (L < x && x < R - 1) return x - L < R - 1 - x ? kHandleTopLeft : kHandleTopRight;
        return kHandleNone;
    }
    if (Near(B - 1, y)) {
        if (Near(L, x)) return kHandleBottomLeft;
        if (Near(R - 1, x)) return kHandleBottomRight;
        if (L < x && x < R - 1) return x - L >= R - 1 - x ? kHandleBottomRight : kHandleBottomLeft;
        return kHandleNone;
    }
    if (Near(L, x)) {
        if (T < y && y < B - 1) return y - T < B - 1 - y ? kHandleTopLeft : kHandleBottomLeft;
        return kHandleNone;
    }
    if (Near(R - 1, x)) {
        if (T < y && y < B - 1) return y - T >= B - 1 - y ? kHandleBottomRight : kHandleTopRight;
        return kHandleNone;
    }
    return L <= x && x <= R && T <= y && y <= B ? kHandleMove : kHandleNone;
}

Region MoveRegion(Region r, int dx, int dy, const ViewGeometry& v) {
    r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
    const int ox = v.offsetX, oy = v.offsetY;
    const int width = std::abs(r.right - r.left), height = std::abs(r.bottom - r.top);
    if (r.left <= ox) r.left = ox + 2, r.right = r.left + width;
    if (r.top <= oy + 2) r.top = oy + 2, r.bottom = r.top + height;
    if (r.right >= v.clientWidth - ox - 3) r.right = v.clientWidth - ox - 3, r.left = r.right - width;
    if (r.bottom >= v.clientHeight - oy - 2) r.bottom = v.clientHeight - oy - 2, r.top = r.bottom - height;
    return r;
}

Region DragCorner(Region r, int32_t handle, int /*x*/, int y, int aspectMode, float a, const ViewGeometry& v) {
    if (handle < kHandleTopRight || handle > kHandleBottomRight) return r;
    const float q = aspectMode == 1 ? kRatioMode1 : kRatioMode2;
    if (!(a > 0.0f)) a = q;  // no output picture yet: keep the region's own shape
    const int ox = v.offsetX;
    const int startWidth = std::abs(r.right - r.left);

    // 1. The moving horizontal edge follows the pointer; the width follows the height.
    if (MovesTop(handle)) r.top = y;
    else r.bottom = y;
    // Inclusive counts: top 100 and bottom 232 give h = 133, w = 99 at 4:3, and vertical edges 98
    // apart. A pointer well past the fixed edge makes both negative, which step 4 replaces with
    // the minimum.
    const int h = r.bottom - r.top + 1;
    const int w = static_cast<int>(static_cast<float>(h) / q);
    PlaceVertical(r, handle, w - 1);

    // 2. Kept inside the shown image horizontally.
    const int limit = v.clientWidth - ox - 3;
    // Hitting a border falls back to the width from before the drag, not the width just computed.
    auto leftFix = [&] {
        if (r.left <= ox) {
            r.left = ox + 1;
            r.right = r.left + startWidth;
            if (r.right > limit) r.right = limit;
        }
    };
    auto rightFix = [&] {
        const bool beyond = handle == kHandleBottomRight ? r.right >= limit : r.right > limit;
        if (beyond) {
            r.right = limit;
            r.left = limit - startWidth;
            if (r.left <= ox) r.left = ox + 1;
        }
    };
    // The border on the moving edge's side is checked last and so has the final word.
    if (handle == kHandleTopRight || handle == kHandleBottomRight) leftFix(), rightFix();
    else rightFix(), leftFix();

    // 3. The height from the width, in the output picture's shape.
    const int hh = static_cast<int>(static_cast<float>(r.right - r.left) * a);
    PlaceHorizontal(r, handle, hh);

    // 4. Never smaller than the minimum.
    if (r.right - r.left < kMinimumWidth || hh < kMinimumHeight) {
        // At a = 1.25, m is 25 and the vertical edges end 19 apart, which is 20 columns counted
        // inclusively. The fixed corner stays put.
        const int m = static_cast<int>(static_cast<float>(kMinimumWidth) * a);
        PlaceHorizontal(r, handle, m);
        PlaceVertical(r, handle, static_cast<int>(static_cast<float>(m) / a) - 1);
    }
    return r;
}

Region Ordered(Region r) {
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    return r;
}

Region ViewToImage(const Region& r, const ViewGeometry& v) {
    Region out;
    // Casts cut toward zero here and in ImageToView, so a round trip can lose a pixel: at offset
    // 50 and scale 0.5, picture column 21 shows at 60 and comes back as 20.
    out.left = static_cast<int>((r.left - v.offsetX) / v.scaleX);
    out.top = static_cast<int>((r.top - v.offsetY) / v.scaleY);
    out.right = static_cast<int>((r.right - v.offsetX) / v.scaleX);
    out.bottom = static_cast<int>((r.bottom - v.offsetY) / v.scaleY);
    return out;
}

Region ImageToView(const Region& r, const ViewGeometry& v) {
    Region out;
    out.left = static_cast<int>(v.offsetX + v.scaleX * r.left);
    out.top = static_cast<int>(v.offsetY + v.scaleY * r.top);
    out.right = static_cast<int>(v.offsetX + v.scaleX * r.right);
    out.bottom = static_cast<int>(v.offsetY + v.scaleY * r.bottom);
    return out;
}

Region ClampToStill(Region r, int stillWidth, int stillHeight) {
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > stillWidth - 1) r.right = stillWidth - 1;
    if (r.bottom > stillHeight - 1) r.bottom = stillHeight - 1;
    return r;
}

int CursorForHandle(int32_t handle) {
    constexpr struct {
        int32_t handle;
        int cursor;
    } kCursors[] = {{kHandleTopRight, 2017}, {kHandleBottomLeft, 2017}, {kHandleTopLeft, 2015},
                    {kHandleBottomRight, 2015}, {kHandleMove, 2016}};
    for (const auto& c : kCursors)
        if (c.handle == handle) return c.cursor;
    return 0;
}

}  // namespace capture
