// Frontal outputs of every format made from a portrait still: the size of the format, and eyes
// that the face engine finds where the output announces them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FaceEngine.h"
#include "ImageObject.h"
#include "capture/FrontalOutput.h"
#include "capture/OutputFormats.h"
#include "core/Geometry.h"

using namespace zrv::imaging;
using capture::FrontalOutcome;
using capture::MakeFrontalOutput;

namespace {

// A file that cannot be opened yields an empty vector instead of an error, so the caller has to
// check for emptiness. Without ZRV_SAMPLE_DIR the name is looked up in the current directory.
std::vector<uint8_t> SampleBytes(const std::string& name) {
    const char* dir = std::getenv("ZRV_SAMPLE_DIR");
    std::ifstream in(std::string(dir ? dir : ".") + "\\" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The astronaut portrait enlarged three times, about the eye distance of a camera still.
class FrontalOutput : public testing::Test {
protected:
    // Runs once for the suite: the enlarged still and the engine are built here and shared by the
    // tests through the static pointers.
    static void SetUpTestSuite() {
        const std::vector<uint8_t> bytes = SampleBytes("astronaut.png");
        ASSERT_FALSE(bytes.empty()) << "astronaut.png missing: run scripts/setup.sh";
        CImageObject sample;
        sample.ReadMemory(bytes.data(), bytes.size());
        Similarity t;
        // The scale runs from output to source, so a third enlarges three times: output column
        // 1500 reads source column 500, and 1536 output pixels span 512 source pixels.
        t.a = 1.0 / 3;
        const Picture big = warp(sample.Snapshot(), t, 1536, 1536);
        still_ = new CImageObject;
        still_->Assign(big);
        engine_ = new CFaceEngine;
    }
    static void TearDownTestSuite() {
        delete still_;
        delete engine_;
    }

    // The engine as the capture sequence sets it for a still.
    static bool FindStillFace(const CImageObject& picture, CEyePair& eyes) {
        // Set before each search because the one engine is shared and keeps its parameters between
        // calls.
        engine_->SetParameter(13, 0);
        engine_->SetParameter(11, 1);
        engine_->SetParameter(12, 90);
        return engine_->FindFace(picture, eyes);
    }

    static CImageObject* still_;
    static CFaceEngine* engine_;
};
CImageObject* FrontalOutput::still_ = nullptr;
CFaceEngine* FrontalOutput::engine_ = nullptr;

}  // namespace

TEST_F(FrontalOutput, EveryFormatHasItsSizeAndItsEyesWhereTheFaceIs) {
    CEyePair source;
    // The eyes found here are the input for each format below, so without them no case could run.
    ASSERT_TRUE(FindStillFace(*still_, source));
    // Code 100 stands apart from the run 0 to 8 and gives 1536 x 1536, the size of the still
    // itself.
    const struct {
        int code, width, height;
    } cases[] = {{0, 480, 600}, {1, 480, 640}, {2, 720, 960}, {3, 960, 1280}, {4, 384, 480},
                 {5, 420, 560}, {6, 300, 300}, {7, 531, 591}, {8, 591, 531}, {100, 1536, 1536}};
    for (const auto& c : cases) {
        CImageObject output;
        CEyePair eyes;
        const FrontalOutcome outcome = MakeFrontalOutput(c.code, *still_, source, output, eyes);
        // Fatal, because the checks below read an output and eyes that exist only when the format
        // was made.
        ASSERT_TRUE(outcome.made) << c.code << " problem " << outcome.problem;
        EXPECT_EQ(c.width, output.Width()) << c.code;
        EXPECT_EQ(c.height, output.Height()) << c.code;
        // The eyes lie 119 pixels apart, level, with their midpoint at 239.5, the centre of
        // columns 0 to 479.
        if (c.code == 1) {
            EXPECT_EQ(180, eyes.X1());
            EXPECT_EQ(288, eyes.Y1());
            EXPECT_EQ(299, eyes.X2());
            EXPECT_EQ(288, eyes.Y2());
        }
        if (c.code == 6) {
            EXPECT_EQ(120, eyes.X1());
            EXPECT_EQ(180, eyes.X2());
        }
        // The engine run on the output finds the eyes within 5 % of the eye distance.
        CEyePair found;
        ASSERT_TRUE(FindStillFace(output, found)) << c.code;
        // The tolerance scales with the format: 0.05 * 119 allows about 6 pixels for code 1, 0.05
        // * 60 allows 3 for code 6.
        const double d = std::hypot(eyes.X2() - eyes.X1(), eyes.Y2() - eyes.Y1());
        EXPECT_LE(std::hypot(found.X1() - eyes.X1(), found.Y1() - eyes.Y1()), 0.05 * d)
            << c.code << " found " << found.X1() << "," << found.Y1() << " announced " << eyes.X1() << "," << eyes.Y1();
        EXPECT_LE(std::hypot(found.X2() - eyes.X2(), found.Y2() - eyes.Y2()), 0.05 * d)
            << c.code << " found " << found.X2() << "," << found.Y2() << " announced " << eyes.X2() << "," << eyes.Y2();
    }
}

TEST_F(FrontalOutput, FailedNormalisationReportsItsProblemAndUnknownCodesMakeNothing) {
    // The first eye right of the second: both attempts refuse.
    const CEyePair swapped(900, 600, 700, 600);
    CImageObject output;
    CEyePair eyes(1, 2, 3, 4);
    const FrontalOutcome failed = MakeFrontalOutput(0, *still_, swapped, output, eyes);
    EXPECT_FALSE(failed.made);
    EXPECT_TRUE(failed.normalisationFailed);
    // The problem is a flag, bit 5 (value 32), which MessageEntryForProblem turns into message
    // entry 20.
    EXPECT_EQ(1u << 5, failed.problem);
    EXPECT_EQ(20, capture::MessageEntryForProblem(failed.problem));

    // These codes lie just outside 0 to 8. The swapped eyes are passed again, so a clear
    // normalisationFailed shows that an unknown code is told apart from a failed normalisation,
    // and the caller's eyes keep their X1.
    for (int code : {9, -1}) {
        CEyePair untouched(1, 2, 3, 4);
        const FrontalOutcome none = MakeFrontalOutput(code, *still_, swapped, output, untouched);
        EXPECT_FALSE(none.made);
        EXPECT_FALSE(none.normalisationFailed);
        EXPECT_EQ(1, untouched.X1());
    }
}
