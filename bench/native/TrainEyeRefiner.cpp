// Fits the eye-opening regression of the face engine (core/EyeRefiner.h):
//   zrv_train_eye_refiner DIR OUT.inc [odd|even|all]
// DIR/eyes.csv holds image,x1,y1,x2,y2. Only the pictures of the named half (by the parity of
// the last number in the file name; odd unless told) are used, so the other half can check the
// fit. The face engine without the regression gives each picture's starting pair; a picture
// whose pair lies far from the marked eyes (another face) is left out. Each start is also
// jittered, so the steps learn to pull in from a spread wider than the engine's own, and every
// step is fitted on where the previous steps leave the pairs (supervised descent). The ridge
// weight is chosen by two-fold cross-validation over the pictures.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CascadeFiles.h"
#include "JpegFile.h"
#include "core/EyeRefiner.h"

using namespace zrv;
using namespace zrv::imaging;
namespace er = zrv::imaging::eye_refiner;

namespace {

const int kSteps = std::getenv("ZRV_TRAIN_STEPS") ? std::atoi(std::getenv("ZRV_TRAIN_STEPS")) : 1;
constexpr int kJitters = 12;        // starts per picture besides the engine's own
const double kJitter = std::getenv("ZRV_TRAIN_JITTER") ? std::atof(std::getenv("ZRV_TRAIN_JITTER")) : 0.02;   // of the eye distance, per coordinate
constexpr double kMaxStartError = 0.3;

struct Sample {
    int picture;
    PointF left, right;
};

struct Truth {
    PointF left, right;
};

int nameParity(const std::string& name) {
    const auto last = name.find_last_of("0123456789");
    return last == std::string::npos ? -1 : (name[last] - '0') % 2;
}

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
    FaceFinder finder(texts.view());
    finder.options().refinerSteps = 0;

    std::ifstream csv(dir + "/eyes.csv");
    std::string line;
    std::getline(csv, line);
    std::vector<Picture> pictures;
    std::vector<Truth> truths;
    std::vector<Sample> samples;
    std::mt19937 rng(20240601);
    std::normal_distribution<double> jitter(0.0, kJitter);
    int skipped = 0;
    while (std::getline(csv, line)) {
        std::stringstream ss(line);
        std::string name, v;
        std::getline(ss, name, ',');
        double t[4];
        for (double& x : t) {
            std::getline(ss, v, ',');
            x = std::atof(v.c_str());
        }
        if (name.empty() || (wanted >= 0 && nameParity(name) != wanted))
            continue;
        Picture pic = bench::readPictureFile(dir + "/" + name);
        EyePair eyes;
        const Truth truth{{t[0], t[1]}, {t[2], t[3]}};
        Sample start{static_cast<int>(pictures.size()), {double(eyes.x1), double(eyes.y1)}, {0, 0}};
        if (!finder.findStill(pic, eyes)) {
            ++skipped;
            continue;
        }
        start.left = {double(eyes.x1), double(eyes.y1)};
        start.right = {double(eyes.x2), double(eyes.y2)};
        if (worstError(start, truth) > kMaxStartError) {
            ++skipped;
            continue;
        }
        const double d = std::hypot(t[2] - t[0], t[3] - t[1]);
        samples.push_back(start);
        for (int k = 0; k < kJitters; ++k) {
            Sample s = start;
            s.left.x += jitter(rng) * d;
            s.left.y += jitter(rng) * d;
            s.right.x += jitter(rng) * d;
            s.right.y += jitter(rng) * d;
            samples.push_back(s);
        }
        pictures.push_back(std::move(pic));
        truths.push_back(truth);
    }
    std::printf("pictures %zu (left out %d), samples %zu\n", pictures.size(), skipped, samples.size());

    std::vector<std::vector<float>> steps;
    std::vector<float> fl(er::kFeatures), fr(er::kFeatures);
    const double lambdas[] = {3, 10, 30, 100, 300, 1000, 3000};
    for (int step = 0; step < kSteps; ++step) {
        // Describe every sample once; the folds' and the whole set's normal equations follow.
        Normal fold[2], all;
        std::vector<std::vector<float>> feats;
        std::vector<std::array<double, 4>> targets;
        feats.reserve(samples.size());
        for (const Sample& s : samples) {
            double yl[2], yr[2];
            rows(pictures[s.picture], s, truths[s.picture], fl.data(), fr.data(), yl, yr);
            std::vector<float> f(fl);
            f.insert(f.end(), fr.begin(), fr.end());
            feats.push_back(std::move(f));
            targets.push_back({yl[0], yl[1], yr[0], yr[1]});
            fold[s.picture % 2].add(fl.data(), yl);
            fold[s.picture % 2].add(fr.data(), yr);
        }
        for (Normal& n : fold)
            n.symmetrise();
        all.a = fold[0].a;
        all.b = fold[0].b;
        for (std::size_t i = 0; i < all.a.size(); ++i)
            all.a[i] += fold[1].a[i];
        for (std::size_t i = 0; i < all.b.size(); ++i)
            all.b[i] += fold[1].b[i];
        // Cross-validated mean squared offset error (patch pixels) for each ridge weight.
        double bestLambda = lambdas[0], bestErr = 1e300;
        double before = 0;
        for (const auto& t : targets)
            before += t[0] * t[0] + t[1] * t[1] + t[2] * t[2] + t[3] * t[3];
        before /= 2.0 * targets.size();
        for (double lambda : lambdas) {
            double err = 0;
            for (int f = 0; f < 2; ++f) {
                const std::vector<float> w = solve(fold[1 - f].a, fold[1 - f].b, lambda);
                for (std::size_t i = 0; i < samples.size(); ++i) {
                    if (samples[i].picture % 2 != f)
                        continue;
                    const PointF a = EyeRefiner::offset(w, feats[i].data());
                    const PointF b = EyeRefiner::offset(w, feats[i].data() + er::kFeatures);
                    const auto& t = targets[i];
                    err += (a.x - t[0]) * (a.x - t[0]) + (a.y - t[1]) * (a.y - t[1]) + (b.x - t[2]) * (b.x - t[2]) +
                           (b.y - t[3]) * (b.y - t[3]);
                }
            }
            err /= 2.0 * samples.size();
            std::printf("step %d lambda %g: cross-validated squared offset %.3f (before %.3f)\n", step, lambda, err,
                        before);
            if (err < bestErr) {
                bestErr = err;
                bestLambda = lambda;
            }
        }
        steps.push_back(solve(all.a, all.b, bestLambda));
        // Move every sample by the step fitted on the other fold, as the engine would move a
        // picture it has not seen: the next step then learns from honest leftovers.
        const EyeRefiner byFold[2] = {EyeRefiner(EyeRefinerModel{{solve(fold[1].a, fold[1].b, bestLambda)}}),
                                      EyeRefiner(EyeRefinerModel{{solve(fold[0].a, fold[0].b, bestLambda)}})};
        double e0 = 0, e1 = 0;
        int own = 0, within0[2] = {0, 0}, within1[2] = {0, 0};
        double o0 = 0, o1 = 0;
        double blendMean[4] = {0, 0, 0, 0};
        int blend05[4] = {0, 0, 0, 0}, blend10[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < samples.size(); ++i) {
            Sample& s = samples[i];
            const double a = worstError(s, truths[s.picture]);
            const Sample before = s;
            byFold[s.picture % 2].refine(pictures[s.picture], s.left, s.right);
            if (i % (kJitters + 1) == 0)
                for (int k = 0; k < 4; ++k) {
                    const double w = 0.25 * (k + 1);
                    Sample m = before;
                    m.left = {before.left.x + w * (s.left.x - before.left.x), before.left.y + w * (s.left.y - before.left.y)};
                    m.right = {before.right.x + w * (s.right.x - before.right.x), before.right.y + w * (s.right.y - before.right.y)};
                    const double e = worstError(m, truths[s.picture]);
                    blendMean[k] += e;
                    blend05[k] += e <= 0.05;
                    blend10[k] += e <= 0.10;
                }
            const double b = worstError(s, truths[s.picture]);
            e0 += a;
            e1 += b;
            if (i % (kJitters + 1) == 0) {  // the engine's own start
                ++own;
                o0 += a;
                o1 += b;
                within0[0] += a <= 0.05;
                within0[1] += a <= 0.10;
                within1[0] += b <= 0.05;
                within1[1] += b <= 0.10;
            }
        }
        std::printf("step %d: engine's starts: mean %.4f -> %.4f, e<=0.05 %d -> %d, e<=0.10 %d -> %d of %d\n", step,
                    o0 / own, o1 / own, within0[0], within1[0], within0[1], within1[1], own);
        for (int k = 0; k < 4; ++k)
            std::printf("  blend %.2f: mean %.4f e<=0.05 %d e<=0.10 %d\n", 0.25 * (k + 1), blendMean[k] / own, blend05[k],
                        blend10[k]);
        std::printf("step %d: lambda %g, mean worst-eye error (other fold's fit) %.4f -> %.4f\n", step, bestLambda, e0 / samples.size(),
                    e1 / samples.size());
    }

    std::ofstream out(outPath);
    out << "// Written by zrv_train_eye_refiner (bench/native/TrainEyeRefiner.cpp); not edited by hand.\n";
    out << "// Fitted on " << pictures.size() << " photographs (" << samples.size() << " starting pairs).\n";
    out << "const float kEyeRefinerWeights[][2 * eye_refiner::kFeatures] = {\n";
    char buf[32];
    for (const auto& w : steps) {
        out << "    {";
        for (std::size_t i = 0; i < w.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%.6g", w[i]);
            out << buf << (i + 1 < w.size() ? (i % 10 == 9 ? ",\n     " : ", ") : "");
        }
        out << "},\n";
    }
    out << "};\n";
    return 0;
}
