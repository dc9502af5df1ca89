#pragma once
// The library's own decoder for the JPEGs cameras send: baseline (sequential DCT, Huffman
// coding, 8-bit samples), grey or three components (YCbCr, or RGB when an Adobe marker says
// so), luma sampled up to 2 × 2 with chroma 1 × 1, restart intervals. Under Wine it is several
// times faster than the system codec; everything else is left to the system codec.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "Jpeg.h"
#include "Picture.h"

namespace zrv::imaging {


// Decodes `data` into a 24-bit BGR picture (grey JPEGs too). Returns nothing when the data is
// not a JPEG of the kind above (progressive, arithmetic coding, 12-bit samples, four components,
// other samplings, components in separate scans); throws JpegDamaged for damaged data, and
// ImagingError for a frame larger than a Picture may be (before allocating it). A `reuse`
// picture of the frame's size (24-bit) gives its memory to the result instead of a new
// allocation; it is left as it was otherwise.
std::optional<Picture> decodeBaselineJpeg(const std::uint8_t* data, std::size_t size, Picture* reuse = nullptr);

}  // namespace zrv::imaging
