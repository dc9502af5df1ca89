#include "capture/CAFButton.h"

#include <commctrl.h>

#include "base/ScopedWin.h"
#include "resources/CaptureDlgIds.h"

namespace {
constexpr UINT_PTR kSubclassId = 0x2072;
}

CAFButton::~CAFButton() { Detach(); }

void CAFButton::Attach(HWND button, std::function<void(bool)> onPress) {
    Detach();
    if (!button) return;
    hwnd_ = button;
    onPress_ = std::move(onPress);
    SetWindowSubclass(hwnd_, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

void CAFButton::Detach() {
    if (hwnd_) RemoveWindowSubclass(hwnd_, SubclassProc, kSubclassId);
    hwnd_ = nullptr;
    onPress_ = nullptr;
}

LRESULT CALLBACK CAFButton::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR self) {
    auto* button = reinterpret_cast<CAFButton*>(self);
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP: {
            // The button's own handling first, so it shows pressed before the camera works.
            const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
            if (button->onPress_) {
                try {
                    button->onPress_(message != WM_LBUTTONUP);
                } catch (...) {
                    // A failed focus step leaves the button usable.
                }
            }
            return result;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, SubclassProc, kSubclassId);
            button->hwnd_ = nullptr;
            break;
        default: break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

void CAFButton::Draw(const DRAWITEMSTRUCT& item, HINSTANCE pictures) const {
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const UINT picture = disabled ? IDB_AUTO_FOCUS_DISABLED : IDB_AUTO_FOCUS;
    RECT rect = item.rcItem;
    FillRect(item.hDC, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    win::ScopedBitmap bitmap(static_cast<HBITMAP>(
        LoadImageW(pictures, MAKEINTRESOURCEW(picture), IMAGE_BITMAP, 0, 0, 0)));
    if (!bitmap.Get()) {
        DrawEdge(item.hDC, &rect, (item.itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED,
                 BF_RECT);
        return;
    }
    BITMAP info{};
    GetObjectW(bitmap.Get(), sizeof info, &info);
    win::MemoryDc memory(item.hDC);
    win::SelectedObject selected(memory.Get(), bitmap.Get());
    SetStretchBltMode(item.hDC, HALFTONE);
    StretchBlt(item.hDC, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory.Get(),
               0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
}
