#pragma once

namespace zrv::imaging {

// The first and second eye in pixels of one picture, origin top-left; the first eye is the one
// on the picture's left. After a face search also the face box and the eye distance.
struct EyePair {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int faceLeft = 0, faceTop = 0, faceRight = 0, faceBottom = 0;
    int eyeDistance = 0;

    bool empty() const { return x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0; }
};

}  // namespace zrv::imaging
