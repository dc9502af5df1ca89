#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/Cascade.h"
#include "core/FaceFinder.h"
#include "SampleLoader.h"

using namespace zrv::imaging;

namespace {

// One stage, one stump: "the left half is darker than the right half" over an 8 × 8 window.
std::string haarCascade(const char* threshold = "0.") {
    // The threshold is spliced in as text after "0 -1 0 ". The rectangles weigh the whole window
    // by -1 and the right half by 2, which leaves right minus left. Below the threshold the stump
    // yields -1 and the stage fails, otherwise 1 and it passes.
    return std::string(R"(<?xml version="1.0"?>
<opencv_storage>
<cascade type_id="opencv-cascade-classifier"><stageType>BOOST</stageType>
  <featureType>HAAR</featureType><height>8</height><width>8</width>
  <stageNum>1</stageNum>
  <stages><_><maxWeakCount>1</maxWeakCount><stageThreshold>0.</stageThreshold>
    <weakClassifiers><_><internalNodes>0 -1 0 )") + threshold + R"(</internalNodes>
      <leafValues>-1. 1.</leafValues></_></weakClassifiers></_></stages>
  <features><_><rects><_>0 0 8 8 -1.</_><_>4 0 4 8 2.</_></rects><tilted>0</tilted></_></features>
</cascade>
</opencv_storage>)";
}

// LBP stump whose subset holds only code 0x10 (right block brighter than the centre, the rest
// darker) over a 6 × 6 window of 2 × 2 blocks.
const char* kLbpCascade = R"(<?xml version="1.0"?>
<opencv_storage>
<cascade><stageType>BOOST</stageType><featureType>LBP</featureType><height>6</height><width>6</width>
  <stages><_><maxWeakCount>1</maxWeakCount><stageThreshold>0.</stageThreshold>
    <weakClassifiers><_><internalNodes>0 -1 0 65536 0 0 0 0 0 0 0</internalNodes>
      <leafValues>1. -1.</leafValues></_></weakClassifiers></_></stages>
  <features><_><rect>0 0 2 2</rect></_></features>
</cascade>
</opencv_storage>)";

// Columns before split get left, the others right; rows are identical, so the vertical edge is the
// picture's only contrast.
Picture halves(int w, int h, int split, std::uint8_t left, std::uint8_t right) {
    Picture p(w, h, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.row(y)[x] = x < split ? left : right;
    return p;
}

}  // namespace

TEST(IntegralImage, SumsRectangles) {
    Picture p(4, 3, 8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            p.row(y)[x] = static_cast<std::uint8_t>(1 + x + 4 * y);
    const IntegralImage ii(p);
    // The pixels run from 1 to 12 row by row, so the whole picture sums to 78. The last check
    // takes the bottom right pixel alone, where an index one off would show.
    EXPECT_EQ(ii.sum(0, 0, 4, 3), 78);
    EXPECT_EQ(ii.sum(1, 1, 2, 2), 6 + 7 + 10 + 11);
    EXPECT_EQ(ii.sum(3, 2, 1, 1), 12);
}

TEST(Cascade, HaarStumpAcceptsTheEdgeItDescribes) {
    const Cascade c = Cascade::parse(haarCascade());
    EXPECT_EQ(c.windowWidth(), 8);
    EXPECT_EQ(c.stageCount(), 1);
    const Picture darkLeft = halves(8, 8, 4, 20, 200), darkRight = halves(8, 8, 4, 200, 20);
    // For the dark left half the feature is 32 * 200 - 32 * 20 = 5760, above the threshold 0.
    // Swapping the halves turns the sign and the stage rejects.
    for (const auto& [pic, expected] : {std::pair{&darkLeft, 1}, std::pair{&darkRight, 0}}) {
        const IntegralImage ii(*pic);
        EXPECT_EQ(c.evaluate(c.prepare(ii.stride()), ii, 0, 0), expected);
    }
}

TEST(Cascade, HaarFeatureIsNormalisedByTheWindowContrast) {
    // The same edge at a quarter of the contrast gives the same normalised value: a threshold
    // between the two contrasts' raw values must not separate them.
    const Cascade c = Cascade::parse(haarCascade("0.2"));
    // The raw differences are 32 * 200 = 6400 and 32 * 50 = 1600, while the standard deviations
    // are 100 and 25. Both quotients are 64, so one threshold must treat the pictures alike.
    const Picture strong = halves(8, 8, 4, 0, 200), weak = halves(8, 8, 4, 100, 150);
    const IntegralImage a(strong), b(weak);
    EXPECT_EQ(c.evaluate(c.prepare(a.stride()), a, 0, 0), c.evaluate(c.prepare(b.stride()), b, 0, 0));
}

// The eight numbers after "0 -1 0" are a 256-bit set of codes, 32 to a word. Code 0x10 is bit 16
// of the first word, hence 65536. A code in the set takes the first leaf, 1, and passes; the
// others take -1 and fail.
TEST(Cascade, LbpStumpReadsTheCodeOfItsBlocks) {
    const Cascade c = Cascade::parse(kLbpCascade);
    ASSERT_TRUE(c.isLbp());
    // 3 × 3 blocks of 2 × 2 pixels: centre 100, the others 30 except those listed as bright.
    auto blocks = [](bool rightMiddleBright, bool allBright) {
        Picture p(6, 6, 8);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool centre = x / 2 == 1 && y / 2 == 1;
                const bool rightMiddle = x / 2 == 2 && y / 2 == 1;
                // The centre is tested first, so it stays 100 even with allBright. Neighbours of
                // 220 set their bit against it and those of 30 do not.
                p.row(y)[x] = centre ? 100 : (allBright || (rightMiddle && rightMiddleBright)) ? 220 : 30;
            }
        return p;
    };
    struct Case {
        Picture p;
        int stages;
    };
    for (const Case& k : {Case{blocks(true, false), 1},    // code 0x10: in the subset
                          Case{blocks(false, false), 0},   // code 0x00
                          Case{blocks(false, true), 0}}) { // code 0xFF
        const IntegralImage ii(k.p);
        EXPECT_EQ(c.evaluate(c.prepare(ii.stride()), ii, 0, 0), k.stages);
    }
}

// The replacements search for the exact default text, including the threshold "0.". If haarCascade
// changes, find returns npos and replace throws std::out_of_range while the list is being built,
// outside EXPECT_THROW. The moved rectangle ends at 6 + 4 = 10 in a window 8 wide.
TEST(Cascade, RejectsBrokenText) {
    for (const std::string& bad :
         {std::string("not xml"), std::string("<opencv_storage></opencv_storage>"),
          haarCascade().substr(0, 300), [] {
              std::string s = haarCascade();
              s.replace(s.find("0 -1 0 0."), 9, "0 -1 7 0.");  // a feature that does not exist
              return s;
          }(),
          [] {
              std::string s = haarCascade();
              s.replace(s.find("4 0 4 8 2."), 10, "6 0 4 8 2.");  // a rectangle outside the window
              return s;
          }()})
        EXPECT_THROW(Cascade::parse(bad), ImagingError);
}

namespace {

// One dark-to-bright edge 32 px high in the middle of a plain 120 x 80 picture.
Picture edgePicture() {
    Picture p(120, 80, 8);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            p.row(y)[x] = (y >= 24 && y < 56 && x >= 44 && x < 76) ? (x < 60 ? 30 : 220) : 128;
    return p;
}

}  // namespace

TEST(Detect, FindsEveryPlaceAndScaleOfAPattern) {
    const Cascade c = Cascade::parse(haarCascade("0.1"));
    const Picture p = edgePicture();
    DetectOptions o;
    o.minNeighbours = 1;
    const std::vector<Detection> found = detect(c, p, o);
    ASSERT_FALSE(found.empty());
    const Rect& b = found.front().box;
    EXPECT_NEAR(b.x + b.width / 2.0, 60, 6);
    EXPECT_NEAR(b.y + b.height / 2.0, 40, 14);
}

TEST(Detect, GroupingMergesNearbyBoxesAndDropsLoneOnes) {
    std::vector<Detection> raw;
    for (int i = 0; i < 4; ++i)
        raw.push_back({{100 + i, 50, 40, 40}, 1, 1.0});
    raw.push_back({{300, 300, 40, 40}, 1, 1.0});
    const std::vector<Detection> g = groupDetections(raw, 2, 0.2);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].neighbours, 4);
    EXPECT_NEAR(g[0].box.x, 101.5, 0.6);
}

TEST(Detect, MergedDetectionsGroupAsTheMeanOfTheirBoxes) {
    // Detections already merged carry their windows as neighbours: grouped again, the counts
    // add up, and the box is the plain mean of the boxes grouped, whatever their counts.
    struct Case {
        std::vector<int> xs, counts;
        int box, neighbours;
    };
    for (const Case& k : {Case{{100, 104}, {5, 1}, 102, 6}, Case{{100, 102, 108}, {1, 7, 1}, 103, 9},
                          Case{{100}, {3}, 100, 3}}) {
        std::vector<Detection> merged;
        for (std::size_t i = 0; i < k.xs.size(); ++i)
            merged.push_back({{k.xs[i], 50, 40, 40}, k.counts[i], 1.0});
        const std::vector<Detection> g = groupDetections(merged, 1, 0.2);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0].box.x, k.box);
        EXPECT_EQ(g[0].neighbours, k.neighbours);
    }
}

TEST(Detect, TheAcceptedWindowsGroupIntoTheDetections) {
    const Cascade c = Cascade::parse(haarCascade("0.1"));
    const Picture p = edgePicture();
    DetectOptions o;
    const std::vector<Detection> windows = detectWindows(c, p, o);
    ASSERT_GT(windows.size(), 3u);
    for (const Detection& w : windows)
        EXPECT_EQ(w.neighbours, 1);
    // One search, grouped for any neighbour count, gives what a search with that count finds.
    for (int least : {1, 3, 6}) {
        o.minNeighbours = least;
        const std::vector<Detection> found = detect(c, p, o), grouped = groupDetections(windows, least, o.groupEps);
        ASSERT_EQ(grouped.size(), found.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(grouped[i].box.x, found[i].box.x);
            EXPECT_EQ(grouped[i].box.width, found[i].box.width);
            EXPECT_EQ(grouped[i].neighbours, found[i].neighbours);
        }
    }
}

namespace {

// One stage, one tree of two nodes: the root asks "is the right half darker than the left?"
// and only then its inner child "is the bottom half darker than the top?". Only a picture
// dark on the right and at the bottom reaches the accepting leaf.
const char* kTreeCascade = R"(<?xml version="1.0"?>
<opencv_storage>
<cascade><stageType>BOOST</stageType><featureType>HAAR</featureType><height>8</height><width>8</width>
  <stages><_><maxWeakCount>1</maxWeakCount><stageThreshold>0.</stageThreshold>
    <weakClassifiers><_><internalNodes>1 0 0 0. -1 -2 1 0.</internalNodes>
      <leafValues>-1. 1. -0.5</leafValues></_></weakClassifiers></_></stages>
  <features>
    <_><rects><_>0 0 8 8 -1.</_><_>4 0 4 8 2.</_></rects><tilted>0</tilted></_>
    <_><rects><_>0 0 8 8 -1.</_><_>0 4 8 4 2.</_></rects><tilted>0</tilted></_>
  </features>
</cascade>
</opencv_storage>)";

// A false flag darkens the opposite half instead of leaving both equal, so neither node compares a
// tie with its threshold of 0. The four levels are 200, 140, 120 and 60, all within a byte.
Picture quadrants(bool darkRight, bool darkBottom) {
    Picture p(8, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            p.row(y)[x] = static_cast<std::uint8_t>(200 - ((x >= 4) == darkRight ? 80 : 0) -
                                                    ((y >= 4) == darkBottom ? 60 : 0));
    return p;
}

}  // namespace

TEST(Cascade, TwoNodeTreeTakesTheLeafOfBothOutcomes) {
    // In internalNodes a positive child is a node index, while zero or a negative number is a
    // negated leaf index. The root "1 0 0 0." goes to node 1 when feature 0 is below 0, else to
    // leaf 0. Node 1, "-1 -2 1 0.", picks leaf 1 or leaf 2.
    const Cascade c = Cascade::parse(kTreeCascade);
    for (bool right : {false, true})
        for (bool bottom : {false, true}) {
            const IntegralImage ii(quadrants(right, bottom));
            double margin = 0;
            EXPECT_EQ(c.evaluate(c.prepare(ii.stride()), ii, 0, 0, &margin), right && bottom ? 1 : 0)
                << right << bottom;
            // The leaf reached: −1 when the root says no, −0.5 when only the child does, 1 past it.
            EXPECT_DOUBLE_EQ(margin, !right ? -1.0 : bottom ? 1.0 : -0.5) << right << bottom;
        }
}

TEST(IntegralImage, AWiderStrideKeepsSumsAndCascadeAnswers) {
    Picture p(12, 9, 8);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            p.row(y)[x] = static_cast<std::uint8_t>((x * 37 + y * 91) % 251);
    const IntegralImage narrow(p), wide(p, 40);
    EXPECT_EQ(wide.stride(), 40);
    EXPECT_EQ(narrow.sum(2, 1, 7, 6), wide.sum(2, 1, 7, 6));
    // The sums need one column more than the picture, 13 for a width of 12, so a stride of 12 is
    // refused.
    EXPECT_THROW(IntegralImage(p, 12), ImagingError);
    const Cascade c = Cascade::parse(kTreeCascade);
    for (int y = 0; y + 8 <= 9; ++y)
        for (int x = 0; x + 8 <= 12; ++x) {
            double m1 = 0, m2 = 0;
            // Each prepare call gets the stride of the image it is evaluated on, as the prepared
            // offsets fit that row length only.
            EXPECT_EQ(c.evaluate(c.prepare(narrow.stride()), narrow, x, y, &m1),
                      c.evaluate(c.prepare(40), wide, x, y, &m2));
            // Exact equality is meant: equal integer sums go through the same arithmetic, whatever
            // the stride.
            EXPECT_EQ(m1, m2);
        }
}

TEST(IntegralImage, TiltedSumsAreTheConesAboveEachPixel) {
    Picture p(11, 7, 8);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x)
            p.row(y)[x] = static_cast<std::uint8_t>((x * 53 + y * 29 + x * y) % 256);
    const IntegralImage ii(p, 15, true);
    ASSERT_NE(ii.tiltedSums(), nullptr);
    EXPECT_EQ(IntegralImage(p).tiltedSums(), nullptr);
    // Row y + 1 of the table holds the cones ending at picture row y, and y = -1 checks the zero
    // row on top. At x = 0, y = 1 the cone is pixel (0, 1) plus (0, 0) and (1, 0). Column 11 lies
    // past the picture, yet its cone still reaches inside.
    for (int y = -1; y < 7; ++y)
        for (int x = 0; x <= 11; ++x) {
            std::int64_t cone = 0;
            for (int v = 0; v <= y; ++v)
                for (int u = std::max(0, x - (y - v)); u <= std::min(10, x + (y - v)); ++u)
                    cone += p.row(v)[u];
            EXPECT_EQ(ii.tiltedSums()[(y + 1) * 15 + x], cone) << x << "," << y;
        }
}

TEST(Cascade, TurnedRectangleCoversItsDiagonalBand) {
    // One turned 2 × 2 rectangle with its top pixel at (3, 1): its steps run down to the right
    // (width) and down to the left (height), two pixels high each.
    std::string text = haarCascade("0.0001");
    // The 9 is the length of "<tilted>0", so the cut takes in the old flag and leaves its closing
    // tag in place.
    text.replace(text.find("<rects>"), text.find("<tilted>0") - text.find("<rects>") + 9,
                 "<rects><_>3 1 2 2 1.</_></rects><tilted>1");
    const Cascade c = Cascade::parse(text);
    EXPECT_TRUE(c.hasTilted());
    // The eight pixels are (3, 1) to (3, 4), (2, 2), (2, 3), (4, 2) and (4, 3). A single lit pixel
    // among them lifts the sum above the tiny threshold; elsewhere the sum stays 0 and the stage
    // fails.
    std::vector<std::pair<int, int>> band;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                band.push_back({3 + i - j, 1 + i + j + k});
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 7; ++x) {
            Picture p(8, 8, 8);
            for (int v = 0; v < 8; ++v)
                std::fill(p.row(v), p.row(v) + 8, std::uint8_t{0});
            p.row(y)[x] = 255;
            const IntegralImage ii(p, 9, true);
            const bool inBand = std::find(band.begin(), band.end(), std::pair{x, y}) != band.end();
            EXPECT_EQ(c.evaluate(c.prepare(ii.stride()), ii, 0, 0), inBand ? 1 : 0) << x << "," << y;
        }
    // Its integral image must carry the tilted sums.
    const IntegralImage plain(halves(8, 8, 4, 0, 200));
    EXPECT_THROW(c.evaluate(c.prepare(plain.stride()), plain, 0, 0), ImagingError);
}

TEST(ShrinkToGrey, AveragesColourBlocksIntoTheirLuminance) {
    // 6 × 4 colour picture of 2 × 2 blocks, each block one colour but for one odd pixel.
    Picture p(6, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            std::uint8_t* px = p.row(y) + 3 * x;
            px[0] = static_cast<std::uint8_t>(40 * (x / 2));
            px[1] = static_cast<std::uint8_t>(100 + 50 * (y / 2));
            px[2] = static_cast<std::uint8_t>(x % 2 == 0 && y % 2 == 0 ? 200 : 100);
        }
    const Picture g = shrinkToGrey(p, 3, 2);
    ASSERT_EQ(g.width(), 3);
    ASSERT_EQ(g.height(), 2);
    EXPECT_EQ(g.bitsPerPixel(), 8);
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 3; ++u) {
            // One red value of 200 and three of 100 average to 125. The weights add up to 1024.
            // For u = 2, v = 1 the result is 137760 / 1024 = 134.53, so cutting off the fraction
            // would miss by 0.53 and fail.
            const double b = 40 * u, gr = 100 + 50 * v, r = (200 + 3 * 100) / 4.0;
            EXPECT_NEAR(g.row(v)[u], (117 * b + 601 * gr + 306 * r) / 1024, 0.51) << u << "," << v;
        }
    EXPECT_THROW(shrinkToGrey(p, 7, 4), ImagingError);
}

TEST(ShrinkToGrey, MatchesTurningGreyThenAveraging) {
    Picture p(61, 47, 24);
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 61; ++x)
            for (int k = 0; k < 3; ++k)
                p.row(y)[3 * x + k] = static_cast<std::uint8_t>((x * (13 + k) + y * (29 - k) + x * y) % 256);
    // Neither side divides evenly (61 / 20 = 3.05), so source pixels are shared between outputs.
    // The two routes round at different points, which is why a difference of 1 is accepted.
    const Picture direct = shrinkToGrey(p, 20, 15), twoSteps = resizeGrey(p.toGrey(), 20, 15);
    int worst = 0;
    for (int v = 0; v < 15; ++v)
        for (int u = 0; u < 20; ++u)
            worst = std::max(worst, std::abs(direct.row(v)[u] - twoSteps.row(v)[u]));
    EXPECT_LE(worst, 1);
}

// Each pixel exactly: the rounded luminance of its block's mean colour, the blocks bounded at
// the rounded multiples of the shrink, for blocks of one to hundreds of rows and columns.
TEST(ShrinkToGrey, EachPixelIsTheRoundedLuminanceOfItsBlocksMean) {
    const struct {
        int w, h, sw, sh;
    } cases[] = {{61, 47, 20, 15}, {259, 173, 64, 42}, {90, 60, 30, 20}, {100, 9, 7, 2},
                 {33, 300, 8, 70}, {17, 17, 17, 17}, {1000, 600, 13, 2}, {80, 700, 40, 1},
                 {300, 100, 5, 1}, {256, 256, 4, 4}, {63, 65, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.sw) + "x" +
                     std::to_string(c.sh));
        Picture p(c.w, c.h, 24);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < 3 * c.w; ++x)
                p.row(y)[x] = static_cast<std::uint8_t>((x * 37 + y * 101 + x * y * 7) % 256);
        const Picture g = shrinkToGrey(p, c.sw, c.sh);
        auto border = [](int i, int whole, int part) { return static_cast<int>(std::lround(double(i) * whole / part)); };
        for (int v = 0; v < c.sh; ++v)
            for (int u = 0; u < c.sw; ++u) {
                std::uint64_t sum[3] = {0, 0, 0}, n = 0;
                for (int y = border(v, c.h, c.sh); y < border(v + 1, c.h, c.sh); ++y)
                    for (int x = border(u, c.w, c.sw); x < border(u + 1, c.w, c.sw); ++x, ++n)
                        for (int k = 0; k < 3; ++k)
                            sum[k] += p.row(y)[3 * x + k];
                const std::uint64_t lum = sum[0] * 117 + sum[1] * 601 + sum[2] * 306;
                ASSERT_EQ(g.row(v)[u], std::min<std::uint64_t>(255, (lum + n * 512) / (n * 1024))) << u << "," << v;
            }
    }
}

TEST(ShrinkToGrey, APartIsTheSameAsInTheWholeAndTheRestStaysZero) {
    Picture p(90, 60, 24);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x)
            for (int k = 0; k < 3; ++k)
                p.row(y)[3 * x + k] = static_cast<std::uint8_t>(1 + (x * 7 + y * (5 + k)) % 250);
    // The rectangle is in output pixels: columns 4 to 13, rows 3 to 10. Source channels are at
    // least 1, so a grey 0 marks a pixel that was not computed.
    const Picture whole = shrinkToGrey(p, 30, 20), part = shrinkToGrey(p, 30, 20, Rect{4, 3, 10, 8});
    for (int v = 0; v < 20; ++v)
        for (int u = 0; u < 30; ++u) {
            const bool inside = u >= 4 && u < 14 && v >= 3 && v < 11;
            EXPECT_EQ(part.row(v)[u], inside ? whole.row(v)[u] : 0) << u << "," << v;
        }
}

// The face cascade (two-node trees) and the eye cascade (stumps) over a real portrait, each
// window four at a time beside one at a time, at every step the searches use and one more.
TEST(Cascade, FourWindowsSideBySideAnswerAsEachAlone) {
    const FaceFinderTexts texts = zrv::imaging::testing::sampleCascades();
    const Picture grey = zrv::imaging::testing::loadSample("astronaut.png").toGrey();
    const struct {
        std::string_view text;
        int shrink;  // the portrait shrunk to this share, so windows meet faces and eyes
    } cases[] = {{texts.face, 4}, {texts.eye, 1}};
    for (const auto& c : cases) {
        const Cascade cascade = Cascade::parse(c.text);
        const Picture level = resizeGrey(grey, grey.width() / c.shrink, grey.height() / c.shrink);
        const int stride = level.width() + 1;
        const IntegralImage ii(level, stride);
        const Cascade::Prepared p = cascade.prepare(stride);
        int accepted = 0;
        for (int step : {1, 2, 3})
            for (int y = 0; y + cascade.windowHeight() <= level.height(); y += 3)
                for (int x = 0; x + 3 * step + cascade.windowWidth() <= level.width(); x += 5) {
                    int passed[4];
                    double margin[4];
                    cascade.evaluateFour(p, ii, x, y, step, passed, margin);
                    for (int k = 0; k < 4; ++k) {
                        double alone = 0;
                        ASSERT_EQ(passed[k], cascade.evaluate(p, ii, x + k * step, y, &alone)) << x << "," << y;
                        ASSERT_EQ(margin[k], alone) << x << "," << y;
                        accepted += passed[k] == cascade.stageCount();
                    }
                }
        EXPECT_GT(accepted, 0);  // the deepest stages were compared too
    }
}
