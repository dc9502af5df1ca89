#include "Normaliser.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace zrv::imaging {

namespace {

constexpr double kPi = 3.14159265358979323846;
// ISO/IEC 19794-5 full frontal: the eye line lies 50–70 % of the height up from the bottom,
// that is 30–50 % down from the top.
constexpr double kIsoEyeLineTop = 0.30, kIsoEyeLineBottom = 0.50;

// Fill mode 0 paints what lies off the still black; any other continues the still's border,
// which at a portrait's edge is almost always backdrop.
Fill fillFor(int fillMode) {
    return fillMode == 0 ? Fill{0, 0, 0} : kContinueBorder;
}

bool onStill(const StillSource& p, int x, int y) {
    return x >= 0 && y >= 0 && x < p.width() && y < p.height();
}

// How far (in output pixels) the output runs off each edge of the still: left, top, right, bottom.
struct RunOff {
    double edge[4] = {0, 0, 0, 0};
};

RunOff runOff(const Similarity& dstToSrc, int width, int height, const StillSource& still) {
    const Footprint f = footprintOf(dstToSrc, width, height);
    const double perOut = dstToSrc.scale();
    RunOff r;
    r.edge[0] = std::max(0.0, -f.left) / perOut;
    r.edge[1] = std::max(0.0, -f.top) / perOut;
    r.edge[2] = std::max(0.0, f.right - (still.width() - 1)) / perOut;
    r.edge[3] = std::max(0.0, f.bottom - (still.height() - 1)) / perOut;
    return r;
}

double shareOnStill(const Similarity& dstToSrc, int width, int height, const StillSource& still) {
    constexpr int kGrid = 24;
    int inside = 0;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            const PointF p = dstToSrc.apply({(i + 0.5) * width / kGrid, (j + 0.5) * height / kGrid});
            if (p.x >= 0 && p.y >= 0 && p.x <= still.width() - 1 && p.y <= still.height() - 1)
                ++inside;
        }
    return double(inside) / (kGrid * kGrid);
}

NormaliseResult failed(std::uint32_t problem) {
    NormaliseResult r;
    r.problems = problem;
    return r;
}

NormaliseResult normaliseChecked(const StillSource& still, const NormaliseRequest& q,
                                 const NormaliseOptions& options) {
    if (still.empty())
        return failed(kProblemEmptyStill);
    if (q.bitsPerPixel != 8 && q.bitsPerPixel != 24)
        return failed(kProblemBadDepth);
    if (q.width <= 0 || q.height <= 0 || std::int64_t(q.width) * q.height > Picture::kMaxPixels / 4)
        return failed(kProblemBadOutputSize);
    const int d = q.scaleValue - q.eyeWidth;
    if (q.eyeWidth < 0 || d <= 0 || d >= q.width)
        return failed(kProblemBadScale);
    if (q.mode != 0 && q.mode != -1)
        return failed(kProblemBadMode);
    if (q.mode == -1 && !options.set)
        return failed(kProblemOptionsMissing);

    // Where the eye line divides the height, and whether it may move to keep the still in view.
    double split = 0.45;
    bool fit = false;
    if (q.mode == -1) {
        const int sum = options.splitAbove + options.splitBelow;
        if (options.splitAbove <= 0 || options.splitBelow <= 0 || sum <= 0)
            return failed(kProblemBadEyeLineSplit);
        split = double(options.splitAbove) / sum;
        if (split < 0.2 || split > 0.8)
            return failed(kProblemBadEyeLineSplit);
        fit = options.fitToStill;
    }

    const EyePair& e = q.sourceEyes;
    if (e.empty() || (e.x1 == e.x2 && e.y1 == e.y2))
        return failed(kProblemNoEyes);
    if (!onStill(still, e.x1, e.y1))
        return failed(kProblemFirstEyeOutside);
    if (!onStill(still, e.x2, e.y2))
        return failed(kProblemSecondEyeOutside);
    if (e.x1 >= e.x2)
        return failed(kProblemEyesSwapped);
    const double srcDist = std::hypot(double(e.x2 - e.x1), double(e.y2 - e.y1));
    if (srcDist < kMinEyeDistance)
        return failed(kProblemEyesTooClose);
    if (srcDist > 0.6 * still.width())
        return failed(kProblemEyesTooFarApart);
    const double roll = std::atan2(double(e.y2 - e.y1), double(e.x2 - e.x1)) * 180 / kPi;
    if (std::fabs(roll) > kMaxRollDegrees)
        return failed(kProblemHeadRolled);
    const int attempt = q.attempt == 0 ? 0 : 1;
    if (d / srcDist > kMaxEnlargement[attempt])
        return failed(kProblemResolutionTooLow);

    // Target eyes: centred on the middle column, level, the eye line at the split.
    const int x1 = q.width / 2 - d / 2;
    int eyeLine = static_cast<int>(std::lround(split * q.height));
    const PointF s1{double(e.x1), double(e.y1)}, s2{double(e.x2), double(e.y2)};
    const double turn = q.rollOffsetDegrees * kPi / 180;

    auto targetFor = [&](int line) {
        // The extra turn swings the pair about its midpoint; rounding keeps the pair exact.
        const double mx = x1 + d / 2.0, hx = d / 2.0;
        EyePair t;
        t.x1 = static_cast<int>(std::lround(mx - hx * std::cos(turn)));
        t.y1 = static_cast<int>(std::lround(line - hx * std::sin(turn)));
        t.x2 = static_cast<int>(std::lround(mx + hx * std::cos(turn)));
        t.y2 = static_cast<int>(std::lround(line + hx * std::sin(turn)));
        return t;
    };
    auto transformFor = [&](const EyePair& t) {
        return Similarity::fromTwoPoints(s1, s2, {double(t.x1), double(t.y1)}, {double(t.x2), double(t.y2)})
            .inverse();
    };

    EyePair target = targetFor(eyeLine);
    Similarity dstToSrc = transformFor(target);
    RunOff off = runOff(dstToSrc, q.width, q.height, still);
    if (fit && (off.edge[1] > q.tolerance[1]) != (off.edge[3] > q.tolerance[3])) {
        // Slide the eye line within the ISO band, away from the edge that shows fill.
        const int lo = static_cast<int>(std::ceil(kIsoEyeLineTop * q.height));
        const int hi = static_cast<int>(std::floor(kIsoEyeLineBottom * q.height));
        // Fill above: the eye line moves up the output (and the still with it down); fill below: the other way.
        const int shift = off.edge[1] > q.tolerance[1] ? -static_cast<int>(std::ceil(off.edge[1] - 1e-9))
                                                       : static_cast<int>(std::ceil(off.edge[3] - 1e-9));
        const int moved = std::clamp(eyeLine + shift,
                                     std::min(lo, eyeLine), std::max(hi, eyeLine));
        const EyePair t = targetFor(moved);
        const Similarity m = transformFor(t);
        const RunOff o = runOff(m, q.width, q.height, still);
        if (o.edge[1] <= q.tolerance[1] + 1e-9 || o.edge[3] <= q.tolerance[3] + 1e-9 ||
            o.edge[1] + o.edge[3] < off.edge[1] + off.edge[3]) {
            eyeLine = moved;
            target = t;
            dstToSrc = m;
            off = o;
        }
    }

    if (shareOnStill(dstToSrc, q.width, q.height, still) < 0.5)
        return failed(kProblemMostlyFill);
    std::uint32_t warnings = 0;
    constexpr std::uint32_t kEdgeBits[4] = {kProblemOffLeft, kProblemOffTop, kProblemOffRight, kProblemOffBottom};
    for (int k : {0, 2, 1, 3}) {
        if (off.edge[k] > q.tolerance[k] + 1e-9) {
            if (attempt == 0)
                return failed(kEdgeBits[k]);
            warnings |= kEdgeBits[k];
        }
    }
    if (d / srcDist > kMaxEnlargement[0])
        warnings |= kProblemResolutionTooLow;

    NormaliseResult r;
    r.picture = warp(still, dstToSrc, q.width, q.height, q.bitsPerPixel, fillFor(q.fillMode));
    r.targetEyes = target;
    r.targetEyes.eyeDistance = d;
    r.problems = warnings;
    r.ok = true;
    return r;
}

}  // namespace

Picture withDepth(const Picture& p, int bitsPerPixel) {
    if (p.bitsPerPixel() == bitsPerPixel)
        return p;
    if (bitsPerPixel == 8)
        return p.toGrey();
    Picture out(p.width(), p.height(), 24);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            out.row(y)[3 * x] = out.row(y)[3 * x + 1] = out.row(y)[3 * x + 2] = p.row(y)[x];
    return out;
}

NormaliseResult normalise(const Picture& still, const NormaliseRequest& request,
                          const NormaliseOptions& options) {
    return normalise(PictureSource(still), request, options);
}

NormaliseResult normalise(const StillSource& still, const NormaliseRequest& request,
                          const NormaliseOptions& options) {
    try {
        return normaliseChecked(still, request, options);
    } catch (const std::bad_alloc&) {
        return failed(kProblemOutOfMemory);
    } catch (const ImagingError&) {
        return failed(kProblemBadOutputSize);
    } catch (...) {
        return failed(kProblemInternal);
    }
}

EyePair tokenEyes(int eyeDistance) {
    const int w = 4 * eyeDistance;
    EyePair t;
    // 0.375 w, 0.6 w and 0.625 w − 1, truncated, in integers: the products of the fractions
    // are exact, and floating point would land a hair below 288 for w = 480.
    t.x1 = 3 * w / 8;
    t.y1 = 3 * w / 5;
    t.x2 = 5 * w / 8 - 1;
    t.y2 = t.y1;
    t.eyeDistance = t.x2 - t.x1;
    return t;
}

TokenResult makeToken(const Picture& still, int bitsPerPixel, int eyeDistance, const EyePair& eyes) {
    return makeToken(PictureSource(still), bitsPerPixel, eyeDistance, eyes);
}

TokenResult makeToken(const StillSource& still, int bitsPerPixel, int eyeDistance, const EyePair& eyes) {
    TokenResult r;
    if (still.empty() || eyeDistance <= 0 || eyeDistance > 2000 || (bitsPerPixel != 8 && bitsPerPixel != 24))
        return r;
    if (eyes.empty() || (eyes.x1 == eyes.x2 && eyes.y1 == eyes.y2))
        return r;
    const EyePair t = tokenEyes(eyeDistance);
    const int w = 4 * eyeDistance, h = 16 * eyeDistance / 3;
    const Similarity dstToSrc = Similarity::fromTwoPoints({double(eyes.x1), double(eyes.y1)},
                                                          {double(eyes.x2), double(eyes.y2)},
                                                          {double(t.x1), double(t.y1)},
                                                          {double(t.x2), double(t.y2)})
                                    .inverse();
    r.picture = warp(still, dstToSrc, w, h, bitsPerPixel, kContinueBorder);
    r.targetEyes = t;
    r.ok = true;
    return r;
}

Picture mapTwoPoints(const Picture& still, int width, int height, int bitsPerPixel, PointF s1,
                     PointF s2, PointF d1, PointF d2) {
    return mapTwoPoints(PictureSource(still), width, height, bitsPerPixel, s1, s2, d1, d2);
}

Picture mapTwoPoints(const StillSource& still, int width, int height, int bitsPerPixel, PointF s1,
                     PointF s2, PointF d1, PointF d2) {
    if (still.empty())
        throw ImagingError("no picture to map from");
    if (width <= 0 || height <= 0)
        throw ImagingError("output size must be positive");
    if (d1.x == d2.x && d1.y == d2.y)
        throw ImagingError("the two target points coincide");
    const Similarity dstToSrc = Similarity::fromTwoPoints(s1, s2, d1, d2).inverse();
    return warp(still, dstToSrc, width, height, bitsPerPixel, kContinueBorder);
}

}  // namespace zrv::imaging
