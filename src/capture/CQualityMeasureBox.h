#pragma once
// One quality measure of the capture dialog: an owner-drawn static window filled in the colour
// of its band, with the measure's name, its value and the band's symbol.

#include <windows.h>

#include <atomic>
#include <string>

class CQualityMeasureBox {
public:
    static constexpr float kNoValue = -1.0f;
    static constexpr int kControlId = 0xFFFF;

    CQualityMeasureBox() = default;
    ~CQualityMeasureBox();
    CQualityMeasureBox(const CQualityMeasureBox&) = delete;
    CQualityMeasureBox& operator=(const CQualityMeasureBox&) = delete;

    // Creates the hidden window as a child of the dialog, with the given font.
    void Create(HWND dialog, HFONT font);
    HWND Window() const { return hwnd_; }

    float Value() const { return value_.load(); }
    // Stores the value and asks for a repaint, unless the box drawn for it is the one already
    // shown (the same band and the same text). Any thread.
    void SetValue(float value);
    const std::wstring& Label() const { return label_; }
    void SetLabel(const std::wstring& text);

    // Draws the box into the item rectangle (the dialog's owner-draw request).
    void Draw(const DRAWITEMSTRUCT& item, HINSTANCE pictures) const;

    // The fill colour and the symbol picture of a value's band (0 for no symbol).
    static COLORREF FillColour(float value);
    static UINT SymbolPicture(float value);
    // True when the two values draw the same box.
    static bool DrawnAlike(float a, float b);

private:
    static void FormatValue(float value, wchar_t (&text)[32]);
    // A memory DC holding symbol picture `id`; null when it cannot be loaded.
    HDC SymbolDc(HDC dc, HINSTANCE pictures, UINT id) const;

    HWND hwnd_ = nullptr;
    std::wstring label_;
    // Set by the live-frame path on the SDK's thread, read when the box paints.
    std::atomic<float> value_{kNoValue};
    struct Symbol {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ previous = nullptr;  // what the DC held before the first symbol
        UINT id = 0;
        HINSTANCE pictures = nullptr;
        int width = 0, height = 0;
    };
    mutable Symbol symbol_;  // painting only, on the dialog's thread
};
