#include "JpegEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The transform and the colour conversion work on four floats at a time. With SSE2 (every
// 32-bit build of the library, every x86-64 build) that is one register; elsewhere, or with
// ZRV_JPEG_PORTABLE (the native tests build the encoder both ways), plain arrays of four give
// the same arithmetic in the same order, so the same bytes.
#if !defined(ZRV_JPEG_PORTABLE) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define ZRV_JPEG_SSE2 1
#include <emmintrin.h>
#else
#define ZRV_JPEG_SSE2 0
#endif

namespace zrv::imaging::ownjpeg {

namespace {

// ---------------------------------------------------------------------------------------------
// Four floats.

#if ZRV_JPEG_SSE2
struct F4 {
    __m128 v;
};
inline F4 load4(const float* p) { return {_mm_load_ps(p)}; }
inline void store4(float* p, F4 a) { _mm_store_ps(p, a.v); }
inline F4 splat(float f) { return {_mm_set1_ps(f)}; }
inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
// {a0 + a1, a2 + a3, b0 + b1, b2 + b3}: horizontal neighbours summed.
inline F4 pairSums(F4 a, F4 b) {
    return {_mm_add_ps(_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(2, 0, 2, 0)),
                       _mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(3, 1, 3, 1)))};
}
inline void transpose(F4& a, F4& b, F4& c, F4& d) { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }

// Eight BGR pixels (24 bytes) as floats: blue, green, red of pixels 0–3 and of 4–7.
inline void loadBgr8(const std::uint8_t* s, F4* b, F4* g, F4* r) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i bytes1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i w[3] = {_mm_unpacklo_epi8(bytes0, zero), _mm_unpackhi_epi8(bytes0, zero),
                          _mm_unpacklo_epi8(bytes1, zero)};
    __m128 f[6];
    for (int i = 0; i < 3; ++i) {
        f[2 * i] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(w[i], zero));
        f[2 * i + 1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(w[i], zero));
    }
    for (int h = 0; h < 2; ++h) {
        // f = b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3: five shuffles sort four pixels.
        const __m128 v0 = f[3 * h], v1 = f[3 * h + 1], v2 = f[3 * h + 2];
        const __m128 rg = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 1, 1, 2));  // r0 g0 r1 g1
        const __m128 bg = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(2, 1, 3, 2));  // b2 g2 b3 g3
        b[h].v = _mm_shuffle_ps(v0, bg, _MM_SHUFFLE(2, 0, 3, 0));
        g[h].v = _mm_shuffle_ps(rg, bg, _MM_SHUFFLE(3, 1, 3, 1));
        r[h].v = _mm_shuffle_ps(rg, v2, _MM_SHUFFLE(3, 0, 2, 0));
    }
}

// Eight grey pixels as floats.
inline void loadGrey8(const std::uint8_t* s, F4* y) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), zero);
    y[0].v = _mm_cvtepi32_ps(_mm_unpacklo_epi16(w, zero));
    y[1].v = _mm_cvtepi32_ps(_mm_unpackhi_epi16(w, zero));
}
#else
struct F4 {
    float v[4];
};
inline F4 load4(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void store4(float* p, F4 a) { std::memcpy(p, a.v, sizeof a.v); }
inline F4 splat(float f) { return {{f, f, f, f}}; }
inline F4 operator+(F4 a, F4 b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }
inline F4 operator-(F4 a, F4 b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}}; }
inline F4 operator*(F4 a, F4 b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}}; }
inline F4 pairSums(F4 a, F4 b) { return {{a.v[0] + a.v[1], a.v[2] + a.v[3], b.v[0] + b.v[1], b.v[2] + b.v[3]}}; }
inline void transpose(F4& a, F4& b, F4& c, F4& d) {
    F4 r[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            (i == 0 ? a : i == 1 ? b : i == 2 ? c : d).v[j] = r[j].v[i];
}
inline void loadBgr8(const std::uint8_t* s, F4* b, F4* g, F4* r) {
    for (int x = 0; x < 8; ++x) {
        b[x / 4].v[x % 4] = s[3 * x];
        g[x / 4].v[x % 4] = s[3 * x + 1];
        r[x / 4].v[x % 4] = s[3 * x + 2];
    }
}
inline void loadGrey8(const std::uint8_t* s, F4* y) {
    for (int x = 0; x < 8; ++x)
        y[x / 4].v[x % 4] = s[x];
}
#endif

inline int lowestSetBit(std::uint64_t m) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctzll(m);
#else
    int i = 0;
    while (!(m & 1)) {
        m >>= 1;
        ++i;
    }
    return i;
#endif
}

// The magnitude category of a coefficient: the number of bits of |v| (0 for 0).
inline int bitLength(unsigned v) {
#if defined(__GNUC__) || defined(__clang__)
    return v ? 32 - __builtin_clz(v) : 0;
#else
    int n = 0;
    for (; v; v >>= 1)
        ++n;
    return n;
#endif
}

// ---------------------------------------------------------------------------------------------
// Tables.

// Annex K.1 and K.2, natural order: the steps the standard gives as a starting point for
// luminance and chrominance (quality 50).
constexpr std::uint8_t kBaseTables[2][64] = {
    {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99},
    {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
     24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
};

// Zigzag position → natural index, walking the anti-diagonals alternately up and down.
constexpr std::array<std::uint8_t, 64> makeZigZag() {
    std::array<std::uint8_t, 64> z{};
    int k = 0;
    for (int s = 0; s < 15; ++s)
        for (int i = std::min(s, 7); i >= 0 && s - i <= 7; --i)
            z[k++] = static_cast<std::uint8_t>(s % 2 == 0 ? i * 8 + (s - i) : (s - i) * 8 + i);
    return z;
}
constexpr std::array<std::uint8_t, 64> kZigZag = makeZigZag();

// The order the transform leaves a block's coefficients in, the one that costs it nothing to
// write (see transformAndQuantise): coefficient (u across, v down) at
// (v / 4) · 32 + u · 4 + v % 4. These map zigzag positions to that order and back.
constexpr int layoutOf(int natural) {
    const int u = natural % 8, v = natural / 8;
    return (v / 4) * 32 + u * 4 + v % 4;
}
constexpr std::array<std::uint8_t, 64> makeLayoutOfZigZag() {
    std::array<std::uint8_t, 64> s{};
    for (int k = 0; k < 64; ++k)
        s[k] = static_cast<std::uint8_t>(layoutOf(kZigZag[k]));
    return s;
}
constexpr std::array<std::uint8_t, 64> kLayoutOfZigZag = makeLayoutOfZigZag();
constexpr std::array<std::uint8_t, 64> makeZigZagOfLayout() {
    std::array<std::uint8_t, 64> z{};
    for (int k = 0; k < 64; ++k)
        z[kLayoutOfZigZag[k]] = static_cast<std::uint8_t>(k);
    return z;
}
constexpr std::array<std::uint8_t, 64> kZigZagOfLayout = makeZigZagOfLayout();

// Annex K.3: code counts per length 1–16 and the symbols in code order.
struct HuffmanTable {
    std::uint8_t counts[16];
    std::uint8_t symbols[162];
    int size;
};

constexpr HuffmanTable kDcLuminance = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                                      12};
constexpr HuffmanTable kDcChrominance = {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                                        12};
constexpr HuffmanTable kAcLuminance = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
     0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
     0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
     0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
     0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
     0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
     0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
     0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
     0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
     0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
    162};
constexpr HuffmanTable kAcChrominance = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
     0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
     0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
     0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
     0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
     0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
     0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
     0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
     0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
     0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
    162};

constexpr int countOf(const HuffmanTable& s) {
    int n = 0;
    for (std::uint8_t c : s.counts)
        n += c;
    return n;
}
static_assert(countOf(kDcLuminance) == kDcLuminance.size && countOf(kDcChrominance) == kDcChrominance.size &&
                  countOf(kAcLuminance) == kAcLuminance.size && countOf(kAcChrominance) == kAcChrominance.size,
              "code counts and symbol lists of the Huffman tables agree");

// Code and length of each symbol (Annex C: codes of one length are consecutive, each length
// starts at the previous length's next code, doubled).
// Each symbol's code above its length (code << 8 | length), one load per symbol.
struct HuffmanCodes {
    std::uint32_t entry[256] = {};
};

HuffmanCodes codesOf(const HuffmanTable& table) {
    HuffmanCodes c;
    std::uint32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len, code <<= 1)
        for (int i = 0; i < table.counts[len - 1]; ++i, ++code)
            c.entry[table.symbols[k++]] = code << 8 | static_cast<std::uint32_t>(len);
    return c;
}

const HuffmanCodes& codes(int which) {  // 0, 1: DC luminance, chrominance; 2, 3: AC
    static const HuffmanCodes all[4] = {codesOf(kDcLuminance), codesOf(kDcChrominance), codesOf(kAcLuminance),
                                        codesOf(kAcChrominance)};
    return all[which];
}

// ---------------------------------------------------------------------------------------------
// Transform and quantisation.

// The AAN factorisation of the 8-point DCT (Arai, Agui and Nakajima): 5 multiplications and 29
// additions; each output k comes out scaled by √2·cos(kπ/16) (1 for k = 0), which the
// quantisation steps absorb.
inline void dct8(F4* d) {
    const F4 t0 = d[0] + d[7], t7 = d[0] - d[7];
    const F4 t1 = d[1] + d[6], t6 = d[1] - d[6];
    const F4 t2 = d[2] + d[5], t5 = d[2] - d[5];
    const F4 t3 = d[3] + d[4], t4 = d[3] - d[4];

    const F4 e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
    d[0] = e10 + e11;
    d[4] = e10 - e11;
    const F4 z1 = (e12 + e13) * splat(0.707106781f);
    d[2] = e13 + z1;
    d[6] = e13 - z1;

    const F4 o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
    const F4 z5 = (o10 - o12) * splat(0.382683433f);
    const F4 z2 = o10 * splat(0.541196100f) + z5;
    const F4 z4 = o12 * splat(1.306562965f) + z5;
    const F4 z3 = o11 * splat(0.707106781f);
    const F4 z11 = t7 + z3, z13 = t7 - z3;
    d[5] = z13 + z2;
    d[3] = z13 - z2;
    d[1] = z11 + z4;
    d[7] = z11 - z4;
}

// Rounds coefficient × reciprocal step to the nearest integer (ties to even) and keeps it within
// ±1023, the largest AC category the tables code (an accurate transform of 8-bit samples stays
// below 930; the bound only guards the extremes against rounding). Two rows of four
// coefficients become eight 16-bit values at `out`; returns the rounded first one unbounded.
inline int quantisePair(F4 a, F4 b, const float* reciprocal, std::int16_t* out) {
#if ZRV_JPEG_SSE2
    const __m128i qa = _mm_cvtps_epi32(_mm_mul_ps(a.v, _mm_load_ps(reciprocal)));
    const __m128i qb = _mm_cvtps_epi32(_mm_mul_ps(b.v, _mm_load_ps(reciprocal + 4)));
    const __m128i q = _mm_packs_epi32(qa, qb);
    _mm_store_si128(reinterpret_cast<__m128i*>(out),
                    _mm_min_epi16(_mm_max_epi16(q, _mm_set1_epi16(-1023)), _mm_set1_epi16(1023)));
    return _mm_cvtsi128_si32(qa);
#else
    long first = 0;
    for (int i = 0; i < 8; ++i) {
        const long v = std::lrint((i < 4 ? a.v[i] : b.v[i - 4]) * reciprocal[i]);
        if (i == 0)
            first = v;
        out[i] = static_cast<std::int16_t>(std::clamp(v, -1023L, 1023L));
    }
    return static_cast<int>(first);
#endif
}

// Bit i set for each nonzero value out of 64.
inline std::uint64_t nonzeroOf(const std::int16_t* q) {
#if ZRV_JPEG_SSE2
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t nonzero = 0;
    for (int i = 0; i < 64; i += 16) {
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(q + i));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(q + i + 8));
        const int zeros = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero)));
        nonzero |= static_cast<std::uint64_t>(~zeros & 0xFFFF) << i;
    }
    return nonzero;
#else
    std::uint64_t nonzero = 0;
    for (int i = 0; i < 64; ++i)
        if (q[i])
            nonzero |= std::uint64_t{1} << i;
    return nonzero;
#endif
}

// The 2-D transform of a block of level-shifted samples (natural order; overwritten), quantised
// into `out` in the layout above; DC kept within ±2047. Columns first, four at a time, in place;
// then each half of the rows is read back as two 4 × 4 tiles, transposed in registers, so the
// row transform's outputs are already rows of coefficients with v running along the lanes.
// Returns the nonzero AC positions (bit i for index i of the layout).
std::uint64_t transformAndQuantise(float* block, const float* reciprocal, std::int16_t* out) {
    F4 v[8];
    for (int half = 0; half < 8; half += 4) {
        for (int r = 0; r < 8; ++r)
            v[r] = load4(block + r * 8 + half);
        dct8(v);
        for (int r = 0; r < 8; ++r)
            store4(block + r * 8 + half, v[r]);
    }
    int dc = 0;
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < 4; ++i) {
            v[i] = load4(block + (4 * h + i) * 8);
            v[4 + i] = load4(block + (4 * h + i) * 8 + 4);
        }
        transpose(v[0], v[1], v[2], v[3]);
        transpose(v[4], v[5], v[6], v[7]);
        dct8(v);  // v[u], lane j: coefficient (u, 4h + j)
        for (int u = 0; u < 8; u += 2) {
            const int first = quantisePair(v[u], v[u + 1], reciprocal + h * 32 + u * 4, out + h * 32 + u * 4);
            if (h == 0 && u == 0)
                dc = first;
        }
    }
    out[0] = static_cast<std::int16_t>(std::clamp(dc, -2047, 2047));
    return nonzeroOf(out) & ~std::uint64_t{1};
}

// ---------------------------------------------------------------------------------------------
// Colour.

// JFIF's YCbCr (ITU-R BT.601 weights, full range): Cb and Cr are the scaled differences of
// blue and red from Y. Every sample leaves level-shifted (centred on zero) for the transform.
constexpr float kYr = 0.299f, kYg = 0.587f, kYb = 0.114f;
constexpr float kCb = 0.5f / (1 - 0.114f), kCr = 0.5f / (1 - 0.299f);

// ---------------------------------------------------------------------------------------------
// Output.

// Entropy-coded bits into the output vector, a 0 byte stuffed after each 0xFF. The caller makes
// room for each MCU's worst case, so putting bits never checks the end.
class BitSink {
public:
    explicit BitSink(std::vector<std::uint8_t>& out) : out_(out), at_(out.size()) {}

    // At least `bytes` free after the current position. The vector's size doubles (zero-filled)
    // within the capacity reserved up front, so memory is touched only as it fills.
    void room(std::size_t bytes) {
        if (out_.size() - at_ >= bytes)
            return;
        std::size_t size = std::max(out_.size() * 2, at_ + bytes);
        if (at_ + bytes <= out_.capacity())
            size = std::min(size, out_.capacity());
        out_.resize(size);
    }

    // Up to 27 bits: a code of up to 16 bits and up to 11 value bits. Bits gather at the low end
    // of a 32-bit word; the put that fills it writes the word out and keeps the bits that did
    // not fit (the bits above them leave by the time the word is full again).
    void put(std::uint32_t bits, int count) {
        if (count < free_) {
            acc_ = (acc_ << count) | bits;
            free_ -= count;
        } else {
            const int spill = count - free_;
            word((acc_ << free_) | (bits >> spill));
            acc_ = bits;
            free_ = 32 - spill;
        }
    }

    // Pads the last byte with ones (so no code can be read from the padding) and trims the
    // vector to what was written.
    void finish() {
        int used = 32 - free_;
        for (; used >= 8; used -= 8)
            byte(static_cast<std::uint8_t>(acc_ >> (used - 8)));
        if (used > 0)
            byte(static_cast<std::uint8_t>((acc_ << (8 - used)) | (0xFFu >> used)));
        free_ = 32;
        out_.resize(at_);
    }

private:
    void byte(std::uint8_t b) {
        out_[at_++] = b;
        if (b == 0xFF)
            out_[at_++] = 0;
    }
    void word(std::uint32_t w) {
        // A byte of w is 0xFF exactly when that byte of ~w is zero.
        const std::uint32_t n = ~w;
        if (((n - 0x01010101u) & ~n & 0x80808080u) == 0) {
            std::uint8_t* p = out_.data() + at_;
            p[0] = static_cast<std::uint8_t>(w >> 24);
            p[1] = static_cast<std::uint8_t>(w >> 16);
            p[2] = static_cast<std::uint8_t>(w >> 8);
            p[3] = static_cast<std::uint8_t>(w);
            at_ += 4;
        } else {
            for (int s = 24; s >= 0; s -= 8)
                byte(static_cast<std::uint8_t>(w >> s));
        }
    }

    std::vector<std::uint8_t>& out_;
    std::size_t at_;
    std::uint32_t acc_ = 0;
    int free_ = 32;  // bits of acc_ still to fill, 1–32 between calls
};

// The most one MCU can produce (six blocks of 64 symbols of at most 27 bits, every byte stuffed),
// rounded up.
constexpr std::size_t kMcuBound = 6 * 64 * 27 / 8 * 2 + 256;

void putMarker(std::vector<std::uint8_t>& out, std::uint8_t marker) {
    out.push_back(0xFF);
    out.push_back(marker);
}

// A marker and the length of its segment (which counts the two length bytes).
void putSegment(std::vector<std::uint8_t>& out, std::uint8_t marker, std::size_t length) {
    putMarker(out, marker);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
}

void putHuffman(std::vector<std::uint8_t>& out, int tableClass, int id, const HuffmanTable& table) {
    out.push_back(static_cast<std::uint8_t>(tableClass << 4 | id));
    out.insert(out.end(), table.counts, table.counts + 16);
    out.insert(out.end(), table.symbols, table.symbols + table.size);
}

// ---------------------------------------------------------------------------------------------
// The encoder.

class Encoder {
public:
    Encoder(const Picture& picture, int quality)
        : pic_(picture),
          quality_(clampQuality(quality)),
          colour_(picture.bitsPerPixel() == 24),
          halved_(colour_ && halvesChroma(quality_)) {
        for (int k = 0; k < 4; ++k)
            codes_[k] = &codes(k);
        for (int t = 0; t < 2; ++t) {
            steps_[t] = quantisationTable(t, quality_);
            // Reciprocal steps in the transform's layout, the transform's scale (8 for the two
            // passes, √2·cos(kπ/16) per direction) divided out.
            for (int n = 0; n < 64; ++n)
                reciprocal_[t][layoutOf(n)] =
                    static_cast<float>(1.0 / (steps_[t][n] * aanScale(n % 8) * aanScale(n / 8) * 8.0));
        }
    }

    std::vector<std::uint8_t> run() {
        std::vector<std::uint8_t> out;
        out.reserve(initialSize());
        headers(out);
        BitSink bits(out);
        if (colour_)
            colourScan(bits);
        else
            greyScan(bits);
        bits.finish();
        putMarker(out, 0xD9);  // end of image
        if (out.capacity() - out.size() > out.size() / 4 + 65536)
            out.shrink_to_fit();  // a smooth picture left much of the room unused
        return out;
    }

private:
    static double aanScale(int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * 3.14159265358979323846 / 16); }

    // Room for a detailed photograph at the quality (about 1.3 bytes a pixel at 100, 0.4 at 90,
    // 0.2 at 75 for colour); beyond it the vector doubles. Only what is written gets touched.
    std::size_t initialSize() const {
        const std::size_t pixels = static_cast<std::size_t>(pic_.width()) * pic_.height();
        const std::size_t sixteenths = quality_ >= 95 ? 24 : quality_ >= kFullChromaQuality ? 8 : 4;
        return 4096 + kMcuBound + pixels * (colour_ ? sixteenths : sixteenths / 2) / 16;
    }

    void headers(std::vector<std::uint8_t>& out) const {
        putMarker(out, 0xD8);  // start of image
        // JFIF 1.01, no units, square pixels, no thumbnail.
        putSegment(out, 0xE0, 16);
        const std::uint8_t jfif[14] = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
        out.insert(out.end(), jfif, jfif + 14);

        const int tables = colour_ ? 2 : 1;
        putSegment(out, 0xDB, 2 + 65 * tables);
        for (int t = 0; t < tables; ++t) {
            out.push_back(static_cast<std::uint8_t>(t));  // 8-bit steps, table t
            for (int k = 0; k < 64; ++k)
                out.push_back(steps_[t][kZigZag[k]]);
        }

        const int components = colour_ ? 3 : 1;
        putSegment(out, 0xC0, 8 + 3 * components);  // baseline frame
        const std::uint8_t frame[6] = {8,
                                       static_cast<std::uint8_t>(pic_.height() >> 8),
                                       static_cast<std::uint8_t>(pic_.height()),
                                       static_cast<std::uint8_t>(pic_.width() >> 8),
                                       static_cast<std::uint8_t>(pic_.width()),
                                       static_cast<std::uint8_t>(components)};
        out.insert(out.end(), frame, frame + 6);
        for (int c = 0; c < components; ++c) {
            const int sampling = c == 0 && halved_ ? 0x22 : 0x11;
            const std::uint8_t comp[3] = {static_cast<std::uint8_t>(c + 1), static_cast<std::uint8_t>(sampling),
                                          static_cast<std::uint8_t>(c == 0 ? 0 : 1)};
            out.insert(out.end(), comp, comp + 3);
        }

        putSegment(out, 0xC4, 2 + tables * ((17 + 12) + (17 + 162)));
        putHuffman(out, 0, 0, kDcLuminance);
        putHuffman(out, 1, 0, kAcLuminance);
        if (colour_) {
            putHuffman(out, 0, 1, kDcChrominance);
            putHuffman(out, 1, 1, kAcChrominance);
        }

        putSegment(out, 0xDA, 6 + 2 * components);  // the one scan, all components interleaved
        out.push_back(static_cast<std::uint8_t>(components));
        for (int c = 0; c < components; ++c) {
            out.push_back(static_cast<std::uint8_t>(c + 1));
            out.push_back(c == 0 ? 0x00 : 0x11);  // DC and AC table
        }
        const std::uint8_t coefficients[3] = {0, 63, 0};  // all 64 coefficients, no approximation
        out.insert(out.end(), coefficients, coefficients + 3);
    }

    // Transforms, quantises and codes one block (level-shifted samples, natural order).
    void block(BitSink& bits, float* samples, int table, int& previousDc) {
        alignas(16) std::int16_t q[64];
        std::uint64_t nonzero = transformAndQuantise(samples, reciprocal_[table], q);
        const HuffmanCodes& dc = *codes_[table];
        const HuffmanCodes& ac = *codes_[2 + table];

        // A symbol (category n) then n bits of the value, negative values less one.
        auto put = [&bits](std::uint32_t entry, int n, int v) {
            bits.put((entry >> 8) << n | (static_cast<std::uint32_t>(v - (v < 0)) & ((1u << n) - 1)),
                     static_cast<int>(entry & 0xFF) + n);
        };
        const int diff = q[0] - previousDc;
        previousDc = q[0];
        const int n = bitLength(static_cast<unsigned>(diff < 0 ? -diff : diff));
        put(dc.entry[n], n, diff);

        // The nonzero positions in zigzag order, then a run-length symbol per nonzero value.
        std::uint64_t order = 0;
        while (nonzero) {
            order |= std::uint64_t{1} << kZigZagOfLayout[lowestSetBit(nonzero)];
            nonzero &= nonzero - 1;
        }
        int last = 0;
        while (order) {
            const int k = lowestSetBit(order);
            order &= order - 1;
            int run = k - last - 1;
            last = k;
            for (; run >= 16; run -= 16)
                put(ac.entry[0xF0], 0, 0);  // sixteen zeros
            const int v = q[kLayoutOfZigZag[k]];
            const int size = bitLength(static_cast<unsigned>(v < 0 ? -v : v));
            put(ac.entry[run << 4 | size], size, v);
        }
        if (last != 63)
            put(ac.entry[0x00], 0, 0);  // end of block
    }

    // Rows of an MCU strip, rows past the bottom repeating the last one.
    void stripRows(int y0, int count, const std::uint8_t** rows) const {
        for (int r = 0; r < count; ++r)
            rows[r] = pic_.row(std::min(y0 + r, pic_.height() - 1));
    }

    // Eight pixels of a row from column x0; past the right edge the last pixel repeats (copied
    // into `spare`, which must hold 8 pixels).
    const std::uint8_t* eight(const std::uint8_t* row, int x0, std::uint8_t* spare) const {
        const int c = pic_.channels(), w = pic_.width();
        if (x0 + 8 <= w)
            return row + c * x0;
        for (int x = 0; x < 8; ++x)
            std::memcpy(spare + c * x, row + c * std::min(x0 + x, w - 1), c);
        return spare;
    }

    static F4 luma(F4 b, F4 g, F4 r) { return r * splat(kYr) + g * splat(kYg) + b * splat(kYb); }

    void colourScan(BitSink& bits) {
        // One MCU: its luminance blocks (for 4:2:0 four, left to right, top to bottom), Cb, Cr.
        alignas(16) float y[256], cb[64], cr[64];
        const std::uint8_t* rows[16];
        std::uint8_t spare[2][24];
        const F4 shift = splat(128.f);
        int dcY = 0, dcCb = 0, dcCr = 0;
        for (int y0 = 0; y0 < pic_.height(); y0 += halved_ ? 16 : 8) {
            stripRows(y0, halved_ ? 16 : 8, rows);
            for (int x0 = 0; x0 < pic_.width(); x0 += halved_ ? 16 : 8) {
                bits.room(kMcuBound);
                if (!halved_) {
                    for (int r = 0; r < 8; ++r) {
                        F4 b[2], g[2], rd[2];
                        loadBgr8(eight(rows[r], x0, spare[0]), b, g, rd);
                        for (int h = 0; h < 2; ++h) {
                            const F4 l = luma(b[h], g[h], rd[h]);
                            store4(y + r * 8 + h * 4, l - shift);
                            store4(cb + r * 8 + h * 4, (b[h] - l) * splat(kCb));
                            store4(cr + r * 8 + h * 4, (rd[h] - l) * splat(kCr));
                        }
                    }
                    block(bits, y, 0, dcY);
                } else {
                    // Rows 2i and 2i + 1 together: their luminance, and the chroma of each 2 × 2
                    // square from its mean colour (the conversion is linear, so that is the mean
                    // of the four pixels' Cb and Cr).
                    for (int i = 0; i < 8; ++i)
                        for (int half = 0; half < 2; ++half) {
                            F4 b[2][2], g[2][2], rd[2][2];
                            for (int k = 0; k < 2; ++k) {
                                loadBgr8(eight(rows[2 * i + k], x0 + 8 * half, spare[k]), b[k], g[k], rd[k]);
                                float* out = y + ((i >> 2) * 2 + half) * 64 + ((2 * i + k) & 7) * 8;
                                store4(out, luma(b[k][0], g[k][0], rd[k][0]) - shift);
                                store4(out + 4, luma(b[k][1], g[k][1], rd[k][1]) - shift);
                            }
                            const F4 quarter = splat(0.25f);
                            const F4 mb = pairSums(b[0][0] + b[1][0], b[0][1] + b[1][1]) * quarter;
                            const F4 mg = pairSums(g[0][0] + g[1][0], g[0][1] + g[1][1]) * quarter;
                            const F4 mr = pairSums(rd[0][0] + rd[1][0], rd[0][1] + rd[1][1]) * quarter;
                            const F4 l = luma(mb, mg, mr);
                            store4(cb + i * 8 + half * 4, (mb - l) * splat(kCb));
                            store4(cr + i * 8 + half * 4, (mr - l) * splat(kCr));
                        }
                    for (int k = 0; k < 4; ++k)
                        block(bits, y + 64 * k, 0, dcY);
                }
                block(bits, cb, 1, dcCb);
                block(bits, cr, 1, dcCr);
            }
        }
    }

    void greyScan(BitSink& bits) {
        alignas(16) float y[64];
        const std::uint8_t* rows[8];
        std::uint8_t spare[8];
        const F4 shift = splat(128.f);
        int dc = 0;
        for (int y0 = 0; y0 < pic_.height(); y0 += 8) {
            stripRows(y0, 8, rows);
            for (int x0 = 0; x0 < pic_.width(); x0 += 8) {
                bits.room(kMcuBound);
                for (int r = 0; r < 8; ++r) {
                    F4 l[2];
                    loadGrey8(eight(rows[r], x0, spare), l);
                    store4(y + r * 8, l[0] - shift);
                    store4(y + r * 8 + 4, l[1] - shift);
                }
                block(bits, y, 0, dc);
            }
        }
    }

    const Picture& pic_;
    const int quality_;
    const bool colour_;
    const bool halved_;
    const HuffmanCodes* codes_[4];  // as codes()
    std::array<std::uint8_t, 64> steps_[2];
    alignas(16) float reciprocal_[2][64];
};

}  // namespace

int clampQuality(int quality) { return std::clamp(quality, 1, 100); }

bool halvesChroma(int quality) { return clampQuality(quality) < kFullChromaQuality; }

std::array<std::uint8_t, 64> quantisationTable(int table, int quality) {
    if (table != 0 && table != 1)
        throw ImagingError("no JPEG quantisation table " + std::to_string(table));
    const int q = clampQuality(quality);
    const int scale = q < 50 ? 5000 / q : 200 - 2 * q;  // percent of the base table
    std::array<std::uint8_t, 64> t{};
    for (int i = 0; i < 64; ++i)
        t[i] = static_cast<std::uint8_t>(std::clamp((kBaseTables[table][i] * scale + 50) / 100, 1, 255));
    return t;
}

std::vector<std::uint8_t> encode(const Picture& picture, int quality) {
    if (picture.empty())
        throw ImagingError("no picture to encode");
    return Encoder(picture, quality).run();
}

}  // namespace zrv::imaging::ownjpeg
