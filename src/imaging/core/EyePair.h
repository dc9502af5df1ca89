#pragma once

namespace zrv::imaging {

// The first and second eye in pixels of one picture, origin top-left; the first eye is the one
// on the picture's left. After a face search also the face box and the eye distance.
struct EyePair {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int faceLeft = 0, faceTop = 0, faceRight = 0, faceBottom = 0;
    int eyeDistance = 0;
    // Where the finder placed the eyes (x1, y1, x2, y2) before rounding them to pixels, when it
    // did: eyes found on a reduced picture go back to the whole still from these, not from the
    // rounded pixels (which would leave them on a grid of the reduction).
    bool placed = false;
    double at[4] = {0, 0, 0, 0};

    bool empty() const { return x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0; }
};

}  // namespace zrv::imaging
