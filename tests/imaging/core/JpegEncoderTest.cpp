// The JPEG encoder against an independent decoder (the system's libjpeg): what it reads back is
// the picture, at the fidelity and with the tables and sampling the quality calls for.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "SampleLoader.h"
#include "core/JpegEncoder.h"

using namespace zrv::imaging;

namespace {

struct Decoded {
    Picture picture;  // 24-bit for colour files, 8-bit for grey ones
    int components = 0;
    int lumaSampling[2] = {0, 0};  // horizontal, vertical factor of the first component
    bool jfif = false;
    int quant[2][64] = {};  // natural order, as the file carries them
};

struct ErrorJump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }

// Decodes with libjpeg; a file it refuses fails the test.
Decoded decode(const std::vector<std::uint8_t>& bytes) {
    Decoded d;
    jpeg_decompress_struct info{};
    ErrorJump err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onError;
    err.mgr.emit_message = [](j_common_ptr c, int level) {
        if (level < 0)  // a warning: corrupt data the decoder got past
            onError(c);
    };
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        ADD_FAILURE() << "libjpeg refused the file";
        return Decoded{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    d.components = info.num_components;
    d.lumaSampling[0] = info.comp_info[0].h_samp_factor;
    d.lumaSampling[1] = info.comp_info[0].v_samp_factor;
    d.jfif = info.saw_JFIF_marker && info.JFIF_major_version == 1 && info.JFIF_minor_version == 1 &&
             info.density_unit == 0 && info.X_density == 1 && info.Y_density == 1;
    for (int t = 0; t < 2; ++t)
        if (info.quant_tbl_ptrs[t])
            for (int i = 0; i < 64; ++i)
                d.quant[t][i] = info.quant_tbl_ptrs[t]->quantval[i];
    const bool colour = info.num_components == 3;
    info.out_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    d.picture = Picture(static_cast<int>(info.output_width), static_cast<int>(info.output_height), colour ? 24 : 8);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = d.picture.row(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return d;
}

double psnr(const Picture& a, const Picture& b) {
    double sum = 0;
    const int n = a.width() * a.channels();
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < n; ++x) {
            const double d = a.row(y)[x] - b.row(y)[x];
            sum += d * d;
        }
    const double mse = sum / (static_cast<double>(n) * a.height());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

int largestDifference(const Picture& a, const Picture& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * a.channels(); ++x)
            worst = std::max(worst, std::abs(a.row(y)[x] - b.row(y)[x]));
    return worst;
}

Picture crop(const Picture& p, int x0, int y0, int w, int h) {
    Picture c(w, h, p.bitsPerPixel());
    for (int y = 0; y < h; ++y)
        std::copy_n(p.row(y0 + y) + x0 * p.channels(), w * p.channels(), c.row(y));
    return c;
}

const Picture& portrait() {
    static const Picture p = zrv::imaging::testing::loadSample("grace_hopper.jpg");
    return p;
}

}  // namespace

// Fidelity and size both rise with quality; the floors (decibels over all three channels) lie
// about 2 dB under what the encoder gives. The portrait was itself a JPEG (about quality 80,
// 4:2:0), so qualities near its own reproduce it unusually well; the astronaut never was one.
TEST(JpegEncoder, FidelityAndSizeRiseWithQualityOnTheSamples) {
    struct Case {
        int quality;
        double portraitFloor, astronautFloor;
    };
    const Case cases[] = {{10, 25.0, 25.0}, {30, 28.5, 28.5}, {50, 30.5, 30.0}, {75, 39.0, 32.0},
                          {89, 43.0, 34.5}, {90, 45.5, 36.5}, {95, 46.5, 39.0}, {100, 52.0, 49.0}};
    for (const char* name : {"grace_hopper.jpg", "astronaut.png"}) {
        const Picture original = zrv::imaging::testing::loadSample(name);
        const bool isPortrait = std::string(name) == "grace_hopper.jpg";
        double lastPsnr = 0;
        std::size_t lastSize = 0;
        for (const Case& c : cases) {
            const std::vector<std::uint8_t> jpeg = jpeg::encode(original, c.quality);
            const Decoded d = decode(jpeg);
            ASSERT_EQ(d.picture.width(), original.width());
            ASSERT_EQ(d.picture.height(), original.height());
            ASSERT_EQ(d.components, 3);
            EXPECT_TRUE(d.jfif);
            const double db = psnr(d.picture, original);
            std::printf("%s q%d: %zu bytes, %.2f dB\n", name, c.quality, jpeg.size(), db);
            EXPECT_GE(db, isPortrait ? c.portraitFloor : c.astronautFloor) << name << " q" << c.quality;
            EXPECT_GT(db, lastPsnr) << name << " q" << c.quality;
            EXPECT_GT(jpeg.size(), lastSize) << name << " q" << c.quality;
            lastPsnr = db;
            lastSize = jpeg.size();
        }
    }
}

// The tables in the file are libjpeg's own scaling of the same Annex K tables (jpeg_set_quality
// with baseline limits), so the two implementations of the rule must agree step for step.
TEST(JpegEncoder, QuantisationTablesAreTheStandardTablesScaledByQuality) {
    const Picture sample = crop(portrait(), 100, 100, 64, 48);
    for (int quality : {1, 10, 25, 50, 75, 89, 90, 97, 100}) {
        jpeg_compress_struct ref{};
        jpeg_error_mgr err{};
        ref.err = jpeg_std_error(&err);
        jpeg_create_compress(&ref);
        ref.in_color_space = JCS_RGB;
        ref.input_components = 3;
        jpeg_set_defaults(&ref);
        jpeg_set_quality(&ref, quality, TRUE);

        const Decoded d = decode(jpeg::encode(sample, quality));
        for (int t = 0; t < 2; ++t) {
            const std::array<std::uint8_t, 64> ours = jpeg::quantisationTable(t, quality);
            for (int i = 0; i < 64; ++i) {
                ASSERT_EQ(d.quant[t][i], ref.quant_tbl_ptrs[t]->quantval[i])
                    << "q" << quality << " table " << t << " #" << i;
                ASSERT_EQ(ours[i], d.quant[t][i]);
            }
        }
        jpeg_destroy_compress(&ref);
    }
    EXPECT_EQ(jpeg::quantisationTable(0, 50)[0], 16);  // Annex K as printed
    EXPECT_EQ(jpeg::quantisationTable(1, 50)[63], 99);
    EXPECT_EQ(jpeg::quantisationTable(0, 100)[63], 1);
    EXPECT_EQ(jpeg::quantisationTable(1, 1)[0], 255);  // baseline's largest step
}

// Chroma is halved both ways below quality 90 and kept whole from there; out-of-range
// qualities are clamped to 1–100.
TEST(JpegEncoder, ChromaSamplingFollowsQualityAndQualityIsClamped) {
    const Picture sample = crop(portrait(), 150, 150, 40, 40);
    const struct {
        int quality, factor;
    } cases[] = {{1, 2}, {75, 2}, {89, 2}, {90, 1}, {100, 1}};
    for (const auto& c : cases) {
        const Decoded d = decode(jpeg::encode(sample, c.quality));
        EXPECT_EQ(d.lumaSampling[0], c.factor) << c.quality;
        EXPECT_EQ(d.lumaSampling[1], c.factor) << c.quality;
        EXPECT_EQ(jpeg::halvesChroma(c.quality), c.factor == 2);
    }
    EXPECT_EQ(jpeg::encode(sample, 0), jpeg::encode(sample, 1));
    EXPECT_EQ(jpeg::encode(sample, -40), jpeg::encode(sample, 1));
    EXPECT_EQ(jpeg::encode(sample, 250), jpeg::encode(sample, 100));
    EXPECT_THROW(jpeg::encode(Picture(), 90), ImagingError);
}

// Sizes that fill no whole block or MCU, colour and grey, through both samplings: the decoder
// gets back the exact size and the picture, edges included.
TEST(JpegEncoder, AnySizeAndGreyPicturesDecodeToThePicture) {
    const struct {
        int w, h, bpp;
    } sizes[] = {{1, 1, 24}, {7, 5, 24}, {17, 9, 24}, {333, 251, 24}, {1, 1, 8}, {17, 9, 8}, {333, 251, 8}};
    const struct {
        int quality;
        double floor;
    } qualities[] = {{50, 30.0}, {90, 42.0}, {100, 50.0}};
    for (const auto& s : sizes) {
        Picture picture = crop(portrait(), 120, 160, s.w, s.h);
        if (s.bpp == 8)
            picture = picture.toGrey();
        for (const auto& q : qualities) {
            const Decoded d = decode(jpeg::encode(picture, q.quality));
            ASSERT_EQ(d.picture.width(), s.w);
            ASSERT_EQ(d.picture.height(), s.h);
            ASSERT_EQ(d.components, s.bpp == 24 ? 3 : 1);
            EXPECT_GE(psnr(d.picture, picture), q.floor) << s.w << "x" << s.h << "/" << s.bpp << " q" << q.quality;
        }
    }
}

// Blocks past the right and bottom edge repeat the last column and row: a flat picture whose
// size fills no block decodes flat (zeros there would ring into the edge pixels), off its
// colour by no more than the quantisation of the DC alone.
TEST(JpegEncoder, EdgeBlocksRepeatTheLastRowAndColumn) {
    for (int bpp : {24, 8})
        for (int quality : {20, 75, 95}) {
            Picture flat(13, 11, bpp);
            const int c = flat.channels();
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 13 * c; ++x)
                    flat.row(y)[x] = static_cast<std::uint8_t>(bpp == 8 ? 200 : 60 + 70 * (x % 3));
            const Decoded d = decode(jpeg::encode(flat, quality));
            ASSERT_EQ(d.picture.width(), 13);
            for (int k = 0; k < c; ++k) {
                int lo = 255, hi = 0;
                for (int y = 0; y < 11; ++y)
                    for (int x = 0; x < 13; ++x) {
                        lo = std::min<int>(lo, d.picture.row(y)[x * c + k]);
                        hi = std::max<int>(hi, d.picture.row(y)[x * c + k]);
                    }
                EXPECT_LE(hi - lo, 1) << bpp << " q" << quality << " channel " << k;
            }
            EXPECT_LE(largestDifference(d.picture, flat), quality >= 75 ? 2 : 6) << bpp << " q" << quality;
        }
}

// Very long sides, one pixel the other way: 65500, the longest libjpeg decodes (the format and
// the encoder go to 65535, the longest side a picture may have).
TEST(JpegEncoder, LongestRowsAndColumns) {
    for (const auto& s : {std::pair<int, int>{65500, 1}, std::pair<int, int>{1, 65500}})
        for (int bpp : {24, 8}) {
            Picture p(s.first, s.second, bpp);
            for (int y = 0; y < s.second; ++y)
                for (int x = 0; x < s.first * p.channels(); ++x) {
                    const int t = (x / p.channels() + y) / 2 % 400;  // a slow triangle wave
                    p.row(y)[x] = static_cast<std::uint8_t>(20 + (t < 200 ? t : 400 - t));
                }
            const Decoded d = decode(jpeg::encode(p, 85));
            ASSERT_EQ(d.picture.width(), s.first);
            ASSERT_EQ(d.picture.height(), s.second);
            EXPECT_LE(largestDifference(d.picture, p), 4) << s.first << "x" << s.second << "/" << bpp;
        }
}
