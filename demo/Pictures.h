#pragma once
// Picture chores of the demo host, on the Windows Imaging Component: decoding what the library
// delivers into small pictures for the results pane, and saving the screen as PNG.

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// COM for the calling thread while the owner lives (balanced only when this call started it).
class ComScope {
public:
    ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComScope() {
        if (ok_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool ok_;
};

// A picture for the screen: 32-bit BGRX pixels, rows top-down.
struct Thumbnail {
    int width = 0;
    int height = 0;
    int sourceWidth = 0;   // size of the picture it was made from
    int sourceHeight = 0;
    std::vector<std::uint32_t> pixels;
    bool Empty() const { return pixels.empty(); }
};

// Decodes a picture file held in memory (JPEG, PNG, BMP, TIFF) and scales it down to fit
// maxWidth × maxHeight; false when it cannot be read. COM must be initialised on the thread.
bool DecodeThumbnail(const void* bytes, std::size_t size, int maxWidth, int maxHeight, Thumbnail& out);

// Saves what the screen shows inside `rect` (screen coordinates) as a PNG file.
bool SaveScreenPng(const RECT& rect, const std::wstring& path);
// What the screen shows inside `rect`, as 32-bit BGRX pixels, rows top-down.
bool GrabScreen(const RECT& rect, std::vector<std::uint32_t>& pixels);
// Saves such pixels (width × height) as a PNG file.
bool SavePixelsPng(std::vector<std::uint32_t>& pixels, int width, int height, const std::wstring& path);

bool ReadFileBytes(const std::wstring& path, std::vector<std::uint8_t>& bytes);
bool WriteFileBytes(const std::wstring& path, const void* data, std::size_t size);

}  // namespace demo
