#include "capture/OutputFormats.h"

namespace capture {

namespace {

using M = FrontalMethod;

constexpr float kFourThirds = 1.3333334f;

constexpr OutputFormat kFormats[] = {
    {0, 480, 600, 1.25f, M::Normalise, 150, -1, true, 0},
    {1, 480, 640, kFourThirds, M::Token, 0, 0, false, 120},
    {2, 720, 960, kFourThirds, M::Token, 0, 0, false, 180},
    {3, 960, 1280, kFourThirds, M::Token, 0, 0, false, 240},
    {4, 384, 480, 1.25f, M::Normalise, 126, 0, false, 0},
    {5, 420, 560, kFourThirds, M::Normalise, 150, 0, false, 0},
    {6, 300, 300, 1.0f, M::TwoPoint, 0, 0, false, 0},
    {7, 531, 591, 1.1129943f, M::Normalise, 150, 0, false, 0},
    {8, 591, 531, 1.1129943f, M::Normalise, 150, 0, false, 0},
    {100, 0, 0, 12345.0f, M::Copy, 0, 0, false, 0},
};

// Problem bits and their entries: 2^0 ... 2^17 are entries 15 ... 32.
struct ProblemEntry {
    uint32_t problem;
    int entry;
};
constexpr ProblemEntry kHighProblems[] = {{1u << 24, 33}, {1u << 25, 34}, {1u << 28, 35}, {1u << 29, 36}};

}  // namespace

const OutputFormat* FindOutputFormat(int code) {
    for (const OutputFormat& f : kFormats)
        if (f.code == code) return &f;
    return nullptr;
}

float RegionAspect(int code) {
    const OutputFormat* f = FindOutputFormat(code);
    return f ? f->aspect : kFourThirds;
}

void TokenEyes(int eyeDistance, int32_t eyes[4]) {
    // trunc(0.375 w), trunc(0.6 w), trunc(0.625 w) − 1, trunc(0.6 w), exactly.
    const int w = 4 * eyeDistance;
    eyes[0] = 3 * w / 8;
    eyes[1] = 3 * w / 5;
    eyes[2] = 5 * w / 8 - 1;
    eyes[3] = 3 * w / 5;
}

int MessageEntryForProblem(uint32_t problem) {
    for (int k = 0; k <= 17; ++k)
        if (problem == (1u << k)) return 15 + k;
    for (const ProblemEntry& p : kHighProblems)
        if (problem == p.problem) return p.entry;
    return 0;
}

}  // namespace capture
