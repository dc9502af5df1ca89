#include "Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

std::vector<std::uint8_t> encode(const Picture& picture, int quality) {
    if (picture.empty())
        throw ImagingError("no picture to encode");
    const int q = clampQuality(quality);
    const bool colour = picture.bitsPerPixel() == 24;
    const int w = picture.width(), h = picture.height();

    std::vector<JSAMPROW> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[y] = const_cast<JSAMPROW>(picture.row(y));

    jpeg_compress_struct info{};
    Failure failure{};
    prepare(failure, info.err);
    // The output starts at a size most pictures fit and doubles when one does not.
    Sink sink{};
    sink.capacity = static_cast<std::size_t>(w) * h * picture.channels() / 3 + 65536;
    sink.buffer = static_cast<unsigned char*>(std::malloc(sink.capacity));
    if (!sink.buffer)
        throw ImagingError("out of memory encoding a JPEG");
    sink.pub.init_destination = Sink::start;
    sink.pub.empty_output_buffer = Sink::grow;
    sink.pub.term_destination = Sink::finish;

    jpeg_compress_struct* c = &info;
    Sink* sinkp = &sink;
    JSAMPROW* rowTable = rows.data();
    bool created = false;
    bool* createdp = &created;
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
        while (c->next_scanline < c->image_height)
            jpeg_write_scanlines(c, rowTable + c->next_scanline, c->image_height - c->next_scanline);
        jpeg_finish_compress(c);
    });
    std::vector<std::uint8_t> bytes;
    if (ok)
        bytes.assign(sink.buffer, sink.buffer + sink.length);
    if (created)
        jpeg_destroy_compress(&info);
    std::free(sink.buffer);
    if (!ok)
        throw ImagingError(std::string("encoding a JPEG failed: ") + failure.message);
    return bytes;
}

}  // namespace zrv::imaging::jpeg
