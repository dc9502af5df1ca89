#include "Jpeg.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <exception>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

// libjpeg reports errors through a callback that must not return. It is left by longjmp back
// to the guard that started the call; between a guard and libjpeg there are only frames
// without destructors (the lambdas below hold plain pointers), so nothing is skipped that
// needed running. Everything that allocates in C++ happens outside the guards.

namespace zrv::imaging::jpeg {

namespace {

struct Failure {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool endOfData;     // the source ran out and gave libjpeg a made-up end-of-image marker
    bool dataMissing;   // the entropy decoder wanted bits past the end of the data
    bool outputDone;    // every row was produced: what is missing now is the end marker only
};

void onError(j_common_ptr info) {
    Failure* f = reinterpret_cast<Failure*>(info->err);
    (*info->err->format_message)(info, f->message);
    std::longjmp(f->jump, 1);
}

void onMessage(j_common_ptr info, int level) {
    if (level >= 0)
        return;  // trace messages
    Failure* f = reinterpret_cast<Failure*>(info->err);
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF)
        f->endOfData = true;
    if (f->outputDone || !info->is_decompressor)
        return;
    // Other damage (a bad code, a lost restart marker, a stray marker) is read on past, as the
    // system codec always did; data that ends before the frame is filled is refused. Huffman
    // decoding says so when it wants bits past the end-of-image marker (the file's own, or the
    // one the source makes up when the bytes run out); arithmetic decoding only by running out.
    const j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(info);
    if ((code == JWRN_HIT_MARKER && d->unread_marker == JPEG_EOI) || (d->arith_code && code == JWRN_JPEG_EOF)) {
        f->dataMissing = true;
        std::strcpy(f->message, "data ends before the frame is filled");
        std::longjmp(f->jump, 1);
    }
}

void prepare(Failure& f, jpeg_error_mgr*& err) {
    err = jpeg_std_error(&f.mgr);
    f.mgr.error_exit = onError;
    f.mgr.emit_message = onMessage;
    f.message[0] = 0;
    f.endOfData = f.dataMissing = f.outputDone = false;
}

// Runs `step` with libjpeg's errors caught; false when one was raised (f.message says which).
template <class Step>
bool guarded(Failure& f, Step step) {
    if (setjmp(f.jump))
        return false;
    step();
    return true;
}

[[noreturn]] void damaged(const Failure& f) {
    if (f.mgr.msg_code == JERR_IMAGE_TOO_BIG)  // a side beyond 65500
        throw ImagingError(std::string("picture too large: ") + f.message);
    throw JpegDamaged(std::string("damaged JPEG: ") + f.message);
}

struct Decompressor {
    jpeg_decompress_struct info{};
    Failure failure{};
    bool created = false;
    Decompressor() {
        prepare(failure, info.err);
        created = guarded(failure, [this] { jpeg_create_decompress(&info); });
        if (!created)
            throw ImagingError(std::string("starting the JPEG decoder failed: ") + failure.message);
    }
    ~Decompressor() {
        if (created)
            jpeg_destroy_decompress(&info);
    }
    // Up to the first scan's header.
    void readHeader(const std::uint8_t* data, std::size_t size) {
        jpeg_decompress_struct* d = &info;
        if (!guarded(failure, [=] {
                jpeg_mem_src(d, data, static_cast<unsigned long>(size));
                jpeg_read_header(d, TRUE);
            }))
            damaged(failure);
    }
};

// The least entropy-coded data a Huffman-coded frame can have: in sequential scans each block
// costs at least a DC code and an end-of-block code, one bit each; in progressive ones every
// block is visited by a DC scan (one bit). Arithmetic coding has no such floor.
std::int64_t leastScanBytes(const jpeg_decompress_struct& d) {
    if (d.arith_code)
        return 0;
    std::int64_t blocks = 0;
    for (int c = 0; c < d.num_components; ++c)
        blocks += static_cast<std::int64_t>(d.comp_info[c].width_in_blocks) * d.comp_info[c].height_in_blocks;
    return (d.progressive_mode ? blocks : 2 * blocks) / 8;
}

void checkFrame(const jpeg_decompress_struct& d, std::int64_t maxPixels) {
    const std::int64_t w = d.image_width, h = d.image_height;
    if (w * h > maxPixels || w * h > Picture::kMaxPixels || w > 65535 || h > 65535)
        throw ImagingError("picture too large: " + std::to_string(w) + " x " + std::to_string(h));
    if (static_cast<std::int64_t>(d.src->bytes_in_buffer) < leastScanBytes(d))
        throw JpegDamaged("damaged JPEG: too little scan data for a " + std::to_string(w) + " x " +
                          std::to_string(h) + " frame");
}

// Adobe's CMYK JPEGs store the inks inverted (255 is no ink): then each colour is ink × black.
void cmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, int width) {
    for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const int k = cmyk[3];
        bgr[0] = static_cast<std::uint8_t>((cmyk[2] * k + 127) / 255);
        bgr[1] = static_cast<std::uint8_t>((cmyk[1] * k + 127) / 255);
        bgr[2] = static_cast<std::uint8_t>((cmyk[0] * k + 127) / 255);
    }
}

// Where the encoder writes: one malloc'd buffer, doubled when full (freed by its owner).
struct Sink {
    jpeg_destination_mgr pub;
    unsigned char* buffer;
    std::size_t capacity;
    std::size_t length;

    static Sink* of(j_compress_ptr c) { return reinterpret_cast<Sink*>(c->dest); }
    static void start(j_compress_ptr c) {
        Sink* s = of(c);
        s->pub.next_output_byte = s->buffer;
        s->pub.free_in_buffer = s->capacity;
    }
    static boolean grow(j_compress_ptr c) {
        Sink* s = of(c);
        unsigned char* more = static_cast<unsigned char*>(std::realloc(s->buffer, 2 * s->capacity));
        if (!more)
            ERREXIT1(c, JERR_OUT_OF_MEMORY, 10);
        s->buffer = more;
        s->pub.next_output_byte = more + s->capacity;
        s->pub.free_in_buffer = s->capacity;
        s->capacity *= 2;
        return TRUE;
    }
    static void finish(j_compress_ptr c) {
        Sink* s = of(c);
        s->length = s->capacity - s->pub.free_in_buffer;
    }
};

}  // namespace

bool looksLikeJpeg(const std::uint8_t* data, std::size_t size) {
    return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

Picture decode(const std::uint8_t* data, std::size_t size, const DecodeOptions& options, Picture* reuse) {
    if (!looksLikeJpeg(data, size))
        throw JpegDamaged("damaged JPEG: no start of image");
    Decompressor dec;
    jpeg_decompress_struct* d = &dec.info;
    dec.readHeader(data, size);
    checkFrame(*d, options.maxPixels);

    const bool cmyk = d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK;
    d->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    d->scale_num = 1;
    d->scale_denom = static_cast<unsigned>(std::clamp(options.scaleDown, 1, 8));
    if (options.fast) {
        d->dct_method = JDCT_IFAST;
        d->do_fancy_upsampling = FALSE;
    }
    // libjpeg's own buffers (a progressive frame's coefficients) stay within what the frame
    // may need; beyond that it stops with an error rather than allocating on.
    d->mem->max_memory_to_use = static_cast<long>(std::min<std::int64_t>(
        static_cast<std::int64_t>(d->image_width) * d->image_height * 8 + (16 << 20), 0x7FFFFFFF));
    if (!guarded(dec.failure, [=] { jpeg_start_decompress(d); }))
        damaged(dec.failure);

    const int w = static_cast<int>(d->output_width), h = static_cast<int>(d->output_height);
    Picture picture;
    if (reuse && reuse->width() == w && reuse->height() == h && reuse->bitsPerPixel() == 24)
        picture = std::move(*reuse);
    else
        picture = Picture::unfilled(w, h, 24);
    std::vector<JSAMPROW> rows(static_cast<std::size_t>(h));
    const int pad = picture.stride() - 3 * w;
    for (int y = 0; y < h; ++y) {
        rows[y] = picture.row(y);
        if (pad)
            std::memset(picture.row(y) + 3 * w, 0, pad);
    }
    std::vector<std::uint8_t> cmykRows;
    if (cmyk)
        cmykRows.resize(static_cast<std::size_t>(w) * 4 * d->rec_outbuf_height);

    JSAMPROW* rowTable = rows.data();
    std::uint8_t* cmykBuffer = cmykRows.data();
    Failure* failure = &dec.failure;
    const bool ok = guarded(dec.failure, [=] {
        if (!cmyk) {
            while (d->output_scanline < d->output_height)
                jpeg_read_scanlines(d, rowTable + d->output_scanline, d->output_height - d->output_scanline);
        } else {
            JSAMPROW tmp[16];
            const int n = std::min(d->rec_outbuf_height, 16);
            for (int i = 0; i < n; ++i)
                tmp[i] = cmykBuffer + static_cast<std::size_t>(w) * 4 * i;
            while (d->output_scanline < d->output_height) {
                const JDIMENSION first = d->output_scanline;
                const JDIMENSION got = jpeg_read_scanlines(d, tmp, static_cast<JDIMENSION>(n));
                for (JDIMENSION i = 0; i < got; ++i)
                    cmykRowToBgr(tmp[i], rowTable[first + i], w);
            }
        }
        failure->outputDone = true;
        jpeg_finish_decompress(d);
    });
    if (!ok && !dec.failure.outputDone) {
        // The picture's memory goes back to the caller's spare when it came from there.
        if (reuse && reuse->empty())
            *reuse = std::move(picture);
        damaged(dec.failure);
    }
    return picture;
}

int clampQuality(int quality) { return std::clamp(quality, 1, 100); }

bool halvesChroma(int quality) { return clampQuality(quality) < kFullChromaQuality; }

namespace {

// Baseline JFIF of a w × h picture whose rows `fetch` (bool(JSAMPROW* rows, int first, int
// count)) supplies a few at a time as 24-bit BGR or 8-bit grey; false from fetch abandons the
// encoding (the fetcher has said why in `why`). The fetcher runs inside the encoder's guard:
// it holds plain pointers only and guards any libjpeg call of its own.
template <class Fetch>
std::vector<std::uint8_t> encodeRows(int w, int h, bool colour, int quality, Fetch fetch, const char* why) {
    const int q = clampQuality(quality);
    constexpr int kStrip = 16;
    JSAMPROW strip[kStrip];

    jpeg_compress_struct info{};
    Failure failure{};
    prepare(failure, info.err);
    // The output starts at a size most pictures fit and doubles when one does not.
    Sink sink{};
    sink.capacity = static_cast<std::size_t>(w) * h * (colour ? 3 : 1) / 3 + 65536;
    sink.buffer = static_cast<unsigned char*>(std::malloc(sink.capacity));
    if (!sink.buffer)
        throw ImagingError("out of memory encoding a JPEG");
    sink.pub.init_destination = Sink::start;
    sink.pub.empty_output_buffer = Sink::grow;
    sink.pub.term_destination = Sink::finish;

    jpeg_compress_struct* c = &info;
    Sink* sinkp = &sink;
    JSAMPROW* rowTable = strip;
    bool created = false, fetched = true;
    bool* createdp = &created;
    bool* fetchedp = &fetched;
    const bool ok = guarded(failure, [=] {
        jpeg_create_compress(c);
        *createdp = true;
        c->dest = &sinkp->pub;
        c->image_width = static_cast<JDIMENSION>(w);
        c->image_height = static_cast<JDIMENSION>(h);
        c->input_components = colour ? 3 : 1;
        c->in_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
        jpeg_set_defaults(c);
        jpeg_set_quality(c, q, TRUE);
        if (colour) {
            const int luma = halvesChroma(q) ? 2 : 1;
            c->comp_info[0].h_samp_factor = c->comp_info[0].v_samp_factor = luma;
            c->comp_info[1].h_samp_factor = c->comp_info[1].v_samp_factor = 1;
            c->comp_info[2].h_samp_factor = c->comp_info[2].v_samp_factor = 1;
        }
        c->dct_method = JDCT_ISLOW;
        jpeg_start_compress(c, TRUE);
        while (c->next_scanline < c->image_height) {
            const int first = static_cast<int>(c->next_scanline);
            const int n = std::min(kStrip, h - first);
            if (!fetch(rowTable, first, n)) {
                *fetchedp = false;
                return;
            }
            jpeg_write_scanlines(c, rowTable, static_cast<JDIMENSION>(n));
        }
        jpeg_finish_compress(c);
    });
    std::vector<std::uint8_t> bytes;
    if (ok && fetched)
        bytes.assign(sink.buffer, sink.buffer + sink.length);
    if (created)
        jpeg_destroy_compress(&info);
    std::free(sink.buffer);
    if (!ok)
        throw ImagingError(std::string("encoding a JPEG failed: ") + failure.message);
    if (!fetched)
        throw JpegDamaged(std::string("damaged JPEG: ") + why);
    return bytes;
}

// A decoder set up as decode sets it up for a whole frame at 1/scaleDown, started.
void startDecoding(Decompressor& dec, const std::uint8_t* data, std::size_t size, int scaleDown,
                   std::int64_t maxPixels, bool& cmyk) {
    if (!looksLikeJpeg(data, size))
        throw JpegDamaged("damaged JPEG: no start of image");
    jpeg_decompress_struct* d = &dec.info;
    dec.readHeader(data, size);
    checkFrame(*d, maxPixels);
    cmyk = d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK;
    d->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    d->scale_num = 1;
    d->scale_denom = static_cast<unsigned>(std::clamp(scaleDown, 1, 8));
    d->mem->max_memory_to_use = static_cast<long>(std::min<std::int64_t>(
        static_cast<std::int64_t>(d->image_width) * d->image_height * 8 + (16 << 20), 0x7FFFFFFF));
    if (!guarded(dec.failure, [=] { jpeg_start_decompress(d); }))
        damaged(dec.failure);
}

}  // namespace

std::vector<std::uint8_t> encode(const Picture& picture, int quality) {
    if (picture.empty())
        throw ImagingError("no picture to encode");
    const Picture* p = &picture;
    return encodeRows(picture.width(), picture.height(), picture.bitsPerPixel() == 24, quality,
                      [p](JSAMPROW* rows, int first, int count) {
                          for (int i = 0; i < count; ++i)
                              rows[i] = const_cast<JSAMPROW>(p->row(first + i));
                          return true;
                      },
                      "");
}

FrameInfo readFrameInfo(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels) {
    if (!looksLikeJpeg(data, size))
        throw JpegDamaged("damaged JPEG: no start of image");
    Decompressor dec;
    dec.readHeader(data, size);
    checkFrame(dec.info, maxPixels);
    return {static_cast<int>(dec.info.image_width), static_cast<int>(dec.info.image_height)};
}

Picture decodeRegion(const std::uint8_t* data, std::size_t size, int scaleDown, int left, int top, int right,
                     int bottom, std::int64_t maxPixels) {
    Decompressor dec;
    bool cmyk = false;
    startDecoding(dec, data, size, scaleDown, maxPixels, cmyk);
    jpeg_decompress_struct* d = &dec.info;
    const int ow = static_cast<int>(d->output_width), oh = static_cast<int>(d->output_height);
    left = std::clamp(left, 0, ow), right = std::clamp(right, left, ow);
    top = std::clamp(top, 0, oh), bottom = std::clamp(bottom, top, oh);
    if (right <= left || bottom <= top)
        throw ImagingError("empty region to decode");
    Picture out = Picture::unfilled(right - left, bottom - top, 24);
    const int pad = out.stride() - 3 * out.width();
    if (pad)
        for (int y = 0; y < out.height(); ++y)
            std::memset(out.row(y) + 3 * out.width(), 0, pad);

    // The columns are cut where the transform's blocks allow (at or left of `left`).
    JDIMENSION xoff = static_cast<JDIMENSION>(left), cw = static_cast<JDIMENSION>(right - left);
    JDIMENSION* xoffp = &xoff;
    JDIMENSION* cwp = &cw;
    if (!guarded(dec.failure, [=] { jpeg_crop_scanline(d, xoffp, cwp); }))
        damaged(dec.failure);
    const int channels = cmyk ? 4 : 3;
    const int n = std::min(d->rec_outbuf_height, 16);
    std::vector<std::uint8_t> rowBuffer(static_cast<std::size_t>(cw) * channels * n);
    std::uint8_t* buffer = rowBuffer.data();
    Picture* o = &out;
    const int skipColumns = left - static_cast<int>(xoff);
    const bool ok = guarded(dec.failure, [=] {
        JSAMPROW tmp[16];
        for (int i = 0; i < n; ++i)
            tmp[i] = buffer + static_cast<std::size_t>(cw) * channels * i;
        if (top > 0)
            jpeg_skip_scanlines(d, static_cast<JDIMENSION>(top));
        while (static_cast<int>(d->output_scanline) < bottom) {
            const int first = static_cast<int>(d->output_scanline);
            const int got = static_cast<int>(jpeg_read_scanlines(d, tmp, static_cast<JDIMENSION>(n)));
            for (int i = 0; i < got; ++i) {
                const int y = first + i;
                if (y < top || y >= bottom)
                    continue;
                const std::uint8_t* from = tmp[i] + static_cast<std::size_t>(skipColumns) * channels;
                if (cmyk)
                    cmykRowToBgr(from, o->row(y - top), o->width());
                else
                    std::memcpy(o->row(y - top), from, static_cast<std::size_t>(o->width()) * 3);
            }
        }
    });
    if (!ok)
        damaged(dec.failure);
    return out;
}

namespace {

// The picture of a w × h picture's 2 × 2 averages, its row padding zeroed (halveRows fills the rest).
Picture halfSizeOf(int w, int h) {
    Picture half = Picture::unfilled((w + 1) / 2, (h + 1) / 2, 24);
    const int pad = half.stride() - 3 * half.width();
    if (pad)
        for (int y = 0; y < half.height(); ++y)
            std::memset(half.row(y) + 3 * half.width(), 0, pad);
    return half;
}

// Rows [first, first + count) of a picture w wide (BGR, `stride` apart from `rows`) into the
// 2 × 2 averages of `half`; `first` is even.
void halveRows(const std::uint8_t* rows, std::size_t stride, int w, int first, int count, Picture& half) {
    for (int i = 0; i < count; i += 2) {
        const std::uint8_t* a = rows + i * stride;
        const std::uint8_t* b = i + 1 < count ? a + stride : a;
        std::uint8_t* d = half.row((first + i) / 2);
        const int pairs = w / 2;
        for (int x = 0; x < pairs; ++x, a += 6, b += 6, d += 3) {
            d[0] = static_cast<std::uint8_t>((a[0] + a[3] + b[0] + b[3] + 2) >> 2);
            d[1] = static_cast<std::uint8_t>((a[1] + a[4] + b[1] + b[4] + 2) >> 2);
            d[2] = static_cast<std::uint8_t>((a[2] + a[5] + b[2] + b[5] + 2) >> 2);
        }
        if (w % 2)
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<std::uint8_t>((a[k] + b[k] + 1) >> 1);
    }
}

}  // namespace

std::vector<std::uint8_t> reencode(const std::uint8_t* data, std::size_t size, int quality, std::int64_t maxPixels,
                                   Picture* half) {
    Decompressor dec;
    bool cmyk = false;
    startDecoding(dec, data, size, 1, maxPixels, cmyk);
    jpeg_decompress_struct* d = &dec.info;
    const int w = static_cast<int>(d->output_width), h = static_cast<int>(d->output_height);
    // Rows for one strip of the encoder (16) plus what the decoder may give beyond it.
    constexpr int kRows = 32;
    const std::size_t bgrStride = static_cast<std::size_t>(w) * 3;
    std::vector<std::uint8_t> bgr(bgrStride * kRows);
    std::vector<std::uint8_t> cmykRows(cmyk ? static_cast<std::size_t>(w) * 4 * 16 : 0);
    std::uint8_t* bgrBuffer = bgr.data();
    std::uint8_t* cmykBuffer = cmykRows.data();
    Failure* failure = &dec.failure;
    const int n = std::min(d->rec_outbuf_height, 16);
    if (half)
        *half = halfSizeOf(w, h);
    // Rows decoded and not yet handed on: [held, decoded) of the frame, at bgr rows
    // (row − held) + offset.
    struct Held {
        int first = 0, count = 0;
    } held;
    Held* hp = &held;
    auto fetch = [=](JSAMPROW* rows, int first, int count) {
        // Rows still held move to the front; then decode until `count` rows from `first` are in.
        if (hp->first != first) {
            const int keep = hp->first + hp->count - first;
            if (keep > 0)
                std::memmove(bgrBuffer, bgrBuffer + (first - hp->first) * bgrStride, keep * bgrStride);
            hp->first = first;
            hp->count = std::max(0, keep);
        }
        const bool ok = guarded(*failure, [=] {
            while (hp->count < count) {
                JSAMPROW out[16];
                for (int i = 0; i < n; ++i)
                    out[i] = cmyk ? cmykBuffer + static_cast<std::size_t>(w) * 4 * i
                                  : bgrBuffer + (hp->count + i) * bgrStride;
                const int got = static_cast<int>(jpeg_read_scanlines(d, out, static_cast<JDIMENSION>(n)));
                if (cmyk)
                    for (int i = 0; i < got; ++i)
                        cmykRowToBgr(out[i], bgrBuffer + (hp->count + i) * bgrStride, w);
                hp->count += got;
                if (got == 0)
                    break;
            }
            if (d->output_scanline == d->output_height) {
                failure->outputDone = true;
                jpeg_finish_decompress(d);
            }
        });
        if (!ok && !failure->outputDone)
            return false;
        if (hp->count < count)
            return false;
        for (int i = 0; i < count; ++i)
            rows[i] = bgrBuffer + i * bgrStride;
        if (half)
            halveRows(bgrBuffer, bgrStride, w, first, count, *half);
        return true;
    };
    return encodeRows(w, h, true, quality, fetch, dec.failure.message);
}

std::vector<std::uint8_t> reencodeTurned(const std::uint8_t* data, std::size_t size, int quality, int turns,
                                         std::int64_t maxPixels, Picture* half, std::size_t bandBytes) {
    turns = ((turns % 4) + 4) % 4;
    if (turns == 0)
        return reencode(data, size, quality, maxPixels, half);
    const FrameInfo frame = readFrameInfo(data, size, maxPixels);
    const int w = frame.width, h = frame.height;
    const bool quarter = turns != 2;
    const int ow = quarter ? h : w, oh = quarter ? w : h;
    // Output rows per band: a multiple of the encoder's 16-row strips, so no strip spans two.
    const std::size_t lineBytes = 3u * static_cast<std::size_t>(ow);
    const int band = std::max(16, static_cast<int>(std::min<std::size_t>(bandBytes / lineBytes, 1u << 20)) / 16 * 16);
    // Decoded a little wider than the band: the chroma upsampling at a band's edge reads its
    // neighbours, so the margin makes the band's own pixels those of the whole decode.
    constexpr int kMargin = 16;
    if (half)
        *half = halfSizeOf(ow, oh);
    struct Band {
        Picture pixels;
        int firstRow = 0, rows = 0;  // the output rows it gives
        int left = 0, top = 0;       // where `pixels` lies in the source
    } current;
    std::vector<std::uint8_t> strip(lineBytes * 16);
    std::exception_ptr failed;
    auto load = [&](int firstRow) {
        const int rows = std::min(band, oh - firstRow);
        // The source lines of output rows [firstRow, firstRow + rows).
        int a, b;
        if (turns == 1) a = firstRow, b = firstRow + rows;                  // columns, left to right
        else if (turns == 3) a = w - firstRow - rows, b = w - firstRow;     // columns, right to left
        else a = h - firstRow - rows, b = h - firstRow;                     // rows, bottom up
        const int extent = quarter ? w : h;
        const int from = std::max(0, a - kMargin), to = std::min(extent, b + kMargin);
        current.pixels = Picture();
        current.pixels = quarter ? decodeRegion(data, size, 1, from, 0, to, h, maxPixels)
                                 : decodeRegion(data, size, 1, 0, from, w, to, maxPixels);
        current.firstRow = firstRow;
        current.rows = rows;
        current.left = quarter ? from : 0;
        current.top = quarter ? 0 : from;
    };
    auto fetch = [&](JSAMPROW* rows, int first, int count) {
        try {
            for (int i = 0; i < count; ++i) {
                const int r = first + i;
                if (r >= current.firstRow + current.rows || current.pixels.empty())
                    load(r);
                std::uint8_t* out = strip.data() + lineBytes * i;
                const Picture& p = current.pixels;
                if (turns == 2) {
                    const std::uint8_t* from = p.row(h - 1 - r - current.top) + 3 * (w - 1);
                    for (int x = 0; x < ow; ++x, from -= 3, out += 3)
                        out[0] = from[0], out[1] = from[1], out[2] = from[2];
                } else {
                    // Clockwise: output row r is source column r read bottom-up; counterclockwise:
                    // source column w − 1 − r read top-down.
                    const int column = (turns == 1 ? r : w - 1 - r) - current.left;
                    const std::ptrdiff_t step = turns == 1 ? -static_cast<std::ptrdiff_t>(p.stride()) : p.stride();
                    const std::uint8_t* from = (turns == 1 ? p.row(h - 1) : p.row(0)) + 3 * column;
                    for (int x = 0; x < ow; ++x, from += step, out += 3)
                        out[0] = from[0], out[1] = from[1], out[2] = from[2];
                }
                rows[i] = strip.data() + lineBytes * i;
            }
            if (half)
                halveRows(strip.data(), lineBytes, ow, first, count, *half);
            return true;
        } catch (...) {
            // Nothing may leave through the encoder: the failure is raised again after it.
            failed = std::current_exception();
            return false;
        }
    };
    try {
        return encodeRows(ow, oh, true, quality, fetch, "");
    } catch (...) {
        if (failed)
            std::rethrow_exception(failed);
        throw;
    }
}

std::shared_ptr<const StillJpeg> StillJpeg::keep(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels) {
    const FrameInfo frame = readFrameInfo(data, size, maxPixels);
    const int longer = std::max(frame.width, frame.height);
    if (longer < kKeptFrom)
        return nullptr;
    int by = 2;
    while (by < 8 && longer / (2 * by) >= kReducedAtLeast)
        by *= 2;
    std::shared_ptr<StillJpeg> still(new StillJpeg);
    DecodeOptions o;
    o.maxPixels = maxPixels;
    o.scaleDown = by;
    still->reduced_ = decode(data, size, o);
    still->bytes_.assign(data, data + size);
    still->width_ = frame.width;
    still->height_ = frame.height;
    still->by_ = by;
    still->maxPixels_ = maxPixels;
    return still;
}

std::shared_ptr<const StillJpeg> StillJpeg::reencoded(const std::uint8_t* data, std::size_t size, int quality,
                                                      std::int64_t maxPixels, int turns) {
    FrameInfo frame = readFrameInfo(data, size, maxPixels);
    if (std::max(frame.width, frame.height) < kKeptFrom)
        return nullptr;
    if (turns % 2)
        std::swap(frame.width, frame.height);
    std::shared_ptr<StillJpeg> still(new StillJpeg);
    still->bytes_ = reencodeTurned(data, size, quality, turns, maxPixels, &still->reduced_);
    // A quarter of the still's size to show and search: the view and the face search need
    // no more, and read a quarter of the bytes.
    const Picture& half = still->reduced_;
    Picture& quarter = still->shown_;
    quarter = halfSizeOf(half.width(), half.height());
    halveRows(half.data(), static_cast<std::size_t>(half.stride()), half.width(), 0, half.height(), quarter);
    still->width_ = frame.width;
    still->height_ = frame.height;
    still->by_ = 2;
    still->maxPixels_ = maxPixels;
    return still;
}

StillSource::Pixels StillJpeg::pixels(int largestBy, int x0, int y0, int x1, int y1, Picture& storage) const {
    if (largestBy >= by_)
        return {&reduced_, by_, 0, 0};
    int by = 1;
    while (2 * by <= largestBy)
        by *= 2;
    const int sx0 = x0 / by, sy0 = y0 / by, sx1 = (x1 + by - 1) / by, sy1 = (y1 + by - 1) / by;
    storage = decodeRegion(bytes_.data(), bytes_.size(), by, sx0, sy0, sx1, sy1, maxPixels_);
    return {&storage, by, sx0, sy0};
}

EyePair StillJpeg::onWhole(const EyePair& e, int by) {
    if (by == 1)
        return e;
    // Pixel centres: reduced x stands for still (x + 0.5) × by − 0.5. From where the finder
    // placed the eyes when the pixels are those places rounded (a step after the finder may
    // have moved them), else from the pixels.
    const int pixels[4] = {e.x1, e.y1, e.x2, e.y2};
    bool placed = e.placed;
    for (int k = 0; k < 4; ++k)
        placed = placed && std::lround(e.at[k]) == pixels[k];
    EyePair s;
    int* whole[4] = {&s.x1, &s.y1, &s.x2, &s.y2};
    for (int k = 0; k < 4; ++k) {
        s.at[k] = ((placed ? e.at[k] : pixels[k]) + 0.5) * by - 0.5;
        *whole[k] = static_cast<int>(std::lround(s.at[k]));
    }
    s.placed = true;
    s.faceLeft = e.faceLeft * by, s.faceTop = e.faceTop * by;
    s.faceRight = e.faceRight * by + by - 1, s.faceBottom = e.faceBottom * by + by - 1;
    s.eyeDistance = static_cast<int>(std::hypot(double(s.x2 - s.x1), double(s.y2 - s.y1)));
    return s;
}

Picture StillJpeg::decodeWhole() const {
    DecodeOptions o;
    o.maxPixels = maxPixels_;
    return decode(bytes_.data(), bytes_.size(), o);
}

}  // namespace zrv::imaging::jpeg
