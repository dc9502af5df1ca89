#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include "FaceEngine.h"
#include "ImageObject.h"
#include "SyntheticFace.h"
#include "core/Jpeg.h"

using namespace zrv::imaging;
using namespace zrv::imaging::testing;

namespace zrv::imaging::testing {
std::vector<std::uint8_t> readSampleBytes(const std::string& name);
}

namespace {

// A smooth colour picture: JPEG keeps it within a few levels.
CImageObject& gradient(CImageObject& image, int w, int h) {
    PixelBuffer px(static_cast<std::size_t>(Picture::strideFor(w, 24)) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = px.data() + y * Picture::strideFor(w, 24) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = 128;
        }
    image.LoadPixels(px, w, h, 24);
    return image;
}

double meanDifference(const Picture& a, const Picture& b) {
    double s = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 3; ++x)
            s += std::abs(a.row(y)[x] - b.row(y)[x]);
    return s / (a.width() * 3.0 * a.height());
}

}  // namespace

TEST(ImageObject, JpegRoundTripKeepsSizeAndPixels) {
    CImageObject original;
    gradient(original, 96, 64);
    std::size_t larger = SIZE_MAX;
    for (int quality : {100, 50, 1}) {
        const std::vector<std::uint8_t> jpeg = original.ExportJpeg(quality);
        ASSERT_GT(jpeg.size(), 100u);
        EXPECT_LT(jpeg.size(), larger) << "quality " << quality << " is honoured";
        larger = jpeg.size();
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        CImageObject back;
        ASSERT_TRUE(back.ReadMemory(jpeg.data(), jpeg.size()));
        EXPECT_EQ(back.Width(), 96);
        EXPECT_EQ(back.Height(), 64);
        EXPECT_EQ(back.BitsPerPixel(), 24);
        EXPECT_LT(meanDifference(back.Snapshot(), original.Snapshot()), quality == 1 ? 30.0 : 4.0) << quality;
    }
}

TEST(ImageObject, ReadsThePngAndJpegSamples) {
    for (const char* name : {"astronaut.png", "grace_hopper.jpg"}) {
        const std::vector<std::uint8_t> bytes = readSampleBytes(name);
        CImageObject image;
        ASSERT_TRUE(image.ReadMemory(bytes.data(), bytes.size())) << name;
        EXPECT_GT(image.Width(), 100) << name;
        EXPECT_EQ(image.BitsPerPixel(), 24);
    }
}

TEST(ImageObject, ProgressiveJpegsAreReadByLibjpegTurbo) {
    // A progressive 16 x 8 JPEG from libjpeg: orange on the left half, green on the right.
    static const std::uint8_t progressive[] = {
        0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01,
        0x01, 0x02, 0x02, 0x02, 0x02, 0x02, 0x04, 0x03, 0x02, 0x02, 0x02, 0x02, 0x05, 0x04, 0x04, 0x03,
        0x04, 0x06, 0x05, 0x06, 0x06, 0x06, 0x05, 0x06, 0x06, 0x06, 0x07, 0x09, 0x08, 0x06, 0x07, 0x09,
        0x07, 0x06, 0x06, 0x08, 0x0B, 0x08, 0x09, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x06, 0x08, 0x0B, 0x0C,
        0x0B, 0x0A, 0x0C, 0x09, 0x0A, 0x0A, 0x0A, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0x02, 0x02, 0x02, 0x02,
        0x02, 0x02, 0x05, 0x03, 0x03, 0x05, 0x0A, 0x07, 0x06, 0x07, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A,
        0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A,
        0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A,
        0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0xFF, 0xC2, 0x00, 0x11,
        0x08, 0x00, 0x08, 0x00, 0x10, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF,
        0xC4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x04, 0x06, 0xFF, 0xC4, 0x00, 0x15, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x08, 0xFF, 0xDA, 0x00,
        0x0C, 0x03, 0x01, 0x00, 0x02, 0x10, 0x03, 0x10, 0x00, 0x00, 0x01, 0x70, 0xAA, 0xF4, 0x9A, 0x84,
        0x57, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x05,
        0x02, 0x3F, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x03, 0x01, 0x01,
        0x3F, 0x01, 0x3F, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x02, 0x01,
        0x01, 0x3F, 0x01, 0x3F, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01,
        0x00, 0x06, 0x3F, 0x02, 0x3F, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01,
        0x01, 0x00, 0x01, 0x3F, 0x21, 0x3F, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03,
        0x00, 0x00, 0x00, 0x10, 0x03, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01,
        0x03, 0x01, 0x01, 0x3F, 0x10, 0x3F, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08,
        0x01, 0x02, 0x01, 0x01, 0x3F, 0x10, 0x3F, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00,
        0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x10, 0x3F, 0xFF, 0xD9,
    };
    CImageObject image;
    ASSERT_TRUE(image.ReadMemory(progressive, sizeof progressive));
    const Picture p = image.Snapshot();
    // The very pixels libjpeg-turbo gives: no system codec in between.
    const Picture direct = jpeg::decode(progressive, sizeof progressive);
    ASSERT_EQ(p.byteSize(), direct.byteSize());
    EXPECT_TRUE(std::equal(p.data(), p.data() + p.byteSize(), direct.data()));
    ASSERT_EQ(p.width(), 16);
    ASSERT_EQ(p.height(), 8);
    EXPECT_EQ(p.bitsPerPixel(), 24);
    const int left[3] = {40, 120, 200}, right[3] = {90, 160, 30};  // blue, green, red
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(p.row(4)[3 * 3 + k], left[k], 3);
        EXPECT_NEAR(p.row(4)[3 * 12 + k], right[k], 3);
    }
}

TEST(ImageObject, CorruptTruncatedAndHostileInputGiveClearErrors) {
    CImageObject original;
    const std::vector<std::uint8_t> jpeg = gradient(original, 64, 48).ExportJpeg(90);
    CImageObject image;
    gradient(image, 8, 8);
    EXPECT_THROW(image.ReadMemory(nullptr, 10), ImagingError);
    EXPECT_THROW(image.ReadMemory(jpeg.data(), 0), ImagingError);
    const std::uint8_t text[] = "this is not a picture at all";
    EXPECT_THROW(image.ReadMemory(text, sizeof text), ImagingError);
    EXPECT_THROW(image.ReadMemory(jpeg.data(), 20), ImagingError);  // header only
    EXPECT_EQ(image.Width(), 8);  // a failed read keeps the picture held before

    // A header claiming 60000 × 60000 pixels is refused before anything that size is allocated.
    std::vector<std::uint8_t> huge = jpeg;
    for (std::size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {  // start of frame: height, width at +5
            huge[i + 5] = huge[i + 7] = 0xEA;
            huge[i + 6] = huge[i + 8] = 0x60;
            break;
        }
    EXPECT_THROW(image.ReadMemory(huge.data(), huge.size()), ImagingError);

    // Damaged data says so, whatever path it took.
    try {
        image.ReadMemory(jpeg.data(), jpeg.size() - 40);
        ADD_FAILURE() << "a cut JPEG was read";
    } catch (const ImagingError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("damaged JPEG: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(image.Width(), 8);

    // A bounded run of mutated and truncated copies: each either decodes or raises, none crash.
    std::uint32_t seed = 2024;
    int decoded = 0, refused = 0;
    for (int run = 0; run < 300; ++run) {
        std::vector<std::uint8_t> m = jpeg;
        for (int k = 0; k < 1 + run % 8; ++k) {
            seed = seed * 1664525u + 1013904223u;
            m[seed % m.size()] = static_cast<std::uint8_t>(seed >> 24);
        }
        if (run % 3 == 0)
            m.resize(m.size() * (run % 97 + 1) / 100 + 1);
        try {
            CImageObject trial;
            trial.ReadMemory(m.data(), m.size());
            ++decoded;
            EXPECT_EQ(trial.BitsPerPixel(), 24);
        } catch (const ImagingError&) {
            ++refused;
        }
    }
    EXPECT_EQ(decoded + refused, 300);
    EXPECT_GT(refused, 0);
}

// A live frame has a limit of its own, far below a still's: a frame beyond it is damage, and
// every following frame would repeat the allocation.
TEST(ImageObject, LiveFramesHaveTheirOwnPixelLimit) {
    CImageObject original;
    const std::vector<std::uint8_t> big = gradient(original, 2000, 1500).ExportJpeg(50);
    CImageObject frame;
    try {
        frame.ReadMemoryReusing(big.data(), big.size(), Picture());
        ADD_FAILURE() << "a 2000 x 1500 live frame was read";
    } catch (const ImagingError& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    EXPECT_EQ(frame.Width(), 0);
    ASSERT_TRUE(frame.ReadMemory(big.data(), big.size()));
    EXPECT_EQ(frame.Width(), 2000);
    const std::vector<std::uint8_t> live = gradient(original, 960, 640).ExportJpeg(80);
    ASSERT_TRUE(frame.ReadMemoryReusing(live.data(), live.size(), Picture()));
    EXPECT_EQ(frame.Width(), 960);
}

TEST(ImageObject, TurnsBlanksCopiesAndPlanes) {
    CImageObject image;
    gradient(image, 30, 20);
    const Picture before = image.Snapshot();
    image.QuarterTurn(true);
    EXPECT_EQ(image.Width(), 20);
    EXPECT_EQ(image.Height(), 30);
    image.QuarterTurn(false);
    EXPECT_EQ(meanDifference(image.Snapshot(), before), 0.0);

    std::uint8_t* planes = image.ReadPlanes();
    EXPECT_EQ(planes[0], before.row(0)[0]);                // blue plane
    EXPECT_EQ(planes[600 + 31], before.row(1)[3 + 1]);     // green plane, pixel (1, 1)
    planes[1200] = 7;                                      // red of pixel (0, 0)
    image.ReturnPlanes();
    EXPECT_EQ(image.Snapshot().row(0)[2], 7);

    CImageObject copy;
    copy.CopyFrom(image);
    EXPECT_EQ(copy.Width(), 30);
    copy.CreateBlank(0, 0, 8);
    EXPECT_EQ(copy.Width(), 0);
    EXPECT_EQ(copy.Height(), 0);
    EXPECT_EQ(copy.BitsPerPixel(), 8);
    EXPECT_THROW(copy.CreateBlank(10, 10, 32), ImagingError);
}

// Live frames from a camera hung turned: decoded into the memory of the last frame as decoded,
// turned into the memory of the last frame as turned, each handed back for the next frame.
TEST(ImageObject, TurnsALiveFrameIntoTheSpareOfTheTurnedShape) {
    CImageObject original;
    const std::vector<std::uint8_t> live = gradient(original, 96, 64).ExportJpeg(80);
    CImageObject frame;
    ASSERT_TRUE(frame.ReadMemoryReusing(live.data(), live.size(), Picture()));
    const Picture upright = frame.Snapshot().quarterTurned(false);
    const std::uint8_t* decodedMemory = frame.Inspect([](const Picture& p) { return p.data(); });

    Picture turnedSpare(64, 96, 24);
    const std::uint8_t* turnedMemory = turnedSpare.data();
    Picture decodedSpare = frame.TurnReusing(3, std::move(turnedSpare));
    EXPECT_EQ(frame.Width(), 64);
    EXPECT_EQ(frame.Height(), 96);
    EXPECT_EQ(meanDifference(frame.Snapshot(), upright), 0.0);
    EXPECT_EQ(frame.Inspect([](const Picture& p) { return p.data(); }), turnedMemory);
    EXPECT_EQ(decodedSpare.data(), decodedMemory);

    ASSERT_TRUE(frame.ReadMemoryReusing(live.data(), live.size(), std::move(decodedSpare)));
    EXPECT_EQ(frame.Inspect([](const Picture& p) { return p.data(); }), decodedMemory);
    // No turn: the picture stays and the spare comes back.
    Picture spare(5, 5, 8);
    EXPECT_EQ(frame.TurnReusing(0, std::move(spare)).width(), 5);
    EXPECT_EQ(frame.Width(), 96);
}

TEST(ImageObject, NormaliseWithTheFormatZeroOptions) {
    CImageObject still;
    const Picture dots = twoDots(1600, 1200, 700, 520, 880, 490, 9);
    still.LoadPixels(dots.data(), dots.width(), dots.height(), 24);
    still.SetOption(1);
    still.SetOption(45, 55);
    PixelBuffer px;
    CEyePair target;
    std::uint32_t problem = 99;
    bool ok = false;
    still.Normalise(px, target, 480, 600, 24, 150, CEyePair(700, 520, 880, 490), 30, 0.0f, 1, 0, 0, 0, 0, 0, -1,
                    problem, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(problem, 0u);
    EXPECT_EQ(target.X1(), 180);
    EXPECT_EQ(target.X2(), 300);
    EXPECT_EQ(target.Y1(), 270);
    EXPECT_EQ(target.Y2(), 270);
    CImageObject out;
    out.LoadPixels(px, 480, 600, 24);
    double x, y;
    darkCentroid(out.Snapshot(), 180, 270, 12, x, y);
    EXPECT_NEAR(x, 180, 0.6);
    EXPECT_NEAR(y, 270, 0.6);

    CImageObject token;
    ASSERT_TRUE(still.MakeToken(token, 24, 120, CEyePair(700, 520, 880, 490)));
    EXPECT_EQ(token.Width(), 480);
    EXPECT_EQ(token.Height(), 640);
    EXPECT_FALSE(still.MakeToken(token, 24, 120, CEyePair()));
    EXPECT_TRUE(still.MapTwoPoints(300, 300, 24, {700, 520}, {880, 490}, {120, 140}, {180, 140}, px));
    EXPECT_EQ(px.size(), 300u * 900u);
    EXPECT_FALSE(still.MapTwoPoints(300, 300, 24, {700, 520}, {700, 520}, {120, 140}, {180, 140}, px));
}

TEST(ImageObject, CodingWorksOnAThreadWithoutCom) {
    // A camera library's own thread: nothing has initialised COM there.
    CImageObject original;
    const std::vector<std::uint8_t> jpeg = gradient(original, 40, 30).ExportJpeg(80);
    int width = 0;
    std::thread t([&] {
        CImageObject frame;
        frame.ReadMemory(jpeg.data(), jpeg.size());
        width = frame.Width();
        (void)frame.ExportJpeg(75);
    });
    t.join();
    EXPECT_EQ(width, 40);
}

TEST(FaceEngineObject, FindsTheFaceInADecodedPortraitAndMeasuresIt) {
    CFaceEngine engine;
    engine.SetParameter(13, 0);
    engine.SetParameter(11, 1);
    engine.SetParameter(12, 90);
    const std::vector<std::uint8_t> bytes = readSampleBytes("grace_hopper.jpg");
    CImageObject still;
    still.ReadMemory(bytes.data(), bytes.size());
    CEyePair eyes;
    ASSERT_TRUE(engine.FindFace(still, eyes));
    EXPECT_LT(eyes.X1(), eyes.X2());
    EXPECT_GT(eyes.EyeDistance(), 30);
    EXPECT_LT(eyes.FaceLeft(), eyes.X1());
    for (std::uint32_t selector : {256u, 0x80000u, 512u, 1024u, 2048u}) {
        const double v = engine.Measure(still, eyes, selector);
        EXPECT_GE(v, 0.0) << selector;
        EXPECT_LE(v, 10.0) << selector;
    }
    EXPECT_GT(engine.Measure(still, eyes, 256), 5.0);
    CEyePair live;
    EXPECT_TRUE(engine.FindFaceLive(still, live));
    CImageObject blank;
    blank.CreateBlank(320, 240, 24);
    EXPECT_FALSE(engine.FindFace(blank, eyes));
}

namespace {

// An 18-Mpx camera still: the sample portrait enlarged into the middle of 5184 × 3456.
const std::vector<std::uint8_t>& cameraStill() {
    static const std::vector<std::uint8_t> bytes = [] {
        const std::vector<std::uint8_t> sample = readSampleBytes("grace_hopper.jpg");
        const Picture portrait = jpeg::decode(sample.data(), sample.size());
        Similarity toPortrait;
        toPortrait.a = double(portrait.height()) / 3456;
        toPortrait.tx = -(5184 - portrait.width() / toPortrait.a) / 2 * toPortrait.a;
        // The portrait carried to the still's edges as a camera would show them (no white rim).
        return jpeg::encode(warp(portrait, toPortrait, 5184, 3456, kContinueBorder), 92);
    }();
    return bytes;
}

// The same still decoded whole, as an image object holding every pixel.
void wholeStill(CImageObject& image, const std::vector<std::uint8_t>& bytes) {
    const Picture p = jpeg::decode(bytes.data(), bytes.size());
    image.LoadPixels(p.data(), p.width(), p.height(), 24);
}

double psnr(const PixelBuffer& a, const PixelBuffer& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

PixelBuffer pixelsOf(const CImageObject& image) {
    return image.Inspect([](const Picture& p) { return PixelBuffer(p.data(), p.data() + p.byteSize()); });
}

}  // namespace

TEST(LargeStill, IsKeptAsItsJpegWithAQuarterPictureAndKeepsItsOwnSize) {
    const std::vector<std::uint8_t>& bytes = cameraStill();
    CImageObject still;
    ASSERT_TRUE(still.ReadMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(5184, still.Width());
    EXPECT_EQ(3456, still.Height());
    EXPECT_EQ(24, still.BitsPerPixel());
    EXPECT_EQ(4, still.ReducedBy());
    still.Inspect([](const Picture& p) {
        EXPECT_EQ(1296, p.width());
        EXPECT_EQ(864, p.height());
    });
    // What leaves the object is the whole still's: its JPEG byte for byte, its pixels, its copy.
    const Picture whole = jpeg::decode(bytes.data(), bytes.size());
    EXPECT_EQ(jpeg::encode(whole, 100), still.ExportJpeg(100));
    EXPECT_EQ(0.0, meanDifference(still.Snapshot(), whole));
    CImageObject copy;
    copy.CopyFrom(still);
    EXPECT_EQ(5184, copy.Width());
    EXPECT_EQ(jpeg::encode(whole, 60), copy.ExportJpeg(60));
    // Uses that change pixels decode the whole still first.
    copy.QuarterTurn(true);
    EXPECT_EQ(3456, copy.Width());
    EXPECT_EQ(1, copy.ReducedBy());
    EXPECT_EQ(0.0, meanDifference(copy.Snapshot(), whole.quarterTurned(true)));
    const std::uint8_t* planes = still.ReadPlanes();
    EXPECT_EQ(whole.row(1700)[3 * 2600 + 1], planes[5184 * 3456 + 1700 * 5184 + 2600]);
    still.ReturnPlanes();
    EXPECT_EQ(1, still.ReducedBy());
    // Smaller pictures are decoded whole as before.
    CImageObject small;
    gradient(small, 2000, 1500);
    const std::vector<std::uint8_t> smallJpeg = small.ExportJpeg(90);
    ASSERT_TRUE(small.ReadMemory(smallJpeg.data(), smallJpeg.size()));
    EXPECT_EQ(1, small.ReducedBy());
}

TEST(LargeStill, OutputsAreThoseOfTheWholeStill) {
    const std::vector<std::uint8_t>& bytes = cameraStill();
    CImageObject kept, whole;
    kept.ReadMemory(bytes.data(), bytes.size());
    wholeStill(whole, bytes);
    // The eyes of the enlarged portrait, and a pair a third as far apart (finer pixels needed).
    const CEyePair wide(2350, 1550, 2830, 1560), narrow(2500, 1560, 2660, 1562);
    struct Case {
        const char* name;
        int width, height, scaleValue, mode;
        const CEyePair* eyes;
    };
    for (const Case& c : {Case{"format 0", 480, 600, 150, -1, &wide}, Case{"format 4", 384, 480, 126, 0, &wide},
                          Case{"format 0, near eyes", 480, 600, 150, -1, &narrow},
                          Case{"format 5, near eyes", 420, 560, 150, 0, &narrow}}) {
        PixelBuffer a, b;
        CEyePair ta, tb;
        std::uint32_t pa = 0, pb = 0;
        bool oka = false, okb = false;
        for (CImageObject* image : {&kept, &whole}) {
            image->SetOption(1);
            image->SetOption(45, 55);
        }
        kept.Normalise(a, ta, c.width, c.height, 24, c.scaleValue, *c.eyes, 30, 0.0f, 1, 1, 0, 0, 0, 0, c.mode, pa, oka);
        whole.Normalise(b, tb, c.width, c.height, 24, c.scaleValue, *c.eyes, 30, 0.0f, 1, 1, 0, 0, 0, 0, c.mode, pb, okb);
        ASSERT_TRUE(oka && okb) << c.name;
        EXPECT_EQ(pb, pa) << c.name;
        EXPECT_EQ((std::vector<int>{tb.X1(), tb.Y1(), tb.X2(), tb.Y2()}), (std::vector<int>{ta.X1(), ta.Y1(), ta.X2(), ta.Y2()}))
            << c.name;
        ASSERT_EQ(b.size(), a.size()) << c.name;
        EXPECT_GE(psnr(a, b), 40.0) << c.name;
    }
    for (int eyeDistance : {120, 240}) {
        CImageObject ta, tb;
        ASSERT_TRUE(kept.MakeToken(ta, 24, eyeDistance, wide));
        ASSERT_TRUE(whole.MakeToken(tb, 24, eyeDistance, wide));
        EXPECT_EQ(tb.Width(), ta.Width());
        EXPECT_GE(psnr(pixelsOf(ta), pixelsOf(tb)), 40.0) << eyeDistance;
    }
    // A region at full resolution and beyond (a drag down to a few hundred still pixels).
    for (const std::array<double, 4>& r : {std::array<double, 4>{1000, 200, 4000, 3300}, {2400, 1400, 2640, 1700}}) {
        PixelBuffer a, b;
        ASSERT_TRUE(kept.MapTwoPoints(480, 600, 24, {r[0], r[1]}, {r[2], r[3]}, {0, 0}, {479, 599}, a));
        ASSERT_TRUE(whole.MapTwoPoints(480, 600, 24, {r[0], r[1]}, {r[2], r[3]}, {0, 0}, {479, 599}, b));
        EXPECT_GE(psnr(a, b), 40.0) << r[0];
    }
    PixelBuffer a, b;
    ASSERT_TRUE(kept.MapTwoPoints(480, 600, 8, {1000, 200}, {4000, 3300}, {0, 0}, {479, 599}, a));
    ASSERT_TRUE(whole.MapTwoPoints(480, 600, 8, {1000, 200}, {4000, 3300}, {0, 0}, {479, 599}, b));
    EXPECT_GE(psnr(a, b), 40.0) << "grey";
}

TEST(LargeStill, FaceAndCentringAreFoundInTheStillsOwnPixels) {
    const std::vector<std::uint8_t>& bytes = cameraStill();
    CImageObject kept, whole;
    kept.ReadMemory(bytes.data(), bytes.size());
    wholeStill(whole, bytes);
    CFaceEngine engine;
    engine.SetParameter(11, 1);
    engine.SetParameter(12, 90);
    CEyePair ek, ew;
    ASSERT_TRUE(engine.FindFace(kept, ek));
    ASSERT_TRUE(engine.FindFace(whole, ew));
    const double tolerance = 0.04 * ew.EyeDistance();
    EXPECT_NEAR(ew.X1(), ek.X1(), tolerance);
    EXPECT_NEAR(ew.Y1(), ek.Y1(), tolerance);
    EXPECT_NEAR(ew.X2(), ek.X2(), tolerance);
    EXPECT_NEAR(ew.Y2(), ek.Y2(), tolerance);
    EXPECT_NEAR(ew.EyeDistance(), ek.EyeDistance(), tolerance);
    EXPECT_NEAR(ew.FaceLeft(), ek.FaceLeft(), 3 * tolerance);
    EXPECT_EQ(engine.Measure(whole, ew, 2048), engine.Measure(kept, ew, 2048));
}

TEST(HandedStill, CarriesTheBytesOfReadingAndExportingAndSavesTheDialogTheDecode) {
    const std::vector<std::uint8_t>& camera = cameraStill();
    CImageObject read;
    read.ReadMemory(camera.data(), camera.size());
    const std::vector<std::uint8_t> exported = read.ExportJpeg(100);
    CImageObject dialog, afterwards;
    {
        const CHandedStill still(camera.data(), camera.size(), 100);
        ASSERT_EQ(exported.size(), still.Size());
        EXPECT_TRUE(std::equal(exported.begin(), exported.end(), still.Data()));
        ASSERT_TRUE(dialog.ReadMemory(still.Data(), still.Size()));
    }
    // The dialog's picture is the 4 × 4 average of the camera's pixels, not a decode of the
    // bytes it was given; once the hand-over is over, the same bytes are decoded.
    ASSERT_TRUE(afterwards.ReadMemory(exported.data(), exported.size()));
    EXPECT_EQ(5184, dialog.Width());
    EXPECT_EQ(4, dialog.ReducedBy());
    const Picture whole = jpeg::decode(camera.data(), camera.size());
    dialog.Inspect([&](const Picture& p) {
        int sum = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) sum += whole.row(4 * 300 + y)[3 * (4 * 700 + x) + 2];
        EXPECT_NEAR(p.row(300)[3 * 700 + 2], sum / 16.0, 1.0);
    });
    EXPECT_NE(pixelsOf(dialog), pixelsOf(afterwards));
    EXPECT_GE(psnr(pixelsOf(dialog), pixelsOf(afterwards)), 35.0);
    // Small pictures and other formats go through whole.
    CImageObject small;
    gradient(small, 640, 480);
    const std::vector<std::uint8_t> smallJpeg = small.ExportJpeg(90);
    small.ReadMemory(smallJpeg.data(), smallJpeg.size());
    const CHandedStill plain(smallJpeg.data(), smallJpeg.size(), 100);
    const std::vector<std::uint8_t> smallExported = small.ExportJpeg(100);
    EXPECT_TRUE(std::equal(smallExported.begin(), smallExported.end(), plain.Data()));
    EXPECT_THROW(CHandedStill(camera.data(), 1000, 100), ImagingError);
}

TEST(LargeStill, SharesItsReducedPictureAndTheBytesItWasReadFrom) {
    const std::vector<std::uint8_t>& camera = cameraStill();
    CImageObject still, copy;
    ASSERT_TRUE(still.ReadMemory(camera.data(), camera.size()));
    copy.CopyFrom(still);
    const std::uint8_t* shown = still.Inspect([](const Picture& p) { return p.data(); });
    EXPECT_EQ(shown, copy.Inspect([](const Picture& p) { return p.data(); }));
    const std::shared_ptr<const std::vector<std::uint8_t>> bytes = still.ReadBytes();
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(camera, *bytes);
    // They outlive the object's moving on to another picture.
    still.CreateBlank(10, 10, 24);
    EXPECT_EQ(nullptr, still.ReadBytes());
    EXPECT_EQ(camera, *bytes);
    // Bytes made on the way, or a picture decoded whole, are not the bytes read.
    CImageObject forExport, small;
    ASSERT_TRUE(forExport.ReadMemoryForExport(camera.data(), camera.size(), 100));
    EXPECT_EQ(nullptr, forExport.ReadBytes());
    gradient(small, 640, 480);
    const std::vector<std::uint8_t> smallJpeg = small.ExportJpeg(90);
    ASSERT_TRUE(small.ReadMemory(smallJpeg.data(), smallJpeg.size()));
    EXPECT_EQ(nullptr, small.ReadBytes());
}

TEST(LargeStill, ReadForExportHandsBackTheBytesItMade) {
    const std::vector<std::uint8_t>& camera = cameraStill();
    CImageObject read, forExport;
    read.ReadMemory(camera.data(), camera.size());
    ASSERT_TRUE(forExport.ReadMemoryForExport(camera.data(), camera.size(), 100));
    EXPECT_EQ(read.ExportJpeg(100), forExport.ExportJpeg(100));
    EXPECT_EQ(4, forExport.ReducedBy());
    CImageObject copy;
    copy.CopyFrom(forExport);
    EXPECT_EQ(read.ExportJpeg(100), copy.ExportJpeg(100));
}
