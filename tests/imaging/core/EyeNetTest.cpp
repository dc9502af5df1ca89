// The eye-contour network run by the library against the reference runtime's outputs
// (EyeNetReference.inc, written by scripts/dev/eye-net-reference.sh) on the same eye crops of the
// sample pictures.
#include <gtest/gtest.h>

#include <vector>

#include "SampleLoader.h"
#include "core/EyeNet.h"

namespace zrv::imaging {
namespace {

constexpr int kOutputs = 3 * (eye_net::kContourPoints + 5);

struct ReferenceCrop {
    const char* picture;
    double cx, cy, side, angle;
    bool mirrored;
    float out[kOutputs];
};

constexpr ReferenceCrop kReference[] = {
#include "EyeNetReference.inc"
};

TEST(EyeNet, GivesTheReferenceRuntimesOutputsOnEyeCrops) {
    EyeNet net(testing::sampleCascades().eyeNet);
    ASSERT_EQ(net.outputSize(eye_net::kOutputAll), kOutputs);
    ASSERT_EQ(net.outputSize(eye_net::kOutputContour), 3 * eye_net::kContourPoints);
    // The sums as this processor runs them (eight channels wide where it has AVX), then held to
    // four: each to the reference, and the two to the same floats.
    const bool wide = net.wideSums();
    for (const ReferenceCrop& r : kReference) {
        SCOPED_TRACE(std::string(r.picture) + " at " + std::to_string(r.cx) + ", " + std::to_string(r.cy));
        const Picture picture = testing::loadSample(r.picture);
        const std::vector<float> input = eye_net::cropInput(picture, {{r.cx, r.cy}, r.side, r.angle, r.mirrored});
        std::vector<float> first;
        for (bool w : {wide, false}) {
            SCOPED_TRACE(w ? "eight channels wide" : "four channels wide");
            net.setWideSums(w);
            std::vector<float> all, contour;
            net.run(input.data(), eye_net::kOutputAll, all);
            net.run(input.data(), eye_net::kOutputContour, contour);
            ASSERT_EQ(all.size(), std::size_t(kOutputs));
            ASSERT_EQ(contour.size(), std::size_t(3 * eye_net::kContourPoints));
            for (int i = 0; i < kOutputs; ++i)
                ASSERT_NEAR(all[i], r.out[i], 1e-4) << "output " << i;
            // The contour alone needs only part of the network, with the same result.
            for (int i = 0; i < 3 * eye_net::kContourPoints; ++i)
                ASSERT_EQ(contour[i], all[i]) << "output " << i;
            if (first.empty())
                first = all;
            for (int i = 0; i < kOutputs; ++i)
                ASSERT_EQ(all[i], first[i]) << "output " << i;
        }
    }
}

}  // namespace
}  // namespace zrv::imaging
