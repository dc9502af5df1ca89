/*
 * Reads a saved picture back from disk and measures it for the tests. DecodeFile and CheckEyes
 * both load the whole file through ReadAll and decode it from memory; DecodeFile then reports the
 * size, while CheckEyes runs the face engine on the image and compares the result with the
 * expected points. Failures show in the returned struct, whose defaults mean "not decoded" and
 * "not found".
 */
#include "PortraitCheck.h"

#include <windows.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "TempDir.h"

namespace zrvtest {
namespace {
// A file that cannot be opened gives an empty vector, just as an empty one does, so callers test
// empty() for both.
std::vector<char> ReadAll(const std::wstring& path) {
    std::ifstream in(Narrow(path), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

DecodedPicture DecodeFile(const std::wstring& path) {
    DecodedPicture out;
    const std::vector<char> bytes = ReadAll(path);
    if (bytes.empty()) {
        out.error = "missing or empty: " + Narrow(path);
        return out;
    }
    try {
        zrv::imaging::CImageObject image;
        // When ReadMemory answers false without throwing, ok is false and error stays empty.
        out.ok = image.ReadMemory(bytes.data(), bytes.size());
        out.width = image.Width();
        out.height = image.Height();
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

EyeCheck CheckEyes(const std::wstring& path, int x1, int y1, int x2, int y2) {
    EyeCheck check;
    const std::vector<char> bytes = ReadAll(path);
    zrv::imaging::CImageObject image;
    if (bytes.empty() || !image.ReadMemory(bytes.data(), bytes.size())) return check;
    zrv::imaging::CFaceEngine engine;
    check.found = engine.FindFace(image, check.eyes);
    // For (180, 288) and (299, 288) the distance is 119, so a share of 0.05 is 5.95 pixels.
    // Coinciding points return before the division and leave worstShare at 1e9, even with found
    // set.
    const double distance = std::hypot(x2 - x1, y2 - y1);
    if (!check.found || distance <= 0) return check;
    const double first = std::hypot(check.eyes.X1() - x1, check.eyes.Y1() - y1);
    const double second = std::hypot(check.eyes.X2() - x2, check.eyes.Y2() - y2);
    check.worstShare = std::max(first, second) / distance;
    return check;
}

}  // namespace zrvtest
