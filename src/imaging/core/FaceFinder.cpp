#include "FaceFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "FacePatch.h"
#include "Geometry.h"

namespace zrv::imaging {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Working pictures: the picture shrunk to this longest side is searched for faces.
constexpr int kStillWorkingSize = 640;
constexpr int kLiveWorkingSize = 320;
// The smallest face searched, as a share of the working picture's shorter side: a live frame
// of a sitter shows a large face, a still may hold a small one.
constexpr double kStillMinFaceShare = 0.06;
constexpr double kLiveMinFaceShare = 0.2;
constexpr double kCoarseMinFaceShare = 0.2;  // stills' first look, on the halved picture
constexpr std::size_t kLiveCandidates = 4;  // places of a live pre-search searched in full
// Between two searches for the face of live frames, this many frames follow it by its eyes
// alone (found by their grey patches, below), each checked by the face cascade on the face levelled on them (faceness 8 or more:
// every stage passed).
constexpr int kLiveFramesFollowed = 3;
constexpr double kFollowedFaceness = 8.0;
// Followed frames find each eye where a grey patch around it in the frame last searched for its
// eyes matches best: patches of blocks that put this many blocks between the eyes, half and
// three tenths of the eye distance wide and high, moved up to kPatchReach blocks each way. A
// match worse than kPoorPatchMatch grey levels per block, or at the edge of the reach, sends
// the frame to the eye search.
constexpr double kPatchEyeBlocks = 40;
constexpr int kPatchReach = 6;
constexpr double kPoorPatchMatch = 16;

// The face patch's face width (FacePatch.h) for stills.
constexpr int kPatchFace = 160;
constexpr double kEyeScaleStep = 1.08;
// Live frames first search a coarser patch with coarser scale steps.
constexpr int kLivePatchFace = 112;
constexpr double kLiveEyeScaleStep = 1.15;
constexpr double kTrackedEyeSpan = 1.3;  // live frames: eye sizes within this factor of the last

// Where the eye centres sit in a frontal-face detection box, as shares of the box: the
// average placement of this cascade's boxes on near-frontal faces (measured once, by
// scripts/bench.sh eyes, and not per picture).
constexpr double kPriorEyeX[2] = {0.318, 0.70};
constexpr double kPriorEyeY = 0.40;
// The eye cascade's box holds the brow and sits a little to the picture's left of the eye:
// the eye centre lies below and right of the box's middle.
constexpr double kEyeBoxCentreX = 0.57, kEyeBoxCentreY = 0.57;
constexpr double kMaxFaceness = 10;  // FaceFinder::faceness's scale
constexpr int kMinEyesSeen = 1;
constexpr double kIrisDrop = 0.008;  // of the face width

// How the eye estimates are weighed together, fitted with scripts/bench.sh eyes on one half
// of the evaluation pictures and checked on the other.
constexpr double kEyeDetectorWeight = 0.7;  // the eye cascade's centre against the face box's average
constexpr double kIrisWeight = 0.5;         // the iris centre against that blend
constexpr double kEyeLineWeight = 0.5;      // stills: the search on the eye line against the first
// An eye candidate merged from fewer windows than this weighs in proportionally less (its
// centre and the iris search from it): a lone window comes and goes with a re-encode, and it
// then pulled the eye a long way with it.
constexpr int kFirmEyeSupport = 3;
// Of the eye distance: how far from the pair the regression's starts on stills lie, so the mean
// of the ends hangs on the eye, not on where the search before happened to leave the pair. Half
// the spread its maps were fitted from (TrainEyeRefiner's jitter): that whole spread placed the
// eyes of large stills, searched on their reduced pictures, less well.
constexpr double kRefineStartSpread = 0.06;
constexpr int kRefinePasses = 2;
constexpr int kLiveRefineSteps = 2;
// The eye-contour network's crop side, of the eye distance: the network was trained on squares
// 2.3 times an eye's width, about 0.4 of the eye distance, so 0.92; 1.25 placed eyes better on
// faces-dev (chosen there: each half picks it over 1.1 and 1.4 on its own).
constexpr double kEyeCropSide = 1.25;
// The network was trained on crops centred on the eye: its first answer centres a second crop,
// whose answer is kept.
constexpr int kEyeNetPasses = 2;
constexpr double kEyeNetWeight = 0.7;  // stills: the share of the way from the regression's eyes to the network's
// The face mesh's crop, of the eye distance: its side, and how far below the eyes' midpoint its
// centre lies (where the mesh's own eyes then sit on average); the share of the way each eye
// then moves to the mesh's. All three chosen on faces-dev among sides 3.0–3.8, drops 0.5–0.75
// and shares 0–1 (the mesh follows its frame: a centre 0.2 lower put its eyes 7 % lower).
constexpr double kMeshCropSide = 3.4;
constexpr double kMeshCropDrop = 0.65;
constexpr double kMeshWeight = 0.5;

// Choosing among the faces of a still (fitted as above).
constexpr int kFaceTries = 3;  // face boxes searched for eyes, most prominent first
// Among the tried boxes with eyes, the one whose face levelled on its eyes the face cascade
// accepts most clearly (faceness) wins, less this weight times the log of how much less
// prominent it is than the first.
constexpr double kVerifyWeight = 0.5;
// A less prominent face must be judged better by this much to be taken instead: two faces the
// cascade accepts alike otherwise swapped places with a re-encode or a 3 % scale.
constexpr double kFaceChoiceMargin = 0.5;
// A chosen face with fewer merged windows than this is put to the second face cascade's vote;
// that cascade keeps places with kSecondMinNeighbours windows.
constexpr int kWeakSupport = 10;
constexpr int kSecondMinNeighbours = 3;
// The most prominent face box, when no box has eyes, is kept with its average eye positions
// if it merged this many windows and the face cascade accepts the face levelled on them
// (faceness 8 or more: every stage passed).
constexpr int kBlindFaceSupport = 10;
constexpr double kBlindFaceness = 8.0;

// How prominent a face is: its size and its support (the number of windows merged into it,
// which grows with how clearly the cascade sees a face there; a large box on clothing or a hand
// gathers few).
double prominence(const Detection& d) {
    return d.box.width * std::sqrt(double(d.neighbours));
}

// A box found on a working picture of w × h, in the pixels of `picture`.
Rect scaleBox(const Rect& b, const Picture& picture, int w, int h) {
    const double fx = double(picture.width()) / w, fy = double(picture.height()) / h;
    return Rect{static_cast<int>(b.x * fx), static_cast<int>(b.y * fy), static_cast<int>(b.width * fx),
                static_cast<int>(b.height * fy)};
}

// w·a + (1 − w)·b.
PointF blend(PointF a, PointF b, double w) { return {w * a.x + (1 - w) * b.x, w * a.y + (1 - w) * b.y}; }

// How much an eye candidate's own place counts (kFirmEyeSupport).
double firmness(const Detection& eye) { return std::min(1.0, double(eye.neighbours) / kFirmEyeSupport); }

PointF eyeCentre(const Rect& eyeBox) {
    return {eyeBox.x + (eyeBox.width - 1) * kEyeBoxCentreX, eyeBox.y + (eyeBox.height - 1) * kEyeBoxCentreY};
}

// Of the eye cascade's candidates, the one that best combines support and nearness to where
// the eye is expected (`unit`: the distance that counts as one); null if there are none.
const Detection* bestEye(const std::vector<Detection>& cands, PointF expected, double unit) {
    double bestScore = -1e9;
    const Detection* best = nullptr;
    for (const Detection& d : cands) {
        const PointF c = eyeCentre(d.box);
        const double dist = std::hypot(c.x - expected.x, c.y - expected.y) / unit;
        const double score = std::log(1.0 + d.neighbours) - 12.0 * dist * dist;
        if (score > bestScore) {
            bestScore = score;
            best = &d;
        }
    }
    return best;
}

// An eye's place on the face patch: the candidate's centre and the iris centre near it, weighed
// with where the eye is expected (`expected` itself without a candidate).
PointF placeEye(const Picture& grey, const Detection* best, PointF expected, int patchFace) {
    if (!best)
        return expected;
    // The detector and the face box err largely independently: weigh them together.
    const double firm = firmness(*best);
    const PointF estimate = blend(eyeCentre(best->box), expected, kEyeDetectorWeight * firm);
    // The iris centre sits a little above the centre of the eye opening (the upper lid covers
    // more of it); half of the iris estimate, moved down by that, joins in.
    const PointF r = refineCentre(grey, estimate, 0.035 * patchFace, 1.0);
    return blend({r.x, r.y + kIrisDrop * patchFace}, estimate, kIrisWeight * firm);
}

void placeEyes(EyePair& eyes, PointF left, PointF right) {
    eyes.x1 = static_cast<int>(std::lround(left.x));
    eyes.y1 = static_cast<int>(std::lround(left.y));
    eyes.x2 = static_cast<int>(std::lround(right.x));
    eyes.y2 = static_cast<int>(std::lround(right.y));
    eyes.eyeDistance = static_cast<int>(std::hypot(double(eyes.x2 - eyes.x1), double(eyes.y2 - eyes.y1)));
    eyes.placed = true;
    eyes.at[0] = left.x, eyes.at[1] = left.y, eyes.at[2] = right.x, eyes.at[3] = right.y;
}

// The size of the working picture of `picture`: shrunk to at most `longest` on its longer side.
void workingSize(const Picture& picture, int longest, int& sw, int& sh) {
    const double shrink = std::max(1.0, double(std::max(picture.width(), picture.height())) / longest);
    sw = std::max(1, static_cast<int>(picture.width() / shrink));
    sh = std::max(1, static_cast<int>(picture.height() / shrink));
}

// The neighbourhood of a face box searched first for it in the next live frame.
Rect nearRegion(const Rect& f) { return Rect{f.x - f.width / 2, f.y - f.height / 2, 2 * f.width, 2 * f.height}; }

// A search of the neighbourhood of a face box, at sizes near its own: from `smallest` to
// `largest` times its width.
std::vector<Detection> searchNear(const Cascade& cascade, const Picture& small, const DetectOptions& o,
                                  const Rect& f, double smallest = 0.7, double largest = 1.45) {
    DetectOptions near = o;
    near.region = nearRegion(f);
    near.minSize = std::max(o.minSize, static_cast<int>(smallest * f.width));
    near.maxSize = static_cast<int>(largest * f.width);
    return detect(cascade, small, near);
}

// The main person first: the most prominent face.
std::vector<const Detection*> rankFaces(const std::vector<Detection>& faces) {
    std::vector<const Detection*> ranked;
    for (const Detection& d : faces)
        ranked.push_back(&d);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](const Detection* a, const Detection* b) { return prominence(*a) > prominence(*b); });
    return ranked;
}

// Where the faceness of `eyes` (frame pixels) is judged on a working picture of sw × sh: a
// square 1.5 × 1.08 face widths wide (the largest of the three scales) whose middle lies a
// tenth of a face width below the eyes' midpoint, turned with the eyes, and the taps beside it.
Rect facenessReach(const Picture& picture, int sw, int sh, const EyePair& eyes, double eyeSpan) {
    const double d = std::hypot(double(eyes.x2 - eyes.x1), double(eyes.y2 - eyes.y1));
    const double faceW = d / eyeSpan;
    const double half = 0.75 * 1.08 * faceW, turned = half * std::fabs(eyes.y2 - eyes.y1) / std::max(1.0, d);
    const double fx = double(sw) / picture.width(), fy = double(sh) / picture.height();
    const double cx = (eyes.x1 + eyes.x2) / 2.0, cy = (eyes.y1 + eyes.y2) / 2.0 + 0.1 * faceW;
    const double rx = (half + turned) * fx + 1.5, ry = (half + turned) * fy + 1.5;
    const int x0 = static_cast<int>(std::floor(cx * fx - rx)), y0 = static_cast<int>(std::floor(cy * fy - ry));
    const int x1 = static_cast<int>(std::ceil(cx * fx + rx)), y1 = static_cast<int>(std::ceil(cy * fy + ry));
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// The grey of w × h blocks of k × k frame pixels from (x0, y0) on, row by row into `out`;
// false when they reach past the frame.
bool blockGrey(const Picture& picture, int x0, int y0, int k, int w, int h, std::vector<std::uint8_t>& out) {
    if (x0 < 0 || y0 < 0 || x0 + w * k > picture.width() || y0 + h * k > picture.height())
        return false;
    out.resize(static_cast<std::size_t>(w) * h);
    const int c = picture.channels();
    const int area = k * k;
    std::vector<int> sums(static_cast<std::size_t>(w) * 3);
    for (int by = 0; by < h; ++by) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = y0 + by * k; y < y0 + (by + 1) * k; ++y) {
            const std::uint8_t* row = picture.row(y) + x0 * c;
            for (int bx = 0; bx < w; ++bx)
                for (int i = 0; i < k; ++i, row += c)
                    for (int ch = 0; ch < 3; ++ch)
                        sums[3 * bx + ch] += row[c == 3 ? ch : 0];
        }
        for (int bx = 0; bx < w; ++bx) {
            const int b = sums[3 * bx], g = sums[3 * bx + 1], r = sums[3 * bx + 2];
            out[static_cast<std::size_t>(by) * w + bx] =
                static_cast<std::uint8_t>(((b * 117 + g * 601 + r * 306) / area + 512) >> 10);
        }
    }
    return true;
}

// The least of f(-1), f(0), f(1) at 0 lies this far off, by the parabola through the three.
double parabolaMinimum(double before, double at, double after) {
    const double curve = before - 2 * at + after;
    return curve > 0 ? std::clamp(0.5 * (before - after) / curve, -0.5, 0.5) : 0.0;
}

}  // namespace

FaceFinder::FaceFinder(const FaceFinderTexts& texts, EyeRefiner refiner)
    : face_(Cascade::parse(texts.face)), eye_(Cascade::parse(texts.eye)), refiner_(std::move(refiner)) {
    if (!texts.secondFace.empty()) {
        secondFace_ = Cascade::parse(texts.secondFace);
        hasSecondFace_ = true;
    }
    if (!texts.glassesEye.empty()) {
        glassesEye_ = Cascade::parse(texts.glassesEye);
        hasGlassesEye_ = true;
    }
    if (!texts.eyeNet.empty())
        eyeNet_ = EyeNet(texts.eyeNet);
    if (!texts.faceMesh.empty())
        faceMesh_ = EyeNet(texts.faceMesh);
}

void FaceFinder::setParameter(int id, int value) {
    switch (id) {
    case kParamRollLimit: limitRoll_ = value != 0; break;
    case kParamLargestRoll: maxRollDegrees_ = std::clamp(value, 0, 90); break;
    default: break;  // other ids are accepted and have no effect
    }
}

bool FaceFinder::findStill(const Picture& picture, EyePair& eyes) {
    if (!searchStill(picture, eyes))
        return false;
    // The networks look at the chosen face only: the choice among faces is made on the
    // regression's eyes, and the networks' cost is paid once.
    EyePair placed = eyes;
    if (!eyeNet_.empty() && placeOnOpenings(picture, placed))
        eyes = placed;
    placed = eyes;
    if (!faceMesh_.empty() && placeOnMesh(picture, placed))
        eyes = placed;
    return true;
}

bool FaceFinder::searchStill(const Picture& picture, EyePair& eyes) const {
    eyes = EyePair{};
    if (picture.empty())
        return false;
    int sw, sh;
    workingSize(picture, kStillWorkingSize, sw, sh);
    const Picture small = shrinkToGrey(picture, sw, sh);
    DetectOptions o;
    o.scaleStep = 1.1;
    o.minSize = std::max(face_.windowWidth(), static_cast<int>(kStillMinFaceShare * std::min(sw, sh)));
    // Five merged windows: textures (coins, gravel) rarely hold that many at one place.
    o.minNeighbours = 5;
    // The first step that finds a face with its eyes decides: a large face on the halved
    // picture, the full search, a clear face whose eyes are not seen, a face cut by the edge.
    SearchedBoxes searchedBoxes;
    if (findOnCoarse(picture, small, o, searchedBoxes, eyes))
        return true;
    const std::vector<Detection> windows = detectWindows(face_, small, o);
    const std::vector<Detection> faces = groupDetections(windows, o.minNeighbours, o.groupEps);
    if (chooseStillFace(picture, small, o, windows, faces, searchedBoxes, eyes))
        return true;
    if (blindFace(picture, small, rankFaces(faces), searchedBoxes, eyes))
        return true;
    return findAcrossEdges(picture, small, o, searchedBoxes, eyes);
}

bool FaceFinder::findLive(const Picture& picture, EyePair& eyes, double* facenessFound) {
    eyes = EyePair{};
    if (picture.empty())
        return false;
    int sw, sh;
    workingSize(picture, kLiveWorkingSize, sw, sh);
    // The same face cascade as for stills (the eye search is calibrated on its boxes), with
    // coarser scale steps.
    DetectOptions o;
    o.scaleStep = 1.25;
    o.minSize = std::max(face_.windowWidth(), static_cast<int>(kLiveMinFaceShare * std::min(sw, sh)));
    o.minNeighbours = 3;
    if (lastLiveFace_.width > 0 && liveFramesFollowed_ < kLiveFramesFollowed &&
        followLiveFace(picture, sw, sh, eyes, facenessFound)) {
        ++liveFramesFollowed_;
        return true;
    }
    liveFramesFollowed_ = 0;
    const std::vector<Detection> faces = findLiveFaces(picture, sw, sh, o);
    lastLiveFace_ = Rect{};
    // A live frame has time for the most prominent face only.
    const std::vector<const Detection*> ranked = rankFaces(faces);
    if (ranked.empty() || !liveEyes(picture, scaleBox(ranked[0]->box, picture, sw, sh), eyes)) {
        eyes = EyePair{};
        return false;
    }
    lastLiveFace_ = ranked[0]->box;
    lastLiveEyes_ = eyes;
    keepEyePatches(picture, eyes);
    if (facenessFound)
        *facenessFound = liveFaceness(picture, eyes);
    return true;
}

void FaceFinder::keepEyePatches(const Picture& picture, const EyePair& eyes) {
    patchBlock_ = 0;
    const double d = std::hypot(double(eyes.x2 - eyes.x1), double(eyes.y2 - eyes.y1));
    const int k = std::max(1, static_cast<int>(std::lround(d / kPatchEyeBlocks)));
    const int w = std::max(4, static_cast<int>(std::lround(0.5 * d / k)));
    const int h = std::max(4, static_cast<int>(std::lround(0.3 * d / k)));
    const int at[2][2] = {{eyes.x1 - w * k / 2, eyes.y1 - h * k / 2}, {eyes.x2 - w * k / 2, eyes.y2 - h * k / 2}};
    for (int side = 0; side < 2; ++side)
        if (!blockGrey(picture, at[side][0], at[side][1], k, w, h, eyePatch_[side]))
            return;
    std::copy(&at[0][0], &at[0][0] + 4, &patchAt_[0][0]);
    patchBlock_ = k;
    patchWidth_ = w;
    patchHeight_ = h;
    patchEyes_ = eyes;
}

bool FaceFinder::matchEyePatches(const Picture& picture, EyePair& eyes) const {
    const int k = patchBlock_, w = patchWidth_, h = patchHeight_;
    if (k == 0)
        return false;
    const int span = 2 * kPatchReach + 1;
    const int sw = w + 2 * kPatchReach, sh = h + 2 * kPatchReach;
    std::vector<std::uint8_t> around;
    std::vector<int> sad(static_cast<std::size_t>(span) * span);
    PointF moved[2];
    for (int side = 0; side < 2; ++side) {
        if (!blockGrey(picture, patchAt_[side][0] - kPatchReach * k, patchAt_[side][1] - kPatchReach * k, k, sw, sh,
                       around))
            return false;
        const std::uint8_t* patch = eyePatch_[side].data();
        int best = 0;
        for (int oy = 0; oy < span; ++oy)
            for (int ox = 0; ox < span; ++ox) {
                int sum = 0;
                for (int y = 0; y < h; ++y) {
                    const std::uint8_t* a = patch + static_cast<std::size_t>(y) * w;
                    const std::uint8_t* b = around.data() + static_cast<std::size_t>(oy + y) * sw + ox;
                    for (int x = 0; x < w; ++x)
                        sum += std::abs(int(a[x]) - int(b[x]));
                }
                sad[oy * span + ox] = sum;
                if (sum < sad[best])
                    best = oy * span + ox;
            }
        const int bx = best % span, by = best / span;
        if (bx == 0 || by == 0 || bx == span - 1 || by == span - 1 ||
            sad[best] > kPoorPatchMatch * w * h)
            return false;
        const auto at = [&](int x, int y) { return double(sad[y * span + x]); };
        const double fx = parabolaMinimum(at(bx - 1, by), at(bx, by), at(bx + 1, by));
        const double fy = parabolaMinimum(at(bx, by - 1), at(bx, by), at(bx, by + 1));
        const double ex = side == 0 ? patchEyes_.x1 : patchEyes_.x2, ey = side == 0 ? patchEyes_.y1 : patchEyes_.y2;
        moved[side] = {ex + (bx - kPatchReach + fx) * k, ey + (by - kPatchReach + fy) * k};
    }
    placeEyes(eyes, moved[0], moved[1]);
    return eyes.x1 < eyes.x2 && rollAccepted(eyes);
}

bool FaceFinder::followLiveFace(const Picture& picture, int sw, int sh, EyePair& eyes, double* facenessFound) {
    // The eyes are searched in the last frame's face box; the box then moves and grows with
    // them, and the face levelled on them must pass every stage of the face cascade.
    const Rect& last = lastLiveFace_;
    const Rect lastInFrame = scaleBox(last, picture, sw, sh);
    if (matchEyePatches(picture, eyes) && refineOnOpenings(picture, eyes, false)) {
        eyes.faceLeft = lastInFrame.x;
        eyes.faceTop = lastInFrame.y;
        eyes.faceRight = lastInFrame.x + lastInFrame.width - 1;
        eyes.faceBottom = lastInFrame.y + lastInFrame.height - 1;
    } else if (liveEyes(picture, lastInFrame, eyes)) {
        keepEyePatches(picture, eyes);
    } else {
        return false;
    }
    const double fx = double(sw) / picture.width(), fy = double(sh) / picture.height();
    const double d0 = std::hypot(double(lastLiveEyes_.x2 - lastLiveEyes_.x1), double(lastLiveEyes_.y2 - lastLiveEyes_.y1));
    const double d1 = std::hypot(double(eyes.x2 - eyes.x1), double(eyes.y2 - eyes.y1));
    const double grow = d0 > 0 ? d1 / d0 : 1.0;
    const double dx = ((eyes.x1 + eyes.x2) - (lastLiveEyes_.x1 + lastLiveEyes_.x2)) / 2.0 * fx;
    const double dy = ((eyes.y1 + eyes.y2) - (lastLiveEyes_.y1 + lastLiveEyes_.y2)) / 2.0 * fy;
    const double cx = last.x + last.width / 2.0 + dx, cy = last.y + last.height / 2.0 + dy;
    const int w = static_cast<int>(std::lround(last.width * grow)), h = static_cast<int>(std::lround(last.height * grow));
    const Rect moved{static_cast<int>(std::lround(cx - w / 2.0)), static_cast<int>(std::lround(cy - h / 2.0)), w, h};
    // Only where the face levelled on the eyes is judged.
    const Rect made = facenessReach(picture, sw, sh, eyes, kPriorEyeX[1] - kPriorEyeX[0]);
    liveWorking_ = shrinkToGrey(picture, sw, sh, made);
    liveWorkingMade_ = made;
    const double judged = liveFaceness(picture, eyes);
    if (w < face_.windowWidth() || judged < kFollowedFaceness) {
        eyes = EyePair{};
        return false;
    }
    lastLiveFace_ = moved;
    lastLiveEyes_ = eyes;
    if (facenessFound)
        *facenessFound = judged;
    return true;
}

double FaceFinder::liveFaceness(const Picture& picture, const EyePair& eyes) const {
    // Where the working picture was not made under the judged windows, the frame itself is
    // judged.
    const double fx = double(liveWorking_.width()) / picture.width(), fy = double(liveWorking_.height()) / picture.height();
    const Rect r = facenessReach(picture, liveWorking_.width(), liveWorking_.height(), eyes, kPriorEyeX[1] - kPriorEyeX[0]);
    const Rect& made = liveWorkingMade_;
    const bool inside = r.x >= made.x && r.y >= made.y && r.x + r.width <= made.x + made.width &&
                        r.y + r.height <= made.y + made.height;
    if (liveWorking_.empty() || !inside)
        return faceness(picture, eyes);
    EyePair w = eyes;
    w.x1 = static_cast<int>(std::lround((eyes.x1 + 0.5) * fx - 0.5));
    w.y1 = static_cast<int>(std::lround((eyes.y1 + 0.5) * fy - 0.5));
    w.x2 = static_cast<int>(std::lround((eyes.x2 + 0.5) * fx - 0.5));
    w.y2 = static_cast<int>(std::lround((eyes.y2 + 0.5) * fy - 0.5));
    return faceness(liveWorking_, w);
}

std::vector<Detection> FaceFinder::findLiveFaces(const Picture& picture, int sw, int sh, const DetectOptions& o) {
    if (lastLiveFace_.width > 0) {
        // Faces move little between frames: only the working picture around the last face is
        // made and searched first.
        // Made a little wider than searched: the faceness of the eyes found is judged on it.
        const Rect& f = lastLiveFace_;
        const Rect made{f.x - 2 * f.width / 3, f.y - 2 * f.height / 3, 7 * f.width / 3, 7 * f.height / 3};
        liveWorking_ = shrinkToGrey(picture, sw, sh, made);
        liveWorkingMade_ = made;
        // A face keeps its size within a few per cent from one frame to the next: the sizes
        // searched are those of the last face give or take a quarter.
        std::vector<Detection> faces = searchNear(face_, liveWorking_, o, lastLiveFace_, 0.8, 1.3);
        if (!faces.empty())
            return faces;
    } else {
        liveEyeBox_[0] = liveEyeBox_[1] = Rect{};
    }
    // A pre-search over the whole frame on a two-pixel grid (a quarter of the windows) keeps
    // any window the cascade accepts; each place found is then searched in full around it,
    // where the neighbours decide as in the full search.
    liveWorking_ = shrinkToGrey(picture, sw, sh);
    liveWorkingMade_ = Rect{0, 0, sw, sh};
    const Picture& small = liveWorking_;
    DetectOptions pre = o;
    pre.step = 2;
    pre.minNeighbours = 1;
    std::vector<Detection> cands = detect(face_, small, pre);
    if (cands.size() > kLiveCandidates)
        cands.resize(kLiveCandidates);  // the best supported first
    std::vector<Detection> faces;
    for (const Detection& c : cands)
        for (const Detection& d : searchNear(face_, small, o, c.box))
            faces.push_back(d);
    return faces;
}

bool FaceFinder::findOnCoarse(const Picture& picture, const Picture& small, const DetectOptions& o,
                              SearchedBoxes& searchedBoxes, EyePair& eyes) const {
    // A still is most often a portrait whose face fills much of it: such a face is found on a
    // picture of half the working size, for a quarter of the work. Only when there is none (or
    // its eyes are not found) does the full search run.
    if (std::min(small.width(), small.height()) < 4 * face_.windowWidth())
        return false;
    const int cw = small.width() / 2, ch = small.height() / 2;
    const Picture coarse = resizeGrey(small, cw, ch);
    DetectOptions co = o;
    co.minSize = std::max(face_.windowWidth(), static_cast<int>(kCoarseMinFaceShare * std::min(cw, ch)));
    const std::vector<Detection> windows = detectWindows(face_, coarse, co);
    return chooseStillFace(picture, coarse, co, windows, groupDetections(windows, co.minNeighbours, co.groupEps),
                           searchedBoxes, eyes);
}

bool FaceFinder::chooseStillFace(const Picture& picture, const Picture& searched, const DetectOptions& o,
                                 const std::vector<Detection>& windows, const std::vector<Detection>& faces,
                                 SearchedBoxes& searchedBoxes, EyePair& eyes) const {
    int support = 0;
    if (!chooseFace(picture, searched, rankFaces(faces), searchedBoxes, eyes, &support))
        return false;
    if (support < kWeakSupport)  // keeps the choice when it finds nothing
        secondOpinion(picture, searched, o, windows, faces, searchedBoxes, eyes);
    return true;
}

bool FaceFinder::secondOpinion(const Picture& picture, const Picture& searched, const DetectOptions& o,
                               const std::vector<Detection>& windows, const std::vector<Detection>& faces,
                               SearchedBoxes& searchedBoxes, EyePair& eyes) const {
    if (!hasSecondFace_)
        return false;
    // The chosen face has few merged windows: a hand or a pattern, perhaps, while a real face
    // beside it (dark, aged, drawn) stays under the first cascade's threshold. A second
    // cascade, trained apart, votes: each place counts the windows of both, and a place the
    // first saw with too few windows to keep becomes a candidate where the second sees a face.
    // The boxes stay the first cascade's, on which the eye search is calibrated.
    DetectOptions so = o;
    so.minSize = std::max(secondFace_.windowWidth(), o.minSize);
    so.minNeighbours = kSecondMinNeighbours;
    const std::vector<Detection> second = detect(secondFace_, searched, so);
    const auto samePlace = [](const Rect& a, const Rect& b) {
        const double dx = (a.x + a.width / 2.0) - (b.x + b.width / 2.0);
        const double dy = (a.y + a.height / 2.0) - (b.y + b.height / 2.0);
        const double ratio = double(b.width) / a.width;
        return std::hypot(dx, dy) < 0.3 * a.width && ratio > 0.67 && ratio < 1.5;
    };
    const auto votes = [&](const Rect& box) {
        int n = 0;
        for (const Detection& e : second)
            if (samePlace(box, e.box))
                n = std::max(n, e.neighbours);
        return n;
    };
    std::vector<Detection> voted;
    for (Detection d : faces) {
        d.neighbours += votes(d.box);
        voted.push_back(d);
    }
    // Every place the first cascade's windows make, down to a lone window: the same windows
    // grouped again, not searched again.
    for (Detection d : groupDetections(windows, 1, o.groupEps)) {
        const int n2 = votes(d.box);
        const bool kept = std::any_of(faces.begin(), faces.end(), [&](const Detection& f) { return samePlace(f.box, d.box); });
        if (d.neighbours >= o.minNeighbours || kept || n2 == 0)
            continue;
        d.neighbours += n2;
        voted.push_back(d);
    }
    EyePair e;
    if (!chooseFace(picture, searched, rankFaces(voted), searchedBoxes, e, nullptr))
        return false;
    eyes = e;
    return true;
}

bool FaceFinder::chooseFace(const Picture& picture, const Picture& searched, const std::vector<const Detection*>& ranked,
                            SearchedBoxes& searchedBoxes, EyePair& eyes, int* support) const {
    // A box in which no eye is found is taken for a false detection. Of those with eyes, the
    // face the cascade accepts most clearly once levelled on its eyes: a box on a hand or on a
    // face turned aside can hold eye-like spots, but levelled there it looks less like a
    // frontal face. Size and support still weigh, so a clearly larger face is not passed over
    // for a small one that is judged a little better.
    double bestScore = 0;
    bool any = false;
    EyePair best;
    for (std::size_t i = 0; i < ranked.size() && i < std::size_t(kFaceTries); ++i) {
        const double handicap = kVerifyWeight * std::log(prominence(*ranked[i]) / prominence(*ranked[0]));
        if (any && kMaxFaceness + handicap <= bestScore + kFaceChoiceMargin)
            continue;  // could not win even judged a perfect face: its eyes are not searched
        EyePair e;
        const Rect box = scaleBox(ranked[i]->box, picture, searched.width(), searched.height());
        if (!boxEyes(picture, box, false, searchedBoxes, e) &&
            !(ranked[i]->neighbours >= kBlindFaceSupport && boxEyes(picture, box, true, searchedBoxes, e)))
            continue;
        const double score = facenessOn(searched, picture, e) + handicap;
        if (!any || score > bestScore + kFaceChoiceMargin) {
            bestScore = score;
            best = e;
            any = true;
            if (support)
                *support = ranked[i]->neighbours;
        }
    }
    eyes = any ? best : EyePair{};
    return any;
}

bool FaceFinder::blindFace(const Picture& picture, const Picture& small, const std::vector<const Detection*>& ranked,
                           SearchedBoxes& searchedBoxes, EyePair& eyes) const {
    // A face the cascade sees clearly (many merged windows) but in which no eye is found (dark
    // glasses, eyes in shadow): the box's average eye positions, moved by the regression step,
    // which reads the whole eye region and not just an eye's shape.
    if (ranked.empty() || ranked[0]->neighbours < kBlindFaceSupport)
        return false;
    return boxEyes(picture, scaleBox(ranked[0]->box, picture, small.width(), small.height()), true, searchedBoxes, eyes);
}

bool FaceFinder::boxEyes(const Picture& picture, const Rect& face, bool blind, SearchedBoxes& searchedBoxes,
                         EyePair& eyes) const {
    for (const SearchedBoxes::Box& b : searchedBoxes.boxes)
        if (b.blind == blind && b.face.x == face.x && b.face.y == face.y && b.face.width == face.width &&
            b.face.height == face.height) {
            eyes = b.eyes;
            return b.found;
        }
    const bool found = blind ? blindEyes(picture, face, eyes) : stillEyes(picture, face, eyes);
    searchedBoxes.boxes.push_back({face, blind, found, eyes});
    return found;
}

bool FaceFinder::blindEyes(const Picture& picture, const Rect& face, EyePair& eyes) const {
    searchPatch(picture, face, EyeSearch{kPatchFace, kEyeScaleStep, false}, eyes, nullptr);
    // Only when the face cascade, run again on the face levelled on those eyes, accepts it.
    if (eyes.x1 < eyes.x2 && refineOnOpenings(picture, eyes) && faceness(picture, eyes) >= kBlindFaceness)
        return true;
    eyes = EyePair{};
    return false;
}

bool FaceFinder::findAcrossEdges(const Picture& picture, const Picture& small, const DetectOptions& o,
                                 SearchedBoxes& searchedBoxes, EyePair& eyes) const {
    // A face cut by the picture's edge gives the cascade no whole window. A still where nothing
    // else was found is searched once more with its edges repeated outward, so such a window
    // exists; boxes then reach beyond the picture and the eye search fills it grey.
    const int sw = small.width(), sh = small.height();
    const int m = static_cast<int>(0.15 * std::min(sw, sh));
    Picture padded(sw + 2 * m, sh + 2 * m, 8);
    for (int y = 0; y < padded.height(); ++y) {
        const std::uint8_t* src = small.row(std::clamp(y - m, 0, sh - 1));
        std::uint8_t* dst = padded.row(y);
        for (int x = 0; x < padded.width(); ++x)
            dst[x] = src[std::clamp(x - m, 0, sw - 1)];
    }
    // Only boxes that cross an edge are new: any other was already judged by the search above.
    std::vector<Detection> edgeFaces;
    for (Detection d : detect(face_, padded, o)) {
        d.box.x -= m, d.box.y -= m;
        if (d.box.x < 0 || d.box.y < 0 || d.box.x + d.box.width > sw || d.box.y + d.box.height > sh)
            edgeFaces.push_back(d);
    }
    return chooseFace(picture, small, rankFaces(edgeFaces), searchedBoxes, eyes, nullptr);
}

bool FaceFinder::stillEyes(const Picture& picture, const Rect& face, EyePair& eyes) const {
    int seen = 0;
    const bool found = searchPatch(picture, face, EyeSearch{kPatchFace, kEyeScaleStep, true}, eyes, &seen);
    // The second search on the eye line, which also gives a face box in which the first search
    // saw no eye a second chance from the box's average eye positions.
    if (!found && !(seen == 0 && eyes.x1 < eyes.x2 && rollAccepted(eyes)))
        return false;
    const int seenOnLine = refineOnEyeLine(picture, eyes);
    if (seen == 0 && seenOnLine == 0)
        return false;
    return eyes.x1 < eyes.x2 && rollAccepted(eyes) && refineOnOpenings(picture, eyes);
}

bool FaceFinder::liveEyes(const Picture& picture, const Rect& face, EyePair& eyes) const {
    // A coarser patch with coarser scale steps, near the last frame's eyes first; when that
    // sees neither eye, the still's patch decides (without the spectacles cascade: live frames
    // cannot afford it).
    const bool found =
        searchPatch(picture, face, EyeSearch{kLivePatchFace, kLiveEyeScaleStep, false}, eyes, nullptr, liveEyeBox_) ||
        searchPatch(picture, face, EyeSearch{kPatchFace, kEyeScaleStep, false}, eyes, nullptr);
    return found && refineOnOpenings(picture, eyes, false);
}

bool FaceFinder::refineOnOpenings(const Picture& picture, EyePair& eyes, bool thorough) const {
    // The regression and the search before it err largely independently: the two are
    // weighed together.
    const PointF l0{double(eyes.x1), double(eyes.y1)}, r0{double(eyes.x2), double(eyes.y2)};
    // Stills: from three starts around the pair (a triangle centred on it), averaged, and once
    // more from that mean (then without the first step, fitted for the widest moves): where the
    // regression ends should not hang on where the search before it happened to leave the pair.
    const double s = kRefineStartSpread * std::hypot(r0.x - l0.x, r0.y - l0.y);
    const PointF triangle[] = {{0, -s}, {0.866 * s, 0.5 * s}, {-0.866 * s, 0.5 * s}};
    const PointF none[] = {{0, 0}};
    // Live frames, which cannot afford six runs, take the first two maps once, from the pair
    // itself (the first alone, fitted to pull in from far, leaves the eyes coarse).
    const PointF* shifts = thorough ? triangle : none;
    const int starts = thorough ? 3 : 1, passes = thorough ? kRefinePasses : 1;
    PointF l = l0, r = r0;
    for (int pass = 0; pass < passes; ++pass) {
        const PointF ls = l, rs = r;
        l = r = PointF{0, 0};
        for (int i = 0; i < starts; ++i) {
            PointF a{ls.x + shifts[i].x, ls.y + shifts[i].y}, b{rs.x + shifts[i].x, rs.y + shifts[i].y};
            refiner_.refine(picture, a, b, thorough ? -1 : kLiveRefineSteps, pass == 0 ? 0 : 1);
            l = {l.x + a.x / starts, l.y + a.y / starts};
            r = {r.x + b.x / starts, r.y + b.y / starts};
        }
    }
    const double w = refiner_.blend();
    l = {l0.x + w * (l.x - l0.x), l0.y + w * (l.y - l0.y)};
    r = {r0.x + w * (r.x - r0.x), r0.y + w * (r.y - r0.y)};
    placeEyes(eyes, l, r);
    return eyes.x1 < eyes.x2 && rollAccepted(eyes);
}

bool FaceFinder::placeOnOpenings(const Picture& picture, EyePair& eyes) const {
    // Each eye is shown to the network levelled on the pair and at a size from the eye
    // distance; the eye on the picture's right mirrored, as the network knows only the other.
    const PointF start[2] = {{double(eyes.x1), double(eyes.y1)}, {double(eyes.x2), double(eyes.y2)}};
    const double d = std::hypot(start[1].x - start[0].x, start[1].y - start[0].y);
    const double angle = std::atan2(start[1].y - start[0].y, start[1].x - start[0].x);
    PointF at[2];
    bothSideBySide([&](int e) {
        at[e] = start[e];
        std::vector<float> out;
        for (int pass = 0; pass < kEyeNetPasses; ++pass) {
            const eye_net::EyeCrop crop{at[e], kEyeCropSide * d, angle, e == 1};
            eyeNet_.run(eye_net::cropInput(picture, crop).data(), eye_net::kOutputContour, out);
            double x = 0, y = 0;
            for (int i = 0; i < eye_net::kOpeningPoints; ++i)
                x += out[3 * i], y += out[3 * i + 1];
            at[e] = crop.toPicture(x / eye_net::kOpeningPoints, y / eye_net::kOpeningPoints);
        }
    });
    // The network and the regression err largely apart: each eye between the two, nearer the
    // network's.
    for (int e = 0; e < 2; ++e)
        at[e] = {start[e].x + kEyeNetWeight * (at[e].x - start[e].x), start[e].y + kEyeNetWeight * (at[e].y - start[e].y)};
    placeEyes(eyes, at[0], at[1]);
    return eyes.x1 < eyes.x2 && rollAccepted(eyes);
}

bool FaceFinder::placeOnMesh(const Picture& picture, EyePair& eyes) const {
    // The face is shown levelled on the pair, framed from it as the mesh was trained to see a
    // face; it is shown as it is and mirrored (the mesh is not its own mirror image: shown one
    // way only, a mirrored picture moved 17 % of faces-dev's eyes by more than a pixel), and
    // the two answers averaged.
    const PointF start[2] = {{eyes.placed ? eyes.at[0] : eyes.x1, eyes.placed ? eyes.at[1] : eyes.y1},
                             {eyes.placed ? eyes.at[2] : eyes.x2, eyes.placed ? eyes.at[3] : eyes.y2}};
    const double d = std::hypot(start[1].x - start[0].x, start[1].y - start[0].y);
    const double angle = std::atan2(start[1].y - start[0].y, start[1].x - start[0].x);
    const double c = std::cos(angle), s = std::sin(angle);
    const PointF centre{(start[0].x + start[1].x) / 2 - s * kMeshCropDrop * d,
                        (start[0].y + start[1].y) / 2 + c * kMeshCropDrop * d};
    // The mirrored crop is the same crop's columns the other way round: cut once, its two
    // halves side by side (a face on a still of many megapixels is four reads a crop pixel).
    const int n = face_mesh::kCropSize;
    const eye_net::EyeCrop asItIs{centre, kMeshCropSide * d, angle, false, n};
    std::vector<float> input(std::size_t(n) * n * 3), flipped(input.size());
    bothSideBySide([&](int half) { eye_net::cropRows(picture, asItIs, half * n / 2, (half + 1) * n / 2, input.data()); });
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            std::copy_n(&input[(std::size_t(y) * n + x) * 3], 3, &flipped[(std::size_t(y) * n + (n - 1 - x)) * 3]);
    PointF found[2][2];  // per way, per eye
    bothSideBySide([&](int way) {
        const bool mirrored = way == 1;
        const eye_net::EyeCrop crop{centre, kMeshCropSide * d, angle, mirrored, n};
        std::vector<float> out;
        faceMesh_.run((mirrored ? flipped : input).data(), face_mesh::kOutputMesh, out);
        for (int e = 0; e < 2; ++e) {
            // In the mirror image the eye on the picture's left is the person's left eye.
            double x = 0, y = 0;
            for (int i : face_mesh::kOpenings[mirrored ? 1 - e : e])
                x += out[3 * i], y += out[3 * i + 1];
            found[way][e] = crop.toPicture(x / face_mesh::kOpeningPoints, y / face_mesh::kOpeningPoints);
        }
    });
    PointF at[2];
    for (int e = 0; e < 2; ++e) {
        const PointF mesh{(found[0][e].x + found[1][e].x) / 2, (found[0][e].y + found[1][e].y) / 2};
        at[e] = {start[e].x + kMeshWeight * (mesh.x - start[e].x), start[e].y + kMeshWeight * (mesh.y - start[e].y)};
    }
    placeEyes(eyes, at[0], at[1]);
    return eyes.x1 < eyes.x2 && rollAccepted(eyes);
}

void FaceFinder::bothSideBySide(const std::function<void(int)>& work) const {
    // The second on a thread of its own, when a second processor can run it.
    std::exception_ptr failed;
    std::thread second;
    try {
        if (eyesSideBySide_)
            second = std::thread([&] {
                try {
                    work(1);
                } catch (...) {
                    failed = std::current_exception();
                }
            });
    } catch (const std::system_error&) {
        // No thread to be had: both on this one.
    }
    try {
        work(0);
    } catch (...) {
        if (second.joinable())
            second.join();
        throw;
    }
    if (second.joinable())
        second.join();
    else
        work(1);
    if (failed)
        std::rethrow_exception(failed);
}

bool FaceFinder::rollAccepted(const EyePair& eyes) const {
    if (!limitRoll_)
        return true;
    const double roll = std::atan2(double(eyes.y2 - eyes.y1), double(eyes.x2 - eyes.x1)) * 180 / kPi;
    return std::fabs(roll) <= maxRollDegrees_;
}

bool FaceFinder::searchPatch(const Picture& picture, const Rect& face, const EyeSearch& search, EyePair& eyes,
                             int* seen, Rect* tracked) const {
    const int patchFace = search.patchFace;
    const double m = kPatchMargin * patchFace;
    // Live frames make only the part of the patch the two eye regions (below) and the iris
    // search around them read.
    const int reach = static_cast<int>(0.26 * patchFace) + 12;
    const OutputPart eyeRows{static_cast<int>(m + kPriorEyeX[0] * patchFace) - reach,
                             static_cast<int>(m + kPriorEyeY * patchFace) - reach,
                             static_cast<int>(m + kPriorEyeX[1] * patchFace) + reach + 1,
                             static_cast<int>(m + kPriorEyeY * patchFace) + reach + 1};
    const FacePatch patch =
        tracked ? liveFacePatch(picture, face, patchFace, &eyeRows) : facePatch(picture, face, patchFace);
    PointF found[2];
    std::vector<Detection> sideCands[2];
    double sideFirmness[2] = {0, 0};
    int eyesSeen = 0;
    for (int side = 0; side < 2; ++side) {
        const PointF prior{m + kPriorEyeX[side] * patchFace, m + kPriorEyeY * patchFace};
        DetectOptions o;
        o.scaleStep = search.scaleStep;
        o.minSize = static_cast<int>(0.16 * patchFace);
        o.maxSize = static_cast<int>(0.42 * patchFace);
        o.minNeighbours = 1;
        o.groupEps = 0.3;
        const int rw = static_cast<int>(0.52 * patchFace), rh = static_cast<int>(0.5 * patchFace);
        o.region = {static_cast<int>(prior.x - rw / 2.0), static_cast<int>(prior.y - rh / 2.0), rw, rh};
        std::vector<Detection> cands;
        if (tracked && tracked[side].width > 0) {
            // The eye of the frame before: its size in the face patch changes little from frame
            // to frame, and the few scales near it cost a fraction of the whole range (whose
            // small scales have the most windows).
            const Rect& t = tracked[side];
            DetectOptions near = o;
            near.minSize = std::max(o.minSize, static_cast<int>(t.width / kTrackedEyeSpan));
            near.maxSize = std::min(o.maxSize, static_cast<int>(t.width * kTrackedEyeSpan) + 1);
            cands = detectEyes(patch.grey, near, search.glasses);
        }
        if (cands.empty())
            cands = detectEyes(patch.grey, o, search.glasses);
        const Detection* best = bestEye(cands, prior, patchFace);
        if (tracked)
            tracked[side] = best ? best->box : Rect{};
        if (best) {
            ++eyesSeen;
            sideFirmness[side] = firmness(*best);
        }
        found[side] = placeEye(patch.grey, best, prior, patchFace);
        sideCands[side] = std::move(cands);
    }
    // An eye the cascade sees faintly (fewer windows than kFirmEyeSupport) or not at all, beside
    // one it sees clearly, is expected beside its partner rather than where the box alone puts
    // it: a weak face box moves by a few pixels with a re-encode, the clear eye does not. Across
    // by the box's usual eye distance; in height half-way between the partner and the box's
    // average, as the face may be rolled (either alone placed the eyes of rolled faces worse).
    const int firmSide = sideFirmness[0] >= 1 ? 0 : sideFirmness[1] >= 1 ? 1 : -1;
    if (!tracked && firmSide >= 0 && sideFirmness[1 - firmSide] < 1) {
        const int weak = 1 - firmSide;
        const PointF partner = found[firmSide];
        const PointF expected{partner.x + (kPriorEyeX[weak] - kPriorEyeX[firmSide]) * patchFace,
                              0.5 * (partner.y + m + kPriorEyeY * patchFace)};
        found[weak] = placeEye(patch.grey, bestEye(sideCands[weak], expected, patchFace), expected, patchFace);
    }
    for (PointF& f : found)
        f = patch.patchToPicture.apply(f);
    placeEyes(eyes, found[0], found[1]);
    eyes.faceLeft = face.x;
    eyes.faceTop = face.y;
    eyes.faceRight = face.x + face.width - 1;
    eyes.faceBottom = face.y + face.height - 1;
    if (seen)
        *seen = eyesSeen;
    if (!rollAccepted(eyes))
        return false;
    // A face box in which not one eye can be found is taken for a false detection.
    return eyes.x1 < eyes.x2 && eyesSeen >= kMinEyesSeen;
}

std::vector<Detection> FaceFinder::detectEyes(const Picture& grey, const DetectOptions& o, bool glasses) const {
    std::vector<Detection> cands = detect(eye_, grey, o);
    // Frames of spectacles and dark lenses hide the eye from the plain cascade; the second one
    // was trained on such eyes (it also finds bare eyes, but is slower and places them no
    // better, so it only looks where the first saw nothing).
    if (cands.empty() && glasses && hasGlassesEye_)
        cands = detect(glassesEye_, grey, o);
    return cands;
}

int FaceFinder::refineOnEyeLine(const Picture& picture, EyePair& eyes) const {
    // The eye search is repeated on a patch levelled on the eyes found and scaled to a fixed
    // eye distance: the eye cascade then looks at upright eyes of one known size, close to
    // where they are expected, which the face box alone could not give it.
    constexpr double d0 = 64;                           // eye distance in the patch
    const PointF at[2] = {{0.75 * d0, 0.7 * d0}, {1.75 * d0, 0.7 * d0}};
    const int pw = static_cast<int>(2.5 * d0), ph = static_cast<int>(1.4 * d0);
    const PointF e1{double(eyes.x1), double(eyes.y1)}, e2{double(eyes.x2), double(eyes.y2)};
    if (std::hypot(e2.x - e1.x, e2.y - e1.y) < 8)
        return 0;
    const Similarity toPicture = Similarity::fromTwoPoints(at[0], at[1], e1, e2);
    const Picture g = warp(picture, toPicture, pw, ph, Fill{128, 128, 128}).toGrey();
    PointF found[2] = {at[0], at[1]};
    int seen = 0;
    for (int side = 0; side < 2; ++side) {
        DetectOptions o;
        o.scaleStep = 1.06;
        o.minSize = static_cast<int>(0.5 * d0);
        o.maxSize = static_cast<int>(0.95 * d0);
        o.minNeighbours = 1;
        o.groupEps = 0.3;
        const int rw = static_cast<int>(1.3 * d0), rh = static_cast<int>(1.2 * d0);
        o.region = {static_cast<int>(at[side].x - rw / 2.0), static_cast<int>(at[side].y - rh / 2.0), rw, rh};
        const std::vector<Detection> cands = detectEyes(g, o, true);
        if (const Detection* best = bestEye(cands, at[side], d0)) {
            ++seen;
            found[side] = blend(eyeCentre(best->box), at[side], kEyeLineWeight * firmness(*best));
        }
    }
    placeEyes(eyes, toPicture.apply(found[0]), toPicture.apply(found[1]));
    return seen;
}

double FaceFinder::facenessOn(const Picture& working, const Picture& picture, const EyePair& eyes) const {
    // Judged on the grey working picture the boxes came from, which holds the face at a size
    // the cascade's window needs, rather than on a still of many megapixels.
    const double fx = double(working.width()) / picture.width(), fy = double(working.height()) / picture.height();
    EyePair w = eyes;
    w.x1 = static_cast<int>(std::lround((eyes.x1 + 0.5) * fx - 0.5));
    w.y1 = static_cast<int>(std::lround((eyes.y1 + 0.5) * fy - 0.5));
    w.x2 = static_cast<int>(std::lround((eyes.x2 + 0.5) * fx - 0.5));
    w.y2 = static_cast<int>(std::lround((eyes.y2 + 0.5) * fy - 0.5));
    return faceness(working, w, true);
}

double FaceFinder::faceness(const Picture& picture, const EyePair& eyes) const {
    return faceness(picture, eyes, false);
}

double FaceFinder::faceness(const Picture& picture, const EyePair& eyes, bool bothWays) const {
    if (picture.empty() || eyes.empty())
        return 0;
    const double d = std::hypot(double(eyes.x2 - eyes.x1), double(eyes.y2 - eyes.y1));
    if (d < 4)
        return 0;
    // Level the face on its eyes into one detector window, then let the cascade judge a few
    // nearby placements; the deepest stage reached (and the margin past the last) is the score.
    // The patch is cut from the picture as it is and turned grey there: turning a whole live
    // frame grey would cost more than the judging.
    const int win = face_.windowWidth();
    const double faceW = d / (kPriorEyeX[1] - kPriorEyeX[0]);
    // bothWays: the window is judged as it is and mirrored, and the two verdicts averaged, so
    // a face and its mirror image score alike (the cascade is not symmetric: a choice between
    // two faces of like score otherwise tips when the picture is mirrored).
    double best[2] = {0, 0};
    std::shared_ptr<const Cascade::Prepared> prep;  // the three patches share one size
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
        const int c = static_cast<int>(off);
        for (int way = 0; way < (bothWays ? 2 : 1); ++way) {
            // Mirrored: the window the mirrored picture would give, its first eye on this
            // picture's second (the patch cut with the same turn, then reversed row by row).
            Similarity at = t;
            if (way == 1) {
                const PointF m{side - 1 - wEye.x, wEye.y};
                at.tx = eyes.x2 - (t.a * m.x - t.b * m.y);
                at.ty = eyes.y2 - (t.b * m.x + t.a * m.y);
            }
            Picture patch = warp(picture, at, side, side, Fill{128, 128, 128}).toGrey();
            if (way == 1)
                for (int y = 0; y < side; ++y)
                    std::reverse(patch.row(y), patch.row(y) + side);
            const IntegralImage ii(patch);
            if (!prep || prep->stride != ii.stride())
                prep = face_.prepared(ii.stride());
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    double margin = 0;
                    const int passed = face_.evaluate(*prep, ii, c + dx, c + dy, &margin);
                    double v = double(passed) / face_.stageCount();
                    if (passed == face_.stageCount())
                        v = 0.8 + 0.2 * std::min(1.0, margin / 2.0);
                    else
                        v *= 0.8;
                    best[way] = std::max(best[way], v);
                }
        }
    }
    return 10.0 * (bothWays ? (best[0] + best[1]) / 2 : best[0]);
}

}  // namespace zrv::imaging
