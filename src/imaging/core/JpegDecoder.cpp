#include "JpegDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__) && !defined(ZRV_JPEG_PORTABLE)
#define ZRV_JPEG_SSE2 1
#include <emmintrin.h>
#else
#define ZRV_JPEG_SSE2 0
#endif

namespace zrv::imaging {

namespace {

[[noreturn]] void damaged(const char* what) { throw JpegDamaged(std::string("damaged JPEG: ") + what); }

// Position in the block of each coefficient, in the order the data sends them.
constexpr std::uint8_t kNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Dequantised coefficients are kept in 16 bits, saturated: an 8-bit encoder's stay below 2300.
constexpr int kCoefLimit = 32767;

inline int clampCoef(int v) { return std::clamp(v, -kCoefLimit, kCoefLimit); }

// A value of `s` bits as the data sends it: the lower half of the range stands for negatives.
inline int extend(int v, int s) { return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v; }

// Huffman codes up to this length are found with one table look-up.
constexpr int kFastBits = 9;

struct HuffmanTable {
    bool defined = false;
    // (length << 8) | symbol for the codes of up to kFastBits bits, by their first kFastBits
    // bits; 0 for longer codes.
    std::array<std::uint16_t, 1 << kFastBits> fast{};
    // AC tables: a code and the value after it, when both fit in kFastBits bits, as
    // value × 65536 + run × 256 + bits used; 0 otherwise.
    std::array<std::int32_t, 1 << kFastBits> fastAc{};
    std::int32_t maxCode[17]{};  // largest code of each length; -1 when there is none
    std::int32_t offset[17]{};   // index into symbols of a code of each length, minus the code
    std::uint8_t symbols[256]{};
};

void buildTable(HuffmanTable& t, const std::uint8_t* counts, const std::uint8_t* symbols, int total, bool ac) {
    t = HuffmanTable{};
    std::memcpy(t.symbols, symbols, total);
    int code = 0, k = 0;
    for (int len = 1; len <= 16; ++len) {
        t.offset[len] = k - code;
        for (int i = 0; i < counts[len - 1]; ++i, ++k, ++code) {
            // Codes are handed out in order; one of all ones, or past them, is a bad table.
            if (code >= (1 << len) - 1)
                damaged("a Huffman table with more codes than bits");
            if (len > kFastBits)
                continue;
            const int spare = kFastBits - len;
            const int sym = symbols[k];
            for (int j = 0; j < (1 << spare); ++j) {
                const int idx = (code << spare) | j;
                t.fast[idx] = static_cast<std::uint16_t>((len << 8) | sym);
                const int run = sym >> 4, s = sym & 15;
                if (ac && s && len + s <= kFastBits) {
                    const int v = extend((idx >> (spare - s)) & ((1 << s) - 1), s);
                    t.fastAc[idx] = v * 65536 + run * 256 + len + s;
                }
            }
        }
        t.maxCode[len] = counts[len - 1] ? code - 1 : -1;
        code <<= 1;
    }
    t.defined = true;
}

// The entropy-coded data, read most significant bit first. Stuffed zero bytes are dropped; at
// a marker or the end of the data the reader goes on with zero bits and counts them, so a
// look-ahead past the end is harmless and a decode that used them is found out.
struct BitReader {
    const std::uint8_t* p;
    const std::uint8_t* end;
    std::uint32_t buf = 0;  // the next bits, left-aligned
    int bits = 0;           // how many of them are valid
    int phantom = 0;        // how many of those lie past the data
    bool stopped = false;   // at a marker or the end

    void refill() {
        while (bits <= 24) {
            std::uint32_t byte = 0;
            if (!stopped) {
                if (p < end && *p != 0xFF) {
                    byte = *p++;
                } else if (p + 1 < end && p[1] == 0x00) {
                    byte = 0xFF;
                    p += 2;
                } else {
                    stopped = true;
                }
            }
            if (stopped)
                phantom += 8;
            buf |= byte << (24 - bits);
            bits += 8;
        }
    }
    void skip(int n) {
        buf <<= n;
        bits -= n;
    }
    int receive(int s) {  // 1 ≤ s ≤ 15
        if (bits < s)
            refill();
        const int v = static_cast<int>(buf >> (32 - s));
        skip(s);
        return extend(v, s);
    }
    int decode(const HuffmanTable& t) {
        if (bits < 16)
            refill();
        const unsigned e = t.fast[buf >> (32 - kFastBits)];
        if (e) {
            skip(static_cast<int>(e >> 8));
            return static_cast<int>(e & 0xFF);
        }
        int len = kFastBits + 1;
        std::int32_t code = static_cast<std::int32_t>(buf >> (32 - len));
        while (code > t.maxCode[len]) {
            if (++len > 16)
                damaged("a Huffman code no table holds");
            code = static_cast<std::int32_t>(buf >> (32 - len));
        }
        skip(len);
        return t.symbols[(t.offset[len] + code) & 0xFF];
    }
    bool overran() const { return phantom > bits; }

    // Steps over the restart marker `n` (0–7) that ends an interval; the bits left before it
    // are padding.
    void restart(int n) {
        if (overran())
            damaged("data ends early");
        buf = 0;
        bits = phantom = 0;
        stopped = false;
        // Bytes before the marker that no block used are passed over, as other decoders do.
        while (p + 1 < end && !(p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF))
            ++p;
        if (p + 1 >= end)
            damaged("data ends early");
        if (p[1] != 0xD0 + n)
            damaged("a restart marker missing");
        p += 2;
    }
};

// Fixed-point constants of the inverse transform (13 fractional bits).
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
constexpr int F0298 = 2446, F0390 = 3196, F0541 = 4433, F0765 = 6270, F0899 = 7373, F1175 = 9633,
              F1501 = 12299, F1847 = 15137, F1961 = 16069, F2053 = 16819, F2562 = 20995, F3072 = 25172;

inline int descale(int x, int n) { return (x + (1 << (n - 1))) >> n; }

inline std::uint8_t clampSample(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// One 8-point inverse DCT (Loeffler, Ligtenberg and Moschytz, as in the islow transform of
// the IJG library, so pictures come out as other decoders give them). Reads in[0], in[s],
// … in[7s]; gives the eight outputs before their final scaling, rounded and shifted by
// `shift` bits. The sums are taken modulo 2^32: no coefficients an encoder makes come near
// that, and hostile ones then give wrong samples rather than undefined arithmetic.
template <class T>
inline void idct8(const T* in, int s, int shift, int out[8]) {
    using U = std::uint32_t;
    U z2 = static_cast<U>(in[2 * s]), z3 = static_cast<U>(in[6 * s]);
    U z1 = (z2 + z3) * F0541;
    const U e2 = z1 - z3 * F1847;
    const U e3 = z1 + z2 * F0765;
    z2 = static_cast<U>(in[0]);
    z3 = static_cast<U>(in[4 * s]);
    const U e0 = (z2 + z3) << kConstBits;
    const U e1 = (z2 - z3) << kConstBits;
    const U t10 = e0 + e3, t13 = e0 - e3, t11 = e1 + e2, t12 = e1 - e2;

    U o0 = static_cast<U>(in[7 * s]), o1 = static_cast<U>(in[5 * s]), o2 = static_cast<U>(in[3 * s]),
      o3 = static_cast<U>(in[s]);
    z1 = o0 + o3;
    z2 = o1 + o2;
    z3 = o0 + o2;
    U z4 = o1 + o3;
    const U z5 = (z3 + z4) * F1175;
    o0 *= F0298;
    o1 *= F2053;
    o2 *= F3072;
    o3 *= F1501;
    z1 *= 0u - F0899;
    z2 *= 0u - F2562;
    z3 = z3 * (0u - F1961) + z5;
    z4 = z4 * (0u - F0390) + z5;
    o0 += z1 + z3;
    o1 += z2 + z4;
    o2 += z2 + z3;
    o3 += z1 + z4;

    const U half = U{1} << (shift - 1);
    const auto out1 = [&](U v) { return static_cast<std::int32_t>(v + half) >> shift; };
    out[0] = out1(t10 + o3);
    out[7] = out1(t10 - o3);
    out[1] = out1(t11 + o2);
    out[6] = out1(t11 - o2);
    out[2] = out1(t12 + o1);
    out[5] = out1(t12 - o1);
    out[3] = out1(t13 + o0);
    out[4] = out1(t13 - o0);
}

#if ZRV_JPEG_SSE2
// The same transform on eight columns (or rows) at once: products in pairs with pmaddwd, sums
// in 32 bits, results saturated to 16 bits between the passes. For coefficients an encoder
// makes this gives exactly what idct8 gives.
struct Wide {
    __m128i lo, hi;
};
inline Wide operator+(Wide a, Wide b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline Wide operator-(Wide a, Wide b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }
// a × x + b × y, lane by lane, in 32 bits.
inline Wide madd(__m128i x, __m128i y, int a, int b) {
    const __m128i k = _mm_set_epi16(static_cast<short>(b), static_cast<short>(a), static_cast<short>(b),
                                    static_cast<short>(a), static_cast<short>(b), static_cast<short>(a),
                                    static_cast<short>(b), static_cast<short>(a));
    return {_mm_madd_epi16(_mm_unpacklo_epi16(x, y), k), _mm_madd_epi16(_mm_unpackhi_epi16(x, y), k)};
}
template <int Shift>
inline __m128i narrow(Wide v, __m128i round) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(v.lo, round), Shift),
                           _mm_srai_epi32(_mm_add_epi32(v.hi, round), Shift));
}

template <int Shift>
inline void idctPass(const __m128i* in, __m128i* out, __m128i round) {
    const Wide e2 = madd(in[2], in[6], F0541, F0541 - F1847);
    const Wide e3 = madd(in[2], in[6], F0541 + F0765, F0541);
    const Wide e0 = madd(in[0], in[4], 1 << kConstBits, 1 << kConstBits);
    const Wide e1 = madd(in[0], in[4], 1 << kConstBits, -(1 << kConstBits));
    const Wide t10 = e0 + e3, t13 = e0 - e3, t11 = e1 + e2, t12 = e1 - e2;

    // in[7], in[5], in[3], in[1] are o0 … o3 of idct8.
    const __m128i z3 = _mm_add_epi16(in[7], in[3]), z4 = _mm_add_epi16(in[5], in[1]);
    const Wide z3r = madd(z3, z4, F1175 - F1961, F1175);
    const Wide z4r = madd(z3, z4, F1175, F1175 - F0390);
    const Wide o0 = madd(in[7], in[1], F0298 - F0899, -F0899) + z3r;
    const Wide o3 = madd(in[7], in[1], -F0899, F1501 - F0899) + z4r;
    const Wide o1 = madd(in[5], in[3], F2053 - F2562, -F2562) + z4r;
    const Wide o2 = madd(in[5], in[3], -F2562, F3072 - F2562) + z3r;

    out[0] = narrow<Shift>(t10 + o3, round);
    out[7] = narrow<Shift>(t10 - o3, round);
    out[1] = narrow<Shift>(t11 + o2, round);
    out[6] = narrow<Shift>(t11 - o2, round);
    out[2] = narrow<Shift>(t12 + o1, round);
    out[5] = narrow<Shift>(t12 - o1, round);
    out[3] = narrow<Shift>(t13 + o0, round);
    out[4] = narrow<Shift>(t13 - o0, round);
}

inline void transpose(__m128i* r) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

void idctFull(const std::int16_t* coef, std::uint8_t* dst, int stride) {
    __m128i a[8], b[8];
    for (int k = 0; k < 8; ++k)
        a[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(coef + 8 * k));
    idctPass<kConstBits - kPass1Bits>(a, b, _mm_set1_epi32(1 << (kConstBits - kPass1Bits - 1)));
    transpose(b);
    // The rounding of the last pass carries the level shift of 128 as well.
    constexpr int kLast = kConstBits + kPass1Bits + 3;
    idctPass<kLast>(b, a, _mm_set1_epi32((1 << (kLast - 1)) + (128 << kLast)));
    transpose(a);
    for (int r = 0; r < 8; r += 2) {
        const __m128i p = _mm_packus_epi16(a[r], a[r + 1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + r * stride), p);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (r + 1) * stride), _mm_srli_si128(p, 8));
    }
}
#else
void idctFull(const std::int16_t* coef, std::uint8_t* dst, int stride) {
    int ws[64];
    int t[8];
    for (int c = 0; c < 8; ++c) {
        const std::int16_t* col = coef + c;
        if ((col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56]) == 0) {
            const int dc = col[0] * (1 << kPass1Bits);
            for (int r = 0; r < 8; ++r)
                ws[8 * r + c] = dc;
            continue;
        }
        idct8(col, 8, kConstBits - kPass1Bits, t);
        for (int r = 0; r < 8; ++r)
            ws[8 * r + c] = t[r];
    }
    for (int r = 0; r < 8; ++r) {
        const int* w = ws + 8 * r;
        std::uint8_t* out = dst + r * stride;
        if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
            std::memset(out, clampSample(descale(w[0], kPass1Bits + 3) + 128), 8);
            continue;
        }
        idct8(w, 1, kConstBits + kPass1Bits + 3, t);
        for (int i = 0; i < 8; ++i)
            out[i] = clampSample(t[i] + 128);
    }
}
#endif

// The inverse transform of one block into 8 × 8 samples; clears the coefficients after.
void idctBlock(std::int16_t* coef, bool hasAc, std::uint8_t* dst, int stride) {
    if (!hasAc) {  // a flat block, most of them in smooth parts of a picture
        const std::uint8_t v = clampSample(descale(coef[0] * (1 << kPass1Bits), kPass1Bits + 3) + 128);
        coef[0] = 0;
        for (int r = 0; r < 8; ++r)
            std::memset(dst + r * stride, v, 8);
        return;
    }
    idctFull(coef, dst, stride);
    std::memset(coef, 0, 64 * sizeof *coef);
}

// Chroma upsampling, the triangle filter libjpeg calls fancy: each output sample lies a
// quarter of the way from its nearest chroma sample towards the next one, in each direction
// that is halved. sums[i] = 3 × near[i] + far[i] (far is the chroma row on the other side of
// the output row; near itself for full-height chroma), for i in [0, n); sums[-1] and sums[n]
// repeat the ends. Reads and writes up to 7 samples beyond n.
void columnSums(const std::uint8_t* near, const std::uint8_t* far, int n, std::int16_t* sums) {
    int i = 0;
#if ZRV_JPEG_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (; i < n; i += 8) {
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(near + i)), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(far + i)), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), _mm_add_epi16(_mm_add_epi16(a, a), _mm_add_epi16(a, b)));
    }
#endif
    for (; i < n; ++i)
        sums[i] = static_cast<std::int16_t>(3 * near[i] + far[i]);
    sums[-1] = sums[0];
    sums[n] = sums[n - 1];
}

// Doubles the width: out[2i] = (3 sums[i] + sums[i-1] + even) >> 4, out[2i+1] likewise with
// sums[i+1] and `odd`. Writes up to 14 samples beyond 2n.
void widen(const std::int16_t* sums, int n, int even, int odd, std::uint8_t* out) {
    int i = 0;
#if ZRV_JPEG_SSE2
    const __m128i be = _mm_set1_epi16(static_cast<short>(even)), bo = _mm_set1_epi16(static_cast<short>(odd));
    for (; i < n; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i - 1));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 1));
        const __m128i c3 = _mm_add_epi16(_mm_add_epi16(c, c), c);
        const __m128i e = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3, l), be), 4);
        const __m128i o = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3, r), bo), 4);
        const __m128i p = _mm_packus_epi16(_mm_unpacklo_epi16(e, o), _mm_unpackhi_epi16(e, o));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), p);
    }
#endif
    for (; i < n; ++i) {
        const int c3 = 3 * sums[i];
        out[2 * i] = static_cast<std::uint8_t>((c3 + sums[i - 1] + even) >> 4);
        out[2 * i + 1] = static_cast<std::uint8_t>((c3 + sums[i + 1] + odd) >> 4);
    }
}

// The vertical step alone (chroma of full width, half height): (3 near + far + bias) >> 2.
// Writes up to 15 samples beyond n.
void blendRows(const std::uint8_t* near, const std::uint8_t* far, int n, int bias, std::uint8_t* out) {
    int i = 0;
#if ZRV_JPEG_SSE2
    const __m128i zero = _mm_setzero_si128(), b = _mm_set1_epi16(static_cast<short>(bias));
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(near + i)), zero);
        const __m128i f = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(far + i)), zero);
        const __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(a, a), _mm_add_epi16(a, f)), b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(_mm_srli_epi16(s, 2), zero));
    }
#endif
    for (; i < n; ++i)
        out[i] = static_cast<std::uint8_t>((3 * near[i] + far[i] + bias) >> 2);
}

// YCbCr to RGB as JFIF has it, in 16-bit fixed point, by table.
struct ColourTables {
    int crR[256], cbB[256], crG[256], cbG[256];
    ColourTables() {
        constexpr int kHalf = 1 << 15;
        for (int i = 0; i < 256; ++i) {
            const int x = i - 128;
            crR[i] = (91881 * x + kHalf) >> 16;   // 1.40200
            cbB[i] = (116130 * x + kHalf) >> 16;  // 1.77200
            crG[i] = -46802 * x;                  // 0.71414
            cbG[i] = -22554 * x + kHalf;          // 0.34414
        }
    }
};

const ColourTables& colourTables() {
    static const ColourTables t;
    return t;
}

#if ZRV_JPEG_SSE2
// Four pixels held as 0RGB words to their twelve BGR bytes, in the low bytes of the result.
inline __m128i packPixels(__m128i px) {
    // Within each 64-bit half the second pixel moves down one byte onto the first's spare one,
    const __m128i low3 = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF);
    const __m128i next3 = _mm_set_epi32(0xFFFF, static_cast<int>(0xFF000000u), 0xFFFF, static_cast<int>(0xFF000000u));
    const __m128i six = _mm_or_si128(_mm_and_si128(px, low3), _mm_and_si128(_mm_srli_epi64(px, 8), next3));
    // then the upper half's six bytes close up on the lower half's.
    const __m128i lowHalf = _mm_set_epi32(0, 0, 0xFFFF, -1);
    return _mm_or_si128(_mm_and_si128(six, lowHalf), _mm_srli_si128(_mm_andnot_si128(_mm_set_epi32(0, 0, -1, -1), six), 2));
}

// Sixteen pixels from their blue, green and red bytes, stored as 48 bytes of BGR.
inline void storeBgr(std::uint8_t* out, __m128i b, __m128i g, __m128i r) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i r0Lo = _mm_unpacklo_epi8(r, zero), r0Hi = _mm_unpackhi_epi8(r, zero);
    const __m128i p0 = packPixels(_mm_unpacklo_epi16(bgLo, r0Lo));
    const __m128i p1 = packPixels(_mm_unpackhi_epi16(bgLo, r0Lo));
    const __m128i p2 = packPixels(_mm_unpacklo_epi16(bgHi, r0Hi));
    const __m128i p3 = packPixels(_mm_unpackhi_epi16(bgHi, r0Hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
}

// (a × x + 128 × b) >> 16 for the eight 16-bit x of one half.
inline __m128i scaled(__m128i x, __m128i halfConst, int a) {
    const __m128i k = _mm_set_epi16(256, static_cast<short>(a), 256, static_cast<short>(a), 256,
                                    static_cast<short>(a), 256, static_cast<short>(a));
    return _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, halfConst), k), 16),
                           _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, halfConst), k), 16));
}
#endif

void yccToBgr(const std::uint8_t* lum, const std::uint8_t* cb, const std::uint8_t* cr, int w, std::uint8_t* out) {
    int x = 0;
#if ZRV_JPEG_SSE2
    // The table arithmetic below, with the multipliers split so each fits 16 bits:
    // 1.402 = 1 + 26345/65536, 1.772 = 2 - 14942/65536, -0.71414 = -1 + 18734/65536.
    const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128), round = _mm_set1_epi32(1 << 15);
    const __m128i kG = _mm_set_epi16(18734, -22554, 18734, -22554, 18734, -22554, 18734, -22554);
    for (; x + 16 <= w; x += 16) {
        const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lum + x));
        const __m128i cb8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x));
        const __m128i cr8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x));
        __m128i bgr[3][2];
        for (int half = 0; half < 2; ++half) {
            const __m128i y = half ? _mm_unpackhi_epi8(y8, zero) : _mm_unpacklo_epi8(y8, zero);
            const __m128i u = _mm_sub_epi16(half ? _mm_unpackhi_epi8(cb8, zero) : _mm_unpacklo_epi8(cb8, zero), c128);
            const __m128i v = _mm_sub_epi16(half ? _mm_unpackhi_epi8(cr8, zero) : _mm_unpacklo_epi8(cr8, zero), c128);
            bgr[0][half] = _mm_add_epi16(_mm_add_epi16(y, _mm_add_epi16(u, u)), scaled(u, c128, -14942));
            const __m128i gLo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u, v), kG), round), 16);
            const __m128i gHi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u, v), kG), round), 16);
            bgr[1][half] = _mm_add_epi16(_mm_sub_epi16(y, v), _mm_packs_epi32(gLo, gHi));
            bgr[2][half] = _mm_add_epi16(_mm_add_epi16(y, v), scaled(v, c128, 26345));
        }
        storeBgr(out + 3 * x, _mm_packus_epi16(bgr[0][0], bgr[0][1]), _mm_packus_epi16(bgr[1][0], bgr[1][1]),
                 _mm_packus_epi16(bgr[2][0], bgr[2][1]));
    }
#endif
    const ColourTables& t = colourTables();
    for (; x < w; ++x) {
        const int l = lum[x], u = cb[x], v = cr[x];
        out[3 * x] = clampSample(l + t.cbB[u]);
        out[3 * x + 1] = clampSample(l + ((t.cbG[u] + t.crG[v]) >> 16));
        out[3 * x + 2] = clampSample(l + t.crR[v]);
    }
}

// Planes that need no arithmetic: grey (the same plane three times) and RGB.
void planesToBgr(const std::uint8_t* b, const std::uint8_t* g, const std::uint8_t* r, int w, std::uint8_t* out) {
    int x = 0;
#if ZRV_JPEG_SSE2
    for (; x + 16 <= w; x += 16)
        storeBgr(out + 3 * x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x)));
#endif
    for (; x < w; ++x) {
        out[3 * x] = b[x];
        out[3 * x + 1] = g[x];
        out[3 * x + 2] = r[x];
    }
}

struct Component {
    int id = 0, h = 1, v = 1, tq = 0;
    int dcTable = 0, acTable = 0;
    int pred = 0;
    std::uint16_t quant[64]{};  // in the order the data sends coefficients
    // The samples of the last two rows of MCUs, in a ring: the upsampling of one row of MCUs
    // looks at the last sample row of the row before and the first of the row after.
    std::vector<std::uint8_t> ring;
    int stride = 0;
    int ringMask = 0;
    int width = 0, height = 0;  // samples that belong to the picture
    std::uint8_t* row(int r) { return ring.data() + static_cast<std::size_t>(r & ringMask) * stride; }
};

// Reads the big-endian fields of one marker segment, refusing to read past it.
struct Segment {
    const std::uint8_t* p;
    const std::uint8_t* end;
    std::size_t left() const { return static_cast<std::size_t>(end - p); }
    int u8() {
        if (p >= end)
            damaged("a marker segment too short");
        return *p++;
    }
    int u16() {
        const int hi = u8();
        return (hi << 8) | u8();
    }
};

class Decoder {
public:
    Decoder(const std::uint8_t* data, std::size_t size, Picture* reuse) : data_(data), size_(size), reuse_(reuse) {}

    std::optional<Picture> run() {
        if (size_ < 2 || data_[0] != 0xFF || data_[1] != 0xD8)
            return std::nullopt;
        std::size_t pos = 2;
        for (;;) {
            if (pos >= size_)
                damaged("data ends before the picture");
            if (data_[pos] != 0xFF)
                damaged("a marker expected");
            while (pos < size_ && data_[pos] == 0xFF)  // fill bytes
                ++pos;
            if (pos >= size_)
                damaged("data ends before the picture");
            const int marker = data_[pos++];
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
                continue;  // markers without a segment
            if (marker == 0xD8 || marker == 0xD9 || marker == 0x00)
                damaged("no picture data");
            if (pos + 2 > size_)
                damaged("data ends in a marker");
            const std::size_t len = (static_cast<std::size_t>(data_[pos]) << 8) | data_[pos + 1];
            if (len < 2 || pos + len > size_)
                damaged("a marker segment beyond the data");
            Segment seg{data_ + pos + 2, data_ + pos + len};
            pos += len;
            switch (marker) {
            case 0xC0:  // baseline
            case 0xC1:  // extended sequential, Huffman: the same decoding at 8 bits
                if (!readFrame(seg))
                    return std::nullopt;
                break;
            case 0xC4:
                readHuffman(seg);
                break;
            case 0xDB:
                readQuant(seg);
                break;
            case 0xDD:
                if (seg.left() != 2)
                    damaged("a bad restart interval");
                restartInterval_ = seg.u16();
                break;
            case 0xDA:
                if (!readScan(seg))
                    return std::nullopt;
                return decodeScan(pos);
            case 0xE0:
                if (seg.left() >= 5 && std::memcmp(seg.p, "JFIF\0", 5) == 0)
                    jfif_ = true;
                break;
            case 0xEE:
                if (seg.left() >= 12 && std::memcmp(seg.p, "Adobe", 5) == 0)
                    adobeTransform_ = seg.p[11];
                break;
            default:
                // Progressive, lossless, hierarchical and arithmetic-coded frames, arithmetic
                // conditioning and a height given after the scan are for another decoder.
                if ((marker >= 0xC2 && marker <= 0xCF) || marker == 0xDC)
                    return std::nullopt;
                break;  // APPn, COM and the rest carry nothing the pixels need
            }
        }
    }

private:
    bool readFrame(Segment& s) {
        if (frame_)
            damaged("two frames");
        if (s.u8() != 8)
            return false;  // 12-bit samples
        height_ = s.u16();
        width_ = s.u16();
        const int n = s.u8();
        if (n != 1 && n != 3)
            return false;
        if (s.left() != static_cast<std::size_t>(3 * n))
            damaged("a bad frame header");
        if (width_ == 0)
            damaged("a frame without width");
        if (height_ == 0)
            return false;  // the height comes after the scan
        Picture::checkSize(width_, height_, 24);
        comps_.resize(n);
        for (int i = 0; i < n; ++i) {
            Component& c = comps_[i];
            c.id = s.u8();
            const int hv = s.u8();
            c.h = hv >> 4;
            c.v = hv & 15;
            c.tq = s.u8();
            if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.tq > 3)
                damaged("a bad component in the frame header");
            for (int j = 0; j < i; ++j)
                if (comps_[j].id == c.id)
                    damaged("two components with one id");
        }
        if (n == 1) {
            comps_[0].h = comps_[0].v = 1;  // one component alone is coded block by block
        } else {
            const bool lumaOk = comps_[0].h <= 2 && comps_[0].v <= 2;
            for (int i = 1; i < n; ++i)
                if (comps_[i].h != 1 || comps_[i].v != 1)
                    return false;
            if (!lumaOk)
                return false;
        }
        frame_ = true;
        return true;
    }

    void readHuffman(Segment& s) {
        while (s.left() > 0) {
            const int tc = s.u8();
            const int cls = tc >> 4, id = tc & 15;
            if (cls > 1 || id > 3)
                damaged("a bad Huffman table id");
            std::uint8_t counts[16];
            int total = 0;
            for (auto& c : counts)
                total += c = static_cast<std::uint8_t>(s.u8());
            if (total > 256 || s.left() < static_cast<std::size_t>(total))
                damaged("a bad Huffman table");
            buildTable(huff_[cls][id], counts, s.p, total, cls == 1);
            s.p += total;
        }
    }

    void readQuant(Segment& s) {
        while (s.left() > 0) {
            const int pq = s.u8();
            const int precision = pq >> 4, id = pq & 15;
            if (precision > 1 || id > 3)
                damaged("a bad quantisation table id");
            for (auto& q : quant_[id])
                q = static_cast<std::uint16_t>(precision ? s.u16() : s.u8());
            quantDefined_[id] = true;
        }
    }

    bool readScan(Segment& s) {
        if (!frame_)
            damaged("a scan before the frame header");
        const int n = s.u8();
        if (s.left() != static_cast<std::size_t>(2 * n + 3))
            damaged("a bad scan header");
        if (n != static_cast<int>(comps_.size()))
            return false;  // components in separate scans
        scanOrder_.clear();
        for (int i = 0; i < n; ++i) {
            const int id = s.u8();
            const int tables = s.u8();
            int k = 0;
            while (k < n && comps_[k].id != id)
                ++k;
            if (k == n || std::find(scanOrder_.begin(), scanOrder_.end(), k) != scanOrder_.end())
                damaged("a scan component not in the frame");
            Component& c = comps_[k];
            c.dcTable = tables >> 4;
            c.acTable = tables & 15;
            if (c.dcTable > 3 || c.acTable > 3 || !huff_[0][c.dcTable].defined || !huff_[1][c.acTable].defined)
                damaged("a scan without its Huffman tables");
            if (!quantDefined_[c.tq])
                damaged("a component without its quantisation table");
            std::copy(std::begin(quant_[c.tq]), std::end(quant_[c.tq]), c.quant);
            scanOrder_.push_back(k);
        }
        // The last three bytes (coefficient range, bit positions) matter to progressive scans only.
        return true;
    }

    // One block's coefficients, dequantised, in natural order; true when it has AC terms.
    static bool decodeBlock(BitReader& br, Component& c, const HuffmanTable& dc, const HuffmanTable& ac,
                            std::int16_t* coef) {
        const int s = br.decode(dc);
        if (s > 11)
            damaged("a DC difference out of range");
        if (s)
            c.pred = std::clamp(c.pred + br.receive(s), -32767, 32767);
        coef[0] = static_cast<std::int16_t>(clampCoef(c.pred * c.quant[0]));
        bool hasAc = false;
        for (int k = 1; k < 64;) {
            if (br.bits < 16)
                br.refill();
            const std::int32_t f = ac.fastAc[br.buf >> (32 - kFastBits)];
            int run, v;
            if (f) {
                br.skip(f & 0xFF);
                run = (f >> 8) & 15;
                v = f >> 16;
            } else {
                const int sym = br.decode(ac);
                run = sym >> 4;
                const int size = sym & 15;
                if (!size) {
                    if (run != 15)
                        break;  // end of block
                    k += 16;
                    continue;
                }
                v = br.receive(size);
            }
            k += run;
            if (k > 63)
                damaged("a coefficient beyond the block");
            coef[kNatural[k]] = static_cast<std::int16_t>(clampCoef(v * c.quant[k]));
            hasAc = true;
            ++k;
        }
        return hasAc;
    }

    std::optional<Picture> decodeScan(std::size_t pos) {
        const int n = static_cast<int>(comps_.size());
        const int hmax = comps_[0].h, vmax = comps_[0].v;
        const int mcusAcross = (width_ + 8 * hmax - 1) / (8 * hmax);
        const int mcusDown = (height_ + 8 * vmax - 1) / (8 * vmax);
        for (Component& c : comps_) {
            c.stride = mcusAcross * 8 * c.h;
            c.ringMask = 2 * 8 * c.v - 1;
            c.ring.assign(static_cast<std::size_t>(c.stride) * 2 * 8 * c.v, 0);
            c.width = (width_ * c.h + hmax - 1) / hmax;
            c.height = (height_ * c.v + vmax - 1) / vmax;
            c.pred = 0;
        }
        rgb_ = n == 3 && (adobeTransform_ >= 0 ? adobeTransform_ == 0
                                               : !jfif_ && comps_[0].id == 'R' && comps_[1].id == 'G' &&
                                                     comps_[2].id == 'B');
        // The picture is allocated once the first row of MCUs has decoded: a header announcing
        // a large frame over a few bytes of data costs nothing.
        Picture out;
        // Upsampled rows and column sums, with room for the vector code's overrun.
        upsampled_[0].assign(static_cast<std::size_t>(2 * width_ + 32), 0);
        upsampled_[1].assign(upsampled_[0].size(), 0);
        sums_.assign(static_cast<std::size_t>(width_ + 32), 0);

        alignas(16) std::int16_t coef[64] = {};
        BitReader br{data_ + pos, data_ + size_};
        int toRestart = restartInterval_, nextRestart = 0, emitted = 0;
        for (int my = 0; my < mcusDown; ++my) {
            for (int mx = 0; mx < mcusAcross; ++mx) {
                if (restartInterval_) {
                    if (toRestart == 0) {
                        br.restart(nextRestart);
                        nextRestart = (nextRestart + 1) & 7;
                        for (Component& c : comps_)
                            c.pred = 0;
                        toRestart = restartInterval_;
                    }
                    --toRestart;
                }
                for (int k : scanOrder_) {
                    Component& c = comps_[k];
                    const HuffmanTable& dc = huff_[0][c.dcTable];
                    const HuffmanTable& ac = huff_[1][c.acTable];
                    std::uint8_t* base = c.row(my * 8 * c.v) + mx * 8 * c.h;
                    for (int by = 0; by < c.v; ++by)
                        for (int bx = 0; bx < c.h; ++bx) {
                            const bool hasAc = decodeBlock(br, c, dc, ac, coef);
                            idctBlock(coef, hasAc, base + (by * 8) * c.stride + bx * 8, c.stride);
                        }
                }
            }
            if (br.overran())
                damaged("data ends early");
            // A row of MCUs completes its picture rows, except that with chroma sampled at half
            // height the last one waits for the next row's first chroma row.
            int ready = std::min(height_, (my + 1) * 8 * vmax);
            if (my + 1 < mcusDown && n == 3 && vmax == 2)
                --ready;
            if (out.empty()) {
                // Every row is written, so a picture of the same size can take the rows as it is.
                if (reuse_ && reuse_->width() == width_ && reuse_->height() == height_ && reuse_->bitsPerPixel() == 24 &&
                    reuse_->byteSize() == static_cast<std::size_t>(reuse_->stride()) * height_)
                    out = std::move(*reuse_);
                else
                    out = Picture(width_, height_, 24);
            }
            for (; emitted < ready; ++emitted)
                emitRow(emitted, out.row(emitted));
        }
        return out;
    }

    // The chroma row of component `c` for picture row y, upsampled to full width.
    const std::uint8_t* chromaRow(Component& c, int y, std::vector<std::uint8_t>& tmp) {
        const int hmax = comps_[0].h, vmax = comps_[0].v;
        if (hmax == 1 && vmax == 1)
            return c.row(y);
        const int cy = vmax == 2 ? y >> 1 : y;
        const std::uint8_t* near = c.row(cy);
        std::uint8_t* o = tmp.data();
        const int cw = c.width;
        if (hmax == 2 && cw <= 2) {
            // Too narrow for the triangle filter: libjpeg repeats samples there, and so do we.
            for (int i = 0; i < cw; ++i)
                o[2 * i] = o[2 * i + 1] = near[i];
            return o;
        }
        const bool lower = y & 1;
        const std::uint8_t* far =
            vmax == 2 ? c.row(std::clamp(lower ? cy + 1 : cy - 1, 0, c.height - 1)) : near;
        if (hmax == 1) {
            blendRows(near, far, cw, lower ? 2 : 1, o);
            return o;
        }
        std::int16_t* sums = sums_.data() + 1;
        columnSums(near, far, cw, sums);
        if (vmax == 2)
            widen(sums, cw, 8, 7, o);
        else
            widen(sums, cw, 4, 8, o);  // sums of 4 × near: the 2 × 1 filter's biases 1 and 2, times 4
        return o;
    }

    void emitRow(int y, std::uint8_t* out) {
        const std::uint8_t* lum = comps_[0].row(y);
        if (comps_.size() == 1) {
            planesToBgr(lum, lum, lum, width_, out);
            return;
        }
        const std::uint8_t* c1 = chromaRow(comps_[1], y, upsampled_[0]);
        const std::uint8_t* c2 = chromaRow(comps_[2], y, upsampled_[1]);
        if (rgb_)
            planesToBgr(c2, c1, lum, width_, out);
        else
            yccToBgr(lum, c1, c2, width_, out);
    }

    const std::uint8_t* data_;
    std::size_t size_;
    Picture* reuse_;
    bool frame_ = false;
    bool jfif_ = false;
    int adobeTransform_ = -1;
    bool rgb_ = false;
    int width_ = 0, height_ = 0;
    int restartInterval_ = 0;
    std::vector<Component> comps_;
    std::vector<int> scanOrder_;
    HuffmanTable huff_[2][4];
    std::uint16_t quant_[4][64]{};
    bool quantDefined_[4]{};
    std::vector<std::uint8_t> upsampled_[2];
    std::vector<std::int16_t> sums_;
};

}  // namespace

std::optional<Picture> decodeBaselineJpeg(const std::uint8_t* data, std::size_t size, Picture* reuse) {
    if (!data)
        return std::nullopt;
    // Its Huffman tables take some 30 KB: on the heap, not on a camera thread's stack.
    auto d = std::make_unique<Decoder>(data, size, reuse);
    return d->run();
}

}  // namespace zrv::imaging
