#include "capture/CQualityMeasureBox.h"

#include <cstdio>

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

void CQualityMeasureBox::SetValue(float value) {
    if (value_.exchange(value) == value) return;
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
        swprintf(number, 32, L"%.1f", static_cast<double>(value));
        text = rect;
        DrawTextW(dc, number, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        win::ScopedBitmap symbol(static_cast<HBITMAP>(
            LoadImageW(pictures, MAKEINTRESOURCEW(SymbolPicture(value)), IMAGE_BITMAP, 0, 0, 0)));
        if (symbol.Get()) {
            BITMAP info{};
            GetObjectW(symbol.Get(), sizeof info, &info);
            win::MemoryDc memory(dc);
            win::SelectedObject selected(memory.Get(), symbol.Get());
            const int width = rect.right - rect.left;
            const int height = rect.bottom - rect.top;
            BitBlt(dc, rect.left + (width - info.bmWidth) / 2, rect.top + (height - info.bmHeight) / 2,
                   info.bmWidth, info.bmHeight, memory.Get(), 0, 0, SRCCOPY);
        }
    }
    SetBkColor(dc, previous);
}
