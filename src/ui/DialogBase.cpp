#include "ui/DialogBase.h"

namespace ui {

CDialogBase::~CDialogBase() {
    if (hwnd_) SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
}

INT_PTR CDialogBase::DoModal(HINSTANCE resources, HWND parent) {
    return DialogBoxParamW(resources, MAKEINTRESOURCEW(templateId_), parent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

HWND CDialogBase::Create(HINSTANCE resources, HWND parent) {
    return CreateDialogParamW(resources, MAKEINTRESOURCEW(templateId_), parent, DialogProc,
                              reinterpret_cast<LPARAM>(this));
}

HWND CDialogBase::CreateFromTemplate(HINSTANCE resources, HINSTANCE controls, HWND parent) {
    HRSRC found = FindResourceW(resources, MAKEINTRESOURCEW(templateId_), MAKEINTRESOURCEW(5));
    HGLOBAL loaded = found ? LoadResource(resources, found) : nullptr;
    auto* dialog = loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
    if (!dialog) return nullptr;
    return CreateDialogIndirectParamW(controls, dialog, parent, DialogProc,
                                      reinterpret_cast<LPARAM>(this));
}

void CDialogBase::EndDialog(INT_PTR code) { ::EndDialog(hwnd_, code); }

bool CDialogBase::OnCommand(int id, int code, HWND control) {
    if (id == IDOK && code == BN_CLICKED) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL && code == BN_CLICKED) {
        OnCancel();
        return true;
    }
    if (control && code == BN_CLICKED) return OnButtonClicked(id, control);
    return false;
}

INT_PTR CALLBACK CDialogBase::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialogBase*>(lParam);
        dialog->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    }
    auto* dialog = reinterpret_cast<CDialogBase*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!dialog) return FALSE;
    try {
        return dialog->Dispatch(message, wParam, lParam);
    } catch (...) {
        // The step that raised it has ended; the dialog stays usable.
        return FALSE;
    }
}

// The value a dialog procedure returns is TRUE for "handled" with the message's own result in
// DWLP_MSGRESULT, except for WM_INITDIALOG and the WM_CTLCOLOR messages, which return theirs
// directly.
INT_PTR CDialogBase::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_COMMAND:
            return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        case WM_SIZE:
            OnSize(LOWORD(lParam), HIWORD(lParam));
            return FALSE;
        case WM_ERASEBKGND:
            if (!OnEraseBackground(reinterpret_cast<HDC>(wParam))) return FALSE;
            SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, TRUE);
            return TRUE;
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return reinterpret_cast<INT_PTR>(
                OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), message));
        case WM_NCDESTROY: {
            HWND hwnd = hwnd_;
            hwnd_ = nullptr;
            SetWindowLongPtrW(hwnd, DWLP_USER, 0);
            return FALSE;
        }
        default: {
            LRESULT result = 0;
            if (!OnMessage(message, wParam, lParam, &result)) return FALSE;
            SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
            return TRUE;
        }
    }
}

std::wstring WindowText(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    n = GetWindowTextW(hwnd, &text[0], n + 1);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}

void AddStyle(HWND hwnd, LONG_PTR style) {
    SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | style);
}

void AddExStyle(HWND hwnd, LONG_PTR style) {
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | style);
}

}  // namespace ui
