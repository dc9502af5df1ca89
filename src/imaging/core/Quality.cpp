#include "Quality.h"

#include <algorithm>
#include <array>
#include <vector>
#include <cmath>

namespace zrv::imaging {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Luminance of one pixel, 0–255.
inline int lum(const Picture& p, int x, int y) {
    const std::uint8_t* r = p.row(y);
    if (p.bitsPerPixel() == 8)
        return r[x];
    return (r[3 * x] * 117 + r[3 * x + 1] * 601 + r[3 * x + 2] * 306 + 512) >> 10;
}

double eyeDistance(const EyePair& e) { return std::hypot(double(e.x2 - e.x1), double(e.y2 - e.y1)); }

struct Histogram {
    std::array<std::uint32_t, 256> bins{};
    std::uint64_t count = 0;
    double mean = 0, sd = 0;

    int percentile(double share) const {
        const std::uint64_t target = static_cast<std::uint64_t>(share * count);
        std::uint64_t acc = 0;
        for (int i = 0; i < 256; ++i) {
            acc += bins[i];
            if (acc > target)
                return i;
        }
        return 255;
    }
};

Histogram histogramOf(const Picture& p, const FaceRegion& r) {
    Histogram h;
    double s = 0, q = 0;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) {
            const int v = lum(p, x, y);
            ++h.bins[v];
            s += v;
            q += double(v) * v;
        }
    h.count = std::uint64_t(r.right - r.left + 1) * (r.bottom - r.top + 1);
    if (h.count) {
        h.mean = s / h.count;
        h.sd = std::sqrt(std::max(0.0, q / h.count - h.mean * h.mean));
    }
    return h;
}

bool usable(const Picture& p, const EyePair& e) {
    return !p.empty() && !e.empty() && eyeDistance(e) >= 4;
}

}  // namespace

FaceRegion faceRegionOf(const Picture& p, const EyePair& e) {
    const double d = eyeDistance(e);
    const double line = (e.y1 + e.y2) / 2.0;
    FaceRegion r;
    r.left = std::max(0, static_cast<int>(std::floor(std::min(e.x1, e.x2) - 1.0 * d)));
    r.right = std::min(p.width() - 1, static_cast<int>(std::ceil(std::max(e.x1, e.x2) + 1.0 * d)));
    r.top = std::max(0, static_cast<int>(std::floor(line - 0.6 * d)));
    r.bottom = std::min(p.height() - 1, static_cast<int>(std::ceil(line + 1.6 * d)));
    // Keep the box to the face: a third of the eye distance in from the outer eye corners.
    const int inset = static_cast<int>(0.35 * d);
    r.left = std::min(r.right, r.left + inset);
    r.right = std::max(r.left, r.right - inset);
    return r;
}

double measureExposure(const Picture& p, const EyePair& e) {
    if (!usable(p, e))
        return 0;
    const FaceRegion r = faceRegionOf(p, e);
    if (r.empty())
        return 0;
    // A well exposed face has its mean luminance in the middle band; every step of it outside
    // 100–160 costs a share, down to 0 at 20 and 240.
    const double m = histogramOf(p, r).mean;
    const double outside = m < 100 ? 100 - m : (m > 160 ? m - 160 : 0);
    return 10.0 * clamp01(1.0 - outside / 80.0);
}

double measureContrast(const Picture& p, const EyePair& e) {
    if (!usable(p, e))
        return 0;
    const FaceRegion r = faceRegionOf(p, e);
    if (r.empty())
        return 0;
    const Histogram h = histogramOf(p, r);
    // Half from the spread (a standard deviation of 40 or more is full marks), half from the
    // dynamic range between the 2nd and 98th percentiles (150 grey levels or more).
    const double spread = clamp01(h.sd / 40.0);
    const double range = clamp01((h.percentile(0.98) - h.percentile(0.02)) / 150.0);
    return 5.0 * spread + 5.0 * range;
}

double measureTexture(const Picture& p, const EyePair& e) {
    if (!usable(p, e))
        return 0;
    const FaceRegion r = faceRegionOf(p, e);
    if (r.right - r.left < 4 || r.bottom - r.top < 4)
        return 0;
    // Sharpness as the share of local variation a light blur takes away (after Crete et al.):
    // blurring a sharp face removes much of its pixel-to-pixel variation, blurring a soft one
    // little. The picture is first brought to about 64 pixels between the eyes, so the score
    // does not depend on the size of the picture.
    const double d = eyeDistance(e);
    const int step = std::max(1, static_cast<int>(d / 64.0));
    double varOrig = 0, varBlur = 0;
    auto blockSum = [&](int x, int y) {
        // Luminance summed over a step × step block.
        int s = 0;
        for (int j = 0; j < step; ++j)
            for (int i = 0; i < step; ++i)
                s += lum(p, std::min(p.width() - 1, x + i), std::min(p.height() - 1, y + j));
        return s;
    };
    const int w = (r.right - r.left + 1) / step, h = (r.bottom - r.top + 1) / step;
    if (w < 5 || h < 5)
        return 0;
    std::vector<int> sums(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sums[y * w + x] = blockSum(r.left + x * step, r.top + y * step);
    // Each row's 3 × 3 box blur once, for the step from each position to the next; the
    // positions blurred are all inside, so no neighbour falls off the block grid.
    std::vector<double> blurred(static_cast<std::size_t>(w));
    auto addRow = [&](const auto* mid) {
        for (int x = 1; x < w - 2; ++x) {
            const double o = std::fabs(double(mid[x + 1]) - double(mid[x]));
            const double b = std::fabs(blurred[x + 1] - blurred[x]);
            varOrig += o;
            varBlur += std::max(0.0, o - b);
        }
    };
    if (step == 1) {
        // Whole pixels: the means are the sums, whole numbers, which add up exactly in any
        // order: the blur from column sums, three additions instead of nine.
        std::vector<int> column(static_cast<std::size_t>(w));
        for (int y = 1; y < h - 1; ++y) {
            const int* up = &sums[static_cast<std::size_t>(y - 1) * w];
            const int* mid = up + w;
            const int* down = mid + w;
            for (int x = 0; x < w; ++x)
                column[x] = up[x] + mid[x] + down[x];
            for (int x = 1; x < w - 1; ++x)
                blurred[x] = double(column[x - 1] + column[x] + column[x + 1]) / 9;
            addRow(mid);
        }
    } else {
        std::vector<double> g(sums.size());
        for (std::size_t i = 0; i < sums.size(); ++i)
            g[i] = double(sums[i]) / (step * step);
        for (int y = 1; y < h - 1; ++y) {
            const double* up = &g[static_cast<std::size_t>(y - 1) * w];
            const double* mid = up + w;
            const double* down = mid + w;
            for (int x = 1; x < w - 1; ++x) {
                double s = 0;
                s += up[x - 1], s += up[x], s += up[x + 1];
                s += mid[x - 1], s += mid[x], s += mid[x + 1];
                s += down[x - 1], s += down[x], s += down[x + 1];
                blurred[x] = s / 9;
            }
            addRow(mid);
        }
    }
    if (varOrig <= 0)
        return 0;
    const double lost = varBlur / varOrig;
    // A sharp, well focused face loses about half of its variation; 0.15 or less is blurred.
    return 10.0 * clamp01((lost - 0.15) / 0.35);
}

double measureCentring(const Picture& p, const EyePair& e) {
    return p.empty() ? 0 : measureCentring(p.width(), p.height(), e);
}

double measureCentring(int width, int height, const EyePair& e) {
    if (width <= 0 || height <= 0 || e.empty() || eyeDistance(e) < 4)
        return 0;
    // Horizontal: the eye midpoint on the middle column; off by a quarter of the width is 0.
    // Vertical: the eye line within 30–50 % of the height from the top (the full-frontal band);
    // outside it, a quarter of the height is 0.
    const double mx = (e.x1 + e.x2) / 2.0, my = (e.y1 + e.y2) / 2.0;
    const double dx = std::fabs(mx - (width - 1) / 2.0) / (0.25 * width);
    const double t = my / height;
    const double outside = t < 0.30 ? 0.30 - t : (t > 0.50 ? t - 0.50 : 0);
    return 10.0 * clamp01(1.0 - dx) * clamp01(1.0 - outside / 0.25);
}

}  // namespace zrv::imaging
