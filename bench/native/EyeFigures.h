#pragma once
// The eye figures of a folder of marked pictures, as zrv_evaluate (natively) and
// zrv_bench_dll_eyes (through the DLL) both print them. Plain C++: it builds for either.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "MarkedEyes.h"

namespace zrv::bench {

// Pictures searched, those with a face found, and those found within each worst-eye error;
// the bias: the mean offset of the eyes from their marks (both eyes, of the eye distance, x
// right and y down) over the pairs within the widest limit; and each eye's mean offset along the
// marked eye line away from the other eye (the picture's left eye, its right eye), which the
// mean of the two hides when both sit nearer the nose or further from it.
struct Figures {
    static constexpr double kLimits[3] = {0.05, 0.10, 0.25};
    int n = 0, found = 0, within[3] = {0, 0, 0};
    double biasX = 0, biasY = 0, outward[2] = {0, 0};

    void addFound(double err, double dx, double dy, const double (&out)[2]) {
        ++found;
        for (int k = 0; k < 3; ++k)
            within[k] += err <= kLimits[k];
        if (err <= kLimits[2]) {
            biasX += dx;
            biasY += dy;
            outward[0] += out[0];
            outward[1] += out[1];
        }
    }
    double pct(int k) const { return n ? 100.0 * within[k] / n : 0.0; }

    void print(const char* name) const {
        const double m = within[2] ? 100.0 / within[2] : 0.0;
        std::printf("%s n=%d found=%d e<=0.05:%.1f%% e<=0.10:%.1f%% e<=0.25:%.1f%% bias_x=%+.2f%% bias_y=%+.2f%% outward_left=%+.2f%% outward_right=%+.2f%%",
                    name, n, found, pct(0), pct(1), pct(2), biasX * m, biasY * m, outward[0] * m, outward[1] * m);
    }
};

// Faces at least this many pixels between the marked eyes: what a studio still's face is like.
constexpr double kLargeFace = 100;

// The whole set, its odd and even halves (by the file name's last number) and the large faces.
struct EyeFigures {
    Figures all, half[2], large;  // half[1]: the odd names, half[0]: the even ones

    // One picture with its marks t (x1, y1, x2, y2); the eyes found, if any. The worst-eye error
    // of a found pair, else -1.
    double add(const std::string& name, const double (&t)[4], bool ok, const double (&eyes)[4]) {
        const int parity = nameParity(name);
        const double d = std::hypot(t[2] - t[0], t[3] - t[1]);
        ++all.n;
        if (parity >= 0)
            ++half[parity].n;
        if (d >= kLargeFace)
            ++large.n;
        if (!ok)
            return -1;
        const double e1 = std::hypot(eyes[0] - t[0], eyes[1] - t[1]);
        const double e2 = std::hypot(eyes[2] - t[2], eyes[3] - t[3]);
        const double err = std::max(e1, e2) / d;
        const double dx = (eyes[0] - t[0] + eyes[2] - t[2]) / (2 * d), dy = (eyes[1] - t[1] + eyes[3] - t[3]) / (2 * d);
        const double ux = (t[2] - t[0]) / d, uy = (t[3] - t[1]) / d;
        const double out[2] = {-((eyes[0] - t[0]) * ux + (eyes[1] - t[1]) * uy) / d,
                               ((eyes[2] - t[2]) * ux + (eyes[3] - t[3]) * uy) / d};
        all.addFound(err, dx, dy, out);
        if (parity >= 0)
            half[parity].addFound(err, dx, dy, out);
        if (d >= kLargeFace)
            large.addFound(err, dx, dy, out);
        return err;
    }

    // The halves (when the set has both), the large faces and the whole set; the last line is
    // left open for what the caller adds.
    void print() const {
        for (int h : {1, 0}) {
            const Figures& f = half[h];
            if (f.n == 0 || f.n == all.n)
                continue;
            f.print(h ? "odd" : "even");
            std::printf("\n");
        }
        large.print("d>=100px");
        std::printf("\n");
        all.print("eyes");
    }
};

}  // namespace zrv::bench
