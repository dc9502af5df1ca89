#include "ResultsPane.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace demo {
namespace {
constexpr wchar_t kClassName[] = L"ZrvDemoResults";
constexpr COLORREF kBoxColour = RGB(64, 64, 64);
constexpr COLORREF kEyeColour = RGB(0, 230, 0);
constexpr COLORREF kGridColour = RGB(210, 210, 210);

std::wstring Format(const wchar_t* format, ...) {
    wchar_t text[256];
    va_list args;
    va_start(args, format);
    vswprintf(text, 256, format, args);
    va_end(args);
    return text;
}

std::wstring Bytes(std::size_t size) {
    if (size >= 1024 * 1024) return Format(L"%.1f MB", size / (1024.0 * 1024.0));
    return Format(L"%.0f KB", size / 1024.0);
}

std::wstring Measure(float value) { return value < 0 ? L"not measured" : Format(L"%.2f", value); }

// Where a picture of w × h lands when fitted into `box`, centred.
RECT Fit(const RECT& box, int w, int h) {
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    const double scale = std::min(double(bw) / w, double(bh) / h);
    const int dw = std::max(1, int(w * scale)), dh = std::max(1, int(h * scale));
    const int x = box.left + (bw - dw) / 2, y = box.top + (bh - dh) / 2;
    return RECT{x, y, x + dw, y + dh};
}

void DrawPicture(HDC dc, const RECT& at, const Thumbnail& picture) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, at.left, at.top, at.right - at.left, at.bottom - at.top, 0, 0, picture.width,
                  picture.height, picture.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

// A box with a caption above it and, when there is no picture, a hint inside.
RECT DrawBox(HDC dc, const RECT& area, const wchar_t* caption, const wchar_t* hint, bool empty) {
    RECT title{area.left, area.top, area.right, area.top + 20};
    DrawTextW(dc, caption, -1, &title, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    RECT box{area.left, area.top + 22, area.right, area.bottom};
    HBRUSH fill = CreateSolidBrush(kBoxColour);
    FillRect(dc, &box, fill);
    DeleteObject(fill);
    if (empty) {
        COLORREF old = SetTextColor(dc, RGB(220, 220, 220));
        RECT text = box;
        InflateRect(&text, -8, -8);
        DrawTextW(dc, hint, -1, &text, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
        SetTextColor(dc, old);
    }
    return box;
}

void MarkEye(HDC dc, int x, int y) {
    HPEN pen = CreatePen(PS_SOLID, 2, kEyeColour);
    HGDIOBJ old = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, x - 6, y - 6, x + 7, y + 7);
    MoveToEx(dc, x - 11, y, nullptr);
    LineTo(dc, x - 6, y);
    MoveToEx(dc, x + 7, y, nullptr);
    LineTo(dc, x + 12, y);
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    DeleteObject(pen);
}
}  // namespace

ResultsPane::ResultsPane(HWND parent, int id, HFONT font, ResultStore& store) : font_(font), store_(store) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        RegisterClassW(&wc);
        registered = true;
    }
    window_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), this);
}

void ResultsPane::Refresh(bool liveRunning) {
    still_ = store_.Still();
    accepted_ = store_.Accepted();
    live_ = store_.Live();
    liveRunning_ = liveRunning;
    InvalidateRect(window_, nullptr, FALSE);
}

LRESULT CALLBACK ResultsPane::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<ResultsPane*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        // Drawn off screen first, so a refresh does not flicker.
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(1L, client.right), std::max(1L, client.bottom));
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (self) self->Paint(memory, client);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(window, &ps);
        return 0;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void ResultsPane::Paint(HDC dc, const RECT& client) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));

    const int height = client.bottom - client.top;
    const int boxHeight = height - 22;
    // The still is 3:2 landscape, the portrait 3:4 upright: boxes of those shapes.
    const int stillWidth = boxHeight * 3 / 2;
    const int portraitWidth = boxHeight * 3 / 4 + 40;
    RECT stillArea{0, 0, stillWidth, height};
    RECT portraitArea{stillWidth + 12, 0, stillWidth + 12 + portraitWidth, height};

    std::wstring stillCaption = L"Captured still";
    if (still_ && !still_->picture.Empty())
        stillCaption += Format(L"  (%d × %d, %ls)", still_->picture.sourceWidth, still_->picture.sourceHeight,
                               Bytes(still_->jpeg.size()).c_str());
    RECT box = DrawBox(dc, stillArea, stillCaption.c_str(),
                       still_ ? L"The still cannot be shown." : L"Press Capture… and then Capture in the dialog.",
                       !still_ || still_->picture.Empty());
    if (still_ && !still_->picture.Empty())
        DrawPicture(dc, Fit(box, still_->picture.width, still_->picture.height), still_->picture);

    std::wstring portraitCaption = L"Accepted portrait";
    if (accepted_ && !accepted_->picture.Empty())
        portraitCaption += Format(L"  (%d × %d)", accepted_->picture.sourceWidth, accepted_->picture.sourceHeight);
    box = DrawBox(dc, portraitArea, portraitCaption.c_str(),
                  accepted_ ? L"The portrait cannot be shown." : L"Accept a capture to see the portrait here.",
                  !accepted_ || accepted_->picture.Empty());
    if (accepted_ && !accepted_->picture.Empty()) {
        const Thumbnail& p = accepted_->picture;
        const RECT at = Fit(box, p.width, p.height);
        DrawPicture(dc, at, p);
        const double sx = double(at.right - at.left) / p.sourceWidth;
        const double sy = double(at.bottom - at.top) / p.sourceHeight;
        const int* e = accepted_->eyes;
        if (e[0] || e[1] || e[2] || e[3]) {
            MarkEye(dc, at.left + int(e[0] * sx), at.top + int(e[1] * sy));
            MarkEye(dc, at.left + int(e[2] * sx), at.top + int(e[3] * sy));
        }
    }

    // The table: one row per figure.
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    if (accepted_) {
        for (int i = 0; i < 6; ++i) rows.emplace_back(kQualityNames[i], Measure(accepted_->quality[i]));
        rows.emplace_back(L"Background", accepted_->backgroundOk ? L"passed (or not checked)" : L"failed");
        rows.emplace_back(L"Alignment", accepted_->manualAlignment ? L"by the operator" : L"automatic");
        const int* e = accepted_->eyes;
        rows.emplace_back(L"Eyes", Format(L"(%d, %d) and (%d, %d)", e[0], e[1], e[2], e[3]));
        rows.emplace_back(L"Portrait", Bytes(accepted_->jpeg.size()));
        rows.emplace_back(L"Camera file", accepted_->raw.empty() ? L"none" : Bytes(accepted_->raw.size()));
    } else {
        for (int i = 0; i < 6; ++i) rows.emplace_back(kQualityNames[i], L"");
        rows.emplace_back(L"Background", L"");
    }
    if (still_) rows.emplace_back(L"Still delivered", Format(L"%d ms after the press", still_->elapsedMs));
    std::wstring live = L"no dialog open";
    if (liveRunning_)
        live = live_.reports == 0 ? std::wstring(L"waiting for the first report")
                                  : Format(L"faceness %.1f, centered %.1f, resolution %.1f", live_.faceness,
                                           live_.centered, live_.resolution);
    rows.emplace_back(L"Live quality", live);

    const int left = portraitArea.right + 16;
    const int nameWidth = 130;
    const int rowHeight = std::max(16, std::min(22, (height - 22) / int(rows.size() + 1)));
    RECT title{left, 0, client.right, 20};
    DrawTextW(dc, L"Measures of the accepted portrait", -1, &title, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    HPEN grid = CreatePen(PS_SOLID, 1, kGridColour);
    HGDIOBJ oldPen = SelectObject(dc, grid);
    int y = 22;
    for (const auto& row : rows) {
        RECT name{left + 4, y, left + nameWidth, y + rowHeight};
        RECT value{left + nameWidth + 8, y, client.right - 4, y + rowHeight};
        DrawTextW(dc, row.first.c_str(), -1, &name, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        DrawTextW(dc, row.second.c_str(), -1, &value, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        y += rowHeight;
        MoveToEx(dc, left, y, nullptr);
        LineTo(dc, client.right - 4, y);
    }
    SelectObject(dc, oldPen);
    DeleteObject(grid);
    SelectObject(dc, oldFont);
}

}  // namespace demo
