#pragma once
// Plane geometry of the normaliser: points, similarity transforms and resampling.
#include <cstdint>

#include "Picture.h"

namespace zrv::imaging {

struct PointF {
    double x = 0;
    double y = 0;
};

// x' = a·x − b·y + tx, y' = b·x + a·y + ty: a rotation by atan2(b, a), a uniform scale by
// hypot(a, b) and a translation. Points are pixel centres: (0, 0) is the middle of the top-left
// pixel.
struct Similarity {
    double a = 1, b = 0, tx = 0, ty = 0;

    PointF apply(PointF p) const { return {a * p.x - b * p.y + tx, b * p.x + a * p.y + ty}; }
    double scale() const;
    double angle() const;  // radians
    Similarity inverse() const;

    // The one similarity taking s1 to d1 and s2 to d2; s1 and s2 must differ.
    static Similarity fromTwoPoints(PointF s1, PointF s2, PointF d1, PointF d2);
};

// What a warp makes of the output pixels that fall outside the source: one colour, or, with
// `continueBorder`, the source's border carried outward (the colour is then not used).
struct Fill {
    std::uint8_t blue = 255, green = 255, red = 255;
    bool continueBorder = false;
};
constexpr Fill kContinueBorder{255, 255, 255, true};

// Makes a width × height picture (with `src`'s depth) whose pixel (u, v) shows `src` at
// dstToSrc(u, v), read bilinearly. Where the transform shrinks by more than 1.5 the source is
// first averaged over square blocks, so fine detail does not alias. An output pixel whose
// position falls inside a pixel of `src` reads `src` (at its border the nearest edge pixels);
// every other comes out as `fill`. A continued border gives such a pixel the mean of the stretch
// of the source's outline nearest to it (a band about one output pixel deep), a stretch that
// widens with the distance from the outline: next to the edge it continues what the edge shows,
// farther out it blurs into the colour of the edge around it, so a uniform backdrop stays
// uniform and hair or a shoulder at the edge fades out instead of running on in streaks.
Picture warp(const Picture& src, const Similarity& dstToSrc, int width, int height, Fill fill = {});

// The output pixels [x0, x1) × [y0, y1) of a warp, each as the whole warp makes it; the others
// come out as the fill colour.
struct OutputPart {
    int x0, y0, x1, y1;
};
Picture warpPart(const Picture& src, const Similarity& dstToSrc, int width, int height, Fill fill,
                 const OutputPart& part);

// A still as a warp reads it: its size and depth, and its pixels over a rectangle, possibly at
// a reduced scale. A decoded picture gives itself; a still kept as JPEG decodes only the part a
// warp covers, at the scale the warp shrinks to (StillJpeg, Jpeg.h).
class StillSource {
public:
    virtual ~StillSource() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int bitsPerPixel() const = 0;
    bool empty() const { return width() <= 0 || height() <= 0; }

    // The pixels over [x0, x1) × [y0, y1) of the still, at 1/by of its scale for some by (1, 2,
    // 4 or 8) no larger than `largestBy`: pixel (i, j) of the result covers the still's pixels
    // by·(ox + i) … by·(ox + i) + by − 1 across, likewise down. The result may be `storage` or
    // a picture the source holds.
    struct Pixels {
        const Picture* picture;
        int by, ox, oy;
    };
    virtual Pixels pixels(int largestBy, int x0, int y0, int x1, int y1, Picture& storage) const = 0;
};

// A decoded picture as a still source: always itself, at full scale.
class PictureSource : public StillSource {
public:
    explicit PictureSource(const Picture& p) : p_(p) {}
    int width() const override { return p_.width(); }
    int height() const override { return p_.height(); }
    int bitsPerPixel() const override { return p_.bitsPerPixel(); }
    Pixels pixels(int, int, int, int, int, Picture&) const override { return {&p_, 1, 0, 0}; }

private:
    const Picture& p_;
};

// warp over a still source, the result at `bitsPerPixel` (8 or 24). With a PictureSource of the
// same depth it is warp itself.
Picture warp(const StillSource& src, const Similarity& dstToSrc, int width, int height, int bitsPerPixel,
             Fill fill = {}, const OutputPart* part = nullptr);

// How the output rectangle of a warp lies over the source: the bounding box of its footprint
// in source pixels.
struct Footprint {
    double left, top, right, bottom;
};
Footprint footprintOf(const Similarity& dstToSrc, int width, int height);

// Block sums of several rows: adds the `n` bytes of `row` to the column sums `columns`, or
// starts them with it when `first`. Sixteen bytes at a time with SSE2.
void addRowToColumns(const std::uint8_t* row, std::uint16_t* columns, std::size_t n, bool first);

// Adds the channels of n three-channel pixels (or column sums of such pixels) from p to
// sums[0..2], summing in registers; returns p past them.
template <class T>
const T* addRunOfThree(const T* p, int n, std::uint32_t* sums) {
    std::uint32_t b0 = 0, b1 = 0, b2 = 0;
    for (int i = 0; i < n; ++i, p += 3) {
        b0 += p[0];
        b1 += p[1];
        b2 += p[2];
    }
    sums[0] += b0;
    sums[1] += b1;
    sums[2] += b2;
    return p;
}

}  // namespace zrv::imaging
