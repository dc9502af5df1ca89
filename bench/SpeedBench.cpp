// Speed of the imaging components, single thread, one line per figure: NAME median_ms=T.
// Pictures are made from the sample portrait (ZRV_SAMPLE_DIR) enlarged onto the frame sizes
// of the cameras: a 960 × 640 live frame and a 5184 × 3456 still.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "BenchScene.h"
#include "FaceEngine.h"
#include "ImageObject.h"
#include "core/EyeNet.h"
#include "core/Geometry.h"
#include "core/Jpeg.h"

using namespace zrv::imaging;
using zrv::bench::medianMs;
using zrv::bench::scene;

namespace {

// The largest difference of any one colour sample. A row holds 3 bytes a pixel, so x counts
// samples, not pixels. b must be at least as large as a, whose size sets the loops.
int maxDifference(const Picture& a, const Picture& b) {
    int m = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < 3 * a.width(); ++x)
            m = std::max(m, std::abs(a.row(y)[x] - b.row(y)[x]));
    return m;
}

double psnr(const Picture& a, const Picture& b) {
    double s = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < 3 * a.width(); ++x) {
            const double e = a.row(y)[x] - b.row(y)[x];
            s += e * e;
        }
    // Averaged over the samples, 3 a pixel. A mean square error of 1 gives 48.13 dB; identical
    // pictures would divide by zero and answer 99.0 instead.
    const double mse = s / (3.0 * a.width() * a.height());
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

}  // namespace

int main() {
    try {
        const char* dir = std::getenv("ZRV_SAMPLE_DIR");
        const std::string path = std::string(dir ? dir : ".") + "\\grace_hopper.jpg";
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        CImageObject sample;
        sample.ReadMemory(bytes.data(), bytes.size());
        CFaceEngine engine;

        struct Frame {
            const char* name;
            int w, h, runs;
        };
        CImageObject live, still, kept;
        for (const Frame& f : {Frame{"960x640", 960, 640, 31}, Frame{"5184x3456", 5184, 3456, 7}}) {
            CImageObject& target = f.w == 960 ? live : still;
            target.Assign(scene(sample.Snapshot(), f.w, f.h));
            const Picture original = target.Snapshot();
            const std::vector<std::uint8_t> jpeg = jpeg::encode(original, 90);
            Picture decoded;
            std::printf("jpeg_decode_%s median_ms=%.1f\n", f.name,
                        medianMs(f.runs, [&] { decoded = jpeg::decode(jpeg.data(), jpeg.size()); }));
            // Into the memory of the picture before, as live frames are: the decoder alone.
            std::printf("jpeg_decode_reusing_%s median_ms=%.1f\n", f.name, medianMs(f.runs, [&] {
                            Picture spare = std::move(decoded);
                            decoded = jpeg::decode(jpeg.data(), jpeg.size(), {}, &spare);
                        }));
            // The live frame's options (fast transform, plain upsampling), and how far they stray.
            const jpeg::DecodeOptions fast{Picture::kMaxStillPixels, 1, true};
            const double tFast = medianMs(f.runs, [&] {
                Picture spare = std::move(decoded);
                decoded = jpeg::decode(jpeg.data(), jpeg.size(), fast, &spare);
            });
            std::printf("jpeg_decode_fast_%s median_ms=%.1f max_diff=%d\n", f.name, tFast,
                        maxDifference(decoded, jpeg::decode(jpeg.data(), jpeg.size())));
            for (int q : {90, 100}) {
                std::vector<std::uint8_t> out;
                const double ms = medianMs(f.runs, [&] { out = jpeg::encode(original, q); });
                std::printf("jpeg_encode_%s_q%d median_ms=%.1f bytes=%zu psnr=%.2f\n", f.name, q, ms, out.size(),
                            psnr(original, jpeg::decode(out.data(), out.size())));
            }
            std::printf("readmemory_%s median_ms=%.1f\n", f.name, medianMs(f.runs, [&] {
                            CImageObject d;
                            d.ReadMemory(jpeg.data(), jpeg.size());
                        }));
            if (&target == &still)
                kept.ReadMemory(jpeg.data(), jpeg.size());
            std::fflush(stdout);
        }
        CEyePair eyes;
        std::printf("findface_live_960x640 median_ms=%.1f\n",
                    medianMs(30, [&] { (void)engine.FindFaceLive(live, eyes); }));
        std::printf("findface_still_5184x3456 median_ms=%.1f\n",
                    medianMs(5, [&] { (void)engine.FindFace(still, eyes); }));
        // As a camera's still is searched: kept as its JPEG, the search on its reduced picture.
        std::printf("findface_kept_still_5184x3456 median_ms=%.1f\n",
                    medianMs(15, [&] { (void)engine.FindFace(kept, eyes); }));
        CEyePair stillEyes;
        if (!engine.FindFace(still, stillEyes))
            stillEyes.SetEyes(2400, 1500, 2780, 1500);
        still.SetOption(1);
        still.SetOption(45, 55);
        std::printf("normalise_format0 median_ms=%.1f\n", medianMs(5, [&] {
                        PixelBuffer px;
                        CEyePair target;
                        std::uint32_t problem = 0;
                        bool ok = false;
                        still.Normalise(px, target, 480, 600, 24, 150, stillEyes, 30, 0.0f, 1, 1, 0, 0, 0, 0, -1, problem, ok);
                    }));
        // One run of the eye-contour network on the portrait's left eye, as a still's eyes are run.
        EyeNet net(embeddedCascades().eyeNet);
        const std::vector<float> input = eye_net::cropInput(sample.Snapshot(), {{224, 195}, 89.2, -0.049, false});
        std::vector<float> contour;
        const double eyeNetMs = medianMs(101, [&] { net.run(input.data(), eye_net::kOutputContour, contour); });
        // The outputs' bytes hashed: a speed change that keeps the results keeps the hash.
        const auto fnv1a = [](const std::vector<float>& v) {
            std::uint32_t hash = 2166136261u;
            const unsigned char* b = reinterpret_cast<const unsigned char*>(v.data());
            for (std::size_t i = 0; i < v.size() * sizeof(float); ++i)
                hash = (hash ^ b[i]) * 16777619u;
            return unsigned(hash);
        };
        std::printf("eye_net_run median_ms=%.2f fnv1a=%08x\n", eyeNetMs, fnv1a(contour));
        net.setWideSums(false);  // as on a processor without AVX
        std::printf("eye_net_run_four_wide median_ms=%.2f\n",
                    medianMs(101, [&] { net.run(input.data(), eye_net::kOutputContour, contour); }));
        // The face mesh on the portrait's face: its crop as the still's (four reads a crop pixel),
        // and one run.
        const EyeNet mesh(embeddedCascades().faceMesh);
        const eye_net::EyeCrop face{{267.1, 245.6}, 4 * 192, -0.049, false, face_mesh::kCropSize};
        std::vector<float> faceInput;
        std::printf("face_mesh_crop median_ms=%.2f\n",
                    medianMs(21, [&] { faceInput = eye_net::cropInput(sample.Snapshot(), face); }));
        std::vector<float> points;
        const double meshMs = medianMs(21, [&] { mesh.run(faceInput.data(), face_mesh::kOutputMesh, points); });
        std::printf("face_mesh_run median_ms=%.2f fnv1a=%08x\n", meshMs, fnv1a(points));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "speed: %s\n", e.what());
        return 1;
    }
}
