/*
 * Builds small BMP and PNG files by hand from packed BGR pixels, and damages picture files in ways
 * that can be repeated. A PNG writer turns pixels into filtered rows, and Png wraps those in
 * stored zlib blocks and checksummed chunks. Mutate starts a Random from the file number, takes
 * the format from the undamaged seed, and applies one to three mutators to its copy in place. The
 * mutators share that one Random, so the order and number of draws decide each file: an added or
 * moved draw changes what existing numbers produce. Segment and chunk lists hold plain offsets,
 * good only until the buffer is resized.
 */
#include "PictureMutator.h"

#include <algorithm>
#include <cstdio>

namespace zrvtest {

namespace {

// The Put functions leave the buffer alone when the field would pass its end, so mutators can aim
// at fixed header offsets even after an earlier mutation has cut the file short.
void Put16le(Bytes& b, std::size_t at, std::uint32_t v) {
    if (at + 2 > b.size()) return;
    b[at] = v & 0xFF, b[at + 1] = (v >> 8) & 0xFF;
}
void Put32le(Bytes& b, std::size_t at, std::uint32_t v) {
    if (at + 4 > b.size()) return;
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
void Put16be(Bytes& b, std::size_t at, std::uint32_t v) {
    if (at + 2 > b.size()) return;
    b[at] = (v >> 8) & 0xFF, b[at + 1] = v & 0xFF;
}
void Put32be(Bytes& b, std::size_t at, std::uint32_t v) {
    if (at + 4 > b.size()) return;
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (24 - 8 * i)) & 0xFF;
}
void Append16le(Bytes& b, std::uint32_t v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); }
void Append32le(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void Append32be(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (24 - 8 * i)) & 0xFF);
}
// Does no bounds check: the caller must know that four bytes follow `at`, as the loop condition in
// PngChunks ensures.
std::uint32_t Get32be(const Bytes& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// The reflected CRC-32 that PNG chunks carry, one table lookup per byte, with the table filled on
// the first call. Over the four letters of an empty IEND chunk it gives 0xAE426082.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    static std::uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint8_t Luma(const std::uint8_t* bgr) {
    // The weights add up to 256, so the shift by 8 keeps the full range: white gives 255 * 256 >>
    // 8 = 255, and pure red gives 77 * 255 >> 8 = 76.
    return static_cast<std::uint8_t>((29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2]) >> 8);
}

// --- BMP ---------------------------------------------------------------------------------

Bytes BmpHeaders(int width, int height, int bits, std::uint32_t paletteEntries, std::uint32_t imageBytes) {
    Bytes b;
    // Pixels begin after the 14-byte file header, the 40-byte info header and four bytes per
    // palette entry: offset 54 without a palette, 1078 with 256 entries. The caller must append
    // exactly that palette and then `imageBytes` of pixels.
    const std::uint32_t offBits = 14 + 40 + paletteEntries * 4;
    b.push_back('B'), b.push_back('M');
    Append32le(b, offBits + imageBytes);
    Append32le(b, 0);
    Append32le(b, offBits);
    Append32le(b, 40);
    Append32le(b, static_cast<std::uint32_t>(width));
    // A negative height becomes its two's complement here, which is how a BMP says that its rows
    // run from the top down.
    Append32le(b, static_cast<std::uint32_t>(height));
    Append16le(b, 1);
    Append16le(b, bits);
    Append32le(b, 0);  // BI_RGB
    Append32le(b, imageBytes);
    Append32le(b, 2835), Append32le(b, 2835);
    Append32le(b, paletteEntries), Append32le(b, 0);
    return b;
}

// --- PNG ---------------------------------------------------------------------------------

void AppendChunk(Bytes& png, const char type[4], const Bytes& data) {
    Append32be(png, static_cast<std::uint32_t>(data.size()));
    // Taken after the length field is written, because a chunk's checksum covers its type and data
    // but not its length.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Append32be(png, Crc32(png.data() + start, png.size() - start));
}

// A zlib stream of stored (uncompressed) blocks: valid, and simple enough to write here.
Bytes StoredZlib(const Bytes& raw) {
    // The two header bytes announce deflate with a 32 KiB window; read as one number, 0x7801 =
    // 30721 = 31 * 991, they meet zlib's rule that the header be a multiple of 31.
    Bytes z = {0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so empty input still yields the final block that a stream must
    // have. A block's length field has 16 bits: 70000 bytes become a block of 65535 marked 0 and a
    // last one of 4465 marked 1.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        Append16le(z, static_cast<std::uint32_t>(n));
        // A stored block repeats its length as a ones' complement, which a decoder checks against
        // the length itself.
        Append16le(z, static_cast<std::uint32_t>(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes, stored big-endian unlike the block lengths. Reducing
    // after each byte keeps both sums far from overflow; a single zero byte gives a = 1, b = 1 and
    // so 0x00010001.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    Append32be(z, (b << 16) | a);
    return z;
}

// `raw` must already hold the filter byte of each row, in the layout that depth, colour type and
// interlacing call for; nothing here checks it against the size. The palette has to come before
// IDAT, since the pixels are indices into it.
Bytes Png(int width, int height, int depth, int colourType, bool interlaced, const Bytes& raw,
          const Bytes& palette = {}) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    Append32be(ihdr, width), Append32be(ihdr, height);
    ihdr.push_back(depth), ihdr.push_back(colourType), ihdr.push_back(0), ihdr.push_back(0);
    ihdr.push_back(interlaced ? 1 : 0);
    AppendChunk(png, "IHDR", ihdr);
    if (!palette.empty()) AppendChunk(png, "PLTE", palette);
    AppendChunk(png, "IDAT", StoredZlib(raw));
    AppendChunk(png, "IEND", {});
    return png;
}

// Rows with filter byte 0 in front, `bytesPerPixel` taken from `pixel` for each pixel.
template <class Pixel>
Bytes PngRows(int width, int height, int bytesPerPixel, Pixel pixel) {
    Bytes raw;
    // `bytesPerPixel` only sizes the reservation; what a row really holds is whatever `pixel`
    // appends. For 48 x 40 RGB that is 40 * (1 + 144) = 5800 bytes.
    raw.reserve(static_cast<std::size_t>(height) * (1 + width * bytesPerPixel));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) pixel(x, y, raw);
    }
    return raw;
}

// --- Parsing for targeted mutations -----------------------------------------------------

struct Segment {
    std::size_t at;      // offset of the 0xFF (JPEG) or the length field (PNG)
    std::uint8_t marker; // JPEG marker; 0 for PNG
    std::size_t body;    // first byte after the length field (JPEG) or the type (PNG)
    std::size_t length;  // body length
};

// Walks the marker segments after the two-byte start marker and stops at the end marker or the
// first thing that does not parse, so a damaged file yields the segments before the damage. Each
// listed segment lies wholly inside the buffer.
std::vector<Segment> JpegSegments(const Bytes& b) {
    std::vector<Segment> s;
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) break;
        const std::uint8_t m = b[i + 1];
        if (m == 0xD9) break;
        const std::size_t len = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        // The length counts its own two bytes, so less than 2 is impossible, and the body is `len
        // - 2` long.
        if (len < 2 || i + 2 + len > b.size()) break;
        s.push_back({i, m, i + 4, len - 2});
        i += 2 + len;
        // Scan data follows its header without any length. Skipping it lets the walk go on to
        // later segments, such as the further scans of a progressive file.
        if (m == 0xDA) {
            // Entropy-coded data up to the next marker that is not a restart or a stuffed 0.
            while (i + 1 < b.size() && !(b[i] == 0xFF && b[i + 1] != 0 && (b[i + 1] < 0xD0 || b[i + 1] > 0xD7))) ++i;
        }
    }
    return s;
}

std::vector<Segment> PngChunks(const Bytes& b) {
    std::vector<Segment> s;
    std::size_t i = 8;
    while (i + 12 <= b.size()) {
        const std::uint32_t len = Get32be(b, i);
        // Compared by subtraction, which the loop condition keeps from going below zero; adding a
        // length such as 0xFFFFFFFF to `i` could wrap where size_t has 32 bits.
        if (len > b.size() - i - 12) break;
        s.push_back({i, 0, i + 8, len});
        i += 12 + len;
    }
    return s;
}

// Recomputes the checksum of each chunk that still parses. Only the four checksum bytes are
// written, so the offsets stay right during the loop; chunks behind an impossible length are not
// reached and keep what they had.
void FixPngCrcs(Bytes& b) {
    for (const Segment& c : PngChunks(b)) Put32be(b, c.body + c.length, Crc32(b.data() + c.at + 4, c.length + 4));
}

const std::uint32_t kHuge32[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000, 65535, 100000, 46341, 0x01000000};
const std::uint32_t kHuge16[] = {0, 1, 0xFFFF, 0x8000, 0x7FFF, 0x4000, 0x2001, 8192};
const std::uint8_t kInteresting[] = {0, 1, 2, 3, 4, 0x0F, 0x10, 0x11, 0x22, 0x44, 0x7F, 0x80, 0xFE, 0xFF};
const std::uint8_t kJpegMarkers[] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC7, 0xC8, 0xC9, 0xCB, 0xCF, 0xC4, 0xCC,
                                     0xD0, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDD, 0xDE, 0xE0, 0xE1, 0xEE, 0xFE,
                                     0x01, 0x00, 0xFF, 0xF7};
// WrongMarker copies exactly four characters of an entry, so each one must be at least that long.
const char* const kPngTypes[] = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "iCCP", "sBIT", "acTL",
                                 "fcTL", "zTXt", "iDOT", "xxxx", "IDAt"};

template <class T, std::size_t N>
T Pick(Random& r, const T (&options)[N]) {
    return options[r.Below(N)];
}

// A position biased to the front of the file, where the headers are.
std::size_t Position(Random& r, std::size_t size) {
    if (size == 0) return 0;
    // Half the picks stay in the first 1024 bytes and the rest are spread over the whole file. The
    // result is below `size` except for an empty file, so callers that index with it test for that
    // first.
    if (r.OneIn(2)) return r.Below(static_cast<std::uint32_t>(std::min<std::size_t>(size, 1024)));
    return r.Below(static_cast<std::uint32_t>(size));
}

std::string Hex(std::uint32_t v) {
    char t[16];
    snprintf(t, sizeof t, "0x%X", v);
    return t;
}

// Each returns a short description of what it did.
std::string FlipBits(Bytes& b, Random& r) {
    if (b.empty()) return "flip none";
    // Up to 8 flips, or up to 64 now and then. The count is of attempts: drawing the same bit
    // twice puts it back.
    const int n = 1 + r.Below(r.OneIn(4) ? 64 : 8);
    for (int i = 0; i < n; ++i) b[Position(r, b.size())] ^= static_cast<std::uint8_t>(1u << r.Below(8));
    return "flip " + std::to_string(n);
}

// Cuts inside the first 600 bytes, within the last 64, or anywhere. For 1000 bytes the second case
// keeps 936 to 999, so at least one byte goes. The description gives the size that is left.
std::string Truncate(Bytes& b, Random& r) {
    std::size_t to;
    switch (r.Below(3)) {
        case 0: to = r.Below(static_cast<std::uint32_t>(std::min<std::size_t>(b.size(), 600))); break;
        case 1: to = b.size() - 1 - r.Below(static_cast<std::uint32_t>(std::min<std::size_t>(b.size(), 64))); break;
        default: to = r.Below(static_cast<std::uint32_t>(b.size())); break;
    }
    // Guards against growth: on an empty buffer the second case wraps round to the largest size_t,
    // which must not reach resize.
    if (to < b.size()) b.resize(to);
    return "cut " + std::to_string(b.size());
}

std::string HugeHeader(Bytes& b, Random& r, PictureKind kind) {
    switch (kind) {
        case PictureKind::Jpeg: {
            // Looks for the first frame header, which is a marker from C0 to CF apart from C4, C8
            // and CC, as those three mean other things. Its body starts with one precision byte,
            // then height at 1 and width at 3, hence the minimum of five bytes.
            for (const Segment& s : JpegSegments(b))
                if (s.marker >= 0xC0 && s.marker <= 0xCF && s.marker != 0xC4 && s.marker != 0xC8 &&
                    s.marker != 0xCC && s.length >= 5) {
                    const std::uint32_t h = Pick(r, kHuge16), w = Pick(r, kHuge16);
                    if (r.OneIn(3)) Put16be(b, s.body + 1, h);
                    else if (r.OneIn(2)) Put16be(b, s.body + 3, w);
                    else Put16be(b, s.body + 1, h), Put16be(b, s.body + 3, w);
                    return "jpeg size " + Hex(w) + "x" + Hex(h);
                }
            return "jpeg size none";
        }
        case PictureKind::Png: {
            const std::uint32_t w = Pick(r, kHuge32), h = Pick(r, kHuge32);
            // Width sits at 16 and height at 20: the 8-byte signature, then the length and type of
            // IHDR. Either one changes alone, or both do.
            if (r.OneIn(3)) Put32be(b, 16, w);
            else if (r.OneIn(2)) Put32be(b, 20, h);
            else Put32be(b, 16, w), Put32be(b, 20, h);
            // With the checksum put right, the reader has to judge the size itself; sometimes it
            // is left wrong so that the checksum path is tried too.
            if (!r.OneIn(4)) FixPngCrcs(b);
            return "png size " + Hex(w) + "x" + Hex(h);
        }
        case PictureKind::Bmp: {
            const std::uint32_t v = Pick(r, kHuge32);
            // Offsets as BmpHeaders lays them out: file size, width, height, image bytes, pixel
            // offset and palette entries.
            const std::size_t fields[] = {2, 18, 22, 34, 10, 46};
            const std::size_t at = fields[r.Below(6)];
            Put32le(b, at, r.OneIn(4) ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(v)) : v);
            return "bmp field " + std::to_string(at) + "=" + Hex(v);
        }
        default: return "size none";
    }
}

std::string WrongMarker(Bytes& b, Random& r, PictureKind kind) {
    switch (kind) {
        case PictureKind::Jpeg: {
            const std::vector<Segment> s = JpegSegments(b);
            if (s.empty()) return "marker none";
            const Segment& seg = s[r.Below(static_cast<std::uint32_t>(s.size()))];
            if (r.OneIn(3)) {
                // Only the length field changes here, so a reader that trusts it looks for the
                // next marker in the wrong place.
                const std::uint32_t len = Pick(r, kHuge16);
                Put16be(b, seg.at + 2, len);
                return "jpeg length " + Hex(seg.marker) + "=" + Hex(len);
            }
            const std::uint8_t m = Pick(r, kJpegMarkers);
            b[seg.at + 1] = m;
            return "jpeg marker " + Hex(seg.marker) + "->" + Hex(m);
        }
        case PictureKind::Png: {
            const std::vector<Segment> c = PngChunks(b);
            if (c.empty()) return "chunk none";
            const Segment& chunk = c[r.Below(static_cast<std::uint32_t>(c.size()))];
            std::string what;
            if (r.OneIn(3)) {
                const std::uint32_t len = Pick(r, kHuge32);
                Put32be(b, chunk.at, len);
                what = "png length " + Hex(len);
            } else {
                const char* t = Pick(r, kPngTypes);
                std::copy(t, t + 4, b.begin() + chunk.at + 4);
                what = std::string("png type ") + t;
            }
            // The repair walks the chunks by their new lengths. A length of 1 puts the checksum
            // over bytes 1 to 4 of the old data, and one past the end stops the walk, leaving that
            // chunk and the later ones as they were.
            if (!r.OneIn(4)) FixPngCrcs(b);
            return what;
        }
        case PictureKind::Bmp: {
            switch (r.Below(4)) {
                case 0: b[0] = Pick(r, kInteresting), b[1] = 'A'; return "bmp magic";
                case 1: { const std::uint8_t bits[] = {0, 1, 2, 4, 7, 15, 16, 33, 64, 0xFF};
                          Put16le(b, 28, Pick(r, bits)); return "bmp bits"; }
                case 2: Put32le(b, 30, r.Below(8)); return "bmp compression";
                default: { const std::uint32_t sizes[] = {12, 16, 39, 52, 56, 64, 108, 124, 0, 0xFFFFFFFF};
                           Put32le(b, 14, Pick(r, sizes)); return "bmp header size"; }
            }
        }
        default: return "marker none";
    }
}

// An interesting byte into the first bytes of a segment or chunk: component counts, sampling
// factors, table classes, bit depths, colour types.
std::string PokeField(Bytes& b, Random& r, PictureKind kind) {
    // A BMP has no segments to parse, so its 40-byte info header at offset 14 stands in as the
    // only one. With the limit of 18 below, the poke lands on bytes 14 to 31, from the header size
    // into the compression field.
    std::vector<Segment> s = kind == PictureKind::Jpeg ? JpegSegments(b)
                            : kind == PictureKind::Png ? PngChunks(b)
                                                       : std::vector<Segment>{{0, 0, 14, 40}};
    if (s.empty() || b.empty()) return "poke none";
    const Segment& seg = s[r.Below(static_cast<std::uint32_t>(s.size()))];
    if (seg.length == 0) return "poke empty";
    const std::size_t at = seg.body + r.Below(static_cast<std::uint32_t>(std::min<std::size_t>(seg.length, 18)));
    // Needed for the fixed BMP entry, which is not measured against the buffer and may lie past
    // the end of a file cut earlier.
    if (at >= b.size()) return "poke none";
    b[at] = Pick(r, kInteresting);
    if (kind == PictureKind::Png && !r.OneIn(4)) FixPngCrcs(b);
    return "poke " + std::to_string(at);
}

std::string Splice(Bytes& b, Random& r) {
    if (b.size() < 4) return "splice none";
    const std::size_t from = Position(r, b.size());
    // `from` is below the size, so at least one byte remains and the range of 1 to 512 bytes never
    // runs past the end.
    const std::size_t n = 1 + r.Below(static_cast<std::uint32_t>(std::min<std::size_t>(b.size() - from, 512)));
    switch (r.Below(3)) {
        case 0: {  // a range repeated somewhere else
            // Copied out first, because a vector may not insert a range of its own elements.
            const Bytes piece(b.begin() + from, b.begin() + from + n);
            const std::size_t to = Position(r, b.size());
            b.insert(b.begin() + to, piece.begin(), piece.end());
            return "repeat " + std::to_string(n);
        }
        case 1:
            b.erase(b.begin() + from, b.begin() + from + n);
            return "remove " + std::to_string(n);
        default: {
            Bytes noise(n);
            for (auto& c : noise) c = static_cast<std::uint8_t>(r.Next());
            b.insert(b.begin() + from, noise.begin(), noise.end());
            return "insert " + std::to_string(n);
        }
    }
}

std::string Blank(Bytes& b, Random& r) {
    if (b.empty()) return "blank none";
    const std::size_t from = Position(r, b.size());
    // Between 1 and 4096 bytes, limited to what is left after `from`; the file keeps its size, so
    // fields behind the blanked run stay at their offsets.
    const std::size_t n = 1 + r.Below(static_cast<std::uint32_t>(std::min<std::size_t>(b.size() - from, 4096)));
    const std::uint8_t v = r.OneIn(2) ? 0x00 : 0xFF;
    std::fill(b.begin() + from, b.begin() + from + n, v);
    return "blank " + std::to_string(n);
}

}  // namespace

// Judges by the leading bytes alone, so a damaged or cut file still counts as its kind while these
// survive. PNG asks for 8 bytes because the chunk walk starts behind the signature.
PictureKind KindOf(const Bytes& f) {
    if (f.size() >= 2 && f[0] == 0xFF && f[1] == 0xD8) return PictureKind::Jpeg;
    if (f.size() >= 8 && f[0] == 0x89 && f[1] == 'P' && f[2] == 'N' && f[3] == 'G') return PictureKind::Png;
    if (f.size() >= 2 && f[0] == 'B' && f[1] == 'M') return PictureKind::Bmp;
    return PictureKind::Other;
}

// The hostile picture test compares ZRV_HOSTILE_KIND with these strings and groups its totals by
// them, so renaming one changes what that setting matches.
const char* KindName(PictureKind kind) {
    switch (kind) {
        case PictureKind::Jpeg: return "JPEG";
        case PictureKind::Png: return "PNG";
        case PictureKind::Bmp: return "BMP";
        default: return "other";
    }
}

Bytes WriteBmp24(const Bytes& bgr, int width, int height, bool topDown) {
    // BMP rows are padded to a multiple of four bytes: 49 pixels take 147 bytes and one of
    // padding, 48 pixels take 144 and none.
    const int stride = (width * 3 + 3) & ~3;
    Bytes b = BmpHeaders(width, topDown ? -height : height, 24, 0, static_cast<std::uint32_t>(stride) * height);
    for (int row = 0; row < height; ++row) {
        const int y = topDown ? row : height - 1 - row;
        const std::uint8_t* p = bgr.data() + static_cast<std::size_t>(y) * width * 3;
        b.insert(b.end(), p, p + width * 3);
        b.insert(b.end(), stride - width * 3, 0);
    }
    return b;
}

Bytes WriteBmp8Grey(const Bytes& bgr, int width, int height) {
    const int stride = (width + 3) & ~3;
    Bytes b = BmpHeaders(width, height, 8, 256, static_cast<std::uint32_t>(stride) * height);
    // Entry i is the grey i, so the brightness from Luma can serve directly as the palette index.
    for (int i = 0; i < 256; ++i) b.push_back(i), b.push_back(i), b.push_back(i), b.push_back(0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) b.push_back(Luma(&bgr[(static_cast<std::size_t>(y) * width + x) * 3]));
        b.insert(b.end(), stride - width, 0);
    }
    return b;
}

Bytes WriteBmp32(const Bytes& bgr, int width, int height) {
    // Four bytes per pixel keep each row on a four-byte boundary, so no padding is added.
    Bytes b = BmpHeaders(width, height, 32, 0, static_cast<std::uint32_t>(width) * 4 * height);
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
            b.push_back(p[0]), b.push_back(p[1]), b.push_back(p[2]), b.push_back(0);
        }
    return b;
}

Bytes WritePngRgb(const Bytes& bgr, int width, int height) {
    return Png(width, height, 8, 2, false, PngRows(width, height, 3, [&](int x, int y, Bytes& out) {
                   const std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
                   // PNG stores red first, so the BGR triple is written in reverse.
                   out.push_back(p[2]), out.push_back(p[1]), out.push_back(p[0]);
               }));
}

Bytes WritePngGrey(const Bytes& bgr, int width, int height) {
    return Png(width, height, 8, 0, false, PngRows(width, height, 1, [&](int x, int y, Bytes& out) {
                   out.push_back(Luma(&bgr[(static_cast<std::size_t>(y) * width + x) * 3]));
               }));
}

Bytes WritePngPalette(const Bytes& bgr, int width, int height) {
    // 3-3-2 colour cube.
    Bytes palette;
    // Spreads 3 bits of red, 3 of green and 2 of blue over 0 to 255. The bit layout must match the
    // index made below: red 200, green 100, blue 130 give 6, 3 and 2, index 192 + 12 + 2 = 206,
    // whose entry is 218, 109, 170.
    for (int i = 0; i < 256; ++i) {
        palette.push_back(((i >> 5) & 7) * 255 / 7);
        palette.push_back(((i >> 2) & 7) * 255 / 7);
        palette.push_back((i & 3) * 255 / 3);
    }
    return Png(width, height, 8, 3, false,
               PngRows(width, height, 1,
                       [&](int x, int y, Bytes& out) {
                           const std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
                           out.push_back(static_cast<std::uint8_t>((p[2] >> 5) << 5 | (p[1] >> 5) << 2 | (p[0] >> 6)));
                       }),
               palette);
}

Bytes WritePngRgba16Interlaced(const Bytes& bgr, int width, int height) {
    // Adam7: seven reduced pictures, each with its own filter bytes.
    static const int start[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    // Both tables hold x first, then y, for each pass.
    static const int step[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    Bytes raw;
    for (int pass = 0; pass < 7; ++pass) {
        // A pass without pixels must add nothing, not even filter bytes. In a picture 4 wide the
        // second pass starts at x = 4; without this test its rows would each leave a stray 0 and
        // shift all later data.
        if (start[pass][0] >= width || start[pass][1] >= height) continue;
        for (int y = start[pass][1]; y < height; y += step[pass][1]) {
            raw.push_back(0);
            for (int x = start[pass][0]; x < width; x += step[pass][0]) {
                const std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
                // Writing each byte twice widens 8 bits to 16 (200 becomes 0xC8C8, that is 200 *
                // 257), so byte order does not matter. The fixed 200 is the alpha value.
                for (std::uint8_t c : {p[2], p[1], p[0], std::uint8_t(200)}) raw.push_back(c), raw.push_back(c);
            }
        }
    }
    return Png(width, height, 16, 6, true, raw);
}

Random::Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
    // An xorshift generator never leaves zero, so that state has to be replaced. The draws thrown
    // away next mix the state further before the first one is used.
    if (!state_) state_ = 1;
    for (int i = 0; i < 4; ++i) Next();
}

std::uint32_t Random::Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 16);
}

// For 0 it returns 0 without drawing, so an empty range neither divides by zero nor advances the
// sequence.
std::uint32_t Random::Below(std::uint32_t n) { return n ? Next() % n : 0; }

Mutant Mutate(const Bytes& seed, std::uint64_t number) {
    Random r(number);
    Mutant m{seed, ""};
    const PictureKind kind = KindOf(seed);
    // Mostly a single mutation; otherwise 1 to 3, applied one after another, each to what the last
    // one left.
    const int count = 1 + (r.OneIn(3) ? r.Below(3) : 0);
    for (int i = 0; i < count; ++i) {
        std::string what;
        // Bit flips, header sizes and wrong markers have two of the ten slots each, the other four
        // mutators one.
        switch (r.Below(10)) {
            case 0: case 1: what = FlipBits(m.bytes, r); break;
            case 2: what = Truncate(m.bytes, r); break;
            case 3: case 4: what = HugeHeader(m.bytes, r, kind); break;
            case 5: case 6: what = WrongMarker(m.bytes, r, kind); break;
            case 7: what = PokeField(m.bytes, r, kind); break;
            case 8: what = Splice(m.bytes, r); break;
            default: what = Blank(m.bytes, r); break;
        }
        m.how += (m.how.empty() ? "" : ", ") + what;
    }
    // Most damage made past the checksums, so the reader has to judge the content itself.
    if (kind == PictureKind::Png && !r.OneIn(4)) FixPngCrcs(m.bytes);
    return m;
}

}  // namespace zrvtest
