// Fits the eye-opening regression of the face engine (core/EyeRefiner.h):
//   zrv_train_eye_refiner DIR OUT.inc [odd|even|all]
// DIR/eyes.csv holds image,x1,y1,x2,y2. The map written out is fitted on the pictures of the
// named half (by the parity of the last number in the file name; odd unless told), so the
// other half can check it. The face engine without the regression gives each picture's
// starting pair; a picture whose pair lies far from the marked eyes (another face) is left out
// of the fit. Each start is also jittered, so the map learns to pull in from a spread wider
// than the engine's own. The maps form a cascade of ZRV_TRAIN_STEPS steps (6 unless told), each
// fitted on where the steps before it left the samples. The ridge weight is chosen by two-fold
// cross-validation over the halves (fitted on odd, measured on even, and the other way round),
// on the engine's own pairs of every picture. The marks are read counting pixels from 1
// (MarkedEyes.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CascadeFiles.h"
#include "JpegFile.h"
#include "MarkedEyes.h"
#include "core/EyeRefiner.h"

using namespace zrv;
using namespace zrv::imaging;
namespace er = zrv::imaging::eye_refiner;

namespace {

const int kJitters = std::getenv("ZRV_TRAIN_JITTERS") ? std::atoi(std::getenv("ZRV_TRAIN_JITTERS")) : 24;  // starts per picture besides the engine's own
const double kJitter = std::getenv("ZRV_TRAIN_JITTER") ? std::atof(std::getenv("ZRV_TRAIN_JITTER")) : 0.12;   // of the eye distance, per coordinate
constexpr double kMaxStartError = 0.3;
const int kSteps = std::getenv("ZRV_TRAIN_STEPS") ? std::atoi(std::getenv("ZRV_TRAIN_STEPS")) : 6;  // steps of the cascade

struct Sample {
    int picture;
    PointF left, right;
};

struct Truth {
    PointF left, right;
};

// Rows (features) and targets of one sample: the left eye as it is, the right one mirrored.
void rows(const Picture& pic, const Sample& s, const Truth& t, float* fl, float* fr, double* yl, double* yr) {
    const er::LevelledPatch p = er::levelledPatch(pic, s.left, s.right);
    er::describe(p.grey, p.mirrored, fl);
    er::describe(p.mirrored, p.grey, fr);
    const Similarity inv = p.toPicture.inverse();
    const PointF a = inv.apply(t.left), b = inv.apply(t.right);
    yl[0] = a.x - er::kEyeX;
    yl[1] = a.y - er::kEyeY;
    yr[0] = (er::kPatchWidth - 1 - b.x) - er::kEyeX;
    yr[1] = b.y - er::kEyeY;
}

// Solves (A + λ I') w = b for two right-hand sides by Cholesky; I' spares the constant term.
std::vector<float> solve(std::vector<double> a, const std::vector<double>& b, double lambda) {
    const int n = er::kFeatures;
    for (int i = 0; i < n - 1; ++i)
        a[i * n + i] += lambda;
    a[(n - 1) * n + (n - 1)] += 1e-6;
    for (int j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (int k = 0; k < j; ++k)
            d -= a[j * n + k] * a[j * n + k];
        d = std::sqrt(std::max(d, 1e-12));
        a[j * n + j] = d;
        for (int i = j + 1; i < n; ++i) {
            double v = a[i * n + j];
            for (int k = 0; k < j; ++k)
                v -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = v / d;
        }
    }
    std::vector<float> w(2 * n);
    for (int c = 0; c < 2; ++c) {
        std::vector<double> z(n);
        for (int i = 0; i < n; ++i) {
            double v = b[i * 2 + c];
            for (int k = 0; k < i; ++k)
                v -= a[i * n + k] * z[k];
            z[i] = v / a[i * n + i];
        }
        for (int i = n - 1; i >= 0; --i) {
            double v = z[i];
            for (int k = i + 1; k < n; ++k)
                v -= a[k * n + i] * z[k];
            z[i] = v / a[i * n + i];
        }
        for (int i = 0; i < n; ++i)
            w[2 * i + c] = static_cast<float>(z[i]);
    }
    return w;
}

struct Normal {
    std::vector<double> a = std::vector<double>(er::kFeatures * er::kFeatures, 0.0);
    std::vector<double> b = std::vector<double>(er::kFeatures * 2, 0.0);
    void add(const float* f, const double* y) {
        const int n = er::kFeatures;
        for (int i = 0; i < n; ++i) {
            if (f[i] == 0)
                continue;
            const double fi = f[i];
            double* row = &a[i * n];
            for (int j = 0; j <= i; ++j)
                row[j] += fi * f[j];
            b[i * 2] += fi * y[0];
            b[i * 2 + 1] += fi * y[1];
        }
    }
    void symmetrise() {
        const int n = er::kFeatures;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                a[i * n + j] = a[j * n + i];
    }
};

double worstError(const Sample& s, const Truth& t) {
    const double d = std::hypot(t.right.x - t.left.x, t.right.y - t.left.y);
    return std::max(std::hypot(s.left.x - t.left.x, s.left.y - t.left.y),
                    std::hypot(s.right.x - t.right.x, s.right.y - t.right.y)) / d;
}

// One picture of the set: its marks, the engine's own pair (if any) and the name's parity.
struct Photo {
    Picture picture;
    Truth truth;
    bool found = false;
    Sample start;
    int parity = -1;
};

// The engine's worst-eye error when a pair moved by the map is blended back toward its start
// by `weight`, with the eyes rounded to pixels as the engine reports them.
double heldOutError(const Photo& p, const Sample& to, double weight) {
    if (!p.found)
        return 1e9;
    auto blend = [weight](PointF a, PointF b) {
        return PointF{std::round(a.x + weight * (b.x - a.x)), std::round(a.y + weight * (b.y - a.y))};
    };
    Sample m = p.start;
    m.left = blend(p.start.left, to.left);
    m.right = blend(p.start.right, to.right);
    return worstError(m, p.truth);
}

struct Figures {
    int n = 0, within[3] = {0, 0, 0};
    double clipped = 0;  // mean worst-eye error, each capped at 0.25 (another face counts once)
    void add(double e) {
        ++n;
        within[0] += e <= 0.05;
        within[1] += e <= 0.10;
        within[2] += e <= 0.25;
        clipped += std::min(e, 0.25);
    }
    double pct(int k) const { return n ? 100.0 * within[k] / n : 0; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zrv_train_eye_refiner DIR OUT.inc [odd|even|all]\n");
        return 2;
    }
    const std::string dir = argv[1], outPath = argv[2];
    const std::string half = argc > 3 ? argv[3] : "odd";
    const int wanted = half == "odd" ? 1 : half == "even" ? 0 : -1;
    const bench::CascadeTexts texts = bench::loadCascades();
    // The pairs before the regression, as the engine hands them to it: without the eye-contour
    // network and the face mesh, which on stills run after the regression (with them, the starts
    // would be the networks' eyes and the fit would change with every change to a network).
    FaceFinderTexts beforeRegression = texts.view();
    beforeRegression.eyeNet = {};
    beforeRegression.faceMesh = {};
    FaceFinder finder(beforeRegression, EyeRefiner(EyeRefinerModel{}));

    // Every picture is read and searched once: both halves serve the two-fold check, the
    // named one (or both) the fit that is written out.
    std::vector<bench::MarkedEyes> marked;
    bench::readMarkedEyes(dir, marked);
    std::vector<Photo> photos;
    for (const bench::MarkedEyes& m : marked) {
        const std::string& name = m.name;
        const double* t = m.at;
        if (name.empty() || bench::nameParity(name) < 0)
            continue;
        Photo p;
        p.picture = bench::readPictureFile(dir + "/" + name);
        p.truth = {{t[0], t[1]}, {t[2], t[3]}};
        p.parity = bench::nameParity(name);
        EyePair eyes;
        p.found = finder.findStill(p.picture, eyes);
        p.start = {static_cast<int>(photos.size()), {double(eyes.x1), double(eyes.y1)}, {double(eyes.x2), double(eyes.y2)}};
        photos.push_back(std::move(p));
    }

    // Samples: each usable start and its jittered copies. Each step of the cascade is fitted
    // on where the steps before it left the samples, so later steps learn the finer moves.
    std::mt19937 rng(20240601);
    std::normal_distribution<double> jitter(0.0, kJitter);
    std::vector<Sample> starts;
    int used[2] = {0, 0};
    for (const Photo& p : photos) {
        if (!p.found || worstError(p.start, p.truth) > kMaxStartError)
            continue;
        ++used[p.parity];
        const double d = std::hypot(p.truth.right.x - p.truth.left.x, p.truth.right.y - p.truth.left.y);
        for (int k = 0; k <= kJitters; ++k) {
            Sample s = p.start;
            if (k > 0) {
                s.left.x += jitter(rng) * d;
                s.left.y += jitter(rng) * d;
                s.right.x += jitter(rng) * d;
                s.right.y += jitter(rng) * d;
            }
            starts.push_back(s);
        }
    }
    std::printf("pictures odd %d, even %d used (of %zu), samples %zu, steps %d\n", used[1], used[0], photos.size(),
                starts.size(), kSteps);

    // The cascade fitted on the samples of the pictures whose parity `fitOn` allows (-1: all).
    std::vector<float> fl(er::kFeatures), fr(er::kFeatures);
    const auto fitCascade = [&](int fitOn, double lambda) {
        std::vector<Sample> at;
        for (const Sample& s : starts)
            if (fitOn < 0 || photos[s.picture].parity == fitOn)
                at.push_back(s);
        std::vector<std::vector<float>> maps;
        for (int step = 0; step < kSteps; ++step) {
            Normal n;
            for (const Sample& s : at) {
                double yl[2], yr[2];
                rows(photos[s.picture].picture, s, photos[s.picture].truth, fl.data(), fr.data(), yl, yr);
                n.add(fl.data(), yl);
                n.add(fr.data(), yr);
            }
            n.symmetrise();
            maps.push_back(solve(n.a, n.b, lambda));
            const EyeRefiner one(EyeRefinerModel{{maps.back()}});
            for (Sample& s : at)
                one.refine(photos[s.picture].picture, s.left, s.right);
        }
        return maps;
    };

    // Two-fold check over the halves: fitted on one, measured on the other with the engine's
    // blend; the ridge weight (and the blend, if partial) are chosen by the mean held-out error of
    // both halves (each picture's error capped, so another face counts once).
    const double lambdas[] = {100, 300, 1000, 3000};
    // The engine moves the eyes the whole way: a partial move keeps a share of wherever the
    // search before happened to put them, and with it that search's jitter. Set
    // ZRV_TRAIN_PARTIAL=1 to let the check choose a blend below 1 as well.
    const bool partial = std::getenv("ZRV_TRAIN_PARTIAL") && *std::getenv("ZRV_TRAIN_PARTIAL") == '1';
    const std::vector<double> weights = partial ? std::vector<double>{0.6, 0.8, 0.9, 1.0} : std::vector<double>{1.0};
    double bestLambda = lambdas[0], bestWeight = weights[0], bestErr = 1e300;
    for (double lambda : lambdas) {
        std::vector<Sample> to(photos.size());
        for (int fitted = 0; fitted < 2; ++fitted) {
            const EyeRefiner cascade(EyeRefinerModel{fitCascade(fitted, lambda)});
            for (std::size_t i = 0; i < photos.size(); ++i)
                if (photos[i].parity != fitted) {
                    to[i] = photos[i].start;
                    if (photos[i].found)
                        cascade.refine(photos[i].picture, to[i].left, to[i].right);
                }
        }
        for (double weight : weights) {
            Figures f[2];
            for (std::size_t i = 0; i < photos.size(); ++i)
                f[photos[i].parity].add(heldOutError(photos[i], to[i], weight));
            const double err = 0.5 * (f[0].clipped / f[0].n + f[1].clipped / f[1].n);
            std::printf("lambda %g, blend %.1f: held-out odd %.1f/%.1f/%.1f even %.1f/%.1f/%.1f, mean error %.4f\n",
                        lambda, weight, f[1].pct(0), f[1].pct(1), f[1].pct(2), f[0].pct(0), f[0].pct(1), f[0].pct(2),
                        err);
            std::fflush(stdout);
            if (err < bestErr) {
                bestErr = err;
                bestLambda = lambda;
                bestWeight = weight;
            }
        }
    }
    const std::vector<std::vector<float>> maps = fitCascade(wanted, bestLambda);
    const int fitted = wanted < 0 ? used[0] + used[1] : used[wanted];
    std::printf("written: fitted on %s (%d photographs), lambda %g, blend %.1f\n", half.c_str(), fitted, bestLambda,
                bestWeight);

    std::ofstream out(outPath);
    out << "// Written by zrv_train_eye_refiner (bench/native/TrainEyeRefiner.cpp); not edited by hand.\n";
    out << "// Fitted on " << fitted << " photographs (" << half << " half), " << maps.size()
        << " steps, ridge weight " << bestLambda << ".\n";
    out << "// The engine moves each eye this share of the way to the map's estimate.\n";
    out << "constexpr double kEyeRefinerBlend = " << bestWeight << ";\n";
    out << "const float kEyeRefinerWeights[][2 * eye_refiner::kFeatures] = {\n";
    char buf[32];
    for (const std::vector<float>& map : maps) {
        out << "    {";
        for (std::size_t i = 0; i < map.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%.6g", map[i]);
            out << buf << (i + 1 < map.size() ? (i % 10 == 9 ? ",\n     " : ", ") : "");
        }
        out << "},\n";
    }
    out << "};\n";
    return 0;
}
