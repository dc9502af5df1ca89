#include "FacePatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zrv::imaging {

namespace {

// Where the patch of a face box lies on the picture: the box patchFace wide, the margin round it.
Similarity patchPlacement(const Rect& face, int patchFace) {
    const double scale = double(face.width) / patchFace;  // picture pixels per patch pixel
    const int margin = static_cast<int>(kPatchMargin * patchFace);
    Similarity toPicture;
    toPicture.a = scale;
    toPicture.b = 0;
    toPicture.tx = face.x - margin * scale + (scale - 1) / 2;
    toPicture.ty = face.y - margin * scale + (scale - 1) / 2;
    return toPicture;
}

}  // namespace

// The patch is cut from the colour (or grey) picture and only then turned grey, so a large
// still is never converted at its full size.
FacePatch facePatch(const Picture& picture, const Rect& face, int patchFace) {
    const int side = patchSide(patchFace);
    FacePatch p;
    p.patchToPicture = patchPlacement(face, patchFace);
    p.grey = warp(picture, p.patchToPicture, side, side, Fill{128, 128, 128}).toGrey();
    return p;
}

// The same patch for live frames, turned grey first: only the part of the frame the patch
// covers, and then one channel to interpolate instead of three (a third of the work; the
// two orders differ by rounding only).
FacePatch liveFacePatch(const Picture& picture, const Rect& face, int patchFace, const OutputPart* needed) {
    const int side = patchSide(patchFace);
    const Similarity toPicture = patchPlacement(face, patchFace);
    const OutputPart all{0, 0, side, side};
    const OutputPart& part = needed ? *needed : all;
    const double scale = toPicture.a;
    // Every source position the patch reads, plus a pixel for the interpolation's taps.
    const int x0 = static_cast<int>(std::floor(toPicture.tx)) - 1;
    const int y0 = static_cast<int>(std::floor(toPicture.ty)) - 1;
    const int x1 = static_cast<int>(std::ceil(toPicture.tx + side * scale)) + 2;
    const int y1 = static_cast<int>(std::ceil(toPicture.ty + side * scale)) + 2;
    // A patch shrunk with block averaging, or reaching past the frame (whose fill is decided
    // on the frame's own edges), is made as a still's is.
    if (scale > 1.5 || picture.bitsPerPixel() != 24 || x0 < 0 || y0 < 0 || x1 > picture.width() ||
        y1 > picture.height()) {
        FacePatch p;
        p.patchToPicture = toPicture;
        p.grey = warpPart(picture, toPicture, side, side, Fill{128, 128, 128}, part).toGrey();
        return p;
    }
    // The cut keeps its place whatever part is made (so the resampling is the same), and only
    // the frame under that part (and the interpolation's taps) is turned grey.
    Picture cut(x1 - x0, y1 - y0, 8);
    const int cx0 = std::max(x0, static_cast<int>(std::floor(toPicture.tx + part.x0 * scale)) - 1);
    const int cy0 = std::max(y0, static_cast<int>(std::floor(toPicture.ty + part.y0 * scale)) - 1);
    const int cx1 = std::min(x1, static_cast<int>(std::ceil(toPicture.tx + part.x1 * scale)) + 2);
    const int cy1 = std::min(y1, static_cast<int>(std::ceil(toPicture.ty + part.y1 * scale)) + 2);
    for (int y = cy0; y < cy1; ++y) {
        const std::uint8_t* s = picture.row(y) + 3 * cx0;
        std::uint8_t* d = cut.row(y - y0) + (cx0 - x0);
        for (int x = cx0; x < cx1; ++x, s += 3)
            *d++ = static_cast<std::uint8_t>((s[0] * 117 + s[1] * 601 + s[2] * 306 + 512) >> 10);
    }
    Similarity onCut = toPicture;
    onCut.tx -= x0;
    onCut.ty -= y0;
    FacePatch p;
    p.patchToPicture = toPicture;
    p.grey = warpPart(cut, onCut, side, side, Fill{128, 128, 128}, part);
    return p;
}

// Eye centre by agreement of image gradients: the centre of a dark disc is where the most
// gradient directions point away from it (Timm and Barth), weighted by how dark it is there.
PointF refineCentre(const Picture& g, PointF guess, double radius, double pull) {
    const int r = static_cast<int>(std::ceil(radius));
    const int cx = static_cast<int>(std::lround(guess.x)), cy = static_cast<int>(std::lround(guess.y));
    const int x0 = std::max(1, cx - 2 * r), x1 = std::min(g.width() - 2, cx + 2 * r);
    const int y0 = std::max(1, cy - 2 * r), y1 = std::min(g.height() - 2, cy + 2 * r);
    if (x1 <= x0 || y1 <= y0)
        return guess;
    struct Grad {
        int x, y;
        double gx, gy, m;
    };
    std::vector<Grad> grads;
    double magSum = 0, magSq = 0;
    int count = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double gx = (g.row(y)[x + 1] - g.row(y)[x - 1]) * 0.5;
            const double gy = (g.row(y + 1)[x] - g.row(y - 1)[x]) * 0.5;
            const double m = std::sqrt(gx * gx + gy * gy);
            magSum += m;
            magSq += m * m;
            ++count;
            if (m > 0)
                grads.push_back({x, y, gx / m, gy / m, m});
        }
    const double mean = magSum / count, sd = std::sqrt(std::max(0.0, magSq / count - mean * mean));
    // Only strong gradients vote (the iris rim), not the skin's noise.
    std::vector<Grad> strong;
    for (const Grad& gr : grads)
        if (gr.m > mean + 0.3 * sd)
            strong.push_back(gr);
    const double reach2 = 4 * radius * radius;
    double best = -1;
    PointF bestP = guess;
    for (int y = std::max(y0, cy - r); y <= std::min(y1, cy + r); ++y)
        for (int x = std::max(x0, cx - r); x <= std::min(x1, cx + r); ++x) {
            // Sum over gradients of the squared cosine between the gradient and the direction
            // from (x, y) to it, for those pointing away: (d·g)² / |d|², no root needed.
            double s = 0;
            for (const Grad& gr : strong) {
                const double dx = gr.x - x, dy = gr.y - y;
                const double n2 = dx * dx + dy * dy;
                if (n2 < 1 || n2 > reach2)
                    continue;
                const double dot = dx * gr.gx + dy * gr.gy;
                if (dot > 0)
                    s += dot * dot / n2;
            }
            s /= std::max<std::size_t>(1, strong.size());
            const double dark = (255.0 - g.row(y)[x]) / 255.0;
            const double dist2 = (x - guess.x) * (x - guess.x) + (y - guess.y) * (y - guess.y);
            const double score = s * dark * std::exp(-pull * dist2 / (radius * radius));
            if (score > best) {
                best = score;
                bestP = {double(x), double(y)};
            }
        }
    return bestP;
}

}  // namespace zrv::imaging
