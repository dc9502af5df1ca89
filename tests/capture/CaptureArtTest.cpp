// The capture dialog's pictures as the dialog finds them: every icon, bitmap and cursor id in
// the library and in each culture library, at its drawn size. A contact sheet of them all,
// enlarged, goes to the artifacts folder for a look.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CaptureDlgIds.h"
#include "LibraryFolder.h"

using namespace zrvtest;

namespace {

const wchar_t* const kModules[] = {L"ZrvPelorin.dll", L"ZrvPelorinRes_en.dll",
                                   L"ZrvPelorinRes_ar.dll"};

struct Picture {
    int id;
    UINT type;
    int width;
    int height;
};

constexpr Picture kPictures[] = {
    {IDI_CAPTURE, IMAGE_ICON, 32, 32},   {IDI_CAPTURE, IMAGE_ICON, 16, 16},   {IDB_QUALITY_MARK, IMAGE_BITMAP, 16, 16},
    {IDB_QUALITY_CROSS, IMAGE_BITMAP, 20, 20}, {IDB_QUALITY_TICK, IMAGE_BITMAP, 20, 20}, {IDB_QUALITY_BAR, IMAGE_BITMAP, 20, 20},
    {IDB_AUTO_FOCUS_DISABLED, IMAGE_BITMAP, 48, 32}, {IDB_AUTO_FOCUS, IMAGE_BITMAP, 48, 32}, {IDC_CURSOR_DIAGONAL_MAIN, IMAGE_CURSOR, 32, 32},
    {IDC_CURSOR_MOVE, IMAGE_CURSOR, 32, 32}, {IDC_CURSOR_DIAGONAL_CROSS, IMAGE_CURSOR, 32, 32},
};

// Quality symbols and the box fill they are copied onto.
struct Symbol {
    int id;
    COLORREF fill;
};
constexpr Symbol kSymbols[] = {
    {IDB_QUALITY_CROSS, RGB(243, 100, 130)}, {IDB_QUALITY_TICK, RGB(113, 240, 99)}, {IDB_QUALITY_BAR, RGB(255, 255, 153)}};

class ResourceModule {
public:
    explicit ResourceModule(const std::wstring& file)
        : module_(LoadLibraryExW((BinDirectory() + L"\\" + file).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ResourceModule() {
        if (module_) FreeLibrary(module_);
    }
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

HANDLE Load(HMODULE module, const Picture& p) {
    const int w = p.type == IMAGE_BITMAP ? 0 : p.width;
    const int h = p.type == IMAGE_BITMAP ? 0 : p.height;
    return LoadImageW(module, MAKEINTRESOURCEW(p.id), p.type, w, h, LR_DEFAULTCOLOR);
}

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    return {info.bmWidth, info.bmHeight};
}

void Free(const Picture& p, HANDLE image) {
    if (p.type == IMAGE_BITMAP) DeleteObject(image);
    else if (p.type == IMAGE_ICON) DestroyIcon(static_cast<HICON>(image));
    else DestroyCursor(static_cast<HCURSOR>(image));
}

// Width of the icon image the group holds for a size, without any scaling by the loader.
int DrawnIconWidth(HMODULE module, int id, int size) {
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(id), RT_GROUP_ICON);
    if (!group) return 0;
    auto* dir = static_cast<PBYTE>(LockResource(LoadResource(module, group)));
    const int image = LookupIconIdFromDirectoryEx(dir, TRUE, size, size, LR_DEFAULTCOLOR);
    HRSRC icon = FindResourceW(module, MAKEINTRESOURCEW(image), RT_ICON);
    if (!icon) return 0;
    auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, icon)));
    return header->biWidth;
}

}  // namespace

TEST(CaptureArt, EveryPictureLoadsAtItsSizeFromTheLibraryAndEachCulture) {
    for (const wchar_t* file : kModules) {
        ResourceModule module(file);
        ASSERT_NE(nullptr, module.get()) << testing::PrintToString(std::wstring(file));
        for (const Picture& p : kPictures) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(file)) << " id "
                                            << p.id << " at " << p.width);
            HANDLE image = Load(module.get(), p);
            ASSERT_NE(nullptr, image);
            if (p.type == IMAGE_BITMAP) {
                const SIZE size = BitmapSize(static_cast<HBITMAP>(image));
                EXPECT_EQ(p.width, size.cx);
                EXPECT_EQ(p.height, size.cy);
            } else {
                ICONINFO info{};
                ASSERT_TRUE(GetIconInfo(static_cast<HICON>(image), &info));
                const SIZE mask = BitmapSize(info.hbmMask);
                EXPECT_EQ(p.width, mask.cx);
                if (p.type == IMAGE_CURSOR) {
                    // Monochrome: the mask holds both halves, and no colour image.
                    EXPECT_EQ(nullptr, info.hbmColor);
                    EXPECT_EQ(2 * p.height, mask.cy);
                    EXPECT_NEAR(p.width / 2, static_cast<int>(info.xHotspot), 1);
                    EXPECT_NEAR(p.height / 2, static_cast<int>(info.yHotspot), 1);
                } else {
                    EXPECT_NE(nullptr, info.hbmColor);
                    EXPECT_EQ(p.width, DrawnIconWidth(module.get(), p.id, p.width));
                }
                if (info.hbmColor) DeleteObject(info.hbmColor);
                DeleteObject(info.hbmMask);
            }
            Free(p, image);
        }
    }
}

TEST(CaptureArt, QualitySymbolsSitOnTheirBoxFillAndStandOffIt) {
    ResourceModule module(L"ZrvPelorin.dll");
    ASSERT_NE(nullptr, module.get());
    HDC dc = CreateCompatibleDC(nullptr);
    for (const Symbol& s : kSymbols) {
        SCOPED_TRACE(s.id);
        auto bitmap = static_cast<HBITMAP>(
            LoadImageW(module.get(), MAKEINTRESOURCEW(s.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        ASSERT_NE(nullptr, bitmap);
        HGDIOBJ old = SelectObject(dc, bitmap);
        // Copied unscaled over the box: the margin must be the box itself.
        for (POINT corner : {POINT{0, 0}, POINT{19, 0}, POINT{0, 19}, POINT{19, 19}})
            EXPECT_EQ(s.fill, GetPixel(dc, corner.x, corner.y)) << corner.x << "," << corner.y;
        // The symbol: a good share of pixels far from the fill.
        int marked = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                const int d = abs(GetRValue(c) - GetRValue(s.fill)) +
                              abs(GetGValue(c) - GetGValue(s.fill)) +
                              abs(GetBValue(c) - GetBValue(s.fill));
                if (d > 150) ++marked;
            }
        }
        EXPECT_GE(marked, 40);
        SelectObject(dc, old);
        DeleteObject(bitmap);
    }
    DeleteDC(dc);
}

// --- contact sheet --------------------------------------------------------------------------

namespace {

uint32_t Crc(const uint8_t* data, size_t n, uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

void PutBe(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    PutBe(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBe(png, Crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

// An RGB PNG from top-down BGRA pixels, deflate in stored blocks (the sheet is small).
std::vector<uint8_t> Png(const uint8_t* bgra, int width, int height) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = bgra + (static_cast<size_t>(y) * width + x) * 4;
            raw.insert(raw.end(), {p[2], p[1], p[0]});
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                           static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
        if (n == 0) break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBe(z, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBe(header, width);
    PutBe(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

class Sheet {
public:
    Sheet(HMODULE module, int width, int height) : module_(module), width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        Fill({0, 0, width, height}, RGB(255, 255, 255));
        SetBkMode(dc_, TRANSPARENT);
        font_ = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
        oldFont_ = SelectObject(dc_, font_);
    }
    ~Sheet() {
        SelectObject(dc_, oldFont_);
        DeleteObject(font_);
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    void Fill(RECT r, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc_, &r, brush);
        DeleteObject(brush);
    }
    void Label(int x, int y, const std::wstring& text) {
        TextOutW(dc_, x, y, text.c_str(), static_cast<int>(text.size()));
    }
    // A bitmap enlarged by `zoom` (nearest pixel) with a copy at its size beside it; zoom 0
    // draws only the copy at its size, at (x, y).
    bool Bitmap(int id, int x, int y, int zoom) {
        auto bitmap = static_cast<HBITMAP>(
            LoadImageW(module_, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
        if (!bitmap) return false;
        const SIZE s = BitmapSize(bitmap);
        HDC src = CreateCompatibleDC(dc_);
        HGDIOBJ old = SelectObject(src, bitmap);
        SetStretchBltMode(dc_, COLORONCOLOR);
        if (zoom > 0) {
            StretchBlt(dc_, x, y, s.cx * zoom, s.cy * zoom, src, 0, 0, s.cx, s.cy, SRCCOPY);
            x += s.cx * zoom + 8;
        }
        BitBlt(dc_, x, y, s.cx, s.cy, src, 0, 0, SRCCOPY);
        SelectObject(src, old);
        DeleteDC(src);
        DeleteObject(bitmap);
        return true;
    }
    // An icon or cursor drawn at its size into an offscreen tile, then that tile enlarged.
    bool Icon(int id, UINT type, int size, int x, int y, int zoom, COLORREF back) {
        auto icon = static_cast<HICON>(
            LoadImageW(module_, MAKEINTRESOURCEW(id), type, size, size, LR_DEFAULTCOLOR));
        if (!icon) return false;
        HDC tile = CreateCompatibleDC(dc_);
        HBITMAP tileBitmap = CreateCompatibleBitmap(dc_, size, size);
        HGDIOBJ old = SelectObject(tile, tileBitmap);
        RECT all{0, 0, size, size};
        HBRUSH brush = CreateSolidBrush(back);
        FillRect(tile, &all, brush);
        DeleteObject(brush);
        DrawIconEx(tile, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        SetStretchBltMode(dc_, COLORONCOLOR);
        StretchBlt(dc_, x, y, size * zoom, size * zoom, tile, 0, 0, size, size, SRCCOPY);
        BitBlt(dc_, x + size * zoom + 8, y, size, size, tile, 0, 0, SRCCOPY);
        SelectObject(tile, old);
        DeleteObject(tileBitmap);
        DeleteDC(tile);
        if (type == IMAGE_ICON) DestroyIcon(icon);
        else DestroyCursor(icon);
        return true;
    }
    bool Save(const std::wstring& path) {
        GdiFlush();
        const std::vector<uint8_t> png = Png(static_cast<const uint8_t*>(bits_), width_, height_);
        HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        const BOOL ok = WriteFile(out, png.data(), static_cast<DWORD>(png.size()), &written, nullptr);
        CloseHandle(out);
        return ok && written == png.size();
    }

private:
    HMODULE module_;
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    void* bits_ = nullptr;
    HGDIOBJ old_;
    HFONT font_;
    HGDIOBJ oldFont_;
};

}  // namespace

TEST(CaptureArt, ContactSheetOfAllPictures) {
    ResourceModule module(L"ZrvPelorin.dll");
    ASSERT_NE(nullptr, module.get());
    constexpr int kZoom = 6;
    Sheet sheet(module.get(), 980, 820);

    // Row 1: the window icon, big and small, on white and on a dark caption colour.
    sheet.Label(10, 8, L"2018 icon 32 / 16");
    EXPECT_TRUE(sheet.Icon(IDI_CAPTURE, IMAGE_ICON, 32, 10, 28, kZoom, RGB(255, 255, 255)));
    EXPECT_TRUE(sheet.Icon(IDI_CAPTURE, IMAGE_ICON, 16, 260, 28, kZoom, RGB(255, 255, 255)));
    EXPECT_TRUE(sheet.Icon(IDI_CAPTURE, IMAGE_ICON, 32, 400, 28, 2, RGB(0, 0, 102)));
    EXPECT_TRUE(sheet.Icon(IDI_CAPTURE, IMAGE_ICON, 16, 520, 28, 2, RGB(0, 0, 102)));
    sheet.Label(640, 8, L"2021 live mark");
    EXPECT_TRUE(sheet.Bitmap(IDB_QUALITY_MARK, 640, 28, kZoom));

    // Row 2: the quality symbols, enlarged, then at size inside a 23 x 23 box of their fill.
    int x = 10;
    for (const Symbol& s : kSymbols) {
        sheet.Label(x, 236, std::to_wstring(s.id));
        EXPECT_TRUE(sheet.Bitmap(s.id, x, 256, kZoom));
        sheet.Fill({x + 20 * kZoom + 40, 256, x + 20 * kZoom + 63, 279}, s.fill);
        // Centred the way a box copies it: (23 - 20) / 2 = 1 pixel in.
        EXPECT_TRUE(sheet.Bitmap(s.id, x + 20 * kZoom + 41, 257, 0));
        x += 20 * kZoom + 90;
    }

    // Row 3: the auto-focus button faces.
    sheet.Label(10, 400, L"2028 auto-focus disabled");
    EXPECT_TRUE(sheet.Bitmap(IDB_AUTO_FOCUS_DISABLED, 10, 420, 4));
    sheet.Label(330, 400, L"2029 auto-focus");
    EXPECT_TRUE(sheet.Bitmap(IDB_AUTO_FOCUS, 330, 420, 4));

    // Row 4: the region cursors on a grey that shows both the black and the white rim.
    x = 10;
    for (int id : {IDC_CURSOR_DIAGONAL_MAIN, IDC_CURSOR_MOVE, IDC_CURSOR_DIAGONAL_CROSS}) {
        sheet.Label(x, 570, std::to_wstring(id) + L" cursor");
        EXPECT_TRUE(sheet.Icon(id, IMAGE_CURSOR, 32, x, 590, kZoom, RGB(128, 144, 160)));
        x += 32 * kZoom + 60;
    }

    const std::wstring folder = BinDirectory() + L"\\artifacts";
    CreateDirectoryW(folder.c_str(), nullptr);
    EXPECT_TRUE(sheet.Save(folder + L"\\capture-art.png"));
}
