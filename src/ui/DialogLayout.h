#pragma once
// Proportional layout of a dialog's controls and the dialog font.

#include <windows.h>

#include <vector>

namespace ui {

// Records the client size and every child control's place once, and later puts each control at
// its recorded place scaled by the new client size over the recorded one.
class CProportionalLayout {
public:
    void Record(HWND dialog);
    void Apply(HWND dialog, int clientWidth, int clientHeight) const;
    bool Recorded() const { return recordedWidth_ > 0 && recordedHeight_ > 0; }

private:
    struct Place {
        HWND control;
        RECT rect;  // client coordinates of the dialog; drop-down lists with their list open
    };
    int recordedWidth_ = 0;
    int recordedHeight_ = 0;
    std::vector<Place> places_;
};

// The face of the dialogs' fonts.
constexpr const wchar_t* kFontFace = L"Arial";

// A font of the face at the point size, for the screen. Caller deletes it.
HFONT CreatePointFont(const wchar_t* face, int points);
// The same at a size in tenths of a point. Caller deletes it.
HFONT CreateTenthsFont(const wchar_t* face, int tenths);
// Sets the font on every descendant window of the dialog.
void SetFontOnDescendants(HWND dialog, HFONT font);

}  // namespace ui
