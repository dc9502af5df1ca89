#pragma once
// Proportional layout of a dialog's controls and the dialog font.

#include <windows.h>

#include <cstddef>
#include <vector>

namespace ui {

// How a scaled place becomes whole pixels.
enum class LayoutScaling {
    RoundedEdges,      // the four edges each scaled and rounded
    TruncatedExtents,  // left, top, width and height each scaled and truncated
};

// What a layout adds to a control's recorded left, top, width and height before it scales them.
struct PlaceAdjustment {
    int id;
    int top, left, width, height;
};

// Records the client size and every child control's place once, and later puts each control at
// its recorded place (adjusted, when the table names it) scaled by the new client size over the
// recorded one.
class CProportionalLayout {
public:
    CProportionalLayout() = default;
    template <size_t N>
    CProportionalLayout(LayoutScaling scaling, const PlaceAdjustment (&adjustments)[N])
        : scaling_(scaling), adjustments_(adjustments), adjustmentCount_(N) {}

    void Record(HWND dialog);
    void Apply(HWND dialog, int clientWidth, int clientHeight) const;
    bool Recorded() const { return recordedWidth_ > 0 && recordedHeight_ > 0; }

private:
    struct Place {
        HWND control;
        int id;
        RECT rect;  // client coordinates of the dialog; drop-down lists with their list open
    };
    const PlaceAdjustment* AdjustmentOf(int id) const;
    RECT Scaled(const Place& place, int clientWidth, int clientHeight) const;

    LayoutScaling scaling_ = LayoutScaling::RoundedEdges;
    const PlaceAdjustment* adjustments_ = nullptr;
    size_t adjustmentCount_ = 0;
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
