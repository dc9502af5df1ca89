#include "capture/BackgroundCheck.h"

#include <cstdlib>

namespace capture {

namespace {

constexpr int32_t kDarkBelow = 105;
constexpr int32_t kBrightAbove = 125;
constexpr int32_t kUnevenAbove = 10;
constexpr int32_t kColourApart = 10;

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

struct SquareColours {
    uint32_t inner, outer;
};
constexpr SquareColours kColours[] = {
    {Rgb(125, 125, 125), Rgb(0, 0, 0)},    // plain
    {Rgb(255, 0, 0), Rgb(0, 0, 0)},        // uneven
    {Rgb(255, 255, 255), Rgb(0, 0, 0)},    // bright
    {Rgb(0, 0, 0), Rgb(255, 255, 255)},    // dark
    {Rgb(0, 0, 255), Rgb(0, 0, 0)},        // coloured
};

int Trunc(float factor, int value) { return static_cast<int>(factor * static_cast<float>(value)); }

bool Inside(const SquareStatistics& s, int width, int height) {
    return s.x >= 0 && s.y > 0 && s.width >= 0 && s.height > 0 && s.x + s.width <= width - 1 &&
           s.y + s.height <= height - 1;
}

void Measure(SquareStatistics& s, int width, int height, const uint8_t* planes) {
    const double count = static_cast<double>(s.width) * s.height;
    if (count <= 0) return;
    for (int p = 0; p < 3; ++p) {
        const uint8_t* plane = planes + static_cast<size_t>(p) * width * height;
        double sum = 0, squares = 0;
        for (int y = s.y; y < s.y + s.height; ++y)
            for (int x = s.x; x < s.x + s.width; ++x) {
                const double v = plane[static_cast<size_t>(y) * width + x];
                sum += v;
                squares += v * v;
            }
        const double mean = sum / count;
        s.mean[p] = static_cast<int32_t>(mean);
        s.variance[p] = static_cast<int32_t>(squares / count - mean * mean);
    }
}

}  // namespace

int32_t SquareCodeOf(const SquareStatistics& s) {
    for (int p = 0; p < 3; ++p) {
        if (s.mean[p] < kDarkBelow) return kSquareDark;
        if (s.mean[p] > kBrightAbove) return kSquareBright;
        if (s.variance[p] > kUnevenAbove) return kSquareUneven;
    }
    if (std::abs(s.mean[0] - s.mean[1]) > kColourApart) return kSquareColoured;
    if (std::abs(s.mean[1] - s.mean[2]) <= kColourApart && std::abs(s.mean[2] - s.mean[0]) <= kColourApart)
        return kSquarePlain;
    return kSquareColoured;
}

BackgroundResult CheckBackground(int width, int height, int bitsPerPixel, const uint8_t* planes) {
    BackgroundResult result;
    const int w = width, h = height;
    if (std::abs(h - static_cast<int>(1.25 * w)) > 1) result.passed = false;  // not 4:5

    const int s = Trunc(0.0167f, w);
    const int corners[kBackgroundSquares][2] = {
        {Trunc(0.05f, w), Trunc(0.08f, h)},
        {w - s - Trunc(0.05f, w), Trunc(0.08f, h)},
        {Trunc(0.3f, w), Trunc(0.03f, h)},
        {w - s - Trunc(0.3f, w), Trunc(0.03f, h)},
        {Trunc(0.5f, w), Trunc(0.0167f, h)},
    };
    for (int i = 0; i < kBackgroundSquares; ++i) {
        SquareStatistics& stats = result.statistics[i];
        stats.x = corners[i][0];
        stats.y = corners[i][1];
        stats.width = s;
        stats.height = s;
        if (bitsPerPixel == 24 && planes && Inside(stats, w, h)) Measure(stats, w, h, planes);
        BackgroundSquare& square = result.squares[i];
        square.code = SquareCodeOf(stats);
        square.left = stats.x;
        square.top = stats.y;
        square.right = stats.x + s;
        square.bottom = stats.y + s;
        if (square.code != kSquarePlain) result.passed = false;
    }
    return result;
}

uint32_t SquareInnerColour(int32_t code) {
    return code >= 0 && code <= kSquareColoured ? kColours[code].inner : kColours[kSquarePlain].inner;
}

uint32_t SquareOuterColour(int32_t code) {
    return code >= 0 && code <= kSquareColoured ? kColours[code].outer : kColours[kSquarePlain].outer;
}

}  // namespace capture
