/*
 * Loads the simulated SDK DLLs, one shared instance of each for the whole process, and lets tests
 * drive them; further helpers inspect pictures and produce test input. Each control call looks up
 * its ZrvSim_ export by name when it is made and casts it to the matching function type. Reset
 * usually opens a test: it loads a scenario and then clears the log, so that what is read later
 * belongs to that test. LogLines splits the text from Log, and Calls filters those lines.
 */
#include "SimDll.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <wincodec.h>

#include <fstream>
#include <sstream>

SimDll::SimDll(const wchar_t* file) : m_module(LoadLibraryW(file)) {}

SimDll& SimDll::Edsdk() {
    static SimDll dll(L"EDSDK.dll");
    return dll;
}
SimDll& SimDll::Prsdk() {
    static SimDll dll(L"PRSDK.dll");
    return dll;
}
SimDll& SimDll::Cdsdk() {
    static SimDll dll(L"CDSDK.dll");
    return dll;
}

// Records a test failure and still returns null; ASSERT_ cannot be used in a function that returns
// a value.
FARPROC SimFnOrFail(const SimDll& dll, const char* name) {
    FARPROC p = dll.Proc(name);
    EXPECT_NE(p, nullptr) << name;
    return p;
}

void SimDll::Reset(const std::string& scenario) {
    // Checked before the log is cleared, because the log holds the scenario messages that explain
    // a failure.
    EXPECT_EQ(Load(scenario), 0) << Log();
    ClearLog();
}

// Returns the number of problems found, or -1 when the export is missing, so 0 always means a
// clean load.
int SimDll::Load(const std::string& scenario) {
    auto fn = reinterpret_cast<ZrvSim_LoadScenario_t>(Proc("ZrvSim_LoadScenario"));
    return fn ? fn(scenario.c_str()) : -1;
}

int SimDll::Set(const char* section, const char* key, const char* value) {
    return reinterpret_cast<ZrvSim_SetValue_t>(Proc("ZrvSim_SetValue"))(section, key, value);
}

void SimDll::Unplug() { reinterpret_cast<ZrvSim_Unplug_t>(Proc("ZrvSim_Unplug"))(); }
void SimDll::Plug() { reinterpret_cast<ZrvSim_Plug_t>(Proc("ZrvSim_Plug"))(); }

uint32_t SimDll::Trigger(uint32_t event, uint32_t p1, uint32_t p2) {
    return reinterpret_cast<ZrvSim_TriggerEvent_t>(Proc("ZrvSim_TriggerEvent"))(event, p1, p2);
}

void SimDll::ClearLog() { reinterpret_cast<ZrvSim_ClearCallLog_t>(Proc("ZrvSim_ClearCallLog"))(); }

std::string SimDll::Log() const {
    auto fn = reinterpret_cast<ZrvSim_GetCallLog_t>(Proc("ZrvSim_GetCallLog"));
    if (!fn) return {};
    // The first call only asks for the size, which counts the closing zero: "ab" gives 3, and the
    // resize below cuts it back to 2. An empty log must therefore report 1.
    std::string text(fn(nullptr, 0), '\0');
    fn(&text[0], static_cast<uint32_t>(text.size()));
    text.resize(text.size() - 1);
    return text;
}

std::vector<std::string> SimDll::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(Log());
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The bracket is part of the match, so asking for PR_GetDeviceProp does not return
// PR_GetDevicePropDesc lines.
std::vector<std::string> SimDll::Calls(const std::string& name) const {
    std::vector<std::string> lines;
    for (const std::string& l : LogLines())
        if (l.compare(0, name.size() + 1, name + "(") == 0) lines.push_back(l);
    return lines;
}

uint32_t SimDll::Count(const char* name) const {
    return reinterpret_cast<ZrvSim_GetCallCount_t>(Proc("ZrvSim_GetCallCount"))(name);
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
