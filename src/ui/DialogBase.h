#pragma once
// Base of the library's dialogs: a dialog built from one of the library's templates, with one
// static dialog procedure that keeps `this` in the window and hands each message to a virtual
// hook. No exception leaves a hook: the dispatch catches everything, so nothing unwinds
// through the window system.

#include <windows.h>

#include <string>

namespace ui {

class CDialogBase {
public:
    explicit CDialogBase(UINT templateId) : templateId_(templateId) {}
    virtual ~CDialogBase();
    CDialogBase(const CDialogBase&) = delete;
    CDialogBase& operator=(const CDialogBase&) = delete;

    // Runs the dialog modally from the resource module's template and returns its end code
    // (-1 when the window cannot be created).
    INT_PTR DoModal(HINSTANCE resources, HWND parent);
    // Creates the dialog as a modeless window; null when it cannot be created.
    HWND Create(HINSTANCE resources, HWND parent);
    // The same from the template found in `resources`, with the controls created for the
    // module `controls` (whose window classes they use); null when it cannot be created.
    HWND CreateFromTemplate(HINSTANCE resources, HINSTANCE controls, HWND parent);

    HWND Hwnd() const { return hwnd_; }
    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

protected:
    // Ends a modal dialog with the code DoModal returns.
    void EndDialog(INT_PTR code);

    // Hooks. OnInitDialog returns TRUE when the system is to set the focus.
    virtual BOOL OnInitDialog() { return TRUE; }
    // Routes IDOK and IDCANCEL to OnOK and OnCancel, a button click to OnButtonClicked; true
    // when handled.
    virtual bool OnCommand(int id, int code, HWND control);
    virtual bool OnButtonClicked(int /*id*/, HWND /*control*/) { return false; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual void OnSize(int /*width*/, int /*height*/) {}
    virtual bool OnEraseBackground(HDC /*dc*/) { return false; }
    // The brush a control (or the dialog) paints its background with; null for the default.
    virtual HBRUSH OnCtlColor(HDC /*dc*/, HWND /*control*/, UINT /*message*/) { return nullptr; }
    // Any other message; set *result and return true when handled.
    virtual bool OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                           LRESULT* /*result*/) {
        return false;
    }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    UINT templateId_;
    HWND hwnd_ = nullptr;
};

// Window texts.
std::wstring WindowText(HWND hwnd);
// Adds style bits to a window's style or extended style.
void AddStyle(HWND hwnd, LONG_PTR style);
void AddExStyle(HWND hwnd, LONG_PTR style);

}  // namespace ui
