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

Picture decodeWithWic(const std::uint8_t* bytes, std::size_t length, std::int64_t maxPixels) {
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
    check(conv->CopyPixels(nullptr, p.stride(), static_cast<UINT>(p.byteSize()), p.data()), "decoding the pixels");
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
