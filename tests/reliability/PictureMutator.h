#pragma once
// Hostile pictures made from good ones: bit flips, truncations, headers announcing huge sizes,
// wrong markers and chunk types, spliced and blanked ranges, for JPEG, PNG and BMP. The same
// seed always gives the same file, so a failure can be made again from its number alone.
// Plain C++, no Windows: the same generator can feed a native run.

#include <cstdint>
#include <string>
#include <vector>

namespace zrvtest {

using Bytes = std::vector<std::uint8_t>;

enum class PictureKind { Jpeg, Png, Bmp, Other };
PictureKind KindOf(const Bytes& file);
const char* KindName(PictureKind kind);

// Small, well-formed pictures to start from, written here (not by the decoder under test):
// `bgr` holds `width` × `height` pixels, blue, green, red, rows top-down, packed.
Bytes WriteBmp24(const Bytes& bgr, int width, int height, bool topDown);
Bytes WriteBmp8Grey(const Bytes& bgr, int width, int height);
Bytes WriteBmp32(const Bytes& bgr, int width, int height);
Bytes WritePngRgb(const Bytes& bgr, int width, int height);
Bytes WritePngGrey(const Bytes& bgr, int width, int height);
Bytes WritePngPalette(const Bytes& bgr, int width, int height);
Bytes WritePngRgba16Interlaced(const Bytes& bgr, int width, int height);

// A small deterministic random source (xorshift), the same on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed);
    std::uint32_t Next();
    std::uint32_t Below(std::uint32_t n);  // 0 … n-1; 0 when n is 0
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }

private:
    std::uint64_t state_;
};

struct Mutant {
    Bytes bytes;
    std::string how;  // the mutations applied, for the report
};

// One to three mutations of `seed`, chosen by `number`.
Mutant Mutate(const Bytes& seed, std::uint64_t number);

}  // namespace zrvtest
