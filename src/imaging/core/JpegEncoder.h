#pragma once
// The library's JPEG export: baseline JPEG (JFIF, one scan, the Huffman tables of the JPEG
// standard's Annex K) from a 24-bit colour picture (as YCbCr) or an 8-bit grey one (one
// component). Pure C++; no Windows codec involved, so the quality the host asks for is what it
// gets on every platform.
#include <array>
#include <cstdint>
#include <vector>

#include "Picture.h"

namespace zrv::imaging::ownjpeg {

// From this quality up, chroma keeps full resolution (4:4:4); below it, chroma is halved both
// ways (4:2:0), which is where most of a low quality's saving comes from.
constexpr int kFullChromaQuality = 90;

// Quality 1–100, values outside clamped. It scales the Annex K tables the way the IJG library
// does: 50 gives them as printed, 100 gives all ones (only the rounding of the transform and
// the colour conversion remain), lower qualities coarser steps up to 255 (baseline's limit).
int clampQuality(int quality);
bool halvesChroma(int quality);

// The quantisation table used at a quality, in natural (row-major) order: 0 for luminance
// (and grey pictures), 1 for the two chroma components.
std::array<std::uint8_t, 64> quantisationTable(int table, int quality);

// Throws ImagingError for an empty picture.
std::vector<std::uint8_t> encode(const Picture& picture, int quality);

}  // namespace zrv::imaging::ownjpeg
