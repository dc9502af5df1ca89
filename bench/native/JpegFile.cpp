#include "JpegFile.h"

#include <cstdio>
#include <csetjmp>
#include <memory>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace zrv::bench {

namespace {

struct ErrorJump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }

// libjpeg's decoding with its default settings (islow transform, triangle chroma upsampling),
// from the source `setSource` sets up.
template <class SetSource>
imaging::Picture readJpeg(SetSource setSource, const std::string& what) {
    jpeg_decompress_struct info{};
    ErrorJump err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onError;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        throw std::runtime_error("cannot decode " + what);
    }
    jpeg_create_decompress(&info);
    setSource(&info);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    imaging::Picture p(info.output_width, info.output_height, 24);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = p.row(info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return p;
}

imaging::Picture readPng(const std::string& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        throw std::runtime_error("cannot decode " + path);
    img.format = PNG_FORMAT_BGR;
    imaging::Picture p(img.width, img.height, 24);
    if (!png_image_finish_read(&img, nullptr, p.data(), p.stride(), nullptr))
        throw std::runtime_error("cannot decode " + path);
    return p;
}

}  // namespace

imaging::Picture readPictureFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f)
        throw std::runtime_error("cannot open " + path);
    unsigned char magic[2] = {0, 0};
    if (std::fread(magic, 1, 2, f.get()) != 2)
        throw std::runtime_error("empty file " + path);
    std::rewind(f.get());
    if (magic[0] == 0xFF && magic[1] == 0xD8)
        return readJpeg([&](j_decompress_ptr info) { jpeg_stdio_src(info, f.get()); }, path);
    f.reset();
    return readPng(path);
}

imaging::Picture decodeJpegBytes(const std::vector<std::uint8_t>& bytes) {
    return readJpeg([&](j_decompress_ptr info) { jpeg_mem_src(info, bytes.data(), bytes.size()); },
                    "JPEG bytes");
}

}  // namespace zrv::bench
