#include <gtest/gtest.h>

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
    }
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
