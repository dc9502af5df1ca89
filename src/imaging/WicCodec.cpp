#include "WicCodec.h"

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <string>

#include "core/Jpeg.h"

namespace zrv::imaging {

namespace {

// A COM interface pointer that releases itself.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p_)
            p_->Release();
    }
    T** out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

void check(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        char code[16];
        wsprintfA(code, "0x%08X", static_cast<unsigned>(hr));
        throw ImagingError(std::string(what) + " failed (" + code + ")");
    }
}

struct ThreadCom {
    bool ours = false;
    ThreadCom() {
        // A thread already in an apartment (the dialog's, single-threaded) answers
        // RPC_E_CHANGED_MODE: COM is usable there as it is.
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ours = hr == S_OK || hr == S_FALSE;
    }
    ~ThreadCom() {
        if (ours)
            CoUninitialize();
    }
};

void factory(ComPtr<IWICImagingFactory>& f) {
    ensureComOnThisThread();
    check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                           reinterpret_cast<void**>(f.out())),
          "creating the imaging factory");
}

// Encoded pictures beyond this are refused before the decoder sees them.
constexpr std::size_t kMaxEncodedBytes = 256u * 1024 * 1024;

std::uint32_t be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
std::uint32_t be32(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
std::uint32_t le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

// The picture size a JPEG, PNG, BMP or GIF header announces, read before any decoder sees it:
// some decoders (Wine's) size their buffers from it in 32 bits, so a hostile header would
// overflow them. Throws for a size beyond what Picture takes; unknown kinds pass.
void refuseHugeHeaders(const std::uint8_t* b, std::size_t n) {
    std::int64_t w = -1, h = -1;
    if (n >= 24 && be32(b) == 0x89504E47u) {
        w = be32(b + 16), h = be32(b + 20);
    } else if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
        const std::uint32_t header = le32(b + 14);
        if (header == 12) {
            w = le16(b + 18), h = le16(b + 20);
        } else {
            w = static_cast<std::int32_t>(le32(b + 18)), h = static_cast<std::int32_t>(le32(b + 22));
            if (h < 0) h = -h;
        }
    } else if (n >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') {
        w = le16(b + 6), h = le16(b + 8);
    } else if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        // Every frame header (SOF0-SOF15 but DHT, JPG and DAC) up to the first scan.
        for (std::size_t i = 2; i + 9 <= n && b[i] == 0xFF;) {
            const std::uint8_t m = b[i + 1];
            if (m == 0xDA || m == 0xD9) break;
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
                Picture::checkSize(be16(b + i + 7), be16(b + i + 5), 24);
            i += 2 + be16(b + i + 2);
        }
    }
    if (w >= 0 && h >= 0)
        Picture::checkSize(w, h, 24);
}

Picture decodeWithWic(const std::uint8_t* bytes, std::size_t length, std::int64_t maxPixels) {
    refuseHugeHeaders(bytes, length);
    ComPtr<IWICImagingFactory> f;
    factory(f);
    ComPtr<IWICStream> stream;
    check(f->CreateStream(stream.out()), "creating a stream");
    check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(length)), "reading memory");
    ComPtr<IWICBitmapDecoder> decoder;
    check(f->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.out()),
          "recognising the picture format");
    ComPtr<IWICBitmapFrameDecode> frame;
    check(decoder->GetFrame(0, frame.out()), "reading the first frame");
    UINT w = 0, h = 0;
    check(frame->GetSize(&w, &h), "reading the picture size");
    if (w == 0 || h == 0)
        throw ImagingError("picture without pixels");
    if (static_cast<std::int64_t>(w) * h > maxPixels)  // before any allocation of that size
        throw ImagingError("picture too large: " + std::to_string(w) + " x " + std::to_string(h));
    Picture::checkSize(w, h, 24);
    ComPtr<IWICFormatConverter> conv;
    check(f->CreateFormatConverter(conv.out()), "creating a pixel converter");
    check(conv->Initialize(frame.get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                           WICBitmapPaletteTypeCustom),
          "converting to 24-bit colour");
    Picture p(static_cast<int>(w), static_cast<int>(h), 24);
    const HRESULT direct = conv->CopyPixels(nullptr, p.stride(), static_cast<UINT>(p.byteSize()), p.data());
    if (direct != WINCODEC_ERR_UNSUPPORTEDOPERATION) {
        check(direct, "decoding the pixels");
        return p;
    }
    // Some converters (Wine's) reach 24-bit colour only from a few formats, but 32-bit BGRA from
    // all of them (grey, palette, 16-bit): go through it a strip of rows at a time.
    ComPtr<IWICFormatConverter> conv32;
    check(f->CreateFormatConverter(conv32.out()), "creating a pixel converter");
    check(conv32->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                             WICBitmapPaletteTypeCustom),
          "converting to 32-bit colour");
    const int kStrip = 64;
    std::vector<BYTE> strip(static_cast<std::size_t>(w) * 4 * kStrip);
    for (int top = 0; top < static_cast<int>(h); top += kStrip) {
        const int rows = std::min(kStrip, static_cast<int>(h) - top);
        const WICRect rect = {0, top, static_cast<INT>(w), rows};
        check(conv32->CopyPixels(&rect, w * 4, static_cast<UINT>(w) * 4 * rows, strip.data()), "decoding the pixels");
        for (int y = 0; y < rows; ++y) {
            const BYTE* from = strip.data() + static_cast<std::size_t>(y) * w * 4;
            std::uint8_t* to = p.row(top + y);
            for (UINT x = 0; x < w; ++x, from += 4, to += 3) to[0] = from[0], to[1] = from[1], to[2] = from[2];
        }
    }
    return p;
}

}  // namespace

void ensureComOnThisThread() {
    static thread_local ThreadCom com;
    (void)com;
}

Picture decodePicture(const std::uint8_t* bytes, std::size_t length, const jpeg::DecodeOptions& options,
                      Picture* reuse) {
    if (!bytes || length == 0)
        throw ImagingError("no picture bytes");
    if (length > kMaxEncodedBytes || length > 0xFFFFFFFFu)
        throw ImagingError("picture data too large");
    // Every JPEG goes to libjpeg-turbo, which reads all kinds of them (and is what Wine's WIC
    // would use anyway); what it refuses, for damage or size, is refused.
    if (jpeg::looksLikeJpeg(bytes, length))
        return jpeg::decode(bytes, length, options, reuse);
    return decodeWithWic(bytes, length, options.maxPixels);
}

std::vector<std::uint8_t> encodeJpeg(const Picture& picture, int quality) {
    // libjpeg-turbo rather than WIC's encoder: Wine's ignores the quality asked for.
    return jpeg::encode(picture, quality);
}

}  // namespace zrv::imaging
