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
        places_.push_back({child, GetDlgCtrlID(child), rect});
    }
}

const PlaceAdjustment* CProportionalLayout::AdjustmentOf(int id) const {
    for (size_t i = 0; i < adjustmentCount_; ++i)
        if (adjustments_[i].id == id) return &adjustments_[i];
    return nullptr;
}

RECT CProportionalLayout::Scaled(const Place& place, int clientWidth, int clientHeight) const {
    int left = place.rect.left;
    int top = place.rect.top;
    int width = place.rect.right - place.rect.left;
    int height = place.rect.bottom - place.rect.top;
    if (const PlaceAdjustment* a = AdjustmentOf(place.id)) {
        left += a->left;
        top += a->top;
        width += a->width;
        height += a->height;
    }
    if (scaling_ == LayoutScaling::RoundedEdges) {
        return RECT{MulDiv(left, clientWidth, recordedWidth_), MulDiv(top, clientHeight, recordedHeight_),
                    MulDiv(left + width, clientWidth, recordedWidth_),
                    MulDiv(top + height, clientHeight, recordedHeight_)};
    }
    auto truncated = [](int value, int now, int recorded) {
        return static_cast<int>(static_cast<long long>(value) * now / recorded);
    };
    const int x = truncated(left, clientWidth, recordedWidth_);
    const int y = truncated(top, clientHeight, recordedHeight_);
    return RECT{x, y, x + truncated(width, clientWidth, recordedWidth_),
                y + truncated(height, clientHeight, recordedHeight_)};
}

void CProportionalLayout::Apply(HWND dialog, int clientWidth, int clientHeight) const {
    if (!Recorded()) return;
    HDWP batch = BeginDeferWindowPos(static_cast<int>(places_.size()));
    for (const Place& place : places_) {
        if (!IsWindow(place.control)) continue;
        const RECT r = Scaled(place, clientWidth, clientHeight);
        if (batch)
            batch = DeferWindowPos(batch, place.control, nullptr, r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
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
