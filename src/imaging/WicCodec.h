#pragma once
// Picture coding: JPEGs both ways through libjpeg-turbo (core/Jpeg); PNG, BMP, TIFF and GIF
// decoded through the Windows Imaging Component.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Jpeg.h"
#include "core/Picture.h"

namespace zrv::imaging {

// Makes sure COM is initialised on the calling thread (once per thread; kept until the thread
// ends). Live frames arrive on camera-library threads the library does not own.
void ensureComOnThisThread();

// Decodes the first frame as 24-bit BGR. Throws ImagingError on anything it cannot read:
// no bytes, unknown format, damaged or truncated data, a picture larger than
// `options.maxPixels` (checked before allocating it). A 24-bit `reuse` picture of the result's
// size lends its memory to a JPEG's result. The scale and speed options apply to JPEGs.
Picture decodePicture(const std::uint8_t* bytes, std::size_t length, const jpeg::DecodeOptions& options = {},
                      Picture* reuse = nullptr);

// A baseline JPEG at quality 1–100 (clamped).
std::vector<std::uint8_t> encodeJpeg(const Picture& picture, int quality);

}  // namespace zrv::imaging
