// The eye-contour network's and the face mesh's speed natively, one thread, on crops of the sample portraits:
//   eye_net_crop median_ms=T   cutting one eye's input from the picture
//   eye_net_run median_ms=T    one run of the layers the eye opening needs
//   eye_net_run_four_wide      the same with the sums held to SSE2's four channels
//   eye_net_outputs fnv1a=H    every output of the runs on all crops, their bytes hashed: a speed
//                              change that keeps the results keeps H
//   face_mesh_crop, face_mesh_run, face_mesh_outputs: the same for the face mesh on a face crop
//   zrv_eye_net_speed SAMPLE_DIR [RUNS]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../BenchScene.h"
#include "CascadeFiles.h"
#include "JpegFile.h"
#include "core/EyeNet.h"

using namespace zrv::imaging;
using zrv::bench::medianMs;

namespace {
// FNV-1a over the floats' bytes, from `hash` on.
std::uint32_t fnv1a(std::uint32_t hash, const std::vector<float>& v) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(v.data());
    for (std::size_t i = 0; i < v.size() * sizeof(float); ++i)
        hash = (hash ^ b[i]) * 16777619u;
    return hash;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SAMPLE_DIR [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 201;
    try {
        const zrv::bench::CascadeTexts texts = zrv::bench::loadCascades();
        const EyeNet net(texts.eyeNet);
        struct Crop {
            const char* picture;
            eye_net::EyeCrop crop;
        };
        // The portraits' eyes as the face engine crops them, and crops beside them.
        const Crop crops[] = {
            {"grace_hopper.jpg", {{224, 195}, 89.2, -0.049, false}}, {"grace_hopper.jpg", {{305, 191}, 89.2, -0.049, true}},
            {"astronaut.png", {{203, 102}, 47.4, 0.0465, false}},    {"astronaut.png", {{246, 104}, 47.4, 0.0465, true}},
            {"grace_hopper.jpg", {{230, 200}, 120, 0.35, false}},    {"chelsea.png", {{150, 100}, 100, 0.3, false}},
            {"coffee.png", {{300, 200}, 200, 0, true}},
        };
        std::uint32_t hash = 2166136261u;
        std::vector<float> input, out;
        for (const Crop& c : crops) {
            input = eye_net::cropInput(zrv::bench::readPictureFile(std::string(argv[1]) + "/" + c.picture), c.crop);
            for (int which : {eye_net::kOutputAll, eye_net::kOutputContour}) {
                net.run(input.data(), which, out);
                hash = fnv1a(hash, out);
            }
        }
        const Picture picture = zrv::bench::readPictureFile(std::string(argv[1]) + "/" + crops[0].picture);
        std::printf("eye_net_crop median_ms=%.3f\n",
                    medianMs(runs, [&] { input = eye_net::cropInput(picture, crops[0].crop); }));
        std::printf("eye_net_run median_ms=%.3f\n",
                    medianMs(runs, [&] { net.run(input.data(), eye_net::kOutputContour, out); }));
        std::printf("eye_net_outputs fnv1a=%08x\n", unsigned(hash));
        // The sums four channels wide, as on a processor without AVX.
        EyeNet narrow(texts.eyeNet);
        narrow.setWideSums(false);
        std::printf("eye_net_run_four_wide median_ms=%.3f\n",
                    medianMs(runs, [&] { narrow.run(input.data(), eye_net::kOutputContour, out); }));
        if (!texts.faceMesh.empty()) {
            // The first portrait's face as the engine frames it.
            const EyeNet mesh(texts.faceMesh);
            const eye_net::EyeCrop face{{267.1, 245.6}, 275.7, -0.049, false, face_mesh::kCropSize};
            std::printf("face_mesh_crop median_ms=%.3f\n",
                        medianMs(runs, [&] { input = eye_net::cropInput(picture, face); }));
            std::printf("face_mesh_run median_ms=%.3f\n",
                        medianMs(runs, [&] { mesh.run(input.data(), face_mesh::kOutputMesh, out); }));
            std::printf("face_mesh_outputs fnv1a=%08x\n", unsigned(fnv1a(2166136261u, out)));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
