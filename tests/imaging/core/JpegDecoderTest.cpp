// The library's JPEG decoder against libjpeg (native build only): sample pictures are encoded
// with libjpeg in the variants cameras and editors write, then decoded by both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "../../../bench/native/JpegFile.h"
#include "SampleLoader.h"
#include "core/JpegDecoder.h"

using namespace zrv::imaging;
using zrv::imaging::testing::loadSample;

namespace {

struct JumpError {
    // Must stay the first member: libjpeg hands back a pointer to mgr, and jumpOnError casts it to
    // the whole JumpError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// lands at the setjmp in encode, which reports a test failure instead.
void jumpOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<JumpError*>(info->err)->jump, 1); }

// The table below fills these fields by position, so a new field belongs at the end with a
// default; anywhere else it would shift the values of existing rows.
struct Variant {
    const char* name;
    const char* sample;
    int x, y, w, h;      // the part of the sample encoded; w = 0 takes all of it
    int quality;
    int hLuma, vLuma;    // luma sampling factors; chroma is 1 × 1
    bool grey = false;
    int restart = 0;     // MCUs per restart interval
    bool rgb = false;    // no colour transform (libjpeg then writes an Adobe marker)
    bool optimise = false;
    bool baselineTables = true;  // false lets low qualities use 16-bit quantisation tables
};

// Copies 3 bytes per pixel, so the sample must be a 24-bit picture and the part must lie inside
// it; neither is checked here.
Picture crop(const Picture& p, int x, int y, int w, int h) {
    if (w == 0)
        return p;
    Picture out(w, h, 24);
    for (int r = 0; r < h; ++r)
        std::copy_n(p.row(y + r) + 3 * x, 3 * w, out.row(r));
    return out;
}

// Returns the finished JPEG, or an empty vector after a libjpeg error, which is also recorded as a
// failure. Progressive, arithmetic and CMYK are parameters rather than Variant fields because they
// serve the test of declined kinds.
std::vector<std::uint8_t> encode(const Variant& v, bool progressive = false, bool arithmetic = false,
                                 bool cmyk = false) {
    Picture src = loadSample(v.sample);
    src = crop(src, v.x, v.y, v.w, v.h);
    if (v.grey)
        src = src.toGrey();
    jpeg_compress_struct info{};
    JumpError err{};
    // The error manager has to be in place before jpeg_create_compress, which may itself report an
    // error. jpeg_std_error fills in the defaults, so error_exit is replaced after it.
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jumpOnError;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        ADD_FAILURE() << "libjpeg could not encode " << v.name;
        return {};
    }
    jpeg_create_compress(&info);
    // libjpeg allocates the output with malloc and may move it as it grows. The final pointer and
    // size are stored by jpeg_finish_compress, so the bytes are copied after that call and then
    // released with free.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = src.width();
    info.image_height = src.height();
    info.input_components = cmyk ? 4 : src.channels();
    info.in_color_space = cmyk ? JCS_CMYK : v.grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // The defaults depend on the input colour space and component count set above, and they
    // overwrite the other settings. Quality, colour space, sampling and progression therefore come
    // later.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, v.quality, v.baselineTables);
    if (v.rgb)
        jpeg_set_colorspace(&info, JCS_RGB);
    // A grey picture has a single component, so entries 1 and 2 do not apply. The factors are set
    // after jpeg_set_colorspace, which resets them.
    if (!v.grey && !cmyk) {
        info.comp_info[0].h_samp_factor = v.hLuma;
        info.comp_info[0].v_samp_factor = v.vLuma;
        info.comp_info[1].h_samp_factor = info.comp_info[1].v_samp_factor = 1;
        info.comp_info[2].h_samp_factor = info.comp_info[2].v_samp_factor = 1;
    }
    info.restart_interval = v.restart;
    info.optimize_coding = v.optimise;
    info.arith_code = arithmetic;
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> cmykRow(4 * src.width());
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = src.row(info.next_scanline);
        if (cmyk) {
            // The fourth channel repeats the first (k % 3 is 0 for k = 3). The colours have no
            // meaning; the test needs a valid file with four components.
            for (int x = 0; x < src.width(); ++x)
                for (int k = 0; k < 4; ++k)
                    cmykRow[4 * x + k] = row[3 * x + k % 3];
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

struct Difference {
    int max = 0;
    double mean = 0;
};

// Walks the size of a and 3 bytes per pixel, so callers must pass two 24-bit pictures of equal
// size.
Difference compare(const Picture& a, const Picture& b) {
    Difference d;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < 3 * a.width(); ++x) {
            const int e = std::abs(a.row(y)[x] - b.row(y)[x]);
            d.max = std::max(d.max, e);
            sum += e;
        }
    d.mean = sum / (3.0 * a.width() * a.height());
    return d;
}

// An empty optional means the decoder declined the file. Here that is an error, and the exception
// makes the calling test fail.
Picture decodeOurs(const std::vector<std::uint8_t>& bytes) {
    std::optional<Picture> p = decodeBaselineJpeg(bytes.data(), bytes.size());
    if (!p)
        throw std::runtime_error("declined");
    return std::move(*p);
}

// Other tests pick rows by index (0, 9, 12, 13 and 14), so append new rows at the end. A width of
// 0 encodes the whole sample; the small and odd sizes leave partly filled blocks at the right and
// bottom edges.
const Variant kVariants[] = {
    {"4:2:0 q90", "grace_hopper.jpg", 0, 0, 0, 0, 90, 2, 2},
    {"4:4:4 q90", "astronaut.png", 0, 0, 0, 0, 90, 1, 1},
    {"4:2:2 q75", "coffee.png", 0, 0, 0, 0, 75, 2, 1},
    {"4:4:0 q75", "chelsea.png", 0, 0, 0, 0, 75, 1, 2},
    {"grey q85", "astronaut.png", 0, 0, 0, 0, 85, 1, 1, true},
    {"4:2:0 restart 7", "coffee.png", 0, 0, 0, 0, 80, 2, 2, false, 7},
    {"4:2:2 restart 1", "chelsea.png", 0, 0, 0, 0, 80, 2, 1, false, 1},
    {"grey restart 5", "chelsea.png", 0, 0, 0, 0, 80, 1, 1, true, 5},
    {"4:2:0 1x1", "astronaut.png", 200, 200, 1, 1, 90, 2, 2},
    {"4:2:0 17x9", "astronaut.png", 190, 180, 17, 9, 90, 2, 2},
    {"4:2:2 3x5", "coffee.png", 300, 100, 3, 5, 90, 2, 1},
    {"4:4:0 17x9", "astronaut.png", 190, 180, 17, 9, 90, 1, 2},
    {"4:2:0 333x251", "grace_hopper.jpg", 90, 170, 333, 251, 85, 2, 2},
    {"4:2:2 333x251 restart 3", "coffee.png", 101, 77, 333, 251, 85, 2, 1, false, 3},
    {"grey 333x251", "coffee.png", 13, 50, 333, 251, 85, 1, 1, true},
    {"4:2:0 q30", "coffee.png", 0, 0, 0, 0, 30, 2, 2},
    {"4:2:0 q100", "astronaut.png", 0, 0, 0, 0, 100, 2, 2},
    {"4:4:4 q100", "chelsea.png", 0, 0, 0, 0, 100, 1, 1},
    {"optimised tables 4:2:0", "grace_hopper.jpg", 0, 0, 0, 0, 95, 2, 2, false, 0, false, true},
    {"16-bit tables q3", "coffee.png", 0, 0, 0, 0, 3, 2, 2, false, 0, false, false, false},
    {"RGB (Adobe)", "chelsea.png", 0, 0, 0, 0, 90, 1, 1, false, 0, true},
};

}  // namespace

TEST(JpegDecoder, MatchesLibjpegOnEveryVariant) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        const std::vector<std::uint8_t> bytes = encode(v);
        const Picture ref = zrv::bench::decodeJpegBytes(bytes);
        const Picture ours = decodeOurs(bytes);
        // Grey variants must come out as 24 bits too, and the sizes must agree before compare may
        // index both pictures.
        ASSERT_EQ(ours.bitsPerPixel(), 24);
        ASSERT_EQ(ours.width(), ref.width());
        ASSERT_EQ(ours.height(), ref.height());
        const Difference d = compare(ours, ref);
        std::printf("  %-26s %4d x %-4d %7zu bytes  max |diff| %d  mean %.4f\n", v.name, ref.width(),
                    ref.height(), bytes.size(), d.max, d.mean);
        // The same transform, upsampling and colour arithmetic: at most rounding apart.
        EXPECT_LE(d.max, 1);
        // With differences of at most 1, the mean is the share of samples that differ, so fewer
        // than one in a hundred may be off.
        EXPECT_LT(d.mean, 0.01);
    }
}

TEST(JpegDecoder, SkipsCommentsApplicationSegmentsAndFillBytes) {
    const std::vector<std::uint8_t> plain = encode(kVariants[9]);
    std::vector<std::uint8_t> padded(plain.begin(), plain.begin() + 2);
    // A segment length counts its own two bytes: 6 is 2 plus the four letters, 4 is 2 plus FF D9.
    // A decoder that looked for markers inside the segment would stop at that false end. Extra FF
    // bytes may precede a marker.
    const std::uint8_t extra[] = {0xFF, 0xFE, 0x00, 0x06, 'n', 'o', 't', 'e',    // comment
                                  0xFF, 0xE5, 0x00, 0x04, 0xFF, 0xD9,           // APP5 holding EOI
                                  0xFF, 0xFF, 0xFF};                             // fill before the next
    // The insertion goes right behind the two-byte start-of-image marker, which must remain first.
    padded.insert(padded.end(), std::begin(extra), std::end(extra));
    padded.insert(padded.end(), plain.begin() + 2, plain.end());
    const Picture a = decodeOurs(plain), b = decodeOurs(padded);
    EXPECT_EQ(compare(a, b).max, 0);
}

// Live frames decode into the memory of the frame before: the same pixels as a fresh decode,
// in the spare's memory when its size fits, and a spare of another size is left alone.
TEST(JpegDecoder, DecodesIntoTheMemoryOfASpareOfTheSameSize) {
    const std::vector<std::uint8_t> bytes = encode(kVariants[0]);
    const Picture fresh = decodeOurs(bytes);
    Picture spare(fresh.width(), fresh.height(), 24);
    // A recognisable old content, so pixels the decoder failed to write would show up in the
    // comparison with fresh.
    std::fill(spare.data(), spare.data() + spare.byteSize(), 7);
    const std::uint8_t* memory = spare.data();
    std::optional<Picture> reused = decodeBaselineJpeg(bytes.data(), bytes.size(), &spare);
    ASSERT_TRUE(reused.has_value());
    EXPECT_EQ(memory, reused->data());
    EXPECT_EQ(compare(*reused, fresh).max, 0);
    // The result took over the spare's memory, which leaves the spare empty.
    EXPECT_TRUE(spare.empty());
    EXPECT_EQ(0u, spare.byteSize());

    // One column wider is enough to rule out reuse; the spare must then keep both its size and its
    // memory.
    Picture other(fresh.width() + 1, fresh.height(), 24);
    const std::uint8_t* otherMemory = other.data();
    reused = decodeBaselineJpeg(bytes.data(), bytes.size(), &other);
    ASSERT_TRUE(reused.has_value());
    EXPECT_NE(otherMemory, reused->data());
    EXPECT_EQ(fresh.width() + 1, other.width());
    EXPECT_EQ(otherMemory, other.data());
    EXPECT_EQ(compare(*reused, fresh).max, 0);
}

TEST(JpegDecoder, LeavesOtherKindsOfJpegToTheSystemCodec) {
    const Variant v = kVariants[12];
    const Variant wide411{"4:1:1", v.sample, v.x, v.y, v.w, v.h, 90, 4, 1};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"progressive", encode(v, true)},
        {"arithmetic coding", encode(v, false, true)},
        {"CMYK", encode(v, false, false, true)},
        {"4:1:1", encode(wide411)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // encode returns no bytes on failure, and an empty input being declined would prove
        // nothing about this kind of file.
        ASSERT_FALSE(c.bytes.empty());
        EXPECT_FALSE(decodeBaselineJpeg(c.bytes.data(), c.bytes.size()).has_value());
    }
    const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_FALSE(decodeBaselineJpeg(png, sizeof png).has_value());
}

TEST(JpegDecoder, TruncatedDataIsDamaged) {
    const std::vector<std::uint8_t> bytes = encode(kVariants[13]);
    // Up to the last byte of coded data every cut leaves blocks without their bits; only the
    // end-of-image marker may go missing.
    for (std::size_t len = 2; len + 2 < bytes.size(); len += 1 + len / 16) {
        SCOPED_TRACE(len);
        EXPECT_THROW(decodeBaselineJpeg(bytes.data(), len), JpegDamaged);
    }
    EXPECT_THROW(decodeBaselineJpeg(bytes.data(), bytes.size() - 3), JpegDamaged);
    EXPECT_TRUE(decodeBaselineJpeg(bytes.data(), bytes.size() - 2).has_value());
}

TEST(JpegDecoder, HostileHeadersAreRefusedBeforeAllocating) {
    std::vector<std::uint8_t> bytes = encode(kVariants[0]);
    const std::uint8_t marker[] = {0xFF, 0xC0};
    const auto sof = std::search(bytes.begin(), bytes.end(), std::begin(marker), std::end(marker));
    ASSERT_NE(sof, bytes.end());
    // Counted from the FF of the frame header, bytes 5 and 6 are the height and 7 and 8 the width,
    // high byte first: 0xEA60 is 60000. At 3 bytes per pixel that would take 10.8 billion bytes.
    sof[5] = sof[7] = 0xEA;  // 60000 × 60000
    sof[6] = sof[8] = 0x60;
    try {
        decodeBaselineJpeg(bytes.data(), bytes.size());
        ADD_FAILURE() << "a 60000 x 60000 frame was accepted";
    } catch (const JpegDamaged&) {
        ADD_FAILURE() << "a frame too large is not damage";
    } catch (const ImagingError& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos);
    }
}

TEST(JpegDecoder, MutatedDataDecodesDeclinesOrIsDamaged) {
    const std::vector<std::uint8_t> bytes = encode(kVariants[14]);
    // The fixed seed gives the same mutations on each run, so a failure can be repeated. The
    // unsigned product wraps, which is well defined.
    std::uint32_t seed = 77;
    int damaged = 0;
    for (int run = 0; run < 400; ++run) {
        std::vector<std::uint8_t> m = bytes;
        // Changes 1 to 6 bytes. Odd runs stay within the first 700 bytes, even runs may hit the
        // whole file.
        for (int k = 0; k < 1 + run % 6; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // The first few hundred bytes hold the tables and headers: hit them as often as the data.
            const std::size_t at = run % 2 ? seed % std::min<std::size_t>(m.size(), 700) : seed % m.size();
            m[at] = static_cast<std::uint8_t>(seed >> 24);
        }
        // Decoding, declining, JpegDamaged and another ImagingError are the accepted outcomes; a
        // different exception leaves the loop and fails the test.
        try {
            const std::optional<Picture> p = decodeBaselineJpeg(m.data(), m.size());
            if (p) {
                EXPECT_EQ(p->bitsPerPixel(), 24);
            }
        } catch (const JpegDamaged&) {
            ++damaged;
        } catch (const ImagingError&) {
            // a frame size changed beyond what a Picture may hold
        }
    }
    // Guards against a run in which no mutation was ever noticed as damage.
    EXPECT_GT(damaged, 0);
}
