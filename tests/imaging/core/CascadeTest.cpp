#include <gtest/gtest.h>

#include <string>

#include "core/Cascade.h"

using namespace zrv::imaging;

namespace {

// One stage, one stump: "the left half is darker than the right half" over an 8 × 8 window.
std::string haarCascade(const char* threshold = "0.") {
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
    EXPECT_EQ(ii.sum(0, 0, 4, 3), 78);
    EXPECT_EQ(ii.sum(1, 1, 2, 2), 6 + 7 + 10 + 11);
    EXPECT_EQ(ii.sum(3, 2, 1, 1), 12);
}

TEST(Cascade, HaarStumpAcceptsTheEdgeItDescribes) {
    const Cascade c = Cascade::parse(haarCascade());
    EXPECT_EQ(c.windowWidth(), 8);
    EXPECT_EQ(c.stageCount(), 1);
    const Picture darkLeft = halves(8, 8, 4, 20, 200), darkRight = halves(8, 8, 4, 200, 20);
    for (const auto& [pic, expected] : {std::pair{&darkLeft, 1}, std::pair{&darkRight, 0}}) {
        const IntegralImage ii(*pic);
        EXPECT_EQ(c.evaluate(c.prepare(ii.stride()), ii, 0, 0), expected);
    }
}

TEST(Cascade, HaarFeatureIsNormalisedByTheWindowContrast) {
    // The same edge at a quarter of the contrast gives the same normalised value: a threshold
    // between the two contrasts' raw values must not separate them.
    const Cascade c = Cascade::parse(haarCascade("0.2"));
    const Picture strong = halves(8, 8, 4, 0, 200), weak = halves(8, 8, 4, 100, 150);
    const IntegralImage a(strong), b(weak);
    EXPECT_EQ(c.evaluate(c.prepare(a.stride()), a, 0, 0), c.evaluate(c.prepare(b.stride()), b, 0, 0));
}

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

TEST(Detect, FindsEveryPlaceAndScaleOfAPattern) {
    const Cascade c = Cascade::parse(haarCascade("0.1"));
    // One dark-to-bright edge 32 px high in the middle of a plain picture.
    Picture p(120, 80, 8);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            p.row(y)[x] = (y >= 24 && y < 56 && x >= 44 && x < 76) ? (x < 60 ? 30 : 220) : 128;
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
