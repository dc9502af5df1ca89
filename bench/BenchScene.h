#pragma once
// Shared by the speed benches under Wine and natively: the median of timed runs, and the scene
// the sample portrait makes on a camera's frame.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "core/Geometry.h"
#include "core/Picture.h"

namespace zrv::bench {

// The median wall time of `runs` calls of `work`, in milliseconds.
inline double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The portrait scaled to 90 % of the frame's height, centred on a grey ground.
inline imaging::Picture scene(const imaging::Picture& portrait, int w, int h) {
    const double f = 0.9 * h / portrait.height();
    imaging::Similarity t;
    t.a = 1 / f;
    t.tx = (portrait.width() - w / f) / 2;
    t.ty = (portrait.height() - h / f) / 2;
    return imaging::warp(portrait, t, w, h, imaging::Fill{180, 180, 180});
}

}  // namespace zrv::bench
