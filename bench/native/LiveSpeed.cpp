// The live frame's steps natively, one thread, on a stream of 960 × 640 frames of a portrait
// made as the simulated camera makes them (JPEG quality 80):
//   live_step_<STEP> mean_ms=T      decode, face search with the faceness of the eyes found,
//                                   centring, and their sum
//   live_faceness_against_frame     how far that faceness lies from the one judged on the frame
//   live_eyes_against_first_search  how far the eyes found near the frame before's lie from those
//                                   of a search of the frame alone (worst eye / eye distance)
// and, with OpenCV's object detection (a benchmark-only dependency), live FindFace against
// OpenCV's Haar face detector on the same frame in the same run:
//   haar_<CASCADE> threads=N median_ms=T findface_live_ms=T findface_live_first_ms=T ratio=R ratio_first=R
// (OpenCV on one thread as the library searches, and once with all its threads)
// findface_live is the search as a stream makes it (near the face of the frame before);
// _first is a frame searched as if it were the first of a scene.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../BenchScene.h"
#include "CascadeFiles.h"
#include "JpegFile.h"
#include "core/FaceFinder.h"
#include "core/Jpeg.h"
#include "core/Quality.h"

#ifdef ZRV_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#endif

using namespace zrv::imaging;
using zrv::bench::medianMs;
using zrv::bench::scene;

namespace {

constexpr int kFrames = 32;       // distinct frames, shown in turn (as the camera repeats them)
constexpr int kStreamRuns = 600;  // frames timed

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The simulated camera's live frame `frame` of a portrait: the picture covers the frame, its
// upper part kept in view, and drifts by up to 6 pixels and 1 % in scale from frame to frame.
Picture cameraFrame(const Picture& portrait, int w, int h, int frame) {
    double scale = std::max(double(w) / portrait.width(), double(h) / portrait.height());
    double dx = 0, dy = 0;
    if (frame > 0) {
        scale *= 1.0 + 0.01 * std::sin(frame * 0.21);
        dx = 6 * std::sin(frame * 0.37);
        dy = 6 * 0.6 * std::cos(frame * 0.29);
    }
    const double visible = h / scale;
    const double cy = std::min(std::max(portrait.height() * 0.35, visible / 2), std::max(visible / 2, portrait.height() - visible / 2));
    Similarity t;
    t.a = 1 / scale;
    t.tx = (0.5 - w / 2.0 - dx) / scale + portrait.width() / 2.0 - 0.5;
    t.ty = (0.5 - h / 2.0 - dy) / scale + cy - 0.5;
    return warp(portrait, t, w, h, Fill{180, 180, 180});
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc != 2) {
            std::fprintf(stderr, "usage: %s PORTRAIT.jpg\n", argv[0]);
            return 2;
        }
        const Picture portrait = zrv::bench::readPictureFile(argv[1]);
        std::vector<std::vector<std::uint8_t>> frames;
        for (int i = 0; i < kFrames; ++i)
            frames.push_back(jpeg::encode(cameraFrame(portrait, 960, 640, i), 80));
        const Picture still = cameraFrame(portrait, 960, 640, 0);
        const zrv::bench::CascadeTexts texts = zrv::bench::loadCascades();
        FaceFinder finder(texts.view());
        FaceFinder cold(texts.view());  // every frame searched as the first of a scene

        constexpr jpeg::DecodeOptions kLive{Picture::kMaxLiveFramePixels, 1, true};
        double decodeMs = 0, searchMs = 0, centringMs = 0, facenessApart = 0, eyesApart = 0;
        int found = 0;
        Picture frame;
        for (int i = 0; i < kStreamRuns; ++i) {
            const std::vector<std::uint8_t>& bytes = frames[i % kFrames];
            auto t = std::chrono::steady_clock::now();
            Picture spare = std::move(frame);
            frame = jpeg::decode(bytes.data(), bytes.size(), kLive, &spare);
            decodeMs += msSince(t);
            EyePair eyes;
            double faceness = 0;
            t = std::chrono::steady_clock::now();
            const bool f = finder.findLive(frame, eyes, &faceness);
            searchMs += msSince(t);
            if (!f)
                continue;
            ++found;
            t = std::chrono::steady_clock::now();
            volatile double v = measureCentring(frame, eyes);
            centringMs += msSince(t);
            (void)v;
            // How far the faceness the search gives lies from the frame's own.
            facenessApart += std::fabs(faceness - finder.faceness(frame, eyes));
            // And how far the eyes found near the frame before's lie from a first search's.
            EyePair first;
            cold.forgetLiveFace();
            if (cold.findLive(frame, first))
                eyesApart += std::max(std::hypot(eyes.x1 - first.x1, eyes.y1 - first.y1),
                                      std::hypot(eyes.x2 - first.x2, eyes.y2 - first.y2)) /
                             std::max(1.0, std::hypot(first.x2 - first.x1, first.y2 - first.y1));
        }
        const double n = kStreamRuns, m = found ? found : 1;
        std::printf("live_step_decode mean_ms=%.3f\n", decodeMs / n);
        std::printf("live_step_findface_and_faceness mean_ms=%.3f found=%d/%d\n", searchMs / n, found, kStreamRuns);
        std::printf("live_step_centring mean_ms=%.3f\n", centringMs / m);
        std::printf("live_step_total mean_ms=%.3f\n", (decodeMs + searchMs) / n + centringMs / m);
        std::printf("live_faceness_against_frame mean_abs=%.3f\n", facenessApart / m);
        std::printf("live_eyes_against_first_search mean_worst_eye=%.4f\n", eyesApart / m);
        std::fflush(stdout);

#ifdef ZRV_WITH_OPENCV
        // One thread each, as the library searches a frame; then OpenCV with all its threads.
        const int allThreads = cv::getNumThreads();
        const cv::Mat bgr(still.height(), still.width(), CV_8UC3, const_cast<std::uint8_t*>(still.row(0)),
                          static_cast<std::size_t>(still.stride()));
        EyePair eyes;
        finder.forgetLiveFace();
        finder.findLive(still, eyes);
        const double ours = medianMs(101, [&] { finder.findLive(still, eyes); });
        const double oursFirst = medianMs(31, [&] {
            finder.forgetLiveFace();
            finder.findLive(still, eyes);
        });
        const char* dir = std::getenv("ZRV_CASCADE_DIR");
        const struct {
            const char* name;
            int threads;
        } runs[] = {{"haarcascade_frontalface_alt2", 1}, {"haarcascade_frontalface_default", 1},
                    {"haarcascade_frontalface_alt2", allThreads}};
        for (const auto& run : runs) {
            const char* name = run.name;
            cv::setNumThreads(run.threads);
            cv::CascadeClassifier haar;
            const std::string path = std::string(dir ? dir : "/usr/share/opencv4") + "/haarcascades/" + name + ".xml";
            if (!haar.load(path))
                throw std::runtime_error("cannot load " + path);
            std::vector<cv::Rect> faces;
            // As it is commonly called: grey frame, scale step 1.1, three neighbours, 30-px faces up.
            const double theirs = medianMs(11, [&] {
                cv::Mat grey;
                cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
                haar.detectMultiScale(grey, faces, 1.1, 3, 0, cv::Size(30, 30));
            });
            std::printf("haar_%s threads=%d median_ms=%.2f faces=%zu findface_live_ms=%.3f findface_live_first_ms=%.3f "
                        "ratio=%.1f ratio_first=%.1f\n",
                        name + 12, run.threads, theirs, faces.size(), ours, oursFirst, theirs / ours, theirs / oursFirst);
        }
#endif
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live speed: %s\n", e.what());
        return 1;
    }
}
