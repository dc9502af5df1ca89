#include "Pictures.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zrvsim {

namespace {

// COM for the calling thread, whatever apartment it already has.
class ComScope {
public:
    ComScope() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT m_hr;
};

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p) p->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }

private:
    T* p = nullptr;
};

bool IsPictureFile(const std::wstring& name) {
    size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring ext = name.substr(dot);
    for (auto& c : ext) c = static_cast<wchar_t>(towlower(c));
    return ext == L".jpg" || ext == L".jpeg" || ext == L".png" || ext == L".bmp" ||
           ext == L".tif" || ext == L".tiff";
}

bool IsFolder(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::wstring> PicturesIn(const std::wstring& folder) {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return found;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsPictureFile(fd.cFileName))
            found.push_back(folder + L"\\" + fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    std::sort(found.begin(), found.end());
    return found;
}

// The sample portraits the setup script extracts, best first.
std::vector<std::wstring> DefaultPictures() {
    std::vector<std::wstring> folders;
    wchar_t env[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"ZRV_SAMPLE_DIR", env, MAX_PATH) > 0) folders.push_back(env);
    std::wstring dir = ModuleDirectory();
    folders.push_back(dir + L"\\samples");
    folders.push_back(dir + L"\\..\\samples");
    folders.push_back(dir + L"\\..\\..\\.cache\\samples");  // bin of a build folder in the source tree
    for (const std::wstring& folder : folders) {
        for (const wchar_t* name : {L"astronaut.png", L"grace_hopper.jpg"}) {
            std::wstring path = folder + L"\\" + name;
            if (IsFile(path)) return {path};
        }
        auto any = PicturesIn(folder);
        if (!any.empty()) return {any.front()};
    }
    return {};
}

void FillEllipse(Bitmap& b, double cx, double cy, double rx, double ry, uint8_t r, uint8_t g,
                 uint8_t bl) {
    int y0 = std::max(0, static_cast<int>(cy - ry)), y1 = std::min(b.height - 1, int(cy + ry));
    int x0 = std::max(0, static_cast<int>(cx - rx)), x1 = std::min(b.width - 1, int(cx + rx));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            double dx = (x - cx) / rx, dy = (y - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) {
                uint8_t* p = &b.bgr[(static_cast<size_t>(y) * b.width + x) * 3];
                p[0] = bl;
                p[1] = g;
                p[2] = r;
            }
        }
    }
}

}  // namespace

std::wstring ModuleDirectory() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleDirectory), &self);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring p = path;
    size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : p.substr(0, slash);
}

void Pictures::SetSource(const std::wstring& source) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_loaded && source == m_source) return;
    m_source = source;
    m_loaded = false;
    m_names.clear();
    m_bitmaps.clear();
}

void Pictures::LoadLocked() {
    if (m_loaded) return;
    m_loaded = true;
    if (m_source.empty())
        m_names = DefaultPictures();
    else if (IsFolder(m_source))
        m_names = PicturesIn(m_source);
    else if (IsFile(m_source))
        m_names = {m_source};
    m_bitmaps.assign(m_names.size(), nullptr);
}

size_t Pictures::Count() {
    std::lock_guard<std::mutex> lock(m_lock);
    LoadLocked();
    return std::max<size_t>(1, m_names.size());
}

std::wstring Pictures::Name(size_t i) {
    std::lock_guard<std::mutex> lock(m_lock);
    LoadLocked();
    if (m_names.empty()) return L"synthetic";
    const std::wstring& n = m_names[i % m_names.size()];
    size_t slash = n.find_last_of(L"\\/");
    return slash == std::wstring::npos ? n : n.substr(slash + 1);
}

Bitmap Pictures::Render(size_t picture, int width, int height, uint32_t frame, int movement,
                        double zoom, int mounting) {
    std::shared_ptr<const Bitmap> src;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        LoadLocked();
        if (!m_names.empty()) {
            size_t i = picture % m_names.size();
            if (!m_bitmaps[i]) {
                auto decoded = std::make_shared<Bitmap>(DecodeFile(m_names[i]));
                if (decoded->width > 0) m_bitmaps[i] = decoded;
            }
            src = m_bitmaps[i];
        }
    }
    if (!src) {
        static std::shared_ptr<const Bitmap> face = std::make_shared<Bitmap>(DrawFace(960, 640));
        src = face;
    }

    Bitmap out;
    out.width = std::max(1, width);
    out.height = std::max(1, height);
    out.bgr.resize(static_cast<size_t>(out.width) * out.height * 3);
    // The scene upright, uw × uh; a camera hung turned sees it turned the other way.
    if (mounting < 0 || mounting > 3) mounting = 0;
    const bool quarter = mounting == 1 || mounting == 2;
    const int uw = quarter ? out.height : out.width, uh = quarter ? out.width : out.height;
    // Cover the target with the picture's centre; frames drift and breathe a little.
    double scale = std::max(double(uw) / src->width, double(uh) / src->height) * std::max(1.0, zoom);
    double dx = 0, dy = 0;
    if (frame > 0 && movement > 0) {
        scale *= 1.0 + 0.01 * std::sin(frame * 0.21);
        dx = movement * std::sin(frame * 0.37);
        dy = movement * 0.6 * std::cos(frame * 0.29);
    }
    const double inv = 1.0 / scale;
    // Portraits have the face in their upper part: a crop keeps the upper part in view.
    const double visibleHeight = uh * inv;
    const double cxSrc = src->width / 2.0;
    const double cySrc = std::min(std::max(src->height * 0.35, visibleHeight / 2.0),
                                  std::max(visibleHeight / 2.0, src->height - visibleHeight / 2.0));
    const int sw = src->width, sh = src->height;
    const uint8_t* s = src->bgr.data();
    // Where each column and each row of the upright scene samples the picture, worked out once
    // (a live frame is 600 000 pixels, rendered while the camera streams).
    struct Tap {
        int first, second, weight;  // the two source lines and the second's weight of 256
    };
    const auto taps = [inv](int count, double shift, double centre, int limit) {
        std::vector<Tap> t(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            double f = (i + 0.5 - count / 2.0 - shift) * inv + centre - 0.5;
            f = std::min(std::max(f, 0.0), limit - 1.0);
            const int a = static_cast<int>(f);
            t[i] = {a, std::min(a + 1, limit - 1), static_cast<int>((f - a) * 256)};
        }
        return t;
    };
    const std::vector<Tap> columns = taps(uw, dx, cxSrc, sw), rows = taps(uh, dy, cySrc, sh);
    for (int y = 0; y < out.height; ++y) {
        uint8_t* d = &out.bgr[static_cast<size_t>(y) * out.width * 3];
        for (int x = 0; x < out.width; ++x) {
            // The scene's pixel that the sensor's (x, y) shows.
            int ux = x, uy = y;
            if (mounting == 1) ux = y, uy = uh - 1 - x;       // scene turned clockwise
            else if (mounting == 2) ux = uw - 1 - y, uy = x;  // counterclockwise
            else if (mounting == 3) ux = uw - 1 - x, uy = uh - 1 - y;
            const Tap& cx = columns[ux];
            const Tap& cy = rows[uy];
            const int wx = cx.weight, wy = cy.weight;
            const uint8_t* p00 = s + (static_cast<size_t>(cy.first) * sw + cx.first) * 3;
            const uint8_t* p01 = s + (static_cast<size_t>(cy.first) * sw + cx.second) * 3;
            const uint8_t* p10 = s + (static_cast<size_t>(cy.second) * sw + cx.first) * 3;
            const uint8_t* p11 = s + (static_cast<size_t>(cy.second) * sw + cx.second) * 3;
            for (int c = 0; c < 3; ++c) {
                int top = p00[c] * (256 - wx) + p01[c] * wx;
                int bottom = p10[c] * (256 - wx) + p11[c] * wx;
                d[x * 3 + c] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy) >> 16);
            }
        }
    }
    return out;
}

Bitmap Pictures::DecodeFile(const std::wstring& path) {
    ComScope com;
    Bitmap b;
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))))
        return b;
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, &decoder)))
        return b;
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, &frame))) return b;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(&converter))) return b;
    if (FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat24bppBGR,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return b;
    UINT w = 0, h = 0;
    if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0) return b;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
    if (FAILED(converter->CopyPixels(nullptr, w * 3, static_cast<UINT>(pixels.size()),
                                     pixels.data())))
        return b;
    b.width = static_cast<int>(w);
    b.height = static_cast<int>(h);
    b.bgr = std::move(pixels);
    return b;
}

std::vector<uint8_t> Pictures::EncodeJpeg(const Bitmap& bitmap, int quality) {
    ComScope com;
    std::vector<uint8_t> bytes;
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))))
        return bytes;
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return bytes;
    ComPtr<IWICBitmapEncoder> encoder;
    if (FAILED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder))) return bytes;
    if (FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache))) return bytes;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (FAILED(encoder->CreateNewFrame(&frame, &options))) return bytes;
    if (options) {
        PROPBAG2 option = {};
        option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_R4;
        value.fltVal = std::min(100, std::max(1, quality)) / 100.0f;
        options->Write(1, &option, &value);  // an encoder without the option keeps its default
    }
    if (FAILED(frame->Initialize(options.get()))) return bytes;
    if (FAILED(frame->SetSize(bitmap.width, bitmap.height))) return bytes;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(frame->SetPixelFormat(&format))) return bytes;
    if (FAILED(frame->WritePixels(bitmap.height, bitmap.width * 3,
                                  static_cast<UINT>(bitmap.bgr.size()),
                                  const_cast<BYTE*>(bitmap.bgr.data()))))
        return bytes;
    if (FAILED(frame->Commit()) || FAILED(encoder->Commit())) return bytes;
    HGLOBAL global = nullptr;
    if (FAILED(GetHGlobalFromStream(stream.get(), &global))) return bytes;
    STATSTG stat = {};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return bytes;
    const void* data = GlobalLock(global);
    if (data) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.assign(p, p + stat.cbSize.QuadPart);
        GlobalUnlock(global);
    }
    return bytes;
}

std::vector<uint8_t> Pictures::EncodeRaw(const Bitmap& bitmap) {
    // One strip of RGB rows after a ten-entry IFD; readable by any TIFF reader.
    static const char kDescription[] = "ZRVSIM RAW";
    const uint32_t w = bitmap.width, h = bitmap.height;
    const uint32_t pixelBytes = w * h * 3;
    const uint16_t entries = 10;
    const uint32_t ifdOffset = 8;
    const uint32_t ifdSize = 2 + entries * 12 + 4;
    const uint32_t bitsOffset = ifdOffset + ifdSize;
    const uint32_t descOffset = bitsOffset + 6;
    const uint32_t dataOffset = (descOffset + sizeof kDescription + 3) & ~3u;
    std::vector<uint8_t> out(dataOffset + pixelBytes, 0);
    auto put16 = [&](size_t at, uint16_t v) { memcpy(&out[at], &v, 2); };
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&out[at], &v, 4); };
    out[0] = 'I';
    out[1] = 'I';
    put16(2, 42);
    put32(4, ifdOffset);
    put16(ifdOffset, entries);
    size_t e = ifdOffset + 2;
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(e, tag);
        put16(e + 2, type);
        put32(e + 4, count);
        if (type == 3 && count == 1)
            put16(e + 8, static_cast<uint16_t>(value));
        else
            put32(e + 8, value);
        e += 12;
    };
    entry(256, 4, 1, w);                              // ImageWidth
    entry(257, 4, 1, h);                              // ImageLength
    entry(258, 3, 3, bitsOffset);                     // BitsPerSample 8,8,8
    entry(259, 3, 1, 1);                              // no compression
    entry(262, 3, 1, 2);                              // RGB
    entry(270, 2, sizeof kDescription, descOffset);   // ImageDescription
    entry(273, 4, 1, dataOffset);                     // StripOffsets
    entry(277, 3, 1, 3);                              // SamplesPerPixel
    entry(278, 4, 1, h);                              // RowsPerStrip
    entry(279, 4, 1, pixelBytes);                     // StripByteCounts
    put32(e, 0);
    put16(bitsOffset, 8);
    put16(bitsOffset + 2, 8);
    put16(bitsOffset + 4, 8);
    memcpy(&out[descOffset], kDescription, sizeof kDescription);
    uint8_t* d = &out[dataOffset];
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        d[i * 3 + 0] = bitmap.bgr[i * 3 + 2];
        d[i * 3 + 1] = bitmap.bgr[i * 3 + 1];
        d[i * 3 + 2] = bitmap.bgr[i * 3 + 0];
    }
    return out;
}

Bitmap Pictures::DrawFace(int width, int height) {
    Bitmap b;
    b.width = width;
    b.height = height;
    b.bgr.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &b.bgr[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(200 - 40 * y / height);  // pale blue-grey backdrop
            p[1] = static_cast<uint8_t>(190 - 40 * y / height);
            p[2] = static_cast<uint8_t>(175 - 40 * y / height);
        }
    }
    const double cx = width / 2.0, h = height;
    FillEllipse(b, cx, h * 1.05, width * 0.30, h * 0.30, 40, 45, 70);      // shoulders
    FillEllipse(b, cx, h * 0.78, h * 0.08, h * 0.12, 205, 160, 130);       // neck
    FillEllipse(b, cx, h * 0.36, h * 0.25, h * 0.26, 60, 40, 25);          // hair
    FillEllipse(b, cx, h * 0.47, h * 0.21, h * 0.28, 222, 178, 148);       // face
    for (int side = -1; side <= 1; side += 2) {
        double ex = cx + side * h * 0.085, ey = h * 0.42;
        FillEllipse(b, ex, ey - h * 0.045, h * 0.05, h * 0.012, 70, 50, 35);  // brow
        FillEllipse(b, ex, ey, h * 0.042, h * 0.022, 245, 245, 240);          // eye white
        FillEllipse(b, ex, ey, h * 0.019, h * 0.019, 70, 50, 30);             // iris
        FillEllipse(b, ex, ey, h * 0.008, h * 0.008, 10, 10, 10);             // pupil
    }
    FillEllipse(b, cx, h * 0.53, h * 0.022, h * 0.05, 200, 150, 122);      // nose
    FillEllipse(b, cx, h * 0.62, h * 0.07, h * 0.018, 170, 80, 80);        // mouth
    return b;
}

}  // namespace zrvsim
