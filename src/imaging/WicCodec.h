#pragma once
// Picture coding: baseline JPEGs both ways with the library's own coders (core/JpegDecoder,
// core/JpegEncoder); every other kind of JPEG, and PNG, BMP, TIFF and GIF, decoded through the
// Windows Imaging Component.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Picture.h"

namespace zrv::imaging {

// Makes sure COM is initialised on the calling thread (once per thread; kept until the thread
// ends). Live frames arrive on camera-library threads the library does not own.
void ensureComOnThisThread();

// Decodes the first frame as 24-bit BGR. Throws ImagingError on anything it cannot read:
// no bytes, unknown format, damaged or truncated data, a picture larger than kMaxPixels.
// A 24-bit `reuse` picture of the frame's size lends its memory to a baseline JPEG's result.
Picture decodePicture(const std::uint8_t* bytes, std::size_t length, Picture* reuse = nullptr);

// A baseline JPEG at quality 1–100 (clamped).
std::vector<std::uint8_t> encodeJpeg(const Picture& picture, int quality);

}  // namespace zrv::imaging
