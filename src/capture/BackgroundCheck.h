#pragma once
// The background check of an output picture: five small squares near the top corners and the
// top centre must show a plain mid-grey background.

#include <cstdint>

namespace capture {

enum SquareCode : int32_t {
    kSquarePlain = 0,      // plain mid-grey
    kSquareUneven = 1,     // a plane's variance above 10
    kSquareBright = 2,     // a plane's mean above 125
    kSquareDark = 3,       // a plane's mean below 105
    kSquareColoured = 4,   // plane means more than 10 apart
};

// One square as the dialog keeps and draws it, in output-picture pixels.
struct BackgroundSquare {
    int32_t code = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What was measured on one square; means and variances truncated, 0 when not measured.
struct SquareStatistics {
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t mean[3] = {};
    int32_t variance[3] = {};
};

constexpr int kBackgroundSquares = 5;

struct BackgroundResult {
    bool passed = true;
    BackgroundSquare squares[kBackgroundSquares];
    SquareStatistics statistics[kBackgroundSquares];
};

// `planes`: three consecutive planes of width × height bytes (as the image object reads them),
// used only for 24-bit pictures; may be null otherwise.
BackgroundResult CheckBackground(int width, int height, int bitsPerPixel, const uint8_t* planes);

// The code of one square's statistics.
int32_t SquareCodeOf(const SquareStatistics& s);

// Inner and outer colours (COLORREF) of a square code as drawn on the output view.
uint32_t SquareInnerColour(int32_t code);
uint32_t SquareOuterColour(int32_t code);

}  // namespace capture
