// Accuracy of the face engine on a folder of pictures:
//   zrv_evaluate eyes DIR     DIR/eyes.csv holds image,x1,y1,x2,y2 (x1 the eye on the left)
//   zrv_evaluate noface DIR   every picture in DIR must give no face
// With ZRV_BENCH_VERBOSE=1 one line per picture goes to standard error (with
// ZRV_BENCH_DUMP=FILE to that file instead); with ZRV_BENCH_LIVE=1 each picture is searched as a
// first live frame instead of as a still. ZRV_BENCH_HALF=odd|even keeps only the pictures whose
// file name's last number is odd (even); the eyes summary also gives both halves' figures, the
// faces of 100 px or more between the marked eyes (a studio still's) and each line's bias.
// ZRV_BENCH_TWO_FOLD searches each picture with the regression fitted on the other half, and
// ZRV_BENCH_MIRROR=1 each picture as its mirror image (both below).
// ZRV_BENCH_REFINER_STEPS and ZRV_BENCH_REFINER_WEIGHT change the finder's last step (below).
//   zrv_evaluate stability DIR   how far the eyes of each picture of DIR/eyes.csv move when the
//                                picture is re-encoded, shifted, scaled, mirrored or brightened
// ZRV_BENCH_STILL_SIDE and ZRV_BENCH_STILL_PATH search each picture as a large camera still;
// ZRV_BENCH_HOST_IMAGE=1 each picture file as a host hands it to the DLL (below).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <utility>
#include <vector>

#include "CascadeFiles.h"
#include "EyeFigures.h"
#include "JpegFile.h"
#include "MarkedEyes.h"
#include "core/EyeRefiner.h"
#include "core/Geometry.h"
#include "core/Jpeg.h"

using namespace zrv;

namespace {

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool liveMode() {
    const char* v = std::getenv("ZRV_BENCH_LIVE");
    return v && *v == '1';
}

// ZRV_BENCH_STILL_SIDE=N: each picture is enlarged into a camera still whose longer side is N
// (a picture already that large is taken as it is), written as JPEG at 92, and searched as the
// capture dialog searches a downloaded still: kept as JPEG at quality 100 with its reduced
// picture (jpeg::StillJpeg), the shown picture searched and the eyes taken back to the still's
// pixels; ZRV_BENCH_STILL_PATH=whole searches the same still decoded whole. The eyes are then
// taken back to the picture's own pixels.
int stillSide() {
    const char* v = std::getenv("ZRV_BENCH_STILL_SIDE");
    return v ? std::max(0, std::atoi(v)) : 0;
}

bool searchAsStill(imaging::FaceFinder& finder, const imaging::Picture& pic, int side, imaging::EyePair& eyes) {
    using namespace imaging;
    const double n = std::max(1.0, double(side) / std::max(pic.width(), pic.height()));
    const int w = static_cast<int>(std::lround(n * pic.width())), h = static_cast<int>(std::lround(n * pic.height()));
    Similarity enlarge;
    enlarge.a = 1.0 / n;
    enlarge.tx = enlarge.ty = (1.0 / n - 1) / 2;  // still x shows picture (x + 0.5)/n − 0.5
    const std::vector<std::uint8_t> camera = jpeg::encode(warp(pic, enlarge, w, h), 92);
    const char* path = std::getenv("ZRV_BENCH_STILL_PATH");
    bool ok;
    if (path && std::strcmp(path, "whole") == 0) {
        const std::vector<std::uint8_t> q100 = jpeg::reencode(camera.data(), camera.size(), 100);
        ok = finder.findStill(jpeg::decode(q100.data(), q100.size()), eyes);
    } else {
        const auto still = jpeg::StillJpeg::reencoded(camera.data(), camera.size(), 100);
        if (still) {
            ok = finder.findStill(still->shown(), eyes);
            eyes = jpeg::StillJpeg::onWhole(eyes, still->shownBy());
        } else {
            ok = finder.findStill(jpeg::decode(camera.data(), camera.size()), eyes);
        }
    }
    // The still's eye pixels in the picture's pixels unrounded (eyes.at, what the figures take,
    // as the DLL bench takes them), and rounded.
    const int still[4] = {eyes.x1, eyes.y1, eyes.x2, eyes.y2};
    for (int k = 0; k < 4; ++k)
        eyes.at[k] = (still[k] + 0.5) / n - 0.5;
    eyes.placed = true;
    auto back = [n](int& v) { v = static_cast<int>(std::lround((v + 0.5) / n - 0.5)); };
    for (int* v : {&eyes.x1, &eyes.y1, &eyes.x2, &eyes.y2, &eyes.faceLeft, &eyes.faceTop, &eyes.faceRight, &eyes.faceBottom})
        back(*v);
    return ok;
}

// ZRV_BENCH_HOST_IMAGE=1: each picture file searched as the DLL searches a picture a host hands
// it: its bytes re-encoded at quality 100 by the library's own coding, a large still kept with its
// reduced picture (searched on that, the eyes taken back to the still's pixels), anything smaller
// decoded whole from the re-encode. ZRV_BENCH_HOST_IMAGE=decode: the file decoded by the library's
// own decoder, without the re-encode (which of the two moves an eye).
bool hostImageMode() {
    const char* v = std::getenv("ZRV_BENCH_HOST_IMAGE");
    return v && (*v == '1' || std::strcmp(v, "decode") == 0);
}

bool decodeOnly() {
    const char* v = std::getenv("ZRV_BENCH_HOST_IMAGE");
    return v && std::strcmp(v, "decode") == 0;
}

bool searchAsHostImage(imaging::FaceFinder& finder, const std::string& path, const imaging::Picture& pic,
                       imaging::EyePair& eyes) {
    using namespace imaging;
    std::vector<std::uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    if (!jpeg::looksLikeJpeg(bytes.data(), bytes.size()))
        bytes = jpeg::encode(pic, 100);  // the DLL reads other kinds through WIC first
    if (decodeOnly())
        return finder.findStill(jpeg::decode(bytes.data(), bytes.size()), eyes);
    if (const auto still = jpeg::StillJpeg::reencoded(bytes.data(), bytes.size(), 100)) {
        const bool ok = finder.findStill(still->shown(), eyes);
        if (ok)
            eyes = jpeg::StillJpeg::onWhole(eyes, still->shownBy());
        return ok;
    }
    const std::vector<std::uint8_t> q100 = jpeg::reencode(bytes.data(), bytes.size(), 100);
    return finder.findStill(jpeg::decode(q100.data(), q100.size()), eyes);
}

bool search(imaging::FaceFinder& finder, const imaging::Picture& pic, imaging::EyePair& eyes) {
    if (!liveMode() && stillSide() > 0)
        return searchAsStill(finder, pic, stillSide(), eyes);
    if (!liveMode())
        return finder.findStill(pic, eyes);
    finder.forgetLiveFace();
    return finder.findLive(pic, eyes);
}

bool verbose() {
    const char* v = std::getenv("ZRV_BENCH_VERBOSE");
    return v && *v == '1';
}

// Per-picture lines: to ZRV_BENCH_DUMP if set, else to standard error when verbose.
std::FILE* detailOut() {
    static std::FILE* out = [] {
        const char* path = std::getenv("ZRV_BENCH_DUMP");
        if (path && *path)
            if (std::FILE* f = std::fopen(path, "w"))
                return f;
        return verbose() ? stderr : static_cast<std::FILE*>(nullptr);
    }();
    return out;
}

// A picture that cannot be read is said on standard error and left out.
bool readPicture(const std::string& path, imaging::Picture& pic) {
    try {
        pic = bench::readPictureFile(path);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
}

// ZRV_BENCH_HALF: 1 odd only, 0 even only, -1 all.
int halfWanted() {
    const char* v = std::getenv("ZRV_BENCH_HALF");
    if (!v)
        return -1;
    return std::strcmp(v, "odd") == 0 ? 1 : std::strcmp(v, "even") == 0 ? 0 : -1;
}

// A model as zrv_train_eye_refiner writes it (EyeRefinerModel.inc), read back: a trained map
// measured before it is compiled in.
imaging::EyeRefinerModel modelFromFile(const char* path) {
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        throw std::runtime_error(std::string("cannot read ") + path);
    std::string text;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    std::fclose(f);
    imaging::EyeRefinerModel model;
    const std::size_t b = text.find("kEyeRefinerBlend = ");
    model.blend = std::atof(text.c_str() + b + 19);
    std::size_t at = text.find("= {", b + 19);
    at = text.find('{', at + 3);
    while (at != std::string::npos) {
        const std::size_t end = text.find('}', at);
        std::vector<float> map;
        const char* p = text.c_str() + at + 1;
        while (p < text.c_str() + end) {
            char* next;
            const float v = std::strtof(p, &next);
            if (next == p) {
                ++p;
                continue;
            }
            map.push_back(v);
            p = next;
        }
        model.steps.push_back(std::move(map));
        at = text.find('{', end);
    }
    return model;
}

// The finder's last step, the eye-opening regression: the compiled-in model, cut to its first
// ZRV_BENCH_REFINER_STEPS steps (0: none) and moving the eyes ZRV_BENCH_REFINER_WEIGHT of the
// way to its estimate, where those are set.
imaging::EyeRefiner refinerFromEnvironment(const char* modelPath = std::getenv("ZRV_BENCH_REFINER_MODEL")) {
    imaging::EyeRefinerModel model = imaging::EyeRefiner().model();
    if (modelPath)
        model = modelFromFile(modelPath);
    if (const char* v = std::getenv("ZRV_BENCH_REFINER_STEPS")) {
        const int steps = std::atoi(v);
        if (steps >= 0 && std::size_t(steps) < model.steps.size())
            model.steps.resize(steps);
    }
    if (const char* v = std::getenv("ZRV_BENCH_REFINER_REPEAT"))
        for (int i = 1, n = std::atoi(v), s = static_cast<int>(model.steps.size()); i < n; ++i)
            for (int k = 0; k < s; ++k)
                model.steps.push_back(model.steps[k]);
    if (const char* v = std::getenv("ZRV_BENCH_REFINER_WEIGHT"))
        if (std::atof(v) >= 0)
            model.blend = std::atof(v);
    return imaging::EyeRefiner(std::move(model));
}

// ZRV_BENCH_TWO_FOLD=ODD.inc,EVEN.inc (maps zrv_train_eye_refiner fitted on the odd and on the
// even half): each picture is searched with the maps fitted on the other half, so that the
// figures measure pictures the maps have not seen.
class Finders {
public:
    explicit Finders(const bench::CascadeTexts& texts) {
        const char* v = std::getenv("ZRV_BENCH_TWO_FOLD");
        const char* comma = v ? std::strchr(v, ',') : nullptr;
        finders_.reserve(2);
        if (!comma) {
            finders_.emplace_back(texts.view(), refinerFromEnvironment());
            return;
        }
        const std::string odd(v, comma), even(comma + 1);
        finders_.emplace_back(texts.view(), refinerFromEnvironment(odd.c_str()));   // for the even half
        finders_.emplace_back(texts.view(), refinerFromEnvironment(even.c_str()));  // for the odd half
    }
    imaging::FaceFinder& forPicture(const std::string& name) {
        return finders_.size() == 1 ? finders_[0] : finders_[bench::nameParity(name) == 1 ? 1 : 0];
    }

private:
    std::vector<imaging::FaceFinder> finders_;
};

// ZRV_BENCH_MIRROR=1: each picture searched as its mirror image, its marks mirrored with it (the
// eyes swapped). A finder that treats left and right alike then turns the sign of a sideways
// offset that lies in the marks, and keeps one of its own.
bool mirrorWanted() {
    const char* v = std::getenv("ZRV_BENCH_MIRROR");
    return v && *v == '1';
}

imaging::Picture mirrored(const imaging::Picture& p) {
    imaging::Picture out(p.width(), p.height(), p.bitsPerPixel());
    const int c = p.channels();
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            std::memcpy(out.row(y) + c * x, p.row(y) + c * (p.width() - 1 - x), c);
    return out;
}

int evalEyes(const std::string& dir) {
    std::vector<bench::MarkedEyes> marked;
    if (!bench::readMarkedEyes(dir, marked)) {
        std::fprintf(stderr, "no %s/eyes.csv\n", dir.c_str());
        return 2;
    }
    const bench::CascadeTexts texts = bench::loadCascades();
    Finders finders(texts);
    bench::EyeFigures figures;
    const int wanted = halfWanted();
    std::vector<double> ms;
    for (const bench::MarkedEyes& m : marked) {
        const std::string& name = m.name;
        double t[4] = {m.at[0], m.at[1], m.at[2], m.at[3]};
        const int parity = bench::nameParity(name);
        if (wanted >= 0 && parity != wanted)
            continue;
        imaging::Picture pic;
        if (!readPicture(dir + "/" + name, pic)) {
            figures.add(name, t, false, t);
            continue;
        }
        if (mirrorWanted()) {
            pic = mirrored(pic);
            const double w1 = pic.width() - 1.0;
            const double x1 = w1 - t[2], y1 = t[3], x2 = w1 - t[0], y2 = t[1];
            t[0] = x1, t[1] = y1, t[2] = x2, t[3] = y2;
        }
        imaging::EyePair eyes;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = hostImageMode() && !mirrorWanted()
                            ? searchAsHostImage(finders.forPicture(name), dir + "/" + name, pic, eyes)
                            : search(finders.forPicture(name), pic, eyes);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        const bool unrounded = stillSide() > 0 && !liveMode() && !(hostImageMode() && !mirrorWanted());
        const double found[4] = {unrounded ? eyes.at[0] : eyes.x1, unrounded ? eyes.at[1] : eyes.y1,
                                 unrounded ? eyes.at[2] : eyes.x2, unrounded ? eyes.at[3] : eyes.y2};
        const double err = figures.add(name, t, ok, found);
        if (std::FILE* out = detailOut())
            std::fprintf(out, "%s %s e=%.3f size=%dx%d d=%.0f found=(%d,%d,%d,%d) true=(%.2f,%.2f,%.2f,%.2f) face=(%d,%d,%d,%d)\n",
                         name.c_str(), ok ? "found" : "none", err, pic.width(), pic.height(),
                         std::hypot(t[2] - t[0], t[3] - t[1]), eyes.x1, eyes.y1, eyes.x2, eyes.y2, t[0], t[1], t[2], t[3],
                         eyes.faceLeft, eyes.faceTop, eyes.faceRight, eyes.faceBottom);
    }
    figures.print();
    std::printf(" median_ms=%.1f\n", median(ms));
    return 0;
}

int evalNoFace(const std::string& dir) {
    const bench::CascadeTexts texts = bench::loadCascades();
    imaging::FaceFinder finder(texts.view(), refinerFromEnvironment());
    DIR* d = opendir(dir.c_str());
    if (!d) {
        std::fprintf(stderr, "cannot open %s\n", dir.c_str());
        return 2;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const auto dot = name.rfind('.');
        if (dot == std::string::npos)
            continue;
        std::string ext = name.substr(dot + 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == "jpg" || ext == "jpeg" || ext == "png")
            names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    int n = 0, falseFaces = 0;
    for (const std::string& name : names) {
        imaging::Picture pic;
        if (!readPicture(dir + "/" + name, pic))
            continue;
        ++n;
        imaging::EyePair eyes;
        const bool ok = search(finder, pic, eyes);
        falseFaces += ok;
        if (std::FILE* out = detailOut())
            std::fprintf(out, "%s %s\n", name.c_str(), ok ? "FACE" : "none");
    }
    std::printf("noface n=%d false_faces=%d\n", n, falseFaces);
    return 0;
}


// The changes a picture's eyes must not notice, each with the map from the changed picture's
// pixels back to the original's.
struct Change {
    const char* name;
    imaging::Picture (*make)(const imaging::Picture&);
    imaging::PointF (*back)(imaging::PointF, const imaging::Picture& original);
    bool mirrors;  // the eye on the left becomes the eye on the right
};

imaging::Picture reencoded(const imaging::Picture& p) {
    const std::vector<std::uint8_t> bytes = imaging::jpeg::encode(p, 100);
    return imaging::jpeg::decode(bytes.data(), bytes.size());
}

// The picture moved one pixel right and down: its first row and column repeated.
imaging::Picture shifted(const imaging::Picture& p) {
    imaging::Similarity t;
    t.tx = t.ty = -1;
    return imaging::warp(p, t, p.width(), p.height());
}
imaging::PointF unshifted(imaging::PointF q, const imaging::Picture&) { return {q.x - 1, q.y - 1}; }

imaging::Picture scaledBy(const imaging::Picture& p, double f) {
    imaging::Similarity t;
    t.a = 1 / f;
    t.tx = t.ty = (1 / f - 1) / 2;  // pixel centres: the picture's corners stay its corners
    return imaging::warp(p, t, static_cast<int>(std::lround(p.width() * f)), static_cast<int>(std::lround(p.height() * f)));
}
imaging::PointF unscaledBy(imaging::PointF q, double f) { return {(q.x + 0.5) / f - 0.5, (q.y + 0.5) / f - 0.5}; }

imaging::PointF unmirrored(imaging::PointF q, const imaging::Picture& p) { return {p.width() - 1 - q.x, q.y}; }

imaging::Picture brightened(const imaging::Picture& p, double f) {
    imaging::Picture out = p;
    for (int y = 0; y < out.height(); ++y) {
        std::uint8_t* r = out.row(y);
        for (int x = 0; x < out.width() * out.channels(); ++x)
            r[x] = static_cast<std::uint8_t>(std::min(255L, std::lround(r[x] * f)));
    }
    return out;
}
imaging::PointF same(imaging::PointF q, const imaging::Picture&) { return q; }

const Change kChanges[] = {
    {"reencode", reencoded, same, false},
    {"shift1px", shifted, unshifted, false},
    {"scale+3%", [](const imaging::Picture& p) { return scaledBy(p, 1.03); },
     [](imaging::PointF q, const imaging::Picture&) { return unscaledBy(q, 1.03); }, false},
    {"scale-3%", [](const imaging::Picture& p) { return scaledBy(p, 0.97); },
     [](imaging::PointF q, const imaging::Picture&) { return unscaledBy(q, 0.97); }, false},
    {"mirror", mirrored, unmirrored, true},
    {"bright+10%", [](const imaging::Picture& p) { return brightened(p, 1.1); }, same, false},
    {"bright-10%", [](const imaging::Picture& p) { return brightened(p, 0.9); }, same, false},
};

// Per change: eyes compared (two per picture found both times), those that moved at most 1 px
// (in the original's pixels), the largest move as a share of the eye distance, and the pictures
// found on one side only.
int evalStability(const std::string& dir) {
    std::vector<bench::MarkedEyes> marked;
    if (!bench::readMarkedEyes(dir, marked)) {
        std::fprintf(stderr, "no %s/eyes.csv\n", dir.c_str());
        return 2;
    }
    const bench::CascadeTexts texts = bench::loadCascades();
    Finders finders(texts);
    constexpr int kCount = sizeof(kChanges) / sizeof(kChanges[0]);
    struct Tally {
        int eyes = 0, within1 = 0, flips = 0, over005 = 0;
        double worst = 0;
    } tally[kCount], total;
    const int wanted = halfWanted();
    for (const bench::MarkedEyes& m : marked) {
        if (wanted >= 0 && bench::nameParity(m.name) != wanted)
            continue;
        imaging::Picture pic;
        if (!readPicture(dir + "/" + m.name, pic))
            continue;
        imaging::FaceFinder& finder = finders.forPicture(m.name);
        imaging::EyePair base;
        const bool found = search(finder, pic, base);
        const double d = std::hypot(m.at[2] - m.at[0], m.at[3] - m.at[1]);
        for (int k = 0; k < kCount; ++k) {
            const Change& c = kChanges[k];
            imaging::EyePair e;
            const bool ok = search(finder, c.make(pic), e);
            if (ok != found) {
                ++tally[k].flips;
                ++total.flips;
                if (std::FILE* out = detailOut())
                    std::fprintf(out, "%s %s found %s\n", m.name.c_str(), c.name, ok ? "only changed" : "only original");
            }
            if (!ok || !found)
                continue;
            imaging::PointF a = c.back({double(e.x1), double(e.y1)}, pic), b = c.back({double(e.x2), double(e.y2)}, pic);
            if (c.mirrors)
                std::swap(a, b);
            const double moves[2] = {std::hypot(a.x - base.x1, a.y - base.y1), std::hypot(b.x - base.x2, b.y - base.y2)};
            for (double mv : moves)
                for (Tally* t : {&tally[k], &total}) {
                    ++t->eyes;
                    t->within1 += mv <= 1.0 + 1e-9;
                    t->over005 += mv > 0.05 * d;
                    t->worst = std::max(t->worst, mv / d);
                }
            if (std::FILE* out = detailOut())
                std::fprintf(out, "%s %s moved %.2f %.2f px (d=%.0f)\n", m.name.c_str(), c.name, moves[0], moves[1], d);
        }
    }
    const auto line = [](const char* name, const Tally& t) {
        std::printf("%-10s eyes=%d moved<=1px:%.1f%% moved>0.05d:%d worst=%.3f found_flips=%d\n", name, t.eyes,
                    t.eyes ? 100.0 * t.within1 / t.eyes : 0.0, t.over005, t.worst, t.flips);
    };
    for (int k = 0; k < kCount; ++k)
        line(kChanges[k].name, tally[k]);
    line("all", total);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "eyes") != 0 && std::strcmp(argv[1], "noface") != 0 &&
                      std::strcmp(argv[1], "stability") != 0)) {
        std::fprintf(stderr, "usage: zrv_evaluate eyes|noface|stability DIR\n");
        return 2;
    }
    try {
        if (std::strcmp(argv[1], "stability") == 0)
            return evalStability(argv[2]);
        return std::strcmp(argv[1], "eyes") == 0 ? evalEyes(argv[2]) : evalNoFace(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
