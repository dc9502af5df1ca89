// The eye-contour network and the face mesh run by the library against the reference runtime's
// outputs (EyeNetReference.inc and FaceMeshReference.inc, written by
// scripts/dev/eye-net-reference.sh) on the same crops of the sample pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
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

// A 3 × 3 convolution whose output a residual sum and a PReLU follow, on a picture of more
// pixels than the convolution gathers at a time (neither network has one): the sum reads the
// other tensor at the rows being made, in both widths.
TEST(EyeNet, SumsAfterAThreeByThreeConvolutionReadTheirOwnRows) {
    constexpr int kSide = 13, kIn = 3, kC = 8, kK = 9 * kC;
    std::string file("ZRVNET1\n", 8);
    auto word = [&](std::int32_t v) { file.append(reinterpret_cast<const char*>(&v), 4); };
    auto floats = [&](const std::vector<float>& f) {
        file.append(reinterpret_cast<const char*>(f.data()), f.size() * 4);
    };
    auto layer = [&](int kind, int in0, int in1, int c, std::vector<int> params, const std::vector<float>& f) {
        for (int v : {kind, in0, in1, kSide, kSide, c})
            word(v);
        params.resize(6);
        for (int v : params)
            word(v);
        word(std::int32_t(f.size()));
        floats(f);
    };
    for (int v : {kSide, kSide, kIn, 4, 1, 4})  // the input's shape, 4 layers, 1 output: the last
        word(v);
    std::vector<float> weights(kK * kC + kC), alpha(kC);
    for (int i = 0; i < int(weights.size()); ++i)
        weights[i] = float((i * 37) % 19 - 9) / 16;
    for (int c = 0; c < kC; ++c)
        alpha[c] = 0.25f + c / 32.0f;
    layer(6, 0, -1, kC, {0, kC - kIn}, {});            // 1: the input's channels, zeros after
    layer(1, 1, -1, kC, {3, 3, 1, 1, 1, 0}, weights);  // 2: 3 × 3 convolution of 1
    layer(3, 1, 2, kC, {}, {});                        // 3: 1 + 2
    layer(4, 3, -1, kC, {}, alpha);                    // 4: PReLU
    std::vector<float> input(kSide * kSide * kIn);
    for (int i = 0; i < int(input.size()); ++i)
        input[i] = float((i * 53) % 23) / 23;

    // The same sums one by one: bias, then the window row by row, then the sum and the PReLU.
    std::vector<float> expected(kSide * kSide * kC);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < kC; ++c) {
                float v = weights[kK * kC + c];
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx)
                        for (int i = 0; i < kC; ++i) {
                            const int iy = y + dy - 1, ix = x + dx - 1;
                            const bool inside = iy >= 0 && iy < kSide && ix >= 0 && ix < kSide && i < kIn;
                            const float a = inside ? input[(iy * kSide + ix) * kIn + i] : 0;
                            v += a * weights[((dy * 3 + dx) * kC + i) * kC + c];
                        }
                v += c < kIn ? input[(y * kSide + x) * kIn + c] : 0;
                expected[(y * kSide + x) * kC + c] = v > 0 ? v : alpha[c] * v;
            }
    EyeNet net(file);
    for (bool wide : {true, false}) {
        net.setWideSums(wide);
        std::vector<float> out;
        net.run(input.data(), 0, out);
        ASSERT_EQ(out.size(), expected.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], expected[i], 1e-5) << "float " << i << (wide ? " wide" : " narrow");
    }
}

TEST(EyeNet, KeepsNoMoreMemoryThanItsRunsSideBySideNeed) {
    // A still runs each network on two threads at once, still after still: the memory a
    // network keeps for its next runs must not grow with the number of runs.
    const EyeNet net(testing::sampleCascades().faceMesh);
    const std::vector<float> input(std::size_t(net.inputHeight()) * net.inputWidth() * net.inputChannels(), 0.5f);
    std::vector<float> out;
    net.run(input.data(), face_mesh::kOutputMesh, out);
    const std::size_t oneRun = net.keptFloats();
    ASSERT_GT(oneRun, 0u);
    for (int i = 0; i < 30; ++i) {
        std::thread beside([&] {
            std::vector<float> o;
            net.run(input.data(), face_mesh::kOutputMesh, o);
        });
        net.run(input.data(), face_mesh::kOutputMesh, out);
        beside.join();
    }
    EXPECT_LE(net.keptFloats(), 3 * oneRun);
}

}  // namespace
}  // namespace zrv::imaging
