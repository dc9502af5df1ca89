#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/EyeRefiner.h"
#include "core/Geometry.h"
#include "core/Jpeg.h"
#include "core/Normaliser.h"
#include "core/Quality.h"
#include "SampleLoader.h"

using namespace zrv::imaging;
using namespace zrv::imaging::testing;

namespace {

// The astronaut portrait (512 × 512) with its eyes as a person would mark them.
constexpr int kTrue[4] = {203, 101, 247, 103};

const Picture& astronaut() {
    static const Picture p = loadSample("astronaut.png");
    return p;
}

EyePair trueEyes() {
    EyePair e;
    e.x1 = kTrue[0], e.y1 = kTrue[1], e.x2 = kTrue[2], e.y2 = kTrue[3];
    return e;
}

double worstEyeError(const EyePair& e) {
    const double d = std::hypot(kTrue[2] - kTrue[0], kTrue[3] - kTrue[1]);
    return std::max(std::hypot(e.x1 - kTrue[0], e.y1 - kTrue[1]), std::hypot(e.x2 - kTrue[2], e.y2 - kTrue[3])) / d;
}

Picture scaled(const Picture& p, double f) {
    Similarity t;
    t.a = 1 / f;
    t.tx = t.ty = (1 / f - 1) / 2;
    return warp(p, t, static_cast<int>(p.width() * f), static_cast<int>(p.height() * f));
}

Picture mapped(const Picture& p, int (*change)(int)) {
    Picture out = p;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width() * out.channels(); ++x)
            out.row(y)[x] = static_cast<std::uint8_t>(change(out.row(y)[x]));
    return out;
}

Picture mirrorImage(const Picture& p) {
    Picture out = p;
    const int w = p.width(), ch = p.channels();
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < w; ++x)
            std::copy_n(p.row(y) + (w - 1 - x) * ch, ch, out.row(y) + x * ch);
    return out;
}

// Changes no one can see, and where each takes the unchanged picture's pixel (x, y): to
// (x + dx, y + dx), or mirrored to (w − 1 − x, y).
struct InvisibleChange {
    const char* name;
    Picture picture;
    int dx;
    bool mirrored;
};

std::vector<InvisibleChange> invisibleChanges(const Picture& p, bool brightness) {
    const std::vector<std::uint8_t> jpeg = jpeg::encode(p, 100);
    Similarity oneRightOneDown;
    oneRightOneDown.tx = oneRightOneDown.ty = -1;
    std::vector<InvisibleChange> changes;
    changes.push_back({"re-encoded", jpeg::decode(jpeg.data(), jpeg.size()), 0, false});
    changes.push_back({"shifted", warp(p, oneRightOneDown, p.width(), p.height()), 1, false});
    changes.push_back({"mirrored", mirrorImage(p), 0, true});
    if (brightness) {
        changes.push_back({"brighter", mapped(p, [](int v) { return std::min(255, (v * 11 + 5) / 10); }), 0, false});
        changes.push_back({"darker", mapped(p, [](int v) { return (v * 9 + 5) / 10; }), 0, false});
    }
    return changes;
}

// Both eyes found on a changed picture within `tolerance` pixels of the unchanged one's.
void expectEyesStay(const EyePair& base, const InvisibleChange& c, int width, double tolerance) {
    EyePair e;
    ASSERT_TRUE(sharedFaceFinder().findStill(c.picture, e)) << c.name;
    if (c.mirrored) {  // back to the picture's own pixels: the eyes change sides
        const EyePair m = e;
        e.x1 = width - 1 - m.x2, e.y1 = m.y2, e.x2 = width - 1 - m.x1, e.y2 = m.y1;
    }
    EXPECT_LE(std::hypot(e.x1 - c.dx - base.x1, e.y1 - c.dx - base.y1), tolerance) << c.name;
    EXPECT_LE(std::hypot(e.x2 - c.dx - base.x2, e.y2 - c.dx - base.y2), tolerance) << c.name;
}

Picture blurred(const Picture& p, int radius) {
    Picture out = p;
    const int c = p.channels();
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            for (int k = 0; k < c; ++k) {
                int s = 0, n = 0;
                for (int j = -radius; j <= radius; ++j)
                    for (int i = -radius; i <= radius; ++i) {
                        const int xx = std::clamp(x + i, 0, p.width() - 1), yy = std::clamp(y + j, 0, p.height() - 1);
                        s += p.row(yy)[xx * c + k];
                        ++n;
                    }
                out.row(y)[x * c + k] = static_cast<std::uint8_t>(s / n);
            }
    return out;
}

// The normalised 480 × 600 portrait the still measures are taken on.
NormaliseResult portrait(const Picture& still, const EyePair& eyes) {
    NormaliseRequest q;
    q.width = 480, q.height = 600, q.scaleValue = 150;
    q.sourceEyes = eyes;
    q.attempt = 1;
    return normalise(still, q, {});
}

}  // namespace

TEST(FaceEngine, FindsBothEyesOfARealFaceAtSeveralSizes) {
    for (double f : {1.0, 0.6, 2.0}) {
        const Picture p = f == 1.0 ? astronaut() : scaled(astronaut(), f);
        EyePair e;
        ASSERT_TRUE(sharedFaceFinder().findStill(p, e)) << f;
        EyePair back = e;
        back.x1 = static_cast<int>(std::lround((e.x1 + 0.5) / f - 0.5));
        back.y1 = static_cast<int>(std::lround((e.y1 + 0.5) / f - 0.5));
        back.x2 = static_cast<int>(std::lround((e.x2 + 0.5) / f - 0.5));
        back.y2 = static_cast<int>(std::lround((e.y2 + 0.5) / f - 0.5));
        EXPECT_LE(worstEyeError(back), 0.10) << f;
        EXPECT_LT(e.faceLeft, e.x1);
        EXPECT_GT(e.faceRight, e.x2);
        EXPECT_LT(e.faceTop, e.y1);
        EXPECT_GT(e.faceBottom, e.y1);
        EXPECT_NEAR(e.eyeDistance, std::hypot(e.x2 - e.x1, e.y2 - e.y1), 1.0);
    }
}

TEST(FaceEngine, AFacePutToTheSecondCascadesVoteKeepsItsEyes) {
    // The vote may only change which face is chosen, never the box or the eyes of the face it
    // keeps: the eye search is calibrated on the first cascade's boxes. The portraits shrunk
    // to a third and a quarter show faces of few merged windows, which go to the vote; the
    // finder without a second cascade keeps its first choice.
    FaceFinderTexts firstOnly = sampleCascades();
    firstOnly.secondFace = {};
    FaceFinder never(firstOnly);
    FaceFinder& always = sharedFaceFinder();
    const Picture hopper = loadSample("grace_hopper.jpg");
    for (const Picture* p : {&astronaut(), &hopper}) {
        for (double f : {1.0, 0.5, 0.3, 0.25}) {
            const Picture q = f == 1.0 ? *p : scaled(*p, f);
            EyePair a, b;
            ASSERT_TRUE(never.findStill(q, a)) << p->width() << " " << f;
            ASSERT_TRUE(always.findStill(q, b)) << p->width() << " " << f;
            EXPECT_EQ(std::vector<int>({a.x1, a.y1, a.x2, a.y2, a.faceLeft, a.faceTop, a.faceRight, a.faceBottom}),
                      std::vector<int>({b.x1, b.y1, b.x2, b.y2, b.faceLeft, b.faceTop, b.faceRight, b.faceBottom}))
                << p->width() << " " << f;
        }
    }
}

TEST(FaceEngine, EyesStayPutWhenThePictureIsReencodedOrShifted) {
    // A change no one can see (a JPEG re-encode at quality 100, the picture moved by one pixel)
    // and a mirror image leave each eye within a pixel of where it was, or on a large face
    // within a fiftieth of the eye distance: the portraits, and each larger, as a studio
    // camera's still shows a face.
    constexpr double kStill = 0.02;
    const Picture hopper = loadSample("grace_hopper.jpg");
    const Picture pictures[] = {astronaut(), hopper, scaled(astronaut(), 2.0), scaled(hopper, 1.5)};
    for (const Picture& p : pictures) {
        EyePair base;
        ASSERT_TRUE(sharedFaceFinder().findStill(p, base)) << p.width();
        const double d = std::hypot(double(base.x2 - base.x1), double(base.y2 - base.y1));
        for (const InvisibleChange& c : invisibleChanges(p, false)) {
            SCOPED_TRACE(p.width());
            expectEyesStay(base, c, p.width(), std::max(1.0, kStill * d));
        }
    }
}

TEST(FaceEngine, AStillsMirrorImageHasTheMirroredEyesToThePixel) {
    // Every step of a still's eye search treats left and right alike, the face mesh too (which
    // is not its own mirror image, so it is shown the face both ways): the eyes of a still's
    // mirror image are the mirror image of its eyes, to the pixel, on large faces as well.
    for (const char* name : {"astronaut.png", "grace_hopper.jpg"}) {
        const Picture p = scaled(loadSample(name), 1.75);
        const Picture mirror = mirrorImage(p);
        const int w = p.width();
        EyePair eyes, mirrored;
        ASSERT_TRUE(sharedFaceFinder().findStill(p, eyes)) << name;
        ASSERT_TRUE(sharedFaceFinder().findStill(mirror, mirrored)) << name;
        EXPECT_EQ(w - 1 - mirrored.x2, eyes.x1) << name;
        EXPECT_EQ(mirrored.y2, eyes.y1) << name;
        EXPECT_EQ(w - 1 - mirrored.x1, eyes.x2) << name;
        EXPECT_EQ(mirrored.y1, eyes.y2) << name;
    }
}

TEST(FaceEngine, AnEyeUnderAPatchStaysPutBesideItsPartner) {
    // The astronaut enlarged 1.5 times, her left eye (the picture's right) under a patch the
    // colour of her cheek: the eye cascade sees that eye faintly or not at all, and where the
    // face box alone put it, it moved with the box by 2-3 px under changes no one can see.
    constexpr double f = 1.5;
    Picture p = scaled(astronaut(), f);
    const double d = f * std::hypot(kTrue[2] - kTrue[0], kTrue[3] - kTrue[1]);
    const double cx = f * kTrue[2], cy = f * kTrue[3], half = 0.3 * d;
    const std::uint8_t* cheek = p.row(static_cast<int>(cy + 0.35 * d)) + 3 * static_cast<int>(cx);
    const std::uint8_t skin[3] = {cheek[0], cheek[1], cheek[2]};
    for (int y = static_cast<int>(cy - 0.7 * half); y < static_cast<int>(cy + 0.7 * half); ++y)
        for (int x = static_cast<int>(cx - half); x < static_cast<int>(cx + half); ++x)
            std::copy(skin, skin + 3, p.row(y) + 3 * x);
    EyePair base;
    ASSERT_TRUE(sharedFaceFinder().findStill(p, base));
    for (const InvisibleChange& c : invisibleChanges(p, true))
        expectEyesStay(base, c, p.width(), 1.5);
}

TEST(FaceEngine, AFaceAndItsMirrorImageAreJudgedAlikeWhenFacesAreCompared) {
    // The face cascade is not symmetric: judged one way, these faint, small portraits score
    // differently from their mirror images, and a choice between two faces of like score
    // tipped when the picture was mirrored. Judged both ways, a face and its mirror score alike.
    struct Case {
        double scale;
        int flatten;  // contrast divided by this
    } cases[] = {{0.5, 3}, {0.3, 2}, {0.3, 4}};
    FaceFinder& finder = sharedFaceFinder();
    for (const Case& c : cases) {
        Picture p = scaled(astronaut(), c.scale);
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width() * p.channels(); ++x)
                p.row(y)[x] = static_cast<std::uint8_t>(128 + (p.row(y)[x] - 128) / c.flatten);
        EyePair e;
        ASSERT_TRUE(finder.findStill(p, e)) << c.scale << " " << c.flatten;
        const int w = p.width(), ch = p.channels();
        Picture m = p;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < ch; ++k)
                    m.row(y)[x * ch + k] = p.row(y)[(w - 1 - x) * ch + k];
        EyePair me = e;
        me.x1 = w - 1 - e.x2, me.y1 = e.y2, me.x2 = w - 1 - e.x1, me.y2 = e.y1;
        EXPECT_NEAR(finder.faceness(p, e, true), finder.faceness(m, me, true), 1e-3) << c.scale << " " << c.flatten;
    }
}

TEST(FaceEngine, AClearFaceWhoseEyesAreHiddenIsNotPassedOverForASmallerOne) {
    // The astronaut behind dark glasses (her eyes at 30 % of their light), a small portrait in
    // the corner: the eye search sees no eye on her face, but the face is the clear one, and it
    // keeps its average eyes (moved by the regression) against the small face's found ones.
    Picture p = astronaut();
    for (int y = kTrue[1] - 7; y <= kTrue[1] + 7; ++y)
        for (int x = kTrue[0] - 16; x <= kTrue[2] + 16; ++x)
            for (int k = 0; k < 3; ++k)
                p.row(y)[3 * x + k] = static_cast<std::uint8_t>(p.row(y)[3 * x + k] * 0.3);
    const Picture small = scaled(loadSample("grace_hopper.jpg"), 0.3);
    for (int y = 0; y < small.height(); ++y)
        std::copy(small.row(y), small.row(y) + 3 * small.width(), p.row(p.height() - small.height() + y));
    EyePair e;
    ASSERT_TRUE(sharedFaceFinder().findStill(p, e));
    EXPECT_LE(worstEyeError(e), 0.25) << e.x1 << "," << e.y1 << " " << e.x2 << "," << e.y2;
}

TEST(FaceEngine, LiveSearchFindsTheFaceToo) {
    EyePair e;
    ASSERT_TRUE(sharedFaceFinder().findLive(astronaut(), e));
    EXPECT_LE(worstEyeError(e), 0.25);
    // The second frame starts near the first one's face.
    ASSERT_TRUE(sharedFaceFinder().findLive(astronaut(), e));
    EXPECT_LE(worstEyeError(e), 0.25);
}

// Frames that follow a face by its eyes: the eyes stay on the eyes, the faceness comes with them,
// and a frame that keeps only the band of the eyes and brows, on a grey ground, is not taken for
// the face followed.
TEST(FaceEngine, LiveFramesFollowTheFaceAndLetGoOfWhatIsNoFace) {
    FaceFinder live(sampleCascades());
    EyePair e;
    double faceness = -1;
    // Searched, followed three times, searched: the frame after these five is followed. The
    // picture moves by a few pixels from frame to frame; a followed frame's eyes move with it,
    // as a search of that frame alone places them.
    for (int frame = 0; frame < 5; ++frame) {
        Similarity shift;
        shift.tx = 3.0 * (frame % 3) - 3.0;
        shift.ty = frame % 2 ? 2.0 : -1.0;
        const Picture p = warp(astronaut(), shift, astronaut().width(), astronaut().height());
        ASSERT_TRUE(live.findLive(p, e, &faceness)) << frame;
        EyePair back = e;  // where the eyes lie on the picture before the move
        back.x1 += static_cast<int>(shift.tx), back.x2 += static_cast<int>(shift.tx);
        back.y1 += static_cast<int>(shift.ty), back.y2 += static_cast<int>(shift.ty);
        EXPECT_LE(worstEyeError(back), 0.1) << frame;
        EXPECT_GE(faceness, 8.0) << frame;
        FaceFinder alone(sampleCascades());
        EyePair searched;
        ASSERT_TRUE(alone.findLive(p, searched)) << frame;
        const double apart = std::max(std::hypot(e.x1 - searched.x1, e.y1 - searched.y1),
                                      std::hypot(e.x2 - searched.x2, e.y2 - searched.y2));
        EXPECT_LE(apart / searched.eyeDistance, 0.05) << frame;
    }
    // Only the band of the eyes and brows left, on a grey ground.
    Picture eyesAlone(astronaut().width(), astronaut().height(), 24);
    const int d = kTrue[2] - kTrue[0];
    for (int y = 0; y < eyesAlone.height(); ++y)
        for (int x = 0; x < eyesAlone.width(); ++x) {
            const bool band = y > kTrue[1] - d / 2 && y < kTrue[1] + d / 4 && x > kTrue[0] - d / 2 && x < kTrue[2] + d / 2;
            for (int k = 0; k < 3; ++k)
                eyesAlone.row(y)[3 * x + k] = band ? astronaut().row(y)[3 * x + k] : 128;
        }
    EXPECT_FALSE(live.findLive(eyesAlone, e));
}

TEST(EyeRefiner, PullsDisplacedEyesTogetherOntoTheEyes) {
    // Each eye moved by 0.1 of the eye distance, in eight directions: the pairs end closer to
    // the marked eyes and closer to one another (the step contracts toward one place). The
    // step is a cautious one (a ridge fit), so the pull is partial.
    const EyeRefiner refiner;
    ASSERT_GE(refiner.stepCount(), 1);
    const double d = std::hypot(kTrue[2] - kTrue[0], kTrue[3] - kTrue[1]);
    double errorSum = 0;
    PointF ends[8][2];
    for (int k = 0; k < 8; ++k) {
        const double a = k * 3.14159265358979 / 4;
        const double dx = 0.1 * d * std::cos(a), dy = 0.1 * d * std::sin(a);
        PointF l{kTrue[0] + dx, kTrue[1] + dy}, r{kTrue[2] - dy, kTrue[3] + dx};
        refiner.refine(astronaut(), l, r);
        ends[k][0] = l, ends[k][1] = r;
        EyePair e;
        e.x1 = static_cast<int>(std::lround(l.x)), e.y1 = static_cast<int>(std::lround(l.y));
        e.x2 = static_cast<int>(std::lround(r.x)), e.y2 = static_cast<int>(std::lround(r.y));
        errorSum += worstEyeError(e);
    }
    EXPECT_LT(errorSum / 8, 0.085);
    for (int eye = 0; eye < 2; ++eye) {
        PointF mean{0, 0};
        for (const auto& end : ends)
            mean.x += end[eye].x / 8, mean.y += end[eye].y / 8;
        double spread = 0;
        for (const auto& end : ends)
            spread = std::max(spread, std::hypot(end[eye].x - mean.x, end[eye].y - mean.y));
        EXPECT_LT(spread, 0.1 * d) << eye;
    }
}

TEST(EyeRefiner, TreatsBothEyesAlikeOnAMirroredPicture) {
    // One map serves both eyes through the mirrored patch: on the picture mirrored left for
    // right, the refined pair is the mirror image of the refined pair.
    const Picture& p = astronaut();
    Picture m = p;
    const int c = p.channels();
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            for (int k = 0; k < c; ++k)
                m.row(y)[x * c + k] = p.row(y)[(p.width() - 1 - x) * c + k];
    const EyeRefiner refiner;
    const double w = p.width() - 1;
    PointF l{kTrue[0] + 3.0, kTrue[1] - 2.0}, r{kTrue[2] - 1.0, kTrue[3] + 2.0};
    PointF ml{w - r.x, r.y}, mr{w - l.x, l.y};
    refiner.refine(p, l, r);
    refiner.refine(m, ml, mr);
    EXPECT_NEAR(ml.x, w - r.x, 0.3);
    EXPECT_NEAR(ml.y, r.y, 0.3);
    EXPECT_NEAR(mr.x, w - l.x, 0.3);
    EXPECT_NEAR(mr.y, l.y, 0.3);
}

TEST(FaceEngine, NoFaceOnPlainOrNoisyPictures) {
    Picture noise(320, 240, 24);
    std::uint32_t seed = 12345;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 960; ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.row(y)[x] = static_cast<std::uint8_t>(seed >> 24);
        }
    EyePair e;
    EXPECT_FALSE(sharedFaceFinder().findStill(noise, e));
    EXPECT_TRUE(e.empty());
    EXPECT_FALSE(sharedFaceFinder().findStill(Picture(200, 200, 8), e));
    EXPECT_FALSE(sharedFaceFinder().findStill(Picture(), e));
}

TEST(Measures, StayWithinZeroToTen) {
    const NormaliseResult r = portrait(astronaut(), trueEyes());
    ASSERT_TRUE(r.ok);
    for (double v : {measureExposure(r.picture, r.targetEyes), measureContrast(r.picture, r.targetEyes),
                     measureTexture(r.picture, r.targetEyes), measureCentring(r.picture, r.targetEyes),
                     sharedFaceFinder().faceness(r.picture, r.targetEyes)}) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 10.0);
    }
    EXPECT_EQ(measureExposure(r.picture, EyePair{}), 0.0);
}

TEST(Measures, EachMovesTheRightWay) {
    const NormaliseResult good = portrait(astronaut(), trueEyes());
    ASSERT_TRUE(good.ok);
    const EyePair& t = good.targetEyes;
    const Picture dark = mapped(good.picture, [](int v) { return v / 4; });
    const Picture flat = mapped(good.picture, [](int v) { return 110 + v / 8; });
    const Picture soft = blurred(good.picture, 3);

    EXPECT_GT(measureExposure(good.picture, t), 7.0);
    EXPECT_LT(measureExposure(dark, t), measureExposure(good.picture, t) - 3.0);
    EXPECT_GT(measureContrast(good.picture, t), 5.0);
    EXPECT_LT(measureContrast(flat, t), measureContrast(good.picture, t) - 3.0);
    // Sharpness on the still itself: the portrait above is an enlargement and soft by nature.
    const EyePair eyes = trueEyes();
    const double sharp = measureTexture(astronaut(), eyes);
    EXPECT_GT(sharp, 5.0);
    EXPECT_LT(measureTexture(blurred(astronaut(), 2), eyes), sharp - 3.0);

    // Centring: the normalised portrait is centred; a copy shifted aside is not.
    Similarity shift;
    shift.tx = 100;  // output x reads source x + 100: the face moves 100 px left
    const Picture aside = warp(good.picture, shift, 480, 600);
    EyePair moved = t;
    moved.x1 -= 100, moved.x2 -= 100;
    EXPECT_GT(measureCentring(good.picture, t), 9.0);
    EXPECT_LT(measureCentring(aside, moved), measureCentring(good.picture, t) - 4.0);

    // Faceness: a face where the eyes say, not on a plain or wrongly placed patch.
    const double face = sharedFaceFinder().faceness(good.picture, t);
    EXPECT_GT(face, 7.0);
    EyePair wrong = t;
    wrong.y1 += 200, wrong.y2 += 200;  // the pair placed on the chest
    EXPECT_LT(sharedFaceFinder().faceness(good.picture, wrong), face - 3.0);
    EXPECT_LT(sharedFaceFinder().faceness(Picture(480, 600, 24), t), 5.0);
}
