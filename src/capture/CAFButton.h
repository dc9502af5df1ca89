#pragma once
// The capture dialog's force-auto-focus button: an owner-drawn push button whose press and
// release, not its click, do the work.

#include <windows.h>

#include <functional>

class CAFButton {
public:
    CAFButton() = default;
    ~CAFButton();
    CAFButton(const CAFButton&) = delete;
    CAFButton& operator=(const CAFButton&) = delete;

    // Takes over the button window; `onPress` gets true when the left button goes down on it and
    // false when it comes up.
    void Attach(HWND button, std::function<void(bool pressed)> onPress);
    void Detach();
    HWND Window() const { return hwnd_; }

    // Draws the button's picture (the dialog's owner-draw request): the enabled picture, also
    // while pressed, or the disabled one.
    void Draw(const DRAWITEMSTRUCT& item, HINSTANCE pictures) const;

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    HWND hwnd_ = nullptr;
    std::function<void(bool)> onPress_;
};
