#pragma once
// Native JPEG and PNG reading with libjpeg and libpng: for the evaluations, and the reference
// the library's own JPEG decoder is tested against.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Picture.h"

namespace zrv::bench {
imaging::Picture readPictureFile(const std::string& path);  // throws on failure
imaging::Picture decodeJpegBytes(const std::vector<std::uint8_t>& bytes);  // likewise
}
