// The cropping region on the left view, the output picture it makes, and the background squares
// on the right view. What is here so far only keeps track of the pointer.

#include "capture/CCaptureDlg.h"

void CCaptureDlg::OnLeftViewMouse(int kind, int button, int /*x*/, int /*y*/) {
    if (kind == 0 && button == 1) pointerDown = true;
    if (kind == 2) pointerDown = false;
}

void CCaptureDlg::OnRightViewMouseMove(int /*x*/, int /*y*/) {}

void CCaptureDlg::PaintCropRegion() {}

void CCaptureDlg::PaintBackgroundSquares() {}

void CCaptureDlg::OnDialogMouseMove(int /*x*/, int /*y*/) {}

HCURSOR CCaptureDlg::RegionCursor() { return nullptr; }

bool CCaptureDlg::OnRegionArrowKey(UINT /*vk*/, int /*repeat*/) { return false; }

void CCaptureDlg::InitRegion(int /*formatCode*/) {}
