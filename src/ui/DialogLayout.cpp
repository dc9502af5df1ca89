#include "ui/DialogLayout.h"

#include <cwchar>

namespace ui {

namespace {

bool IsDropDownList(HWND control) {
    wchar_t cls[16] = {};
    GetClassNameW(control, cls, 16);
    return _wcsicmp(cls, L"ComboBox") == 0;
}

BOOL CALLBACK SetFontProc(HWND control, LPARAM font) {
    SendMessageW(control, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

}  // namespace

void CProportionalLayout::Record(HWND dialog) {
    RECT client{};
    GetClientRect(dialog, &client);
    recordedWidth_ = client.right;
    recordedHeight_ = client.bottom;
    places_.clear();
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect{};
        // A drop-down list's window size includes its list, so its full height is what gets
        // moved; its window rectangle shows only the closed part.
        if (IsDropDownList(child)) {
            SendMessageW(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rect));
        } else {
            GetWindowRect(child, &rect);
        }
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        places_.push_back({child, rect});
    }
}

void CProportionalLayout::Apply(HWND dialog, int clientWidth, int clientHeight) const {
    if (!Recorded()) return;
    HDWP batch = BeginDeferWindowPos(static_cast<int>(places_.size()));
    for (const Place& place : places_) {
        if (!IsWindow(place.control)) continue;
        const int left = MulDiv(place.rect.left, clientWidth, recordedWidth_);
        const int top = MulDiv(place.rect.top, clientHeight, recordedHeight_);
        const int right = MulDiv(place.rect.right, clientWidth, recordedWidth_);
        const int bottom = MulDiv(place.rect.bottom, clientHeight, recordedHeight_);
        if (batch)
            batch = DeferWindowPos(batch, place.control, nullptr, left, top, right - left,
                                   bottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (batch) EndDeferWindowPos(batch);
    InvalidateRect(dialog, nullptr, TRUE);
}

HFONT CreatePointFont(const wchar_t* face, int points) { return CreateTenthsFont(face, points * 10); }

HFONT CreateTenthsFont(const wchar_t* face, int tenths) {
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(tenths, GetDeviceCaps(screen, LOGPIXELSY), 720);
    ReleaseDC(nullptr, screen);
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, face);
}

void SetFontOnDescendants(HWND dialog, HFONT font) {
    EnumChildWindows(dialog, SetFontProc, reinterpret_cast<LPARAM>(font));
}

}  // namespace ui
