// JPEG coding through libjpeg-turbo (core/Jpeg), natively and under Wine: every kind of JPEG a
// camera or an editor writes reads back as the picture it was made from; damage and frames too
// large are refused (before allocating when the header shows it); the files written carry the
// tables, sampling and JFIF header the quality calls for.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "SampleLoader.h"
#include "core/Jpeg.h"

using namespace zrv::imaging;
using zrv::imaging::testing::loadSample;

#ifdef ZRV_COUNT_ALLOCATIONS
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// The largest single request made through operator new (Picture's pixels come from there).
namespace {
std::atomic<std::size_t> g_largestRequest{0};
}
void* operator new(std::size_t n) {
    std::size_t seen = g_largestRequest.load();
    while (n > seen && !g_largestRequest.compare_exchange_weak(seen, n)) {
    }
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

namespace {

struct JumpError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jumpOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<JumpError*>(info->err)->jump, 1); }

// How libjpeg writes a test file: the kinds cameras and editors produce.
struct Kind {
    const char* name;
    int hLuma = 2, vLuma = 2;  // luma sampling over chroma 1 × 1
    bool grey = false;
    int restart = 0;           // MCUs per restart interval
    bool progressive = false;
    bool arithmetic = false;
    bool rgb = false;          // no colour transform (an Adobe marker says so)
    bool cmyk = false;         // Adobe CMYK, inks inverted
    int quality = 90;
};

Picture crop(const Picture& p, int x, int y, int w, int h) {
    Picture out(w, h, p.bitsPerPixel());
    for (int r = 0; r < h; ++r)
        std::copy_n(p.row(y + r) + p.channels() * x, p.channels() * w, out.row(r));
    return out;
}

std::vector<std::uint8_t> write(const Picture& src, const Kind& k) {
    jpeg_compress_struct info{};
    JumpError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jumpOnError;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        ADD_FAILURE() << "libjpeg could not write " << k.name;
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = src.width();
    info.image_height = src.height();
    info.input_components = k.cmyk ? 4 : src.channels();
    info.in_color_space = k.cmyk ? JCS_CMYK : k.grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, k.quality, TRUE);
    if (k.rgb)
        jpeg_set_colorspace(&info, JCS_RGB);
    if (!k.grey && !k.cmyk) {
        info.comp_info[0].h_samp_factor = k.hLuma;
        info.comp_info[0].v_samp_factor = k.vLuma;
    }
    info.restart_interval = k.restart;
    info.arith_code = k.arithmetic;
    if (k.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> cmykRow(4 * src.width());
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(src.row(info.next_scanline));
        if (k.cmyk) {
            // Adobe's inverted inks of the colour: C = R, M = G, Y = B, no black (255).
            for (int x = 0; x < src.width(); ++x) {
                cmykRow[4 * x] = row[3 * x + 2];
                cmykRow[4 * x + 1] = row[3 * x + 1];
                cmykRow[4 * x + 2] = row[3 * x];
                cmykRow[4 * x + 3] = 255;
            }
            row = cmykRow.data();
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// Mean absolute difference over all channels; a grey picture is compared with each channel.
double meanDifference(const Picture& colour, const Picture& reference) {
    double sum = 0;
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(colour.row(y)[3 * x + c] -
                                reference.row(y)[reference.channels() == 3 ? 3 * x + c : x]);
    return sum / (3.0 * colour.width() * colour.height());
}

const Picture& scene() {
    static const Picture p = crop(loadSample("astronaut.png"), 100, 60, 333, 251);
    return p;
}

std::vector<std::uint8_t> sceneJpeg(const Kind& k) { return write(k.grey ? scene().toGrey() : scene(), k); }

// A segment's payload in a JPEG file (after its length), or empty.
std::vector<std::uint8_t> segment(const std::vector<std::uint8_t>& f, std::uint8_t marker, int nth = 0) {
    for (std::size_t i = 2; i + 4 <= f.size();) {
        if (f[i] != 0xFF)
            return {};
        const std::uint8_t m = f[i + 1];
        const std::size_t len = (f[i + 2] << 8) | f[i + 3];
        if (m == marker && nth-- == 0)
            return std::vector<std::uint8_t>(f.begin() + i + 4, f.begin() + std::min(f.size(), i + 2 + len));
        if (m == 0xDA)
            return {};
        i += 2 + len;
    }
    return {};
}

// The IJG scale of the JPEG standard's Annex K tables (natural order).
std::array<int, 64> ijgTable(int table, int quality) {
    static const int base[2][64] = {
        {16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57,
         69, 56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64,
         81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99},
        {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
         99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}};
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::array<int, 64> t{};
    for (int i = 0; i < 64; ++i)
        t[i] = std::clamp((base[table][i] * scale + 50) / 100, 1, 255);
    return t;
}

}  // namespace

TEST(JpegCoding, ReadsEveryKindOfJpegAsThePictureItWasMadeFrom) {
    const Kind kinds[] = {
        {"4:2:0"},
        {"4:4:4", 1, 1},
        {"4:2:2", 2, 1},
        {"4:4:0", 1, 2},
        {"grey", 1, 1, true},
        {"restart every MCU", 2, 2, false, 1},
        {"restart every 7 MCUs, 4:2:2", 2, 1, false, 7},
        {"grey, restart 5", 1, 1, true, 5},
        {"progressive", 2, 2, false, 0, true},
        {"progressive 4:4:4 with restarts", 1, 1, false, 3, true},
        {"progressive grey", 1, 1, true, 0, true},
        {"arithmetic coding", 2, 2, false, 0, false, true},
        {"progressive arithmetic", 2, 2, false, 0, true, true},
        {"RGB (Adobe)", 1, 1, false, 0, false, false, true},
        {"CMYK (Adobe)", 1, 1, false, 0, false, false, false, true},
        {"4:2:0 quality 30", 2, 2, false, 0, false, false, false, false, 30},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::vector<std::uint8_t> bytes = sceneJpeg(k);
        ASSERT_FALSE(bytes.empty());
        const Picture p = jpeg::decode(bytes.data(), bytes.size());
        ASSERT_EQ(p.bitsPerPixel(), 24);
        ASSERT_EQ(p.width(), 333);
        ASSERT_EQ(p.height(), 251);
        const double d = meanDifference(p, k.grey ? scene().toGrey() : scene());
        EXPECT_LT(d, k.quality < 50 ? 6.0 : 3.0) << "mean difference " << d;
    }
    // Odd sizes: partial MCUs at the right and bottom edges.
    for (const int w : {1, 17, 3}) {
        const Picture small = crop(scene(), 10, 20, w, 9);
        const std::vector<std::uint8_t> bytes = write(small, {"odd size"});
        const Picture p = jpeg::decode(bytes.data(), bytes.size());
        EXPECT_EQ(p.width(), w);
        EXPECT_EQ(p.height(), 9);
        EXPECT_LT(meanDifference(p, small), 8.0);
    }
}

// Live frames decode into the memory of the frame before: the same pixels as a fresh decode,
// in the spare's memory when its size fits; a spare of another size is left alone.
TEST(JpegCoding, DecodesIntoTheMemoryOfASpareOfTheSameSize) {
    const std::vector<std::uint8_t> bytes = sceneJpeg({"4:2:0"});
    const Picture fresh = jpeg::decode(bytes.data(), bytes.size());
    Picture spare(333, 251, 24);
    std::fill(spare.data(), spare.data() + spare.byteSize(), 7);
    const std::uint8_t* memory = spare.data();
    Picture reused = jpeg::decode(bytes.data(), bytes.size(), {}, &spare);
    EXPECT_EQ(memory, reused.data());
    EXPECT_TRUE(std::equal(fresh.data(), fresh.data() + fresh.byteSize(), reused.data()));
    EXPECT_TRUE(spare.empty());

    Picture other(334, 251, 24);
    const std::uint8_t* otherMemory = other.data();
    reused = jpeg::decode(bytes.data(), bytes.size(), {}, &other);
    EXPECT_NE(otherMemory, reused.data());
    EXPECT_EQ(otherMemory, other.data());
    EXPECT_TRUE(std::equal(fresh.data(), fresh.data() + fresh.byteSize(), reused.data()));
}

TEST(JpegCoding, FastAndReducedDecodingStayCloseToTheFullOne) {
    const std::vector<std::uint8_t> bytes = sceneJpeg({"4:2:0"});
    const Picture full = jpeg::decode(bytes.data(), bytes.size());
    jpeg::DecodeOptions fast;
    fast.fast = true;
    EXPECT_LT(meanDifference(jpeg::decode(bytes.data(), bytes.size(), fast), full), 1.5);
    jpeg::DecodeOptions half;
    half.scaleDown = 2;
    const Picture h = jpeg::decode(bytes.data(), bytes.size(), half);
    EXPECT_EQ(h.width(), 167);
    EXPECT_EQ(h.height(), 126);
}

TEST(JpegCoding, TruncatedDataIsDamagedAndAMissingEndMarkerIsNot) {
    for (const Kind& k : {Kind{"4:2:0 restart 3", 2, 2, false, 3}, Kind{"grey", 1, 1, true}}) {
        SCOPED_TRACE(k.name);
        const std::vector<std::uint8_t> bytes = sceneJpeg(k);
        // Every cut before the last byte of coded data leaves blocks without their bits.
        for (std::size_t len = 2; len + 2 < bytes.size(); len += 1 + len / 8) {
            SCOPED_TRACE(len);
            try {
                jpeg::decode(bytes.data(), len);
                ADD_FAILURE() << "a cut file decoded";
            } catch (const JpegDamaged& e) {
                EXPECT_EQ(std::string(e.what()).rfind("damaged JPEG: ", 0), 0u) << e.what();
            }
        }
        // The same with the end marker put back after the cut: the data still ends too early.
        for (std::size_t len = bytes.size() / 2; len + 2 < bytes.size(); len += 97) {
            std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + len);
            cut.push_back(0xFF);
            cut.push_back(0xD9);
            EXPECT_THROW(jpeg::decode(cut.data(), cut.size()), JpegDamaged) << len;
        }
        EXPECT_THROW(jpeg::decode(bytes.data(), bytes.size() - 3), JpegDamaged);
        EXPECT_EQ(jpeg::decode(bytes.data(), bytes.size() - 2).width(), 333);  // no end marker
    }
}

// A small file whose header declares a big frame: refused for its size, or because its scan data
// cannot fill the frame, before the frame's memory is asked for; live frames have their own limit.
TEST(JpegCoding, FramesTooLargeOrWithoutDataToFillThemAreRefusedBeforeAllocating) {
    const Picture grey = crop(scene(), 0, 0, 64, 64).toGrey();
    const std::vector<std::uint8_t> small = write(grey, {"grey", 1, 1, true, 0, false, false, false, false, 50});
    const std::vector<std::uint8_t> progressive = write(scene(), {"progressive", 2, 2, false, 0, true});
    auto declaring = [](std::vector<std::uint8_t> f, int w, int h) {
        for (std::size_t i = 0; i + 8 < f.size(); ++i)
            if (f[i] == 0xFF && (f[i + 1] == 0xC0 || f[i + 1] == 0xC2)) {  // height, width at +5
                f[i + 5] = static_cast<std::uint8_t>(h >> 8), f[i + 6] = static_cast<std::uint8_t>(h);
                f[i + 7] = static_cast<std::uint8_t>(w >> 8), f[i + 8] = static_cast<std::uint8_t>(w);
                break;
            }
        return f;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int64_t limit;
        const char* error;
    };
    const Case cases[] = {
        {"grey 65535 x 1024", declaring(small, 65535, 1024), Picture::kMaxStillPixels, "too large"},
        {"grey 5000 x 3000", declaring(small, 5000, 3000), Picture::kMaxStillPixels, "too little scan data"},
        {"progressive 6000 x 4000", declaring(progressive, 6000, 4000), Picture::kMaxStillPixels,
         "too little scan data"},
        {"live frame 2000 x 1500", declaring(small, 2000, 1500), Picture::kMaxLiveFramePixels, "too large"},
        {"still 10000 x 8000", declaring(small, 10000, 8000), Picture::kMaxStillPixels, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef ZRV_COUNT_ALLOCATIONS
        g_largestRequest = 0;
#endif
        jpeg::DecodeOptions options;
        options.maxPixels = c.limit;
        try {
            jpeg::decode(c.bytes.data(), c.bytes.size(), options);
            ADD_FAILURE() << "decoded";
        } catch (const ImagingError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
#ifdef ZRV_COUNT_ALLOCATIONS
        EXPECT_LT(g_largestRequest.load(), 1u << 20);
#endif
    }
    // The live limit still takes a live frame, the still limit a camera's largest still.
    EXPECT_GE(Picture::kMaxLiveFramePixels, 1056 * 704);
    EXPECT_GE(Picture::kMaxStillPixels, 8688 * 5792);
}

TEST(JpegCoding, MutatedDataDecodesOrIsRefusedWithAnError) {
    const std::vector<std::uint8_t> bytes = sceneJpeg({"4:2:2 restart 2", 2, 1, false, 2});
    std::uint32_t seed = 77;
    int refused = 0;
    for (int run = 0; run < 300; ++run) {
        std::vector<std::uint8_t> m = bytes;
        for (int k = 0; k < 1 + run % 6; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // The first few hundred bytes hold the tables and headers: hit them as often as the data.
            const std::size_t at = run % 2 ? seed % std::min<std::size_t>(m.size(), 700) : seed % m.size();
            m[at] = static_cast<std::uint8_t>(seed >> 24);
        }
        try {
            EXPECT_EQ(jpeg::decode(m.data(), m.size()).bitsPerPixel(), 24);
        } catch (const ImagingError&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}

TEST(JpegCoding, QualityAndChromaShowInTheFileTables) {
    const Picture colour = scene();
    const Picture grey = scene().toGrey();
    for (const int quality : {1, 10, 50, 75, 89, 90, 95, 100}) {
        SCOPED_TRACE(quality);
        const std::vector<std::uint8_t> f = jpeg::encode(colour, quality);
        // JFIF 1.01, no units, square pixels.
        const std::vector<std::uint8_t> app0 = segment(f, 0xE0);
        ASSERT_GE(app0.size(), 12u);
        EXPECT_EQ(std::string(app0.begin(), app0.begin() + 5), std::string("JFIF\0", 5));
        EXPECT_EQ(app0[5], 1);
        EXPECT_EQ(app0[6], 1);
        EXPECT_EQ(app0[7], 0);
        EXPECT_EQ((app0[8] << 8 | app0[9]), 1);
        EXPECT_EQ((app0[10] << 8 | app0[11]), 1);
        // Baseline frame, three components; luma 2 × 2 over chroma below quality 90, 1 × 1 from it.
        const std::vector<std::uint8_t> sof = segment(f, 0xC0);
        ASSERT_EQ(sof.size(), 15u);
        EXPECT_EQ(sof[5], 3);
        const int luma = quality < jpeg::kFullChromaQuality ? 0x22 : 0x11;
        EXPECT_EQ(sof[7], luma);
        EXPECT_EQ(sof[10], 0x11);
        EXPECT_EQ(sof[13], 0x11);
        EXPECT_EQ(jpeg::halvesChroma(quality), luma == 0x22);
        // Two 8-bit tables, on the IJG scale (stored in zig-zag order).
        static const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                       12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                       35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                       58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
        std::vector<std::uint8_t> dqt = segment(f, 0xDB);
        const std::vector<std::uint8_t> second = segment(f, 0xDB, 1);
        dqt.insert(dqt.end(), second.begin(), second.end());
        ASSERT_EQ(dqt.size(), 130u);
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(dqt[65 * t], t);  // 8-bit precision, table t
            const std::array<int, 64> want = ijgTable(t, quality);
            for (int i = 0; i < 64; ++i)
                EXPECT_EQ(dqt[65 * t + 1 + i], want[zigzag[i]]) << "table " << t << " entry " << i;
        }
        // A grey picture: one component, one table.
        const std::vector<std::uint8_t> g = jpeg::encode(grey, quality);
        const std::vector<std::uint8_t> gsof = segment(g, 0xC0);
        ASSERT_EQ(gsof.size(), 9u);
        EXPECT_EQ(gsof[5], 1);
        EXPECT_TRUE(segment(g, 0xDB, 1).empty());
        const Picture back = jpeg::decode(g.data(), g.size());
        EXPECT_LT(meanDifference(back, grey), quality < 50 ? 16.0 : quality < 75 ? 5.0 : 3.0);
    }
    // Qualities outside 1–100 are clamped.
    EXPECT_EQ(jpeg::encode(colour, 0), jpeg::encode(colour, 1));
    EXPECT_EQ(jpeg::encode(colour, -40), jpeg::encode(colour, 1));
    EXPECT_EQ(jpeg::encode(colour, 250), jpeg::encode(colour, 100));
    EXPECT_THROW(jpeg::encode(Picture(), 90), ImagingError);
}

TEST(JpegCoding, FidelityAndSizeRiseWithQuality) {
    const Picture original = scene();
    double lastPsnr = 0;
    std::size_t lastSize = 0;
    for (const int quality : {10, 50, 89, 90, 100}) {
        SCOPED_TRACE(quality);
        const std::vector<std::uint8_t> f = jpeg::encode(original, quality);
        const Picture back = jpeg::decode(f.data(), f.size());
        double se = 0;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < 3 * back.width(); ++x) {
                const double e = back.row(y)[x] - original.row(y)[x];
                se += e * e;
            }
        const double psnr = 10 * std::log10(255.0 * 255.0 * 3 * back.width() * back.height() / se);
        EXPECT_GT(psnr, lastPsnr);
        EXPECT_GT(f.size(), lastSize);
        lastPsnr = psnr, lastSize = f.size();
    }
    EXPECT_GT(lastPsnr, 45.0);
}

TEST(JpegCoding, PartsOfAFrameDecodeAsTheSameRowsOfTheWholeAtEachScale) {
    for (const Kind& k : {Kind{"4:2:0"}, Kind{"4:4:4", 1, 1}, Kind{"progressive", 2, 2, false, 0, true},
                          Kind{"cmyk", 1, 1, false, 0, false, false, false, true}}) {
        const std::vector<std::uint8_t> bytes = sceneJpeg(k);
        for (int by : {1, 2, 4}) {
            jpeg::DecodeOptions o;
            o.scaleDown = by;
            const Picture whole = jpeg::decode(bytes.data(), bytes.size(), o);
            // Columns off the blocks' grid, rows from the top, the middle and to the bottom.
            for (const std::array<int, 4>& r : {std::array<int, 4>{0, 0, 5, 3}, {13, 17, 61, 49}, {3, 40, 400, 400}}) {
                const int x0 = std::min(r[0], whole.width() - 1), y0 = std::min(r[1], whole.height() - 1);
                const int x1 = std::min(r[2], whole.width()), y1 = std::min(r[3], whole.height());
                const Picture part = jpeg::decodeRegion(bytes.data(), bytes.size(), by, x0, y0, x1, y1);
                ASSERT_EQ(part.width(), x1 - x0) << k.name << " 1/" << by;
                ASSERT_EQ(part.height(), y1 - y0) << k.name << " 1/" << by;
                EXPECT_EQ(meanDifference(part, crop(whole, x0, y0, x1 - x0, y1 - y0)), 0.0)
                    << k.name << " 1/" << by << " at " << x0 << "," << y0;
            }
        }
    }
}

TEST(JpegCoding, ReencodingRowByRowGivesTheBytesOfDecodingAndEncodingTheWhole) {
    for (const Kind& k : {Kind{"4:2:0"}, Kind{"grey", 1, 1, true}, Kind{"cmyk", 1, 1, false, 0, false, false, false, true}}) {
        const std::vector<std::uint8_t> bytes = sceneJpeg(k);
        const Picture whole = jpeg::decode(bytes.data(), bytes.size());
        for (int quality : {100, 75}) {
            Picture half;
            EXPECT_EQ(jpeg::reencode(bytes.data(), bytes.size(), quality, Picture::kMaxStillPixels, &half),
                      jpeg::encode(whole, quality))
                << k.name << " at " << quality;
            // The 2 × 2 averages, the odd last column and row averaging what they hold.
            ASSERT_EQ(half.width(), (whole.width() + 1) / 2);
            ASSERT_EQ(half.height(), (whole.height() + 1) / 2);
            for (const std::array<int, 2>& at : {std::array<int, 2>{0, 0}, {40, 30}, {half.width() - 1, half.height() - 1}}) {
                const int x = at[0], y = at[1];
                for (int c = 0; c < 3; ++c) {
                    int sum = 0, n = 0;
                    for (int yy = 2 * y; yy < std::min(2 * y + 2, whole.height()); ++yy)
                        for (int xx = 2 * x; xx < std::min(2 * x + 2, whole.width()); ++xx, ++n)
                            sum += whole.row(yy)[3 * xx + c];
                    EXPECT_NEAR(half.row(y)[3 * x + c], double(sum) / n, 0.5 + 1e-9) << k.name << " " << x << "," << y;
                }
            }
        }
    }
    const std::vector<std::uint8_t> bytes = sceneJpeg({"4:2:0"});
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
    EXPECT_THROW(jpeg::reencode(cut.data(), cut.size(), 100), JpegDamaged);
}

// A camera hung turned: the still is turned upright on its way to the encoder, decoded in bands
// of columns (rows for a half turn) instead of whole.
TEST(JpegCoding, TurningWhileReencodingGivesTheBytesOfTheTurnedWhole) {
    for (const Kind& k : {Kind{"4:2:0"}, Kind{"4:2:2", 2, 1}, Kind{"cmyk", 1, 1, false, 0, false, false, false, true}}) {
        const std::vector<std::uint8_t> bytes = sceneJpeg(k);
        const Picture whole = jpeg::decode(bytes.data(), bytes.size());
        const Picture clockwise = whole.quarterTurned(true);
        const Picture turned[] = {clockwise, clockwise.quarterTurned(true), whole.quarterTurned(false)};
        for (int turns : {1, 2, 3}) {
            const Picture& expected = turned[turns - 1];
            // Bands of 16 lines (the least), of a few dozen, and the whole picture in one.
            for (std::size_t bandBytes : {std::size_t{1}, std::size_t{40} * 3 * expected.width(), std::size_t{64} << 20}) {
                Picture half;
                EXPECT_EQ(jpeg::reencodeTurned(bytes.data(), bytes.size(), 95, turns, Picture::kMaxStillPixels, &half,
                                               bandBytes),
                          jpeg::encode(expected, 95))
                    << k.name << ", " << turns << " quarter turns, bands of " << bandBytes << " bytes";
                ASSERT_EQ(half.width(), (expected.width() + 1) / 2);
                ASSERT_EQ(half.height(), (expected.height() + 1) / 2);
                const int x = half.width() - 1, y = half.height() / 2;
                int sum = 0, n = 0;
                for (int yy = 2 * y; yy < std::min(2 * y + 2, expected.height()); ++yy)
                    for (int xx = 2 * x; xx < std::min(2 * x + 2, expected.width()); ++xx, ++n)
                        sum += expected.row(yy)[3 * xx + 1];
                EXPECT_NEAR(half.row(y)[3 * x + 1], double(sum) / n, 0.5 + 1e-9) << k.name << ", " << turns;
            }
        }
    }
    // Damage found in a later band is reported as damage, after the encoder has let go.
    const std::vector<std::uint8_t> bytes = sceneJpeg({"4:2:0"});
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
    for (int turns : {1, 2, 3})
        EXPECT_THROW(jpeg::reencodeTurned(cut.data(), cut.size(), 100, turns, Picture::kMaxStillPixels, nullptr, 1),
                     JpegDamaged)
            << turns;
}
