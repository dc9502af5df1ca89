#pragma once
// What the camera needs from the capture dialog it is attached to. The capture dialog
// implements it; the camera never knows more of the dialog than this. The camera's callback
// threads call it under the camera lock, so a dialog that detaches under that lock is never
// called once detached.

namespace zrv::imaging {
class CFaceEngine;
}

class CameraDialogLink {
public:
    // The group of the live measures and its boxes.
    static constexpr int kLiveMeasureGroup = 0;
    static constexpr int kFacenessBox = 0;
    static constexpr int kCenteredBox = 1;
    static constexpr int kResolutionBox = 2;
    static constexpr int kLiveMeasures = 3;

    // The quality boxes: group 0 holds the live measures (boxes 0-2); -1.0 means no value.
    virtual void SetQualityMeasure(int group, int box, float value) = 0;
    virtual float GetQualityMeasure(int group, int box) = 0;
    // The resolution measure of an eye distance in captured-picture pixels.
    virtual float ResolutionMeasure(int eyeDistance) = 0;
    // The camera went away (CDSDK tells so by an event, on one of its threads, under the camera
    // lock: the dialog must not wait for its own thread here, post rather than send).
    virtual void ShowCameraNotConnected() = 0;
    // Whether the live-video view's window exists, so live frames have somewhere to go.
    virtual bool HasLiveVideoWindow() = 0;
    // The face engine the dialog searches with; live frames are searched through it too.
    virtual zrv::imaging::CFaceEngine* FaceEngine() = 0;

protected:
    ~CameraDialogLink() = default;
};
