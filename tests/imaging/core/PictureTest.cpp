#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Picture.h"
#include "SyntheticFace.h"

using namespace zrv::imaging;

namespace {

Picture numbered(int w, int h, int bpp) {
    Picture p(w, h, bpp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < p.channels(); ++k)
                p.row(y)[x * p.channels() + k] = static_cast<std::uint8_t>(10 * y + x + 100 * k);
    return p;
}

std::uint8_t at(const Picture& p, int x, int y, int k = 0) { return p.row(y)[x * p.channels() + k]; }

}  // namespace

TEST(Picture, RowsArePaddedToFourBytes) {
    EXPECT_EQ(Picture(5, 2, 24).stride(), 16);
    EXPECT_EQ(Picture(5, 2, 8).stride(), 8);
    EXPECT_EQ(Picture(4, 2, 24).stride(), 12);
}

// A picture moved from must not keep its size without its pixels: its rows would point
// nowhere.
TEST(Picture, MovedFromIsEmpty) {
    Picture a(6, 4, 24);
    Picture b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(0u, a.byteSize());
    EXPECT_EQ(6, b.width());
    Picture c;
    c = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(0, b.stride());
    EXPECT_EQ(static_cast<std::size_t>(Picture::strideFor(6, 24)) * 4, c.byteSize());
}

TEST(Picture, RefusesBadDepthAndAbsurdSizes) {
    EXPECT_THROW(Picture(4, 4, 16), ImagingError);
    EXPECT_THROW(Picture(-1, 4, 24), ImagingError);
    EXPECT_THROW(Picture(70000, 2, 24), ImagingError);
    EXPECT_THROW(Picture(20000, 20000, 24), ImagingError);
    EXPECT_TRUE(Picture(0, 0, 8).empty());
}

TEST(Picture, QuarterTurnsMoveCornersBothWays) {
    for (int bpp : {8, 24}) {
        const Picture p = numbered(3, 2, bpp);  // 3 wide, 2 high
        const Picture cw = p.quarterTurned(true);
        ASSERT_EQ(cw.width(), 2);
        ASSERT_EQ(cw.height(), 3);
        // Clockwise: the bottom-left pixel comes to the top-left, the top-left to the top-right.
        EXPECT_EQ(at(cw, 0, 0), at(p, 0, 1));
        EXPECT_EQ(at(cw, 1, 0), at(p, 0, 0));
        EXPECT_EQ(at(cw, 1, 2), at(p, 2, 0));
        const Picture ccw = p.quarterTurned(false);
        EXPECT_EQ(at(ccw, 0, 0), at(p, 2, 0));
        EXPECT_EQ(at(ccw, 0, 2), at(p, 0, 0));
        EXPECT_EQ(at(ccw, 1, 2, bpp == 24 ? 2 : 0), at(p, 0, 1, bpp == 24 ? 2 : 0));
        // A turn and its opposite give the picture back; four turns one way do too.
        const Picture back = cw.quarterTurned(false);
        const Picture round = cw.quarterTurned(true).quarterTurned(true).quarterTurned(true);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(at(back, x, y), at(p, x, y));
                EXPECT_EQ(at(round, x, y), at(p, x, y));
            }
        // Larger than the tiles the turn goes by, with padded rows: every pixel where it belongs.
        const Picture big = numbered(37, 70, bpp);
        const Picture bigCw = big.quarterTurned(true), bigCcw = big.quarterTurned(false);
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 37; ++x) {
                ASSERT_EQ(at(bigCw, 69 - y, x), at(big, x, y)) << bpp << " " << x << "," << y;
                ASSERT_EQ(at(bigCcw, y, 36 - x), at(big, x, y)) << bpp << " " << x << "," << y;
            }
        const int rowBytes = bigCw.width() * bigCw.channels();
        for (int y = 0; y < bigCw.height(); ++y)
            for (int b = rowBytes; b < bigCw.stride(); ++b)
                ASSERT_EQ(bigCw.row(y)[b], 0) << "row padding";
    }
}

// A turn into a picture that has the turned shape already writes into its memory: a stream of
// frames from a camera hung turned allocates nothing per frame.
TEST(Picture, TurnsIntoTheMemoryOfAPictureOfTheTurnedShape) {
    for (int bpp : {8, 24})
        for (int turns : {1, 2, 3}) {
            const Picture big = numbered(37, 70, bpp);
            const bool half = turns == 2;
            Picture out(half ? 37 : 70, half ? 70 : 37, bpp);
            std::memset(out.data(), 0xAB, out.byteSize());
            const std::uint8_t* memory = out.data();
            big.turnInto(out, turns);
            EXPECT_EQ(out.data(), memory) << bpp << " " << turns;
            const Picture expected = turns == 3 ? big.quarterTurned(false)
                                     : half     ? big.quarterTurned(true).quarterTurned(true)
                                                : big.quarterTurned(true);
            ASSERT_EQ(out.width(), expected.width());
            ASSERT_EQ(out.height(), expected.height());
            for (int y = 0; y < out.height(); ++y)
                ASSERT_EQ(0, std::memcmp(out.row(y), expected.row(y), out.stride())) << bpp << " " << turns << " row " << y;
            // A picture of another shape is replaced by one of the turned shape.
            Picture other(5, 5, bpp);
            big.turnInto(other, turns);
            EXPECT_EQ(other.width(), expected.width());
        }
    // 180 degrees by itself: the top-left pixel goes to the bottom-right.
    const Picture p = numbered(3, 2, 24);
    Picture half;
    p.turnInto(half, 2);
    EXPECT_EQ(at(half, 2, 1, 1), at(p, 0, 0, 1));
    EXPECT_EQ(at(half, 0, 0, 2), at(p, 2, 1, 2));
}

TEST(Picture, PlanesAreThreeConsecutiveColourPlanes) {
    const Picture p = numbered(3, 2, 24);
    const std::vector<std::uint8_t> planes = p.toPlanes();
    ASSERT_EQ(planes.size(), 18u);
    // Plane k holds channel k, rows top-down without padding.
    EXPECT_EQ(planes[0], at(p, 0, 0, 0));
    EXPECT_EQ(planes[6 + 4], at(p, 1, 1, 1));
    EXPECT_EQ(planes[12 + 5], at(p, 2, 1, 2));
    std::vector<std::uint8_t> changed = planes;
    changed[12 + 5] = 7;
    Picture q = p;
    q.fromPlanes(changed);
    EXPECT_EQ(at(q, 2, 1, 2), 7);
    EXPECT_EQ(at(q, 2, 1, 1), at(p, 2, 1, 1));
    EXPECT_THROW(q.fromPlanes(std::vector<std::uint8_t>(5)), ImagingError);
}

TEST(Picture, GreyPictureGivesItsPlaneThreeTimes) {
    const Picture p = numbered(2, 2, 8);
    const std::vector<std::uint8_t> planes = p.toPlanes();
    ASSERT_EQ(planes.size(), 12u);
    EXPECT_EQ(planes[3], at(p, 1, 1));
    EXPECT_EQ(planes[4 + 3], at(p, 1, 1));
    EXPECT_EQ(planes[8 + 3], at(p, 1, 1));
}

TEST(Picture, FromPixelsHonoursSourceStride) {
    const std::uint8_t src[] = {1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11, 12, 99, 99};
    const Picture p = Picture::fromPixels(src, 2, 2, 24, 8);
    EXPECT_EQ(at(p, 1, 0, 2), 6);
    EXPECT_EQ(at(p, 0, 1, 0), 7);
    EXPECT_THROW(Picture::fromPixels(src, 3, 2, 24, 8), ImagingError);
}

namespace {

// The area average worked out pixel by pixel in floating point: the mean of the source pixels
// whose centres fall inside the output pixel's box.
std::uint8_t boxReference(const Picture& src, int w, int h, int ox, int oy, int k) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const double cx = (x + 0.5) * w / src.width(), cy = (y + 0.5) * h / src.height();
            if (cx >= ox && cx < ox + 1 && cy >= oy && cy < oy + 1)
                sum += at(src, x, y, k), ++n;
        }
    return static_cast<std::uint8_t>(std::floor(sum / n + 0.5));
}

Picture noise(int w, int h, int bpp, std::uint32_t seed) {
    Picture p(w, h, bpp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * p.channels(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            p.row(y)[x] = static_cast<std::uint8_t>(seed >> 24);
        }
    return p;
}

}  // namespace

TEST(Picture, BoxDownscaleMatchesTheAreaAverage) {
    struct Case {
        int sw, sh, bpp, w, h;
    };
    for (const Case& c : {Case{8, 6, 24, 4, 3}, Case{37, 23, 24, 10, 7}, Case{31, 17, 8, 9, 5}, Case{13, 11, 24, 13, 4},
                          Case{50, 3, 8, 1, 1}, Case{29, 19, 24, 28, 18},
                          // Boxes of one or two pixels each way, as a live frame in the view.
                          Case{37, 23, 24, 25, 16}, Case{31, 17, 8, 20, 12}, Case{96, 64, 24, 59, 39},
                          // ... and rows without padding, the last pixel's box at the source's end.
                          Case{96, 64, 24, 60, 40}, Case{5, 3, 24, 4, 2}, Case{2, 2, 24, 1, 1},
                          // The largest box summed in 32 bits and divided by its reciprocal, and
                          // boxes beyond it.
                          Case{2895, 1, 8, 1, 1}, Case{60, 50, 24, 1, 1}, Case{300, 200, 24, 3, 2},
                          // Boxes of more rows than 16-bit column sums hold.
                          Case{1, 2000, 8, 1, 1}, Case{2, 600, 24, 1, 2}}) {
        const Picture src = noise(c.sw, c.sh, c.bpp, static_cast<std::uint32_t>(c.sw * 131 + c.w));
        Picture out(3, 3, 8);  // another size and depth: replaced
        boxDownscale(src, out, c.w, c.h);
        ASSERT_EQ(out.width(), c.w);
        ASSERT_EQ(out.height(), c.h);
        ASSERT_EQ(out.bitsPerPixel(), c.bpp);
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int k = 0; k < out.channels(); ++k)
                    wrong += std::abs(at(out, x, y, k) - boxReference(src, c.w, c.h, x, y, k)) > 0;
        EXPECT_EQ(wrong, 0) << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
        for (int y = 0; y < c.h; ++y)
            for (int i = c.w * out.channels(); i < out.stride(); ++i)
                EXPECT_EQ(out.row(y)[i], 0) << "row padding";
    }
    Picture out;
    EXPECT_THROW(boxDownscale(Picture(4, 4, 24), out, 5, 2), ImagingError);
    EXPECT_THROW(boxDownscale(Picture(4, 4, 24), out, 0, 2), ImagingError);
    EXPECT_THROW(boxDownscale(Picture(), out, 1, 1), ImagingError);
}

TEST(Picture, FingerprintSeesEveryPixelButNotThePadding) {
    const Picture base = noise(21, 9, 24, 7);  // 63 bytes a row, one padding byte
    const std::uint64_t print = pixelFingerprint(base);
    EXPECT_EQ(pixelFingerprint(Picture(base)), print);
    Picture padded = base;
    padded.row(4)[63] ^= 0xff;
    EXPECT_EQ(pixelFingerprint(padded), print);
    for (int y = 0; y < base.height(); ++y)
        for (int i = 0; i < 63; ++i) {
            Picture changed = base;
            changed.row(y)[i] ^= 1;
            ASSERT_NE(pixelFingerprint(changed), print) << "byte " << i << " of row " << y;
        }
    EXPECT_NE(pixelFingerprint(Picture(4, 6, 8)), pixelFingerprint(Picture(6, 4, 8)));
}
