#pragma once
// ZrvImageView: the window class that shows an image object scaled to fit (aspect kept,
// centred), with draggable eye marks, double-buffered painting and events to a listener.
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "ImageObject.h"

namespace zrv::imaging {

inline constexpr wchar_t kImageViewClass[] = L"ZrvImageView";

// Events of a view. Called on the view's window thread.
class IImageViewListener {
public:
    virtual ~IImageViewListener() = default;
    virtual void Painted() {}
    // Drawn into the view's back buffer, over the picture and the marks, before it goes to the
    // screen: an overlay drawn there shows with its frame, without a second trip to the window.
    virtual void PaintOverlay(HDC /*dc*/) {}
    // button: 1 left, 2 right, 4 middle; shift: 1 shift, 2 control; x, y in view pixels.
    virtual void MouseDown(int /*button*/, int /*shift*/, int /*x*/, int /*y*/) {}
    virtual void MouseMove(int /*button*/, int /*shift*/, int /*x*/, int /*y*/) {}
    virtual void MouseUp(int /*button*/, int /*shift*/, int /*x*/, int /*y*/) {}
    // Eye marks set or moved, in image pixels; the second pair is 0, 0 while only one is set.
    virtual void EyesMarked(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/) {}
};

class CImageView {
public:
    // Registers the window class once per process (module: where the window procedure lives).
    static void RegisterClass();
    // The view behind a ZrvImageView window; null for other windows.
    static CImageView* FromWindow(HWND hwnd);

    HWND Window() const { return hwnd_; }
    CImageObject& Image() { return image_; }
    void SetListener(IImageViewListener* listener) { listener_ = listener; }

    void EyeMarking(bool on);
    void SetEyeMarks(int x1, int y1, int x2, int y2);  // all zero clears
    int ImageWidth() const;
    int ImageHeight() const;
    void DisplayScale(float& sx, float& sy) const;
    void DisplayOffset(int& ox, int& oy) const;
    void Redraw();
    void UpdateView();
    void ResetView();
    // Shows a copy of `frame`; any thread, does not wait for the window's thread.
    void CopyImage(const CImageObject& frame);
    // Shows `frame`'s own picture, without a copy, and leaves `frame` holding the memory of a
    // frame shown before (or empty) for the next one to be decoded into; as CopyImage otherwise.
    void ShowFrame(CImageObject& frame);

private:
    explicit CImageView(HWND hwnd) : hwnd_(hwnd) {}
    ~CImageView();
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void Paint();
    // The memory DC the view is drawn into before it goes to the window, kept between paints
    // and remade at another size; null when none can be made.
    HDC BackBuffer(HDC windowDc, int width, int height);
    // Hands a picture to the window's thread, where it replaces the one shown.
    void HandOver(Picture frame);
    // Brings `shown_` up to date with `p` scaled to dw × dh; under the image object's lock.
    void Rescale(const Picture& p, int dw, int dh);
    void Layout(int& iw, int& ih, double& scale, int& ox, int& oy) const;
    POINT ToView(int x, int y) const;
    POINT ToImage(int vx, int vy) const;
    void Mouse(UINT msg, WPARAM wp, LPARAM lp);

    HWND hwnd_;
    CImageObject image_;
    IImageViewListener* listener_ = nullptr;
    bool marking_ = false;
    int marks_[4] = {0, 0, 0, 0};
    int markCount_ = 0;
    int dragging_ = -1;  // mark being dragged, −1 none
    int buttons_ = 0;
    mutable std::mutex frameLock_;
    Picture pendingFrame_;        // a live frame waiting for the window's thread
    bool framePending_ = false;
    Picture spareFrame_;          // the frame last replaced, its memory kept for the next
    // The picture as last scaled down into the view, made once per picture and view size rather
    // than per paint; told from a changed picture by its fingerprint and where its pixels live.
    Picture shown_;
    std::uint64_t shownPrint_ = 0;
    const std::uint8_t* shownFrom_ = nullptr;
    bool rescale_ = true;  // UpdateView and ResetView: scale again whatever the fingerprint says
    // A live frame is replaced rather than changed: its fingerprint is not taken when it is
    // scaled, and a later repaint of the same frame scales it again once.
    bool newFrame_ = false;
    bool printTaken_ = false;
    // The back buffer: a memory DC and the 32-bit bitmap selected into it, both the view's own.
    HDC backDc_ = nullptr;
    HBITMAP backBitmap_ = nullptr;
    std::uint8_t* backBits_ = nullptr;  // the bitmap's rows, top-down
    HGDIOBJ backPrevious_ = nullptr;
    int backWidth_ = 0, backHeight_ = 0;
};

}  // namespace zrv::imaging
