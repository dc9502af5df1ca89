#pragma once
// The capture dialog: live video from the camera in the left view, the finished portrait in the
// right view, Capture, Accept and Cancel, zoom and auto-focus, two message lines and nine
// quality boxes. It runs modeless on the launching thread, which pumps its messages until one
// of its closing paths ends the loop. The camera reaches it through CameraDialogLink; it
// reaches the application through CaptureAppLink.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FaceEngine.h"
#include "ImageObject.h"
#include "ImageView.h"
#include "base/LocalTime.h"
#include "camera/CameraDialogLink.h"
#include "capture/CAFButton.h"
#include "capture/CQualityMeasureBox.h"
#include "capture/QualityMeasures.h"
#include "ui/DialogBase.h"
#include "ui/DialogLayout.h"
#include "base/ScopedWin.h"

class BCamera;
class CaptureAppLink;
struct OutputResult;

// One background square of the output picture: its result code and place in output pixels.
struct BackgroundSquare {
    int32_t code = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What a launch asks of the dialog, fixed when the dialog is built.
struct CaptureLaunchOptions {
    static constexpr uint16_t kDefaultFontSize = 14;

    bool frontalFace = true;
    bool keepConnected = false;
    bool showCancel = true;
    int32_t outputFormat = 0;
    uint16_t fontSize = kDefaultFontSize;
    // The launch's ZRV_FLAG_ bits (the close box's permission).
    int32_t flags = 0;
    // Dialog text 1 at the launch; the host may change it while the dialog is open.
    std::wstring additionalText;
    // The camera an Ex2 launch hands over; null when none.
    BCamera* camera = nullptr;
};

class CCaptureDlg : public ui::CDialogBase, public CameraDialogLink {
public:
    static constexpr int kQualityBoxes = capture::kQualityBoxes;
    // The quality groups: the live one is the camera's (kLiveMeasureGroup), then the still's.
    static constexpr int kStillGroup = 1;
    static constexpr int kBothGroups = 2;
    static constexpr int kNoGroup = -1;
    static constexpr int kBackgroundSquares = 5;

    // The parent may be null.
    CCaptureDlg(CaptureAppLink& app, HWND parent, CaptureLaunchOptions options = {});
    ~CCaptureDlg() override;

    // Creates the window from template 2011; null when it cannot be created.
    HWND CreateWindowFromTemplate();
    // Runs the dialog's message loop on this thread until a closing path ends it.
    void RunMessageLoop();
    bool LoopEnded() const { return loopEnded_; }
    // Signalled when the loop is to end, for the waits of nested loops.
    HANDLE LoopEndedEvent() const { return loopEndedEvent_.Get(); }

    // What the launch does with the open dialog.
    bool AttachCamera(BCamera* attached);
    void ShowAdditionalText();
    // Puts the message lines' large font and the boxes' small font back, after the launch has
    // given every control the base font.
    void ApplyOwnFonts();

    // CameraDialogLink.
    void ShowCameraNotConnected() override;
    void SetQualityMeasure(int group, int index, float value) override;
    float GetQualityMeasure(int group, int index) override;
    float ResolutionMeasure(int eyeDistance) override { return ResolutionValue(eyeDistance); }
    bool HasLiveVideoWindow() override { return liveView_ != nullptr; }
    zrv::imaging::CFaceEngine* FaceEngine() override;

    void ShowQualityGroup(int group);
    void HideQualityGroup(int group);
    // Box k, and the groups shown (a group, kBothGroups or kNoGroup).
    const CQualityMeasureBox& QualityBox(int k) const { return qualityBoxes_[k]; }
    int QualityGroupsShown() const { return qualityGroupsShown_; }

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    void OnOK() override {}
    void OnCancel() override { Close(); }
    void OnSize(int width, int height) override;
    bool OnEraseBackground(HDC dc) override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT message) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // What the dialog is doing, which the Capture button and its neighbours show.
    enum class State {
        Live,        // video in the left view; Capture takes a still
        Capturing,   // a press of Capture runs; the buttons wait for it
        StillShown,  // a still (or the host's picture) was worked on; Capture resumes video
        CameraLost,  // the camera went away; Capture resumes video once it is back
        Closed,      // the closing steps ran; nothing changes any more
    };
    // Moves to a state and sets the Capture button's caption and the enables from it.
    void SetState(State next);

    void DetachCamera(State before);
    void ResumeVideo();
    void ClearOutput();
    void SetMessage(const std::wstring& text);
    void MeasureOutput(const zrv::imaging::CImageObject& picture,
                       const zrv::imaging::CEyePair& eyes);
    float ResolutionValue(int eyeDistance) const;
    // The closing steps of Cancel, the destroy export, 0x1002, an allowed close box and the end
    // of Accept. Safe to run twice; the second run does nothing.
    void Close();
    bool IsCaptureEnabled() const;
    // Shows "%d x %d" of a view's picture in a size label, or empties it.
    void ShowPictureSize(int labelId, const zrv::imaging::CImageView* view);
    void ClearPictureSize(int labelId);
    // Message-cache entry i on the message line.
    void ShowMessageEntry(int entry);
    // Removes and dispatches every message waiting for the dialog, each through the key
    // handling first.
    void PumpPendingMessages();

    // The capture sequence (CaptureSequence.cpp). OnCaptureCommand carries out one press of
    // Capture; one that comes while another runs follows it.
    void OnCaptureCommand();
    void CapturePress();
    void OnAcceptCommand();
    void OnStillArrived(const uint8_t* jpeg, int length);
    void OnSuppliedPicture(LPARAM lParam);
    void OnEyesMarked(int x1, int y1, int x2, int y2);
    void WorkOnStill();
    void FacePath();
    bool MakeFrontalOutput();
    void CheckQualityAndBackground(bool backgroundCheck);
    void DeliverStill();
    void DeliverOutput(const int32_t eyes[4]);
    OutputResult ResultOf(const std::vector<uint8_t>& jpeg, const int32_t eyes[4]);
    void SetCaption(int id, UINT stringId);

    // The cropping region and the background squares (CropRegion.cpp).
    void OnLeftViewMouse(int kind, int button, int x, int y);
    void OnRightViewMouseMove(int x, int y);
    void PaintCropRegion();
    void PaintBackgroundSquares();
    bool SquaresShown() const;
    void OnDialogMouseMove(int x, int y);
    HCURSOR RegionCursor();
    bool OnRegionArrowKey(UINT vk, int repeat);
    void InitRegion(int formatCode);
    // The output picture cut from the still (still pixels), and from the region as it is shown.
    void MakeRegionOutput(int left, int top, int right, int bottom);
    void RegionToImage();

    // The events of one image view, handed to the dialog.
    class ViewEvents : public zrv::imaging::IImageViewListener {
    public:
        ViewEvents(CCaptureDlg& dialog, bool left) : dialog_(dialog), left_(left) {}
        void Painted() override;
        void PaintOverlay(HDC dc) override;
        void MouseDown(int button, int shift, int x, int y) override;
        void MouseMove(int button, int shift, int x, int y) override;
        void MouseUp(int button, int shift, int x, int y) override;
        void EyesMarked(int x1, int y1, int x2, int y2) override;

    private:
        CCaptureDlg& dialog_;
        bool left_;
    };

    void CreateQualityBoxes();
    void LoadInterfaceStrings();
    void SetIcons();
    void ApplyHideMask();
    void ApplyLayout(int width, int height);
    void PlaceQualityBoxes();
    void ShowZoomControls(bool show);
    void SetUpZoom();
    void SetZoom(int position);
    void OnZoomScrolled();
    bool PreTranslate(MSG& msg);
    bool OnArrowKey(UINT vk, int repeat);
    void OnAutoFocus(bool pressed);
    void OnPaintedLeft();
    void PaintLeftOverlay(HDC dc);
    void UpdateLiveGroupFromSettings();
    bool LiveGroupWanted() const;
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    void OpenSettingsDialog();
    static DWORD WINAPI SettingsDialogThread(LPVOID parameter);

    CaptureAppLink& app_;
    HWND parent_;
    const CaptureLaunchOptions options_;
    std::wstring additionalText_;

    State state_ = State::Live;
    BCamera* camera_ = nullptr;
    // The left view holds a still: from its arrival (during the press) until video resumes.
    bool stillShown_ = false;
    int32_t eyeClicks_ = 0;
    bool hovering_ = false;
    bool dragging_ = false;
    bool pointerDown_ = false;
    int32_t dragHandle_ = 0;
    int32_t aspectMode_ = 2;
    POINT lastPointer_{-1, -1};
    RECT cropView_{-1, -1, -1, -1};
    RECT cropImage_{-1, -1, -1, -1};
    TimeRecord captureTime_;
    TimeRecord outputTime_;
    int32_t captureClock_ = 0;
    bool manualAlignment_ = false;
    bool backgroundOk_ = false;
    zrv::imaging::CEyePair sourceEyes_;
    zrv::imaging::CEyePair outputEyes_;
    CQualityMeasureBox qualityBoxes_[kQualityBoxes];
    int32_t qualityGroupsShown_ = kNoGroup;
    bool landscape_ = true;
    bool rightToLeft_ = false;
    std::wstring captureCaption_;
    std::wstring resumeCaption_;
    BackgroundSquare backgroundSquares_[kBackgroundSquares];
    // The JPEG bytes the still shown was read from (quality 100), handed to the host as the
    // captured still instead of encoding the same picture again; empty when none.
    std::shared_ptr<const std::vector<uint8_t>> stillJpeg_;  // the still as it came, when it came as JPEG

    zrv::imaging::CImageView* liveView_ = nullptr;
    zrv::imaging::CImageView* outputView_ = nullptr;
    ViewEvents leftEvents_{*this, true};
    ViewEvents rightEvents_{*this, false};
    CAFButton autoFocus_;
    ui::CProportionalLayout layout_;
    win::ScopedFont smallFont_;
    win::ScopedFont largeFont_;
    win::ScopedBrush white_;
    win::ScopedBrush messageBrush_;
    HACCEL accelerators_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    int zoomMax_ = 0;
    std::atomic<bool> loopEnded_{false};
    // Set with loopEnded_: the launch's loop waits on it as well as on messages, so a close
    // whose wake-up message a nested pump took still ends the loop.
    win::ScopedHandle loopEndedEvent_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    void EndLoop();
    // The capture command running, the presses that came meanwhile, and a quit request its
    // wait took (handed on once the command is done).
    bool capturing_ = false;
    int pendingPresses_ = 0;
    bool quitRequested_ = false;
    int quitCode_ = 0;
};
