#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Normaliser.h"
#include "SyntheticFace.h"

using namespace zrv::imaging;
using namespace zrv::imaging::testing;

namespace {

EyePair eyesAt(int x1, int y1, int x2, int y2) {
    EyePair e;
    e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2;
    return e;
}

// The dark dots of the output must sit on the target eyes.
void expectDotsOn(const Picture& out, const EyePair& t, double tolerance) {
    double x, y;
    darkCentroid(out, t.x1, t.y1, 12, x, y);
    EXPECT_NEAR(x, t.x1, tolerance);
    EXPECT_NEAR(y, t.y1, tolerance);
    darkCentroid(out, t.x2, t.y2, 12, x, y);
    EXPECT_NEAR(x, t.x2, tolerance);
    EXPECT_NEAR(y, t.y2, tolerance);
}

// A tilted face in the middle of a large still.
const Picture& still() {
    static const Picture p = twoDots(1600, 1200, 700, 520, 880, 490, 9);
    return p;
}
const EyePair kStillEyes = eyesAt(700, 520, 880, 490);

}  // namespace

TEST(Token, EyesLandExactlyOnTheTokenPositions) {
    struct Case {
        int e, w, h, x1, y, x2;
    };
    for (const Case& c : {Case{120, 480, 640, 180, 288, 299}, Case{180, 720, 960, 270, 432, 449},
                          Case{240, 960, 1280, 360, 576, 599}}) {
        const TokenResult r = makeToken(still(), 24, c.e, kStillEyes);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.picture.width(), c.w);
        EXPECT_EQ(r.picture.height(), c.h);
        EXPECT_EQ(r.targetEyes.x1, c.x1);
        EXPECT_EQ(r.targetEyes.y1, c.y);
        EXPECT_EQ(r.targetEyes.x2, c.x2);
        EXPECT_EQ(r.targetEyes.y2, c.y);
        expectDotsOn(r.picture, r.targetEyes, 0.6);
    }
}

TEST(Token, RefusesMissingEyes) {
    EXPECT_FALSE(makeToken(still(), 24, 120, EyePair{}).ok);
    EXPECT_FALSE(makeToken(Picture(), 24, 120, kStillEyes).ok);
}

TEST(Normalise, EachFormatGetsItsSizeEyeDistanceAndCentredLevelEyes) {
    struct Case {
        int w, h, scale, mode, distance;
    };
    NormaliseOptions options;
    options.set = true;
    options.fitToStill = true;
    for (const Case& c : {Case{480, 600, 150, -1, 120}, Case{384, 480, 126, 0, 96}, Case{420, 560, 150, 0, 120},
                          Case{531, 591, 150, 0, 120}, Case{591, 531, 150, 0, 120}}) {
        NormaliseRequest q;
        q.width = c.w, q.height = c.h, q.scaleValue = c.scale, q.mode = c.mode;
        q.sourceEyes = kStillEyes;
        const NormaliseResult r = normalise(still(), q, options);
        ASSERT_TRUE(r.ok) << c.w << "x" << c.h << " problems " << r.problems;
        EXPECT_EQ(r.picture.width(), c.w);
        EXPECT_EQ(r.picture.height(), c.h);
        EXPECT_EQ(r.targetEyes.x2 - r.targetEyes.x1, c.distance);
        EXPECT_EQ(r.targetEyes.y1, r.targetEyes.y2);
        EXPECT_EQ(r.targetEyes.x1 + r.targetEyes.x2, 2 * (c.w / 2));
        // 45 : 55 eye line, the full-frontal placement.
        EXPECT_EQ(r.targetEyes.y1, static_cast<int>(std::lround(0.45 * c.h)));
        EXPECT_EQ(r.problems, 0u);
        expectDotsOn(r.picture, r.targetEyes, 0.6);
    }
}

TEST(Normalise, FitsTheEyeLineWithinTheFullFrontalBandToStayOnTheStill) {
    // Eyes 200 px below the still's top: the standard eye line (270) would show fill above.
    const Picture p = twoDots(1200, 1000, 540, 200, 660, 200, 6);
    NormaliseRequest q;
    q.width = 480, q.height = 600, q.scaleValue = 150, q.mode = -1;
    q.sourceEyes = eyesAt(540, 200, 660, 200);
    NormaliseOptions fit;
    fit.set = true;
    fit.fitToStill = true;
    const NormaliseResult moved = normalise(p, q, fit);
    ASSERT_TRUE(moved.ok) << moved.problems;
    EXPECT_EQ(moved.targetEyes.y1, 200);  // up to the still's top row, inside the 30–50 % band
    expectDotsOn(moved.picture, moved.targetEyes, 0.6);
    // Beyond the band it does not go: 150 px from the top would need the eye line at 25 %.
    q.sourceEyes = eyesAt(540, 150, 660, 150);
    EXPECT_EQ(normalise(twoDots(1200, 1000, 540, 150, 660, 150, 6), q, fit).problems, kProblemOffTop);
    NormaliseOptions fixed = fit;
    fixed.fitToStill = false;
    q.sourceEyes = eyesAt(540, 200, 660, 200);
    EXPECT_EQ(normalise(p, q, fixed).problems, kProblemOffTop);
}

TEST(Normalise, EveryProblemCode) {
    NormaliseOptions options;
    options.set = true;
    const Picture small = twoDots(200, 100, 75, 50, 125, 50, 4);
    struct Case {
        const char* what;
        std::uint32_t code;
        Picture picture;
        NormaliseRequest q;
        NormaliseOptions o;
    };
    auto base = [&] {
        NormaliseRequest q;
        q.width = 480, q.height = 600, q.scaleValue = 150, q.mode = 0;
        q.sourceEyes = kStillEyes;
        return q;
    };
    auto with = [&](auto change) {
        NormaliseRequest q = base();
        change(q);
        return q;
    };
    NormaliseOptions badSplit = options;
    badSplit.splitAbove = 90, badSplit.splitBelow = 10;
    const std::vector<Case> cases = {
        {"no eyes", kProblemNoEyes, still(), with([](auto& q) { q.sourceEyes = EyePair{}; }), options},
        {"too close", kProblemEyesTooClose, still(), with([](auto& q) { q.sourceEyes = eyesAt(700, 500, 705, 500); }), options},
        {"too far", kProblemEyesTooFarApart, still(), with([](auto& q) { q.sourceEyes = eyesAt(100, 500, 1500, 500); }), options},
        {"first outside", kProblemFirstEyeOutside, still(), with([](auto& q) { q.sourceEyes = eyesAt(-3, 500, 200, 500); }), options},
        {"second outside", kProblemSecondEyeOutside, still(), with([](auto& q) { q.sourceEyes = eyesAt(700, 500, 880, 1200); }), options},
        {"swapped", kProblemEyesSwapped, still(), with([](auto& q) { q.sourceEyes = eyesAt(880, 490, 700, 520); }), options},
        {"rolled", kProblemHeadRolled, still(), with([](auto& q) { q.sourceEyes = eyesAt(700, 500, 800, 620); }), options},
        {"low resolution", kProblemResolutionTooLow, still(), with([](auto& q) { q.sourceEyes = eyesAt(700, 500, 770, 500); }), options},
        {"off left", kProblemOffLeft, still(), with([](auto& q) { q.sourceEyes = eyesAt(150, 500, 330, 500); }), options},
        {"off right", kProblemOffRight, still(), with([](auto& q) { q.sourceEyes = eyesAt(1300, 500, 1480, 500); }), options},
        {"off top", kProblemOffTop, still(), with([](auto& q) { q.sourceEyes = eyesAt(700, 200, 880, 200); }), options},
        {"off bottom", kProblemOffBottom, still(), with([](auto& q) { q.sourceEyes = eyesAt(700, 900, 880, 900); }), options},
        {"bad size", kProblemBadOutputSize, still(), with([](auto& q) { q.width = 0; }), options},
        {"bad depth", kProblemBadDepth, still(), with([](auto& q) { q.bitsPerPixel = 16; }), options},
        {"empty still", kProblemEmptyStill, Picture(), base(), options},
        {"bad scale", kProblemBadScale, still(), with([](auto& q) { q.scaleValue = 20; }), options},
        {"bad mode", kProblemBadMode, still(), with([](auto& q) { q.mode = 3; }), options},
        {"bad split", kProblemBadEyeLineSplit, still(), with([](auto& q) { q.mode = -1; }), badSplit},
        {"mostly fill", kProblemMostlyFill, small, with([](auto& q) { q.sourceEyes = eyesAt(75, 50, 125, 50); q.attempt = 1; }), options},
        {"options missing", kProblemOptionsMissing, still(), with([](auto& q) { q.mode = -1; }), NormaliseOptions{}},
    };
    for (const Case& c : cases) {
        const NormaliseResult r = normalise(c.picture, c.q, c.o);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.problems, c.code) << c.what;
    }
}

TEST(Normalise, SecondAttemptFillsWhatTheFirstRefuses) {
    const Picture nearLeft = twoDots(1600, 1200, 150, 500, 330, 500, 9);
    // Fill mode 1 continues the still's plain backdrop (150) past its left edge, 0 paints black.
    for (auto [fillMode, fill] : {std::pair{1, 150}, std::pair{0, 0}}) {
        NormaliseRequest q;
        q.width = 480, q.height = 600, q.scaleValue = 150, q.fillMode = fillMode;
        q.sourceEyes = eyesAt(150, 500, 330, 500);
        EXPECT_EQ(normalise(nearLeft, q, {}).problems, kProblemOffLeft);
        q.attempt = 1;
        const NormaliseResult r = normalise(nearLeft, q, {});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.problems, kProblemOffLeft);  // reported, not fatal
        for (int y = 0; y < 600; y += 50)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(r.picture.row(y)[k], fill) << fillMode << " " << y;
        expectDotsOn(r.picture, r.targetEyes, 0.6);
    }
}

TEST(Normalise, TokenAndTwoPointMapContinueTheBorderToo) {
    // Eyes 40 px below the still's top: both outputs reach far above it.
    const Picture nearTop = twoDots(400, 300, 150, 40, 250, 40, 5);
    const EyePair eyes = eyesAt(150, 40, 250, 40);
    const TokenResult token = makeToken(nearTop, 24, 120, eyes);
    ASSERT_TRUE(token.ok);
    const Picture map = mapTwoPoints(nearTop, 300, 300, 24, {150, 40}, {250, 40}, {120, 140}, {180, 140});
    for (const Picture* out : {&token.picture, &map})
        for (int x = 0; x < out->width(); x += 20)
            EXPECT_EQ(out->row(0)[3 * x], 150) << out->width() << " " << x;
    expectDotsOn(token.picture, token.targetEyes, 0.6);
}

TEST(MapTwoPoints, CornersMapOntoCorners) {
    const Picture ramp = rampPicture(101, 81);
    struct Case {
        int w, h, factor;
    };
    // The same size, and twice the size: every source pixel lands exactly on an output pixel.
    for (const Case& c : {Case{101, 81, 1}, Case{201, 161, 2}}) {
        const Picture out = mapTwoPoints(ramp, c.w, c.h, 24, {0, 0}, {100, 80}, {0, 0},
                                         {double(c.w - 1), double(c.h - 1)});
        ASSERT_EQ(out.width(), c.w);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{100, 0}, std::pair{0, 80}, std::pair{100, 80}, std::pair{37, 21}}) {
            const std::uint8_t* px = out.row(y * c.factor) + 3 * x * c.factor;
            EXPECT_EQ(px[0], x) << x << "," << y;
            EXPECT_EQ(px[1], y) << x << "," << y;
            EXPECT_EQ(px[2], 77);
        }
    }
    // Half the size: the corners show the still's corners (averaged), no fill.
    const Picture half = mapTwoPoints(rampPicture(201, 161), 101, 81, 24, {0, 0}, {200, 160}, {0, 0}, {100, 80});
    EXPECT_NEAR(half.row(0)[0], 0, 1);
    EXPECT_NEAR(half.row(80)[3 * 100], 200, 1);
    EXPECT_NEAR(half.row(80)[3 * 100 + 1], 160, 1);
    EXPECT_THROW(mapTwoPoints(ramp, 10, 10, 24, {5, 5}, {5, 5}, {0, 0}, {9, 9}), ImagingError);
    EXPECT_THROW(mapTwoPoints(ramp, 0, 10, 24, {0, 0}, {5, 5}, {0, 0}, {9, 9}), ImagingError);
}

TEST(Warp, EdgesAreExactInsideAndFillOutside) {
    const Picture ramp = rampPicture(50, 40);
    struct Case {
        double shift;  // output u reads source u + shift
        int u;
        int blue;      // 1 is the fill
    };
    for (const Case& c : {Case{-10, 10, 0}, Case{-10, 59, 49}, Case{-10, 60, 1}, Case{-10, 9, 1},
                          Case{-10.5, 10, 0},    // −0.5: the left half of pixel 0
                          Case{-10.5, 9, 1},     // −1.5: outside
                          Case{-10.5, 12, 2},    // 1.5 between 1 and 2, rounded up
                          Case{-10.5, 59, 49},   // 48.5 between 48 and 49, rounded up
                          Case{-10.5, 60, 1}}) { // 49.5: the right border of the last pixel
        Similarity t;
        t.tx = c.shift;
        const Picture out = warp(ramp, t, 80, 40, Fill{1, 2, 3});
        for (int y : {0, 39}) {
            EXPECT_EQ(out.row(y)[3 * c.u], c.blue) << c.shift << " " << c.u;
            EXPECT_EQ(out.row(y)[3 * c.u + 2], c.blue == 1 ? 3 : 77) << c.shift << " " << c.u;
        }
    }
}

// A still of noise and a plain one of the same size, warped past their edges.
TEST(Warp, ContinuedBorderKeepsThePixelsOnTheStillAndAPlainBackdropPlain) {
    auto turned = [](double degrees, double scale, double tx, double ty) {
        const double a = std::cos(degrees * 3.14159265358979 / 180) * scale;
        const double b = std::sin(degrees * 3.14159265358979 / 180) * scale;
        Similarity t;
        t.a = a, t.b = b, t.tx = tx, t.ty = ty;
        return t;
    };
    const struct Case {
        const char* what;
        int bitsPerPixel;
        Similarity dstToSrc;
        int width, height;
    } cases[] = {
        {"shifted off the left", 24, turned(0, 1, -10.5, 0), 80, 40},
        {"turned, past every edge", 24, turned(12, 1, -15, -12), 90, 70},
        {"shrunk 3x (block averages) and turned", 24, turned(-8, 3, -30, -25), 40, 34},
        {"enlarged 2.5x past a corner", 24, turned(5, 0.4, 40, 30), 60, 60},
        {"grey, turned", 8, turned(20, 1.3, -20, -5), 70, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture noise(61, 47, c.bitsPerPixel), plain(61, 47, c.bitsPerPixel);
        std::uint32_t seed = 7;
        for (int y = 0; y < 47; ++y)
            for (int x = 0; x < 61 * noise.channels(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                noise.row(y)[x] = static_cast<std::uint8_t>(seed >> 24);
                plain.row(y)[x] = static_cast<std::uint8_t>(noise.channels() == 1 ? 115 : 115 + x % 3 * 5);  // BGR 115, 120, 125
            }
        // Where black and white fill agree the output lies on the still.
        const Picture black = warp(noise, c.dstToSrc, c.width, c.height, Fill{0, 0, 0});
        const Picture white = warp(noise, c.dstToSrc, c.width, c.height, Fill{255, 255, 255});
        const Picture continued = warp(noise, c.dstToSrc, c.width, c.height, kContinueBorder);
        const Picture backdrop = warp(plain, c.dstToSrc, c.width, c.height, kContinueBorder);
        int on = 0, off = 0, changed = 0, notPlain = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int n = noise.channels(), at = x * n;
                const bool onStill = std::equal(black.row(y) + at, black.row(y) + at + n, white.row(y) + at);
                (onStill ? on : off) += 1;
                if (onStill && !std::equal(black.row(y) + at, black.row(y) + at + n, continued.row(y) + at))
                    ++changed;
                for (int k = 0; k < n; ++k)
                    notPlain += backdrop.row(y)[at + k] != (n == 1 ? 115 : 115 + k * 5);
            }
        EXPECT_GT(on, 0);
        EXPECT_GT(off, 0);
        EXPECT_EQ(changed, 0) << "pixels on the still must read the still, bit for bit";
        EXPECT_EQ(notPlain, 0) << "a plain backdrop stays plain across the edge";
    }
}

TEST(Warp, ContinuedBorderFadesWhatTouchesTheEdgeInsteadOfStreakingIt) {
    // A plain backdrop (150) and a dark strand 8 px wide reaching the top edge, shown with 60
    // rows of output above the still.
    Picture still(200, 100, 24);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            for (int k = 0; k < 3; ++k)
                still.row(y)[3 * x + k] = x >= 96 && x < 104 && y < 50 ? 0 : 150;
    Similarity t;
    t.ty = -60;
    const Picture out = warp(still, t, 200, 160, kContinueBorder);
    auto at = [&](int x, int rowsAbove) { return int(out.row(60 - rowsAbove)[3 * x]); };
    EXPECT_LT(at(99, 1), 40);    // next to the edge the strand goes on
    EXPECT_GT(at(99, 40), 125);  // farther out it has faded into the backdrop
    EXPECT_GT(at(99, 60), 135);
    EXPECT_EQ(at(20, 30), 150);  // away from it the backdrop is untouched
    // Along a row above the edge the strand is a smooth bump, darkest over it.
    for (int x = 60; x < 99; ++x)
        EXPECT_LE(at(x + 1, 20), at(x, 20)) << x;
}

TEST(Warp, StrongReductionAveragesInsteadOfAliasing) {
    // Alternating black and white columns shrunk 8 times must come out mid-grey.
    Picture stripes(800, 80, 8);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 800; ++x)
            stripes.row(y)[x] = (x & 1) ? 255 : 0;
    Similarity t;
    t.a = 8;
    t.tx = 3.5, t.ty = 3.5;
    const Picture out = warp(stripes, t, 100, 10);
    for (int u = 1; u < 99; u += 7)
        EXPECT_NEAR(out.row(5)[u], 128, 2) << u;
}

TEST(Warp, HalvingGivesEachBlocksRoundedMean) {
    // Output pixel u sits on the middle of source pixels 2u and 2u + 1: each output pixel is the
    // mean of its 2 × 2 block, rounded half up, channel by channel. Odd sizes leave a last half
    // block, which the pixels beside the picture's edge read.
    Picture noise(41, 31, 24);
    unsigned seed = 7;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < 3 * noise.width(); ++x)
            noise.row(y)[x] = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
    Similarity t;
    t.a = 2;
    t.tx = t.ty = 0.5;
    const Picture out = warp(noise, t, 20, 15);
    for (int v = 0; v < 15; ++v)
        for (int u = 0; u < 20; ++u)
            for (int k = 0; k < 3; ++k) {
                const int sum = noise.row(2 * v)[6 * u + k] + noise.row(2 * v)[6 * u + 3 + k] +
                                noise.row(2 * v + 1)[6 * u + k] + noise.row(2 * v + 1)[6 * u + 3 + k];
                ASSERT_EQ(out.row(v)[3 * u + k], (sum + 2) / 4) << u << " " << v << " " << k;
            }
}

TEST(Similarity, InverseUndoesTheTransform) {
    const Similarity t = Similarity::fromTwoPoints({10, 20}, {110, 40}, {180, 288}, {299, 288});
    const PointF p = t.apply({110, 40});
    EXPECT_NEAR(p.x, 299, 1e-9);
    EXPECT_NEAR(p.y, 288, 1e-9);
    const PointF q = t.inverse().apply({180, 288});
    EXPECT_NEAR(q.x, 10, 1e-9);
    EXPECT_NEAR(q.y, 20, 1e-9);
}
