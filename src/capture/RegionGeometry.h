#pragma once
// The cropping region of profile captures: where it starts, how the pointer and the arrow keys
// move and resize it, and how it maps onto the still. Every position is in left-view pixels
// (the pointer events and the region alike) unless it says still pixels.

#include <cstdint>

namespace capture {

struct Region {
    int32_t left = -1, top = -1, right = -1, bottom = -1;
    bool operator==(const Region& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// The left view as the region sees it: its client size, where the shown image starts and how
// many view pixels one image pixel takes.
struct ViewGeometry {
    int clientWidth = 0, clientHeight = 0;
    int offsetX = 0, offsetY = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
};

// Drag handles.
enum Handle : int32_t {
    kHandleNone = 0,
    kHandleTopRight = 5,
    kHandleBottomLeft = 6,
    kHandleTopLeft = 7,
    kHandleBottomRight = 8,
    kHandleMove = 9,
};

// Aspect modes of the region: 1 is 4:3, 2 is 5:4.
int AspectModeFor(float aspect);

// The largest region of the aspect (height over width) centred in a client area.
Region InitialRegion(int clientWidth, int clientHeight, float aspect);

// The region as drawn: an unset region becomes the whole client area, then it is pushed inside
// the shown image keeping its size.
Region RegionForDrawing(Region r, const ViewGeometry& view);

// Height of the SMT guide line: 45 % of the height below the top.
int32_t SmtGuideLine(const Region& r);

// The handle under the pointer, kHandleNone when none.
int32_t PickHandle(const Region& r, int x, int y);

// A move drag by (dx, dy), kept inside the shown image.
Region MoveRegion(Region r, int dx, int dy, const ViewGeometry& view);

// A corner drag to (x, y). `outputShape` is the output picture's height over width (the shape
// the region keeps while it is resized).
Region DragCorner(Region r, int32_t handle, int x, int y, int aspectMode, float outputShape,
                  const ViewGeometry& view);

// Left before right, top before bottom.
Region Ordered(Region r);

// View pixels to still pixels, and back (offset + scale × coordinate).
Region ViewToImage(const Region& r, const ViewGeometry& view);
Region ImageToView(const Region& r, const ViewGeometry& view);

// A region in still pixels cut to the still (left and top at least 0, right and bottom at most
// the last column and row).
Region ClampToStill(Region r, int stillWidth, int stillHeight);

// Cursor resource of a handle while hovering or dragging; 0 for the default cursor.
int CursorForHandle(int32_t handle);

}  // namespace capture
