#pragma once
// The capture dialog: live video from the camera in the left view, the finished portrait in the
// right view, Capture, Accept and Cancel, zoom and auto-focus, two message lines and nine
// quality boxes. It runs modeless on the launching thread, which pumps its messages until one
// of its closing paths ends the loop; the camera reaches it through CameraDialogLink.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FaceEngine.h"
#include "ImageObject.h"
#include "ImageView.h"
#include "camera/CameraDialogLink.h"
#include "capture/CAFButton.h"
#include "capture/CQualityMeasureBox.h"
#include "capture/QualityMeasures.h"
#include "ui/DialogBase.h"
#include "base/ScopedWin.h"

class BCamera;

// Second, minute, hour, day of month, month 1-12, year, and three fields left 0.
struct CaptureTime {
    int32_t field[9] = {};
};

// One background square of the output picture: its result code and place in output pixels.
struct BackgroundSquare {
    int32_t code = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CCaptureDlg : public ui::CDialogBase, public CameraDialogLink {
public:
    static constexpr int kQualityBoxes = capture::kQualityBoxes;
    static constexpr int kLiveGroup = 0;
    static constexpr int kStillGroup = 1;
    static constexpr int kBothGroups = 2;
    static constexpr int kNoGroup = -1;
    static constexpr uint16_t kDefaultFontSize = 14;
    static constexpr const wchar_t* kFontFace = L"Arial";
    static constexpr int kBackgroundSquares = 5;

    // The parent may be null; the camera is the one an Ex2 launch hands over (null when none).
    explicit CCaptureDlg(HWND parent, BCamera* launchCamera = nullptr);
    ~CCaptureDlg() override;

    // Creates the window from template 2011; null when it cannot be created.
    HWND CreateWindowFromTemplate();
    // Runs the dialog's message loop on this thread until a closing path ends it.
    void RunMessageLoop();
    bool LoopEnded() const { return loopEnded_; }

    // Operations other parts call.
    bool AttachCamera(BCamera* attached);
    void DetachCamera();
    void ShowCameraNotConnected() override;
    void ResumeVideo();
    void ClearOutput();
    void SetMessage(const std::wstring& text);
    void ShowAdditionalText();
    void SetQualityMeasure(int group, int index, float value) override;
    float GetQualityMeasure(int group, int index) override;
    void ShowQualityGroup(int group);
    void HideQualityGroup(int group);
    void MeasureOutput(const zrv::imaging::CImageObject& picture,
                       const zrv::imaging::CEyePair& eyes);
    float ResolutionValue(int eyeDistance) const;
    // The closing steps of Cancel, the destroy export, 0x1002, an allowed close box and the end
    // of Accept. Safe to run twice; the second run does nothing.
    void Close();

    // CameraDialogLink.
    float ResolutionMeasure(int eyeDistance) override { return ResolutionValue(eyeDistance); }
    bool HasLiveVideoWindow() override { return liveView_ != nullptr; }
    zrv::imaging::CFaceEngine* FaceEngine() override;

    // The views and the controls the sequence works on.
    zrv::imaging::CImageView* LiveView() const { return liveView_; }
    zrv::imaging::CImageView* OutputView() const { return outputView_; }
    bool IsCaptureEnabled() const;
    // Shows "%d x %d" of a view's picture in a size label, or empties it.
    void ShowPictureSize(int labelId, const zrv::imaging::CImageView* view);
    void ClearPictureSize(int labelId);
    // Message-cache entry i on the message line.
    void ShowMessageEntry(int entry);
    // Removes and dispatches every message waiting for the dialog, each through the key
    // handling first.
    void PumpPendingMessages();
    // Puts the message lines' large font and the boxes' small font back, after the launch has
    // given every control the base font.
    void ApplyOwnFonts();

    // Launch options.
    bool frontalFace = true;
    bool keepConnected = false;
    bool showCancel = true;
    int32_t outputFormat = 0;
    uint16_t fontSize = kDefaultFontSize;
    int32_t launchFlags = 0;
    std::wstring additionalText;

    // Working state.
    BCamera* camera = nullptr;
    bool stillShown = false;
    int32_t eyeClicks = 0;
    bool hovering = false;
    bool dragging = false;
    bool pointerDown = false;
    int32_t dragHandle = 0;
    int32_t aspectMode = 2;
    POINT lastPointer{-1, -1};
    RECT cropView{-1, -1, -1, -1};
    RECT cropImage{-1, -1, -1, -1};
    CaptureTime captureTime;
    CaptureTime outputTime;
    int32_t captureClock = 0;
    bool manualAlignment = false;
    bool backgroundOk = false;
    zrv::imaging::CEyePair sourceEyes;
    zrv::imaging::CEyePair outputEyes;
    CQualityMeasureBox qualityBoxes[kQualityBoxes];
    int32_t qualityGroupsShown = kNoGroup;
    bool landscape = true;
    bool rightToLeft = false;
    std::wstring captureCaption;
    std::wstring resumeCaption;
    BackgroundSquare backgroundSquares[kBackgroundSquares];
    // The JPEG bytes the still shown was read from (quality 100), handed to the host as the
    // captured still instead of encoding the same picture again; empty when none.
    std::vector<uint8_t> stillJpeg;

    // The capture sequence, the cropping region and the output picture (their own files).
    // OnCaptureCommand carries out one press of Capture; one that comes while another runs
    // follows it.
    void OnCaptureCommand();
    void OnAcceptCommand();
    void OnStillArrived(const uint8_t* jpeg, int length);
    void OnSuppliedPicture(LPARAM lParam);
    void OnEyesMarked(int x1, int y1, int x2, int y2);
    void OnLeftViewMouse(int kind, int button, int x, int y);
    void OnRightViewMouseMove(int x, int y);
    void PaintCropRegion();
    void PaintBackgroundSquares();
    void OnDialogMouseMove(int x, int y);
    HCURSOR RegionCursor();
    bool OnRegionArrowKey(UINT vk, int repeat);
    void InitRegion(int formatCode);
    // The output picture cut from the still (still pixels), and from the region as it is shown.
    void MakeRegionOutput(int left, int top, int right, int bottom);
    void RegionToImage();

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
    // The events of one image view, handed to the dialog.
    class ViewEvents : public zrv::imaging::IImageViewListener {
    public:
        ViewEvents(CCaptureDlg& dialog, bool left) : dialog_(dialog), left_(left) {}
        void Painted() override;
        void MouseDown(int button, int shift, int x, int y) override;
        void MouseMove(int button, int shift, int x, int y) override;
        void MouseUp(int button, int shift, int x, int y) override;
        void EyesMarked(int x1, int y1, int x2, int y2) override;

    private:
        CCaptureDlg& dialog_;
        bool left_;
    };

    struct Place {
        HWND control;
        int id;
        RECT rect;  // client coordinates when recorded
    };
    static constexpr int kMaxPlaces = 64;

    void RecordPlaces();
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
    void UpdateLiveGroupFromSettings();
    bool LiveGroupWanted() const;
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    void OpenSettingsDialog();
    static DWORD WINAPI SettingsDialogThread(LPVOID parameter);

    HWND parent_;
    zrv::imaging::CImageView* liveView_ = nullptr;
    zrv::imaging::CImageView* outputView_ = nullptr;
    ViewEvents leftEvents_{*this, true};
    ViewEvents rightEvents_{*this, false};
    CAFButton autoFocus_;
    int recordedWidth_ = 0;
    int recordedHeight_ = 0;
    Place places_[kMaxPlaces] = {};
    int placeCount_ = 0;
    win::ScopedFont smallFont_;
    win::ScopedFont largeFont_;
    win::ScopedBrush white_;
    win::ScopedBrush messageBrush_;
    HACCEL accelerators_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    int zoomMax_ = 0;
    bool closed_ = false;
    std::atomic<bool> loopEnded_{false};
    // The capture command running, the presses that came meanwhile, and a quit request its
    // wait took (handed on once the command is done).
    void CapturePress();
    bool capturing_ = false;
    int pendingPresses_ = 0;
    bool quitRequested_ = false;
    int quitCode_ = 0;
};
