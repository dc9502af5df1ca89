#include "EyeRefiner.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zrv::imaging {

namespace eye_refiner {

LevelledPatch levelledPatch(const Picture& picture, PointF left, PointF right) {
    LevelledPatch p;
    p.toPicture = Similarity::fromTwoPoints({double(kEyeX), double(kEyeY)},
                                            {double(kEyeX + kEyeDistance), double(kEyeY)}, left, right);
    p.grey = warp(picture, p.toPicture, kPatchWidth, kPatchHeight, Fill{128, 128, 128}).toGrey();
    p.mirrored = Picture(kPatchWidth, kPatchHeight, 8);
    for (int y = 0; y < kPatchHeight; ++y) {
        const std::uint8_t* s = p.grey.row(y);
        std::uint8_t* d = p.mirrored.row(y);
        for (int x = 0; x < kPatchWidth; ++x)
            d[x] = s[kPatchWidth - 1 - x];
    }
    return p;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// The gradient's direction in eighths of a full turn, 0 … 8 (0 along +x, counting toward +y),
// within 0.005 of an eighth: atan folded into the first octant and approximated there
// (Rajan et al.'s z (π/4 + 0.273 (1 − z)), good to 0.0038 rad), which is far cheaper than
// atan2 and finer than the histogram's bins need.
double eighths(double gx, double gy) {
    const double ax = std::fabs(gx), ay = std::fabs(gy);
    const bool steep = ay > ax;
    const double z = steep ? ax / ay : ay / ax;  // 0 … 1
    double a = z * (1 + 4 * 0.273 / kPi * (1 - z));  // atan(z) in eighths: 0 … 1
    if (steep)
        a = 2 - a;  // reflect about 45°
    if (gx < 0)
        a = 4 - a;  // the left half-plane
    if (gy < 0)
        a = 8 - a;  // below the x axis
    return a >= 8 ? a - 8 : a;
}

// Cells of the 40 × 40 window around the left eye of `g`: kBins orientation sums (each
// gradient split between its two nearest bins by angle, weighted by its length), normalised
// over the window, then each cell's mean grey against the window's mean and spread.
void describeEye(const Picture& g, float* out) {
    const int x0 = kEyeX - kCellsX * kCellW / 2, y0 = kEyeY - kCellsY * kCellH / 2;
    constexpr int kCells = kCellsX * kCellsY;
    float hist[kCells * kBins] = {};
    float mean[kCells] = {};
    double sum = 0, sq = 0;
    for (int cy = 0; cy < kCellsY; ++cy)
        for (int cx = 0; cx < kCellsX; ++cx) {
            float* h = hist + (cy * kCellsX + cx) * kBins;
            double cellSum = 0;
            for (int y = y0 + cy * kCellH; y < y0 + (cy + 1) * kCellH; ++y) {
                const std::uint8_t* r = g.row(y);
                const std::uint8_t* up = g.row(y > 0 ? y - 1 : y);
                const std::uint8_t* down = g.row(y + 1 < g.height() ? y + 1 : y);
                for (int x = x0 + cx * kCellW; x < x0 + (cx + 1) * kCellW; ++x) {
                    const double v = r[x];
                    cellSum += v;
                    sq += v * v;
                    const double gx = double(r[x + 1]) - r[x - 1];
                    const double gy = double(down[x]) - up[x];
                    const double m = std::sqrt(gx * gx + gy * gy);
                    if (m <= 0)
                        continue;
                    const double a = eighths(gx, gy) * (kBins / 8.0);
                    const int b0 = static_cast<int>(a) % kBins;
                    const double f = a - std::floor(a);
                    h[b0] += static_cast<float>(m * (1 - f));
                    h[(b0 + 1) % kBins] += static_cast<float>(m * f);
                }
            }
            mean[cy * kCellsX + cx] = static_cast<float>(cellSum / (kCellW * kCellH));
            sum += cellSum;
        }
    double norm = 0;
    for (float v : hist)
        norm += double(v) * v;
    const float hs = static_cast<float>(std::sqrt(double(kCells)) / (std::sqrt(norm) + 1e-3 * kCells * kCellW * kCellH));
    const int n = kCells * kCellW * kCellH;
    const double mu = sum / n, sd = std::sqrt(std::max(0.0, sq / n - mu * mu));
    const float is = static_cast<float>(1.0 / (sd + 4.0));
    for (int c = 0; c < kCells; ++c) {
        for (int b = 0; b < kBins; ++b)
            *out++ = hist[c * kBins + b] * hs;
        *out++ = static_cast<float>((mean[c] - mu) * is);
    }
}

}  // namespace

void describe(const Picture& grey, const Picture& other, float* out) {
    describeEye(grey, out);
    describeEye(other, out + kEyeFeatures);
    out[kFeatures - 1] = 1;
}

}  // namespace eye_refiner

namespace {
#include "EyeRefinerModel.inc"
}  // namespace

EyeRefiner::EyeRefiner() {
    for (const auto& step : kEyeRefinerWeights)
        model_.steps.emplace_back(std::begin(step), std::end(step));
    model_.blend = kEyeRefinerBlend;
}

PointF EyeRefiner::offset(const std::vector<float>& map, const float* f) {
    double dx = 0, dy = 0;
    for (int i = 0; i < eye_refiner::kFeatures; ++i) {
        dx += double(map[2 * i]) * f[i];
        dy += double(map[2 * i + 1]) * f[i];
    }
    return {dx, dy};
}

void EyeRefiner::refine(const Picture& picture, PointF& left, PointF& right, int steps, int first) const {
    using namespace eye_refiner;
    const int n = steps < 0 ? stepCount() : std::min(steps, stepCount());
    float own[kFeatures], mirrored[kFeatures];
    for (int s = std::max(0, first); s < n; ++s) {
        if (std::hypot(right.x - left.x, right.y - left.y) < 4)
            return;
        const LevelledPatch p = levelledPatch(picture, left, right);
        // Each eye is described once; the two inputs hold the same halves in turn.
        describe(p.grey, p.mirrored, own);
        std::copy(own + kEyeFeatures, own + 2 * kEyeFeatures, mirrored);
        std::copy(own, own + kEyeFeatures, mirrored + kEyeFeatures);
        mirrored[kFeatures - 1] = 1;
        const PointF a = offset(model_.steps[s], own), b = offset(model_.steps[s], mirrored);
        // Offsets are bounded: a step moves an eye by at most a fifth of the eye distance.
        const auto bound = [](double v) { return std::fmax(-0.2 * kEyeDistance, std::fmin(0.2 * kEyeDistance, v)); };
        left = p.toPicture.apply({kEyeX + bound(a.x), kEyeY + bound(a.y)});
        right = p.toPicture.apply({kEyeX + kEyeDistance - bound(b.x), kEyeY + bound(b.y)});
    }
}

}  // namespace zrv::imaging
