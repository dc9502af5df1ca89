#pragma once
// The results pane: the last captured still and the accepted portrait side by side, scaled to
// fit, the portrait's eyes marked, and a small table of the measures, the background check and
// the live quality triple.

#include <windows.h>

#include "Results.h"

namespace demo {

class ResultsPane {
public:
    ResultsPane(HWND parent, int id, HFONT font, ResultStore& store);
    ResultsPane(const ResultsPane&) = delete;
    ResultsPane& operator=(const ResultsPane&) = delete;

    HWND Window() const { return window_; }
    // Reads the store again and repaints; `liveRunning` tells whether a dialog is open.
    void Refresh(bool liveRunning);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc, const RECT& client);

    HWND window_ = nullptr;
    HFONT font_;
    ResultStore& store_;
    std::shared_ptr<const StillResult> still_;
    std::shared_ptr<const AcceptedResult> accepted_;
    LiveQuality live_;
    bool liveRunning_ = false;
};

}  // namespace demo
