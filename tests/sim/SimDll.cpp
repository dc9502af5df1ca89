#include "SimDll.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <wincodec.h>

#include <fstream>
#include <sstream>

zrvtest::SimCamera& SimulatedEdsdk() {
    static zrvtest::SimCamera sim(L"EDSDK.dll", true);
    return sim;
}
zrvtest::SimCamera& SimulatedPrsdk() {
    static zrvtest::SimCamera sim(L"PRSDK.dll", true);
    return sim;
}
zrvtest::SimCamera& SimulatedCdsdk() {
    static zrvtest::SimCamera sim(L"CDSDK.dll", true);
    return sim;
}

FARPROC SimFnOrFail(const zrvtest::SimCamera& dll, const char* name) {
    FARPROC p = dll.Proc(name);
    EXPECT_NE(p, nullptr) << name;
    return p;
}

bool IsJpeg(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    return size > 4 && p[0] == 0xFF && p[1] == 0xD8 && p[size - 2] == 0xFF && p[size - 1] == 0xD9;
}

// Walks the segments after the two-byte start marker up to a frame header (C0 to C2), which holds
// height before width: 03 20 is 800. Both stay 0 when false is returned.
bool JpegSize(const void* data, size_t size, int* width, int* height) {
    const auto* p = static_cast<const unsigned char*>(data);
    *width = *height = 0;
    size_t i = 2;
    while (i + 9 < size) {
        if (p[i] != 0xFF) return false;
        unsigned char marker = p[i + 1];
        size_t length = (p[i + 2] << 8) | p[i + 3];
        if (marker >= 0xC0 && marker <= 0xC2) {
            *height = (p[i + 5] << 8) | p[i + 6];
            *width = (p[i + 7] << 8) | p[i + 8];
            return true;
        }
        // length counts its own two bytes but not the marker's: a segment at 2 with length 16 is
        // followed by one at 20.
        i += 2 + length;
    }
    return false;
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string SolidBmp(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15, and (15 + 3) & ~3 = 16.
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + stride * height;
    ih.biSize = sizeof ih;
    ih.biWidth = width;
    ih.biHeight = height;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    std::string out(reinterpret_cast<const char*>(&fh), sizeof fh);
    out.append(reinterpret_cast<const char*>(&ih), sizeof ih);
    std::string row(stride, '\0');
    for (int x = 0; x < width; ++x) {
        row[x * 3] = static_cast<char>(b);
        row[x * 3 + 1] = static_cast<char>(g);
        row[x * 3 + 2] = static_cast<char>(r);
    }
    for (int y = 0; y < height; ++y) out += row;
    return out;
}

// fx and fy are fractions of the size, from 0 to below 1; 1.0 would ask for a pixel outside the
// picture. The colour outputs are written only on success.
bool ColourAt(const void* data, size_t size, double fx, double fy, uint8_t* r, uint8_t* g,
              uint8_t* b) {
    bool ok = false;
    // This fails when the thread already uses another COM threading model. Decoding is still
    // tried, and only a successful call is balanced at the end.
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT w = 0, h = 0;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)),
                                               static_cast<DWORD>(size))) &&
        SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnLoad,
                                                   &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) &&
        SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat24bppBGR,
                                        WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(converter->GetSize(&w, &h)) && w > 0 && h > 0) {
        BYTE px[3] = {};
        WICRect centre = {static_cast<INT>(w * fx), static_cast<INT>(h * fy), 1, 1};
        if (SUCCEEDED(converter->CopyPixels(&centre, 3, 3, px))) {
            *b = px[0];
            *g = px[1];
            *r = px[2];
            ok = true;
        }
    }
    // Interfaces that were not reached are still null. The others must be released before
    // CoUninitialize.
    for (IUnknown* u : std::initializer_list<IUnknown*>{converter, frame, decoder, stream, factory})
        if (u) u->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    return ok;
}
