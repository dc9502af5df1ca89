// The eye-contour network and the face mesh run by the library against the reference runtime's
// outputs (EyeNetReference.inc and FaceMeshReference.inc, written by
// scripts/dev/eye-net-reference.sh) on the same crops of the sample pictures.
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

constexpr int kMeshOutputs = 3 * 468;

struct ReferenceFace {
    const char* picture;
    double cx, cy, side, angle;
    bool mirrored;
    float out[kMeshOutputs + 1];  // the mesh, then the face flag
};

constexpr ReferenceFace kFaceReference[] = {
#include "FaceMeshReference.inc"
};

// Its layers beyond the eye-contour network's: 3 × 3 depthwise convolutions with stride 2, 3 × 3
// convolutions with stride 3 to one channel and to 1404, a sigmoid.
TEST(EyeNet, GivesTheReferenceRuntimesFaceMeshOnFaceCrops) {
    EyeNet net(testing::sampleCascades().faceMesh);
    ASSERT_EQ(net.inputWidth(), face_mesh::kCropSize);
    ASSERT_EQ(net.outputSize(face_mesh::kOutputMesh), kMeshOutputs);
    ASSERT_EQ(net.outputSize(face_mesh::kOutputFlag), 1);
    const bool wide = net.wideSums();
    for (const ReferenceFace& r : kFaceReference) {
        SCOPED_TRACE(std::string(r.picture) + " at " + std::to_string(r.cx) + ", " + std::to_string(r.cy));
        const Picture picture = testing::loadSample(r.picture);
        const std::vector<float> input =
            eye_net::cropInput(picture, {{r.cx, r.cy}, r.side, r.angle, r.mirrored, face_mesh::kCropSize});
        std::vector<float> first;
        for (bool w : {wide, false}) {
            SCOPED_TRACE(w ? "eight channels wide" : "four channels wide");
            net.setWideSums(w);
            std::vector<float> mesh, flag;
            net.run(input.data(), face_mesh::kOutputMesh, mesh);
            net.run(input.data(), face_mesh::kOutputFlag, flag);
            ASSERT_EQ(mesh.size(), std::size_t(kMeshOutputs));
            ASSERT_EQ(flag.size(), 1u);
            for (int i = 0; i < kMeshOutputs; ++i)
                ASSERT_NEAR(mesh[i], r.out[i], 1e-4) << "output " << i;
            ASSERT_NEAR(flag[0], r.out[kMeshOutputs], 1e-4);
            mesh.push_back(flag[0]);
            if (first.empty())
                first = mesh;
            ASSERT_EQ(mesh, first);
        }
    }
}

}  // namespace
}  // namespace zrv::imaging
