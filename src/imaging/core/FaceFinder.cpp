#include "FaceFinder.h"

#include <algorithm>
#include <cmath>

#include "Geometry.h"

namespace zrv::imaging {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The face patch: the face box is resampled to this width (plus a margin) before the eyes
// are searched, so eye search works at one scale whatever the picture's size.
constexpr int kPatchFace = 160;
constexpr double kPatchMargin = 0.15;  // of the face width, on every side

// Where the eye centres sit in a frontal-face detection box, as shares of the box: the
// average placement of this cascade's boxes on near-frontal faces (measured once, by
// scripts/bench.sh eyes, and not per picture).
constexpr double kPriorEyeX[2] = {0.318, 0.70};
constexpr double kPriorEyeY = 0.40;
// The eye cascade's box holds the brow and sits a little to the picture's left of the eye:
// the eye centre lies below and right of the box's middle.
constexpr double kEyeBoxCentreX = 0.57, kEyeBoxCentreY = 0.57;
constexpr double kEyeDetectorWeight = 0.7;
constexpr int kMinEyesSeen = 1;
constexpr double kIrisWeight = 0.5;
constexpr double kIrisDrop = 0.008;  // of the face width

struct Patch {
    Picture grey;
    Similarity patchToPicture;
};

Patch facePatch(const Picture& grey, const Rect& face) {
    const double scale = double(face.width) / kPatchFace;  // picture pixels per patch pixel
    const int margin = static_cast<int>(kPatchMargin * kPatchFace);
    const int side = kPatchFace + 2 * margin;
    Patch p;
    p.patchToPicture.a = scale;
    p.patchToPicture.b = 0;
    p.patchToPicture.tx = face.x - margin * scale + (scale - 1) / 2;
    p.patchToPicture.ty = face.y - margin * scale + (scale - 1) / 2;
    p.grey = warp(grey, p.patchToPicture, side, side, Fill{128, 128, 128});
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
        double gx, gy;
    };
    std::vector<Grad> grads;
    double magSum = 0, magSq = 0;
    int count = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double gx = (g.row(y)[x + 1] - g.row(y)[x - 1]) * 0.5;
            const double gy = (g.row(y + 1)[x] - g.row(y - 1)[x]) * 0.5;
            const double m = std::hypot(gx, gy);
            magSum += m;
            magSq += m * m;
            ++count;
            if (m > 0)
                grads.push_back({x, y, gx / m, gy / m});
        }
    const double mean = magSum / count, sd = std::sqrt(std::max(0.0, magSq / count - mean * mean));
    // Only strong gradients vote (the iris rim), not the skin's noise.
    std::vector<Grad> strong;
    for (const Grad& gr : grads) {
        const double gx = (g.row(gr.y)[gr.x + 1] - g.row(gr.y)[gr.x - 1]) * 0.5;
        const double gy = (g.row(gr.y + 1)[gr.x] - g.row(gr.y - 1)[gr.x]) * 0.5;
        if (std::hypot(gx, gy) > mean + 0.3 * sd)
            strong.push_back(gr);
    }
    double best = -1;
    PointF bestP = guess;
    for (int y = std::max(y0, cy - r); y <= std::min(y1, cy + r); ++y)
        for (int x = std::max(x0, cx - r); x <= std::min(x1, cx + r); ++x) {
            double s = 0;
            for (const Grad& gr : strong) {
                const double dx = gr.x - x, dy = gr.y - y;
                const double n = std::hypot(dx, dy);
                if (n < 1 || n > 2 * radius)
                    continue;
                const double dot = (dx * gr.gx + dy * gr.gy) / n;
                if (dot > 0)
                    s += dot * dot;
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

}  // namespace

FaceFinder::FaceFinder(const FaceFinderTexts& texts)
    : face_(Cascade::parse(texts.face)), eye_(Cascade::parse(texts.eye)) {}

void FaceFinder::setParameter(int id, int value) {
    switch (id) {
    case 11: limitRoll_ = value != 0; break;
    case 12: maxRollDegrees_ = std::clamp(value, 0, 90); break;
    default: break;  // other ids are accepted and have no effect
    }
}

bool FaceFinder::findStill(const Picture& picture, EyePair& eyes) { return find(picture, eyes, false); }
bool FaceFinder::findLive(const Picture& picture, EyePair& eyes) { return find(picture, eyes, true); }

bool FaceFinder::eyesInFace(const Picture& grey, const Rect& face, EyePair& eyes) const {
    const Patch patch = facePatch(grey, face);
    const double m = kPatchMargin * kPatchFace;
    PointF found[2];
    int eyesSeen = 0;
    for (int side = 0; side < 2; ++side) {
        const PointF prior{m + kPriorEyeX[side] * kPatchFace, m + kPriorEyeY * kPatchFace};
        DetectOptions o;
        o.scaleStep = 1.08;
        o.minSize = static_cast<int>(0.16 * kPatchFace);
        o.maxSize = static_cast<int>(0.42 * kPatchFace);
        o.minNeighbours = 1;
        o.groupEps = 0.3;
        const int rw = static_cast<int>(0.52 * kPatchFace), rh = static_cast<int>(0.5 * kPatchFace);
        o.region = {static_cast<int>(prior.x - rw / 2.0), static_cast<int>(prior.y - rh / 2.0), rw, rh};
        const std::vector<Detection> cands = options_.eyeCascade ? detect(eye_, patch.grey, o) : std::vector<Detection>{};
        PointF estimate = prior;
        double bestScore = -1e9;
        for (const Detection& d : cands) {
            const PointF c{d.box.x + (d.box.width - 1) * kEyeBoxCentreX, d.box.y + (d.box.height - 1) * kEyeBoxCentreY};
            const double dist = std::hypot(c.x - prior.x, c.y - prior.y) / kPatchFace;
            const double score = std::log(1.0 + d.neighbours) - 12.0 * dist * dist;
            if (score > bestScore) {
                bestScore = score;
                estimate = c;
            }
        }
        eyesSeen += !cands.empty();
        if (!cands.empty()) {
            // The detector and the face box err largely independently: weigh them together.
            estimate = {kEyeDetectorWeight * estimate.x + (1 - kEyeDetectorWeight) * prior.x,
                        kEyeDetectorWeight * estimate.y + (1 - kEyeDetectorWeight) * prior.y};
        }
        if (!cands.empty() && options_.refineCentre) {
            // The iris centre sits a little above the centre of the eye opening (the upper lid
            // covers more of it); half of the iris estimate, moved down by that, joins in.
            const PointF r = refineCentre(patch.grey, estimate, 0.035 * kPatchFace, 1.0);
            estimate = {kIrisWeight * r.x + (1 - kIrisWeight) * estimate.x,
                        kIrisWeight * (r.y + kIrisDrop * kPatchFace) + (1 - kIrisWeight) * estimate.y};
        }
        found[side] = patch.patchToPicture.apply(estimate);
    }
    eyes.x1 = static_cast<int>(std::lround(found[0].x));
    eyes.y1 = static_cast<int>(std::lround(found[0].y));
    eyes.x2 = static_cast<int>(std::lround(found[1].x));
    eyes.y2 = static_cast<int>(std::lround(found[1].y));
    eyes.faceLeft = face.x;
    eyes.faceTop = face.y;
    eyes.faceRight = face.x + face.width - 1;
    eyes.faceBottom = face.y + face.height - 1;
    eyes.eyeDistance = static_cast<int>(std::hypot(double(eyes.x2 - eyes.x1), double(eyes.y2 - eyes.y1)));
    if (limitRoll_) {
        const double roll = std::atan2(double(eyes.y2 - eyes.y1), double(eyes.x2 - eyes.x1)) * 180 / kPi;
        if (std::fabs(roll) > maxRollDegrees_)
            return false;
    }
    // A face box in which not one eye can be found is taken for a false detection.
    return eyes.x1 < eyes.x2 && eyesSeen >= kMinEyesSeen;
}

bool FaceFinder::find(const Picture& picture, EyePair& eyes, bool live) {
    eyes = EyePair{};
    if (picture.empty())
        return false;
    const Picture grey = picture.toGrey();
    const int working = live ? options_.liveWorkingSize : options_.workingSize;
    const double shrink = std::max(1.0, double(std::max(grey.width(), grey.height())) / working);
    const int sw = std::max(1, static_cast<int>(grey.width() / shrink));
    const int sh = std::max(1, static_cast<int>(grey.height() / shrink));
    const Picture small = shrink > 1 ? resizeGrey(grey, sw, sh) : grey;
    // Live frames use the same face cascade (the eye search is calibrated on its boxes) on a
    // smaller working picture with coarser scale steps.
    const Cascade& cascade = face_;
    DetectOptions o;
    o.scaleStep = live ? 1.25 : 1.1;
    // A live frame of a sitter shows a large face; a still may hold a small one.
    const double share = live ? options_.liveMinFaceShare : options_.minFaceShare;
    o.minSize = std::max(cascade.windowWidth(), static_cast<int>(share * std::min(sw, sh)));
    // Five merged windows: textures (coins, gravel) rarely hold that many at one place.
    o.minNeighbours = live ? 3 : 5;
    std::vector<Detection> faces;
    if (live && lastLiveFace_.width > 0) {
        // Faces move little between frames: look around the last one first.
        DetectOptions near = o;
        const Rect& f = lastLiveFace_;
        near.region = {f.x - f.width / 2, f.y - f.height / 2, 2 * f.width, 2 * f.height};
        near.minSize = std::max(o.minSize, static_cast<int>(0.7 * f.width));
        near.maxSize = static_cast<int>(1.45 * f.width);
        faces = detect(cascade, small, near);
    }
    if (faces.empty())
        faces = detect(cascade, small, o);
    if (live)
        lastLiveFace_ = Rect{};
    if (faces.empty())
        return false;
    // The main person: the largest face among those well supported.
    const Detection* best = nullptr;
    for (const Detection& d : faces)
        if (!best || d.box.width * std::min(d.neighbours, 12) > best->box.width * std::min(best->neighbours, 12))
            best = &d;
    const Rect face{static_cast<int>(best->box.x * shrink), static_cast<int>(best->box.y * shrink),
                    static_cast<int>(best->box.width * shrink), static_cast<int>(best->box.height * shrink)};
    const bool found = eyesInFace(grey, face, eyes);
    if (live && found)
        lastLiveFace_ = best->box;
    return found;
}

double FaceFinder::faceness(const Picture& picture, const EyePair& eyes) const {
    if (picture.empty() || eyes.empty())
        return 0;
    const double d = std::hypot(double(eyes.x2 - eyes.x1), double(eyes.y2 - eyes.y1));
    if (d < 4)
        return 0;
    // Level the face on its eyes into one detector window, then let the cascade judge a few
    // nearby placements; the deepest stage reached (and the margin past the last) is the score.
    const Picture grey = picture.toGrey();
    const int win = face_.windowWidth();
    const double faceW = d / (kPriorEyeX[1] - kPriorEyeX[0]);
    double best = 0;
    for (double s : {0.92, 1.0, 1.08}) {
        const int side = static_cast<int>(std::lround(win * 1.5));
        const double pxPerWin = faceW * s / win;  // picture pixels per window pixel
        const double ang = std::atan2(double(eyes.y2 - eyes.y1), double(eyes.x2 - eyes.x1));
        Similarity t;
        t.a = pxPerWin * std::cos(ang);
        t.b = pxPerWin * std::sin(ang);
        const double off = (side - win) / 2.0;
        // Window point of the first eye's prior goes onto the first eye.
        const PointF wEye{off + kPriorEyeX[0] * win, off + kPriorEyeY * win};
        t.tx = eyes.x1 - (t.a * wEye.x - t.b * wEye.y);
        t.ty = eyes.y1 - (t.b * wEye.x + t.a * wEye.y);
        const Picture patch = warp(grey, t, side, side, Fill{128, 128, 128});
        const IntegralImage ii(patch);
        const Cascade::Prepared prep = face_.prepare(ii.stride());
        const int c = static_cast<int>(off);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                double margin = 0;
                const int passed = face_.evaluate(prep, ii, c + dx, c + dy, &margin);
                double v = double(passed) / face_.stageCount();
                if (passed == face_.stageCount())
                    v = 0.8 + 0.2 * std::min(1.0, margin / 2.0);
                else
                    v *= 0.8;
                best = std::max(best, v);
            }
    }
    return 10.0 * best;
}

}  // namespace zrv::imaging
