#include "capture/CQualityMeasureBox.h"

#include <cstdio>
#include <cwchar>

#include "base/ScopedWin.h"
#include "resources/CaptureDlgIds.h"

namespace {

struct Band {
    float upTo;  // the band holds values up to and including this
    COLORREF fill;
    UINT symbol;
};
// After the no-value grey; a value above the last band's limit is green.
constexpr COLORREF kNoValueFill = RGB(204, 204, 204);
constexpr Band kBands[] = {
    {4.0f, RGB(243, 100, 130), IDB_QUALITY_CROSS},
    {7.0f, RGB(255, 255, 153), IDB_QUALITY_BAR},
};
constexpr Band kTopBand{0.0f, RGB(113, 240, 99), IDB_QUALITY_TICK};

const Band* BandOf(float value) {
    if (value == CQualityMeasureBox::kNoValue) return nullptr;
    for (const Band& band : kBands)
        if (value <= band.upTo) return &band;
    return &kTopBand;
}

}  // namespace

COLORREF CQualityMeasureBox::FillColour(float value) {
    const Band* band = BandOf(value);
    return band ? band->fill : kNoValueFill;
}

UINT CQualityMeasureBox::SymbolPicture(float value) {
    const Band* band = BandOf(value);
    return band ? band->symbol : 0;
}

void CQualityMeasureBox::Create(HWND dialog, HFONT font) {
    hwnd_ = CreateWindowExW(0, L"Static", L"", WS_CHILD | SS_OWNERDRAW, 0, 0, 10, 10, dialog,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlId)),
                            GetModuleHandleW(nullptr), nullptr);
    if (hwnd_ && font) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// A box shows its value to one decimal in the colours of its band: values that agree in both
// draw the same box.
bool CQualityMeasureBox::DrawnAlike(float a, float b) {
    if (BandOf(a) != BandOf(b)) return false;
    if (a == kNoValue || b == kNoValue) return a == b;
    wchar_t textA[32], textB[32];
    FormatValue(a, textA);
    FormatValue(b, textB);
    return wcscmp(textA, textB) == 0;
}

void CQualityMeasureBox::FormatValue(float value, wchar_t (&text)[32]) {
    swprintf(text, 32, L"%.1f", static_cast<double>(value));
}

// The live measures change a little on every frame; a change the box would not show is stored
// without a repaint.
void CQualityMeasureBox::SetValue(float value) {
    const float before = value_.exchange(value);
    if (before == value || DrawnAlike(before, value)) return;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void CQualityMeasureBox::SetLabel(const std::wstring& text) {
    label_ = text;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void CQualityMeasureBox::Draw(const DRAWITEMSTRUCT& item, HINSTANCE pictures) const {
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    const float value = Value();
    const COLORREF fill = FillColour(value);
    const COLORREF previous = SetBkColor(dc, fill);
    win::ScopedBrush brush(CreateSolidBrush(fill));
    FillRect(dc, &rect, brush.Get());

    RECT text = rect;
    DrawTextW(dc, label_.c_str(), -1, &text, DT_CENTER | DT_WORDBREAK | DT_TOP | DT_NOPREFIX);

    if (value != kNoValue) {
        wchar_t number[32];
        FormatValue(value, number);
        text = rect;
        DrawTextW(dc, number, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (HDC memory = SymbolDc(dc, pictures, SymbolPicture(value))) {
            const int width = rect.right - rect.left;
            const int height = rect.bottom - rect.top;
            BitBlt(dc, rect.left + (width - symbol_.width) / 2, rect.top + (height - symbol_.height) / 2,
                   symbol_.width, symbol_.height, memory, 0, 0, SRCCOPY);
        }
    }
    SetBkColor(dc, previous);
}

// The live boxes are drawn many times a second: the symbol last drawn stays loaded, selected
// into a memory DC of the box's own.
HDC CQualityMeasureBox::SymbolDc(HDC dc, HINSTANCE pictures, UINT id) const {
    if (!symbol_.dc) symbol_.dc = CreateCompatibleDC(dc);
    if (!symbol_.dc) return nullptr;
    if (symbol_.id != id || symbol_.pictures != pictures) {
        HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(pictures, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
        if (!bitmap) return nullptr;
        BITMAP info{};
        GetObjectW(bitmap, sizeof info, &info);
        HGDIOBJ replaced = SelectObject(symbol_.dc, bitmap);
        if (symbol_.bitmap) DeleteObject(symbol_.bitmap);  // no longer selected
        else symbol_.previous = replaced;
        symbol_.bitmap = bitmap;
        symbol_.id = id;
        symbol_.pictures = pictures;
        symbol_.width = info.bmWidth;
        symbol_.height = info.bmHeight;
    }
    return symbol_.dc;
}

CQualityMeasureBox::~CQualityMeasureBox() {
    if (symbol_.dc) {
        if (symbol_.previous) SelectObject(symbol_.dc, symbol_.previous);
        DeleteDC(symbol_.dc);
    }
    if (symbol_.bitmap) DeleteObject(symbol_.bitmap);
}
