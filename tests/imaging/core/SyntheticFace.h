#pragma once
// Pictures made in the test: a plain background with two dark round "eyes" at known points,
// and the loading of a real portrait from the sample pictures.
#include <cmath>
#include <string>

#include "core/Picture.h"

namespace zrv::imaging::testing {

// Grey level g at (x, y) of a picture whose pixel value encodes its own position: blue = x
// mod 256, green = y mod 256, red = 77. Resampling must keep such a ramp's values exact at
// the points it maps exactly.
inline Picture rampPicture(int w, int h) {
    Picture p(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            p.row(y)[3 * x] = static_cast<std::uint8_t>(x & 255);
            p.row(y)[3 * x + 1] = static_cast<std::uint8_t>(y & 255);
            p.row(y)[3 * x + 2] = 77;
        }
    return p;
}

// A mid-grey picture with a black disc of radius r at each of the two points.
inline Picture twoDots(int w, int h, int x1, int y1, int x2, int y2, int r) {
    Picture p(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool dot = std::hypot(x - x1, y - y1) <= r || std::hypot(x - x2, y - y2) <= r;
            for (int k = 0; k < 3; ++k)
                p.row(y)[3 * x + k] = dot ? 0 : 150;
        }
    return p;
}

// Centroid of the dark pixels (value < 75) in the window of half-size r around (cx, cy).
inline void darkCentroid(const Picture& p, int cx, int cy, int r, double& ox, double& oy) {
    double sx = 0, sy = 0, n = 0;
    for (int y = std::max(0, cy - r); y <= std::min(p.height() - 1, cy + r); ++y)
        for (int x = std::max(0, cx - r); x <= std::min(p.width() - 1, cx + r); ++x)
            if (p.row(y)[x * p.channels()] < 75) {
                sx += x;
                sy += y;
                n += 1;
            }
    ox = n ? sx / n : -1;
    oy = n ? sy / n : -1;
}

}  // namespace zrv::imaging::testing
