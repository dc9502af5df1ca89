#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zrv::imaging {

void addRowToColumns(const std::uint8_t* row, std::uint16_t* columns, std::size_t n, bool first) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        __m128i* lo = reinterpret_cast<__m128i*>(columns + i);
        __m128i* hi = reinterpret_cast<__m128i*>(columns + i + 8);
        const __m128i l = first ? zero : _mm_loadu_si128(lo);
        const __m128i h = first ? zero : _mm_loadu_si128(hi);
        _mm_storeu_si128(lo, _mm_add_epi16(l, _mm_unpacklo_epi8(b, zero)));
        _mm_storeu_si128(hi, _mm_add_epi16(h, _mm_unpackhi_epi8(b, zero)));
    }
#endif
    for (; i < n; ++i)
        columns[i] = static_cast<std::uint16_t>((first ? 0 : columns[i]) + row[i]);
}


double Similarity::scale() const { return std::hypot(a, b); }
double Similarity::angle() const { return std::atan2(b, a); }

Similarity Similarity::inverse() const {
    const double d = a * a + b * b;
    Similarity r;
    r.a = a / d;
    r.b = -b / d;
    // Inverse translation: −R⁻¹·t.
    r.tx = -(r.a * tx - r.b * ty);
    r.ty = -(r.b * tx + r.a * ty);
    return r;
}

Similarity Similarity::fromTwoPoints(PointF s1, PointF s2, PointF d1, PointF d2) {
    const double sx = s2.x - s1.x, sy = s2.y - s1.y;
    const double dx = d2.x - d1.x, dy = d2.y - d1.y;
    const double n = sx * sx + sy * sy;
    if (n <= 0)
        throw ImagingError("the two source points coincide");
    // (a + ib) = (d2 − d1) / (s2 − s1) as complex numbers.
    Similarity t;
    t.a = (dx * sx + dy * sy) / n;
    t.b = (dy * sx - dx * sy) / n;
    t.tx = d1.x - (t.a * s1.x - t.b * s1.y);
    t.ty = d1.y - (t.b * s1.x + t.a * s1.y);
    return t;
}

Footprint footprintOf(const Similarity& t, int width, int height) {
    const PointF c[4] = {t.apply({0, 0}), t.apply({double(width - 1), 0}),
                         t.apply({0, double(height - 1)}), t.apply({double(width - 1), double(height - 1)})};
    Footprint f{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const PointF& p : c) {
        f.left = std::min(f.left, p.x);
        f.right = std::max(f.right, p.x);
        f.top = std::min(f.top, p.y);
        f.bottom = std::max(f.bottom, p.y);
    }
    return f;
}

namespace {

// Averages blocks of factor × factor source pixels over the rectangle [x0, x1) × [y0, y1).
// Partial blocks at the right and bottom average what they hold.
Picture reduce(const Picture& src, int factor, int x0, int y0, int x1, int y1) {
    const int c = src.channels();
    const int w = (x1 - x0 + factor - 1) / factor, h = (y1 - y0 + factor - 1) / factor;
    Picture out(w, h, src.bitsPerPixel());
    std::vector<std::uint32_t> acc(static_cast<std::size_t>(w) * c);
    // Blocks of several rows: the rows summed down each column first, sixteen bytes at a time,
    // then the blocks along that one row. Whole numbers, so the same sums in any order.
    const std::size_t span = static_cast<std::size_t>(x1 - x0) * c;
    std::vector<std::uint16_t> columns;
    for (int by = 0; by < h; ++by) {
        std::fill(acc.begin(), acc.end(), 0);
        const int yStart = y0 + by * factor, yEnd = std::min(y1, yStart + factor);
        int y = yStart;  // the first row not summed yet
        if (factor == 2 && c == 3 && yEnd - yStart == 2) {
            // Halving colour (the eye regression's patches, many a still): each whole block's
            // four pixels added and rounded at once, per channel; a last half block as below.
            const std::uint8_t* r0 = src.row(yStart) + static_cast<std::size_t>(x0) * 3;
            const std::uint8_t* r1 = src.row(yStart + 1) + static_cast<std::size_t>(x0) * 3;
            std::uint8_t* d = out.row(by);
            const int whole = (x1 - x0) / 2;
            for (int bx = 0; bx < whole; ++bx, r0 += 6, r1 += 6, d += 3)
                for (int k = 0; k < 3; ++k)
                    d[k] = static_cast<std::uint8_t>(
                        (std::uint32_t(r0[k]) + r0[k + 3] + r1[k] + r1[k + 3] + 2) >> 2);
            if (whole < w)
                for (int k = 0; k < 3; ++k)
                    d[k] = static_cast<std::uint8_t>((std::uint32_t(r0[k]) + r1[k] + 1) >> 1);
            continue;
        }
        if (yEnd - yStart > 1 && factor <= 257) {
            columns.resize(span);
            for (; y < yEnd; ++y)
                addRowToColumns(src.row(y) + static_cast<std::size_t>(x0) * c, columns.data(), span, y == yStart);
            const std::uint16_t* s = columns.data();
            std::uint32_t* a = acc.data();
            for (int bx = 0; bx < w; ++bx, a += c) {
                const int n = std::min(factor, x1 - x0 - bx * factor);
                if (c == 3) {
                    s = addRunOfThree(s, n, a);
                } else {
                    for (int k = 0; k < c; ++k) {
                        std::uint32_t g = 0;
                        for (int i = 0; i < n; ++i)
                            g += s[i * c + k];
                        a[k] = g;
                    }
                    s += std::size_t(n) * c;
                }
            }
        }
        for (; y < yEnd; ++y) {
            // Block by block along the row, summing in registers.
            const std::uint8_t* s = src.row(y) + static_cast<std::size_t>(x0) * c;
            std::uint32_t* a = acc.data();
            for (int bx = 0; bx < w; ++bx, a += c) {
                const int n = std::min(factor, x1 - x0 - bx * factor);
                if (c == 3) {
                    s = addRunOfThree(s, n, a);
                } else {
                    std::uint32_t g = 0;
                    for (int i = 0; i < n; ++i)
                        g += s[i];
                    s += n;
                    a[0] += g;
                }
            }
        }
        std::uint8_t* d = out.row(by);
        const std::uint32_t rows = static_cast<std::uint32_t>(yEnd - yStart);
        for (int bx = 0; bx < w; ++bx) {
            const std::uint32_t cnt = rows * static_cast<std::uint32_t>(std::min(factor, x1 - x0 - bx * factor));
            if ((cnt & (cnt - 1)) == 0) {
                // Whole blocks of a factor of two (the common one): the same quotient by a shift.
                const int shift = __builtin_ctz(cnt);
                for (int k = 0; k < c; ++k)
                    d[bx * c + k] = static_cast<std::uint8_t>((acc[bx * c + k] + cnt / 2) >> shift);
                continue;
            }
            for (int k = 0; k < c; ++k)
                d[bx * c + k] = static_cast<std::uint8_t>((acc[bx * c + k] + cnt / 2) / cnt);
        }
    }
    return out;
}

// The source's outline as one loop of cells, one per edge pixel: along the top from the left,
// down the right side, along the bottom from the right, up the left side. A cell holds the sum
// of `band` pixels from its edge pixel inward. Sums of sums along the loop give a tent-weighted
// mean of any stretch at once; a tent rather than a flat stretch, so a bright or dark spot on
// the edge fades smoothly instead of drawing the stretch's ends as lines.
class BorderLoop {
public:
    BorderLoop(const Picture& src, int band)
        : w_(src.width()), h_(src.height()), c_(src.channels()),
          band_(std::clamp(band, 1, std::min(src.width(), src.height()))), length_(2 * (w_ + h_)),
          sums_(static_cast<std::size_t>(length_ + 1) * c_, 0), sumsOfSums_(sums_.size(), 0) {
        for (int i = 0; i < length_; ++i) {
            int x, y, dx = 0, dy = 0;
            if (i < w_)
                x = i, y = 0, dy = 1;
            else if (i < w_ + h_)
                x = w_ - 1, y = i - w_, dx = -1;
            else if (i < 2 * w_ + h_)
                x = 2 * w_ + h_ - 1 - i, y = h_ - 1, dy = -1;
            else
                x = 0, y = length_ - 1 - i, dx = 1;
            const std::size_t at = static_cast<std::size_t>(i) * c_, next = at + c_;
            for (int k = 0; k < c_; ++k) {
                sums_[next + k] = sums_[at + k];
                sumsOfSums_[next + k] = sumsOfSums_[at + k] + sums_[at + k];
            }
            for (int j = 0; j < band_; ++j) {
                const std::uint8_t* px = src.row(y + j * dy) + static_cast<std::size_t>(x + j * dx) * c_;
                for (int k = 0; k < c_; ++k)
                    sums_[next + k] += px[k];
            }
        }
    }

    // The continuation at source position (x, y), which lies outside the source.
    void colourAt(double x, double y, std::uint8_t* px) const {
        // The nearest point of the outline (pixel borders, −0.5 … size − 0.5) and its cell.
        const double cx = std::clamp(x, -0.5, w_ - 0.5), cy = std::clamp(y, -0.5, h_ - 0.5);
        double s;
        if (cy <= -0.5)
            s = cx + 0.5;
        else if (cx >= w_ - 0.5)
            s = w_ + cy + 0.5;
        else if (cy >= h_ - 0.5)
            s = w_ + h_ + (w_ - 0.5 - cx);
        else
            s = 2 * w_ + h_ + (h_ - 0.5 - cy);
        const int m = std::min(static_cast<int>(s), length_ - 1);
        // The tent reaches as far along the outline as the point lies off it, and half a band
        // more; 1 is the nearest edge cell alone.
        const double off = std::hypot(x - cx, y - cy);
        const std::int64_t r = std::min<std::int64_t>(length_, 1 + std::lround(0.5 * band_ + kSpread * off));
        // Cell m − d weighs r − |d|: the sum of the stretches m − j … m + j for j < r.
        const std::int64_t count = r * r * band_;
        for (int k = 0; k < c_; ++k) {
            const std::int64_t sum = sumsOfSumsTo(m + r + 1, k) - 2 * sumsOfSumsTo(m + 1, k) + sumsOfSumsTo(m - r + 1, k);
            px[k] = static_cast<std::uint8_t>((sum + count / 2) / count);
        }
    }

private:
    // How far along the outline the tent reaches per pixel of distance from it.
    static constexpr double kSpread = 1.5;

    // Σ over cells j < i of the cells before j, for any i on the loop repeated both ways
    // (i = q·length + r): q whole turns add q times a turn's sum of sums, and each cell passed
    // after them carries the q whole turns' sum as well.
    std::int64_t sumsOfSumsTo(std::int64_t i, int k) const {
        const std::int64_t n = length_;
        const std::int64_t q = i >= 0 ? i / n : -((n - 1 - i) / n), r = i - q * n;
        const std::int64_t turn = sums_[static_cast<std::size_t>(n) * c_ + k];
        return q * sumsOfSums_[static_cast<std::size_t>(n) * c_ + k] + turn * n * q * (q - 1) / 2 +
               sumsOfSums_[static_cast<std::size_t>(r) * c_ + k] + q * turn * r;
    }

    int w_, h_, c_, band_, length_;
    std::vector<std::int64_t> sums_;        // sums_[i]: cells 0 … i − 1
    std::vector<std::int64_t> sumsOfSums_;  // sumsOfSums_[i]: sums_[0] + … + sums_[i − 1]
};

}  // namespace

Picture warp(const Picture& srcIn, const Similarity& dstToSrcIn, int width, int height, Fill fill) {
    return warp(PictureSource(srcIn), dstToSrcIn, width, height, srcIn.bitsPerPixel(), fill);
}

Picture warpPart(const Picture& srcIn, const Similarity& dstToSrcIn, int width, int height, Fill fill,
                 const OutputPart& part) {
    return warp(PictureSource(srcIn), dstToSrcIn, width, height, srcIn.bitsPerPixel(), fill, &part);
}

Picture withDepth(const Picture& p, int bitsPerPixel);

namespace {
// One output pixel between four source pixels; the channel count known at compile time, so
// the channels are worked out one after the other without a loop.
template <int Channels>
inline void bilinear(const std::uint8_t* r0, const std::uint8_t* r1, int x0, int x1, double fx, double fy,
                     std::uint8_t* px) {
    const std::uint8_t* a = r0 + x0 * Channels;
    const std::uint8_t* b = r0 + x1 * Channels;
    const std::uint8_t* c = r1 + x0 * Channels;
    const std::uint8_t* d = r1 + x1 * Channels;
    for (int k = 0; k < Channels; ++k) {
        const double top = a[k] + fx * (b[k] - a[k]);
        const double bot = c[k] + fx * (d[k] - c[k]);
        px[k] = static_cast<std::uint8_t>(std::clamp(top + fy * (bot - top) + 0.5, 0.0, 255.0));
    }
}
}  // namespace

Picture warp(const StillSource& still, const Similarity& dstToSrcIn, int width, int height, int bitsPerPixel,
             Fill fill, const OutputPart* part) {
    Picture out(width, height, bitsPerPixel);
    if (out.empty())
        return out;
    const int c = out.channels();
    const std::uint8_t fillPx[3] = {fill.blue, fill.green, fill.red};
    const std::uint8_t fillGrey = static_cast<std::uint8_t>((fill.blue * 117 + fill.green * 601 + fill.red * 306 + 512) >> 10);

    // The still's pixels where the output covers them (plus a block of margin), at the scale
    // the output shrinks to when the source can give it.
    const double scale = dstToSrcIn.scale();
    int largestBy = 1;
    while (largestBy < 8 && 2 * largestBy <= scale + 1e-9)
        largestBy *= 2;
    Picture given;
    StillSource::Pixels px{nullptr, 1, 0, 0};
    Similarity t = dstToSrcIn;
    if (!still.empty()) {
        const Footprint f = footprintOf(dstToSrcIn, width, height);
        const int margin = 2 * std::max(2, static_cast<int>(std::ceil(scale)));
        const int x0 = std::max(0, static_cast<int>(std::floor(f.left)) - margin);
        const int y0 = std::max(0, static_cast<int>(std::floor(f.top)) - margin);
        const int x1 = std::min(still.width(), static_cast<int>(std::ceil(f.right)) + margin);
        const int y1 = std::min(still.height(), static_cast<int>(std::ceil(f.bottom)) + margin);
        if (x1 > x0 && y1 > y0)
            px = still.pixels(largestBy, x0, y0, x1, y1, given);
    }
    Picture converted;
    const Picture* srcIn = px.picture;
    if (srcIn && srcIn->bitsPerPixel() != bitsPerPixel) {
        converted = withDepth(*srcIn, bitsPerPixel);
        srcIn = &converted;
    }
    if (srcIn && px.by > 1) {
        // Given pixel i is centred on still x by·(ox + i) + (by − 1)/2.
        const double off = (px.by - 1) / 2.0;
        t.a /= px.by;
        t.b /= px.by;
        t.tx = (t.tx - off) / px.by - px.ox;
        t.ty = (t.ty - off) / px.by - px.oy;
    } else if (srcIn && (px.ox || px.oy)) {
        t.tx -= px.ox;
        t.ty -= px.oy;
    }

    const Picture* src = srcIn;
    Picture reduced;
    const int factor = static_cast<int>(std::floor(t.scale() / 1.0 + 1e-9));
    if (srcIn && t.scale() > 1.5 && factor >= 2 && !srcIn->empty()) {
        // Shrink only the part of the source the output covers (plus a block of margin).
        Footprint f = footprintOf(t, width, height);
        int x0 = std::max(0, static_cast<int>(std::floor(f.left)) - factor);
        int y0 = std::max(0, static_cast<int>(std::floor(f.top)) - factor);
        int x1 = std::min(srcIn->width(), static_cast<int>(std::ceil(f.right)) + 2 * factor);
        int y1 = std::min(srcIn->height(), static_cast<int>(std::ceil(f.bottom)) + 2 * factor);
        x0 -= x0 % factor;  // keep blocks on the source's grid, so edges stay where they are
        y0 -= y0 % factor;
        if (x1 > x0 && y1 > y0) {
            reduced = reduce(*srcIn, factor, x0, y0, x1, y1);
            // Reduced pixel i is centred on source x0 + factor·i + (factor − 1)/2.
            const double off = (factor - 1) / 2.0;
            t.a /= factor;
            t.b /= factor;
            t.tx = (t.tx - x0 - off) / factor;
            t.ty = (t.ty - y0 - off) / factor;
            src = &reduced;
        }
    }

    // The outline is read from whatever whole picture of the still is at hand (the picture
    // itself, or the reduced one a kept still holds), so continuing it never decodes the still.
    std::unique_ptr<BorderLoop> border;
    Picture edgeStorage, edgeConverted;
    double edgeBy = 1.0, edgeOff = 0.0;
    if (fill.continueBorder && !still.empty()) {
        const StillSource::Pixels edge = still.pixels(8, 0, 0, still.width(), still.height(), edgeStorage);
        const Picture* e = edge.picture;
        if (e && e->bitsPerPixel() != bitsPerPixel) {
            edgeConverted = withDepth(*e, bitsPerPixel);
            e = &edgeConverted;
        }
        if (e && !e->empty()) {
            edgeBy = edge.by;
            edgeOff = (edge.by - 1) / 2.0;
            // A band about one output pixel deep: as much of the still as one output pixel shows.
            border = std::make_unique<BorderLoop>(*e, static_cast<int>(std::lround(scale / edge.by)));
        }
    }

    const int sw = src ? src->width() : 0, sh = src ? src->height() : 0;
    // Inside or outside is decided on the original still: a position inside a pixel of the
    // still reads the still (taps beyond its border are clamped), any other reads the fill.
    const double limX = still.width() - 0.5, limY = still.height() - 0.5;
    const Similarity& o = dstToSrcIn;
    // A part: every row and pixel outside it is the fill; inside, the row is still walked from
    // its start, so each pixel is the very one the whole warp gives.
    const int u0 = part ? std::clamp(part->x0, 0, width) : 0, u1 = part ? std::clamp(part->x1, u0, width) : width;
    const int v0 = part ? std::clamp(part->y0, 0, height) : 0, v1 = part ? std::clamp(part->y1, v0, height) : height;
    for (int v = 0; v < height; ++v) {
        std::uint8_t* d = out.row(v);
        if (v < v0 || v >= v1 || u0 == u1) {
            for (int u = 0; u < width; ++u)
                if (c == 3)
                    d[3 * u] = fillPx[0], d[3 * u + 1] = fillPx[1], d[3 * u + 2] = fillPx[2];
                else
                    d[u] = fillGrey;
            continue;
        }
        // Walk the row incrementally: the source position moves by (a, b) per output pixel.
        double sx = -t.b * v + t.tx, sy = t.a * v + t.ty;
        double ox = -o.b * v + o.tx, oy = o.a * v + o.ty;
        for (int u = 0; u < width; ++u, sx += t.a, sy += t.b, ox += o.a, oy += o.b) {
            std::uint8_t* px = d + u * c;
            if (u < u0 || u >= u1) {
                if (c == 3)
                    px[0] = fillPx[0], px[1] = fillPx[1], px[2] = fillPx[2];
                else
                    px[0] = fillGrey;
                continue;
            }
            if (!(ox >= -0.5 && oy >= -0.5 && ox < limX && oy < limY) || sw == 0 || sh == 0) {
                if (border)
                    border->colourAt((ox - edgeOff) / edgeBy, (oy - edgeOff) / edgeBy, px);
                else if (c == 3)
                    px[0] = fillPx[0], px[1] = fillPx[1], px[2] = fillPx[2];
                else
                    px[0] = fillGrey;
                continue;
            }
            const double cx = std::clamp(sx, 0.0, sw - 1.0), cy = std::clamp(sy, 0.0, sh - 1.0);
            const int x0 = std::min(static_cast<int>(cx), sw - 1), y0 = std::min(static_cast<int>(cy), sh - 1);
            const int x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
            const double fx = cx - x0, fy = cy - y0;
            const std::uint8_t* r0 = src->row(y0);
            const std::uint8_t* r1 = src->row(y1);
            if (c == 3)
                bilinear<3>(r0, r1, x0, x1, fx, fy, px);
            else
                bilinear<1>(r0, r1, x0, x1, fx, fy, px);
        }
    }
    return out;
}

}  // namespace zrv::imaging
