#include "capture/CCaptureDlg.h"

#include <commctrl.h>

#include <cmath>
#include <cstdio>
#include <cwchar>

#include "ZrvPelorin.h"
#include "capture/CaptureAppLink.h"
#include "base/TraceLog.h"
#include "camera/CameraLock.h"
#include "localisation/Localisation.h"
#include "camera/BCamera.h"
#include "capture/CaptureMessages.h"
#include "capture/CaptureTexts.h"
#include "resources/CaptureDlgIds.h"
#include "settings/SettingsStore.h"
#include "ui/DialogLayout.h"

using zrv::imaging::CImageView;

namespace {

constexpr int kInitialWidth = 640;
constexpr int kInitialHeight = 480;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kSizeLabelText = RGB(153, 153, 153);
constexpr COLORREF kMessageLineBack = RGB(0, 0, 102);

// The interface strings of the capture dialog.
constexpr UINT kRightToLeftString = 99;
constexpr UINT kFrontalTitleString = 301;
constexpr UINT kProfileTitleString = 302;
constexpr UINT kCaptureString = 307;
constexpr UINT kResumeString = 310;
constexpr UINT kAcceptString = 311;
constexpr UINT kCancelString = 501;

struct TextOf {
    int id;
    UINT string;
};
constexpr TextOf kControlTexts[] = {
    {IDC_LIVE_FRAME, 303},     {IDC_OUTPUT_FRAME, 304},   {IDC_ZOOM_OUT_LABEL, 308},
    {IDC_ZOOM_IN_LABEL, 309},  {IDC_CAPTURE, kCaptureString}, {IDC_ACCEPT, kAcceptString},
    {IDCANCEL, kCancelString},
};
// Box k's label.
constexpr UINT kBoxLabels[CCaptureDlg::kQualityBoxes] = {313, 314, 318, 313, 315, 316, 317, 314, 318};
// Box k sits on this placeholder.
constexpr int kPlaceholders[CCaptureDlg::kQualityBoxes] = {
    IDC_QUALITY_PLACE0, IDC_QUALITY_PLACE1, IDC_QUALITY_PLACE2, IDC_QUALITY_PLACE3, IDC_QUALITY_PLACE4,
    IDC_QUALITY_PLACE5, IDC_QUALITY_PLACE6, IDC_QUALITY_PLACE7, IDC_QUALITY_PLACE8,
};

// What the layout adds to a recorded place before it scales it, in pixels.
constexpr ui::PlaceAdjustment kAdjustments[] = {
    {IDC_LIVE_FRAME, -60, 0, 85, 65},     {IDC_OUTPUT_FRAME, -60, 85, -80, -80},
    {IDC_LIVE_VIEW, -60, 0, 85, 85},      {IDC_OUTPUT_VIEW, -60, 85, -80, -70},
    {IDC_ACCEPT, 171, -340, 0, 0},        {IDC_CAPTURE, 170, -100, 0, 0},
    {IDC_STILL_SIZE, 155, 0, 0, 0},       {IDC_MESSAGE, 655, 0, 0, 0},
};

// Bits of the hide mask above the nine quality boxes.
constexpr uint32_t kHideAccept = 0x200;
constexpr uint32_t kHideAdditionalText = 0x400;
constexpr uint32_t kHideFaceOverlay = 0x800;
struct HiddenLabel {
    uint32_t bit;
    int id;
};
constexpr HiddenLabel kHiddenLabels[] = {
    {0x1000, IDC_SPARE_LABEL1}, {0x2000, IDC_SPARE_LABEL2}, {0x4000, IDC_SPARE_LABEL3}};

// Nominal eye distance of an output format, in still pixels.
struct NominalEyes {
    int format;
    int distance;
};
constexpr NominalEyes kNominalEyes[] = {{2, 180}, {3, 240}, {4, 96}, {6, 60}};
constexpr int kDefaultNominalEyes = 120;

using ui::AddExStyle;
using ui::AddStyle;

bool IsArrowKey(WPARAM vk) { return vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN; }

INT_PTR CALLBACK AboutProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// What the settings dialog thread gets from the capture dialog.
struct SettingsLaunch {
    CaptureAppLink* app;
    HWND parent;
    int width, height;
    unsigned fontSize;
    bool keepConnected;
};

}  // namespace

// --- Life of the window ------------------------------------------------------------------

CCaptureDlg::CCaptureDlg(CaptureAppLink& app, HWND parent, CaptureLaunchOptions options)
    : ui::CDialogBase(IDD_CAPTURE),
      app_(app),
      parent_(parent),
      options_(std::move(options)),
      additionalText_(options_.additionalText),
      camera_(options_.camera),
      layout_(ui::LayoutScaling::TruncatedExtents, kAdjustments) {}

CCaptureDlg::~CCaptureDlg() {
    autoFocus_.Detach();
    if (Hwnd()) DestroyWindow(Hwnd());
    if (bigIcon_) DestroyIcon(bigIcon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
}

HWND CCaptureDlg::CreateWindowFromTemplate() {
    CImageView::RegisterClass();
    // The template may come from a culture library; its controls are the library's own window
    // classes, which are found through the library's module.
    return CreateFromTemplate(app_.Resources().Instance(), app_.ModuleInstance(), parent_);
}

// The dialog may close inside a message another thread sent (handled within this loop's
// wait or peek) or inside one of its own pumps: the loop looks at the closed state after every
// wait and every message, and its wait ends when the dialog closes.
void CCaptureDlg::RunMessageLoop() {
    MSG msg;
    HANDLE ended = loopEndedEvent_.Get();
    while (!loopEnded_ && IsWindow(Hwnd())) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (loopEnded_) break;
            MsgWaitForMultipleObjectsEx(ended ? 1 : 0, ended ? &ended : nullptr, INFINITE, QS_ALLINPUT,
                                        MWMO_INPUTAVAILABLE);
            continue;
        }
        if (msg.message == WM_QUIT) {
            // The host's own loop is to see the quit request too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (PreTranslate(msg)) continue;
        if (IsDialogMessageW(Hwnd(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

BOOL CCaptureDlg::OnInitDialog() {
    // The controls and their classes.
    liveView_ = CImageView::FromWindow(Item(IDC_LIVE_VIEW));
    outputView_ = CImageView::FromWindow(Item(IDC_OUTPUT_VIEW));
    if (liveView_) liveView_->SetListener(&leftEvents_);
    if (outputView_) outputView_->SetListener(&rightEvents_);
    autoFocus_.Attach(Item(IDC_AUTO_FOCUS), [this](bool pressed) { OnAutoFocus(pressed); });
    // A frame draws only its line and caption. Left out of the dialog's clipping, what lies
    // inside it is the dialog's to paint, also when a host gives the dialog WS_CLIPCHILDREN.
    for (int id : {IDC_LIVE_FRAME, IDC_OUTPUT_FRAME, IDC_LIVE_GROUP, IDC_STILL_GROUP})
        AddExStyle(Item(id), WS_EX_TRANSPARENT);
    white_.Reset(CreateSolidBrush(kWhite));
    messageBrush_.Reset(CreateSolidBrush(kMessageLineBack));
    accelerators_ = LoadAcceleratorsW(app_.Resources().Instance(), MAKEINTRESOURCEW(IDR_CAPTURE_ACCELERATORS));
    if (!accelerators_)
        accelerators_ = LoadAcceleratorsW(app_.ModuleInstance(), MAKEINTRESOURCEW(IDR_CAPTURE_ACCELERATORS));

    // Places, the small font, the boxes.
    if (!layout_.Recorded()) layout_.Record(Hwnd());
    smallFont_.Reset(ui::CreateTenthsFont(ui::kFontFace, static_cast<int>(options_.fontSize * 10 * 0.8)));
    CreateQualityBoxes();
    LoadInterfaceStrings();
    SetIcons();
    // The cropping region's working state.
    lastPointer_ = {-1, -1};
    cropView_ = {-1, -1, -1, -1};
    cropImage_ = {-1, -1, -1, -1};
    stillShown_ = hovering_ = dragging_ = false;
    dragHandle_ = 0;
    aspectMode_ = 2;
    ClearPictureSize(IDC_OUTPUT_SIZE);
    ClearPictureSize(IDC_STILL_SIZE);
    SetMessage(L"");
    ShowWindow(Item(IDC_HIDDEN_AT_START), SW_HIDE);
    SetWindowPos(Hwnd(), nullptr, 0, 0, kInitialWidth, kInitialHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InitRegion(options_.outputFormat);
    if (liveView_) liveView_->EyeMarking(false);
    if (!options_.showCancel) ShowWindow(Item(IDCANCEL), SW_HIDE);
    largeFont_.Reset(ui::CreateTenthsFont(ui::kFontFace, static_cast<int>(options_.fontSize * 10 * 1.2)));
    ApplyOwnFonts();
    ApplyHideMask();
    // The buttons.
    ShowWindow(Item(IDC_CAPTURE), SW_SHOW);
    const bool acceptShown = app_.AcceptButtonVisible() && !(app_.InvisibleControls() & kHideAccept);
    ShowWindow(Item(IDC_ACCEPT), acceptShown ? SW_SHOW : SW_HIDE);
    ShowWindow(Item(IDC_AUTO_FOCUS), settings::AllowForceAutoFocus() ? SW_SHOW : SW_HIDE);
    SetFocus(Item(IDCANCEL));
    return FALSE;
}

void CCaptureDlg::CreateQualityBoxes() {
    for (CQualityMeasureBox& box : qualityBoxes_) box.Create(Hwnd(), smallFont_.Get());
}

void CCaptureDlg::ApplyOwnFonts() {
    for (int id : {IDC_MESSAGE, IDC_ADDITIONAL_TEXT})
        SendDlgItemMessageW(Hwnd(), id, WM_SETFONT, reinterpret_cast<WPARAM>(largeFont_.Get()), TRUE);
    for (CQualityMeasureBox& box : qualityBoxes_)
        if (box.Window())
            SendMessageW(box.Window(), WM_SETFONT, reinterpret_cast<WPARAM>(smallFont_.Get()), TRUE);
}

void CCaptureDlg::LoadInterfaceStrings() {
    auto Text = [this](UINT id) { return app_.Resources().String(id); };
    rightToLeft_ = wcstol(Text(kRightToLeftString).c_str(), nullptr, 10) != 0;
    if (rightToLeft_) AddExStyle(Hwnd(), WS_EX_RIGHT | WS_EX_RTLREADING);
    SetWindowTextW(Hwnd(), Text(options_.frontalFace ? kFrontalTitleString : kProfileTitleString).c_str());
    for (const TextOf& text : kControlTexts) SetDlgItemTextW(Hwnd(), text.id, Text(text.string).c_str());
    captureCaption_ = Text(kCaptureString);
    resumeCaption_ = Text(kResumeString);
    for (int k = 0; k < kQualityBoxes; ++k) qualityBoxes_[k].SetLabel(Text(kBoxLabels[k]));
    SetDlgItemTextW(Hwnd(), IDC_LIVE_GROUP, L"");
    SetDlgItemTextW(Hwnd(), IDC_STILL_GROUP, L"");
    if (!rightToLeft_) return;
    for (int id : {IDCANCEL, IDC_CAPTURE, IDC_ACCEPT}) AddExStyle(Item(id), WS_EX_RTLREADING);
    for (int id : {IDC_LIVE_FRAME, IDC_OUTPUT_FRAME}) AddStyle(Item(id), BS_RIGHT);
}

void CCaptureDlg::SetIcons() {
    auto load = [this](int size) {
        HANDLE icon = LoadImageW(app_.Resources().Instance(), MAKEINTRESOURCEW(IDI_CAPTURE), IMAGE_ICON, size, size, 0);
        if (!icon)
            icon = LoadImageW(app_.ModuleInstance(), MAKEINTRESOURCEW(IDI_CAPTURE), IMAGE_ICON, size, size, 0);
        return static_cast<HICON>(icon);
    };
    bigIcon_ = load(GetSystemMetrics(SM_CXICON));
    smallIcon_ = load(GetSystemMetrics(SM_CXSMICON));
    if (bigIcon_) SendMessageW(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    if (smallIcon_) SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
}

void CCaptureDlg::ApplyHideMask() {
    const uint32_t mask = app_.InvisibleControls();
    if (mask & kHideAdditionalText) ShowWindow(Item(IDC_ADDITIONAL_TEXT), SW_HIDE);
    for (const HiddenLabel& label : kHiddenLabels)
        if (mask & label.bit) ShowWindow(Item(label.id), SW_HIDE);
}

// --- Layout and painting -----------------------------------------------------------------

void CCaptureDlg::OnSize(int width, int height) {
    if (width > 0 && height > 0) ApplyLayout(width, height);
}

void CCaptureDlg::ApplyLayout(int width, int height) {
    if (!layout_.Recorded()) return;
    layout_.Apply(Hwnd(), width, height);
    PlaceQualityBoxes();
    InvalidateRect(Hwnd(), nullptr, TRUE);
}

void CCaptureDlg::PlaceQualityBoxes() {
    for (int k = 0; k < kQualityBoxes; ++k) {
        HWND place = Item(kPlaceholders[k]);
        if (!place || !qualityBoxes_[k].Window()) continue;
        RECT rect{};
        GetWindowRect(place, &rect);
        MapWindowPoints(nullptr, Hwnd(), reinterpret_cast<POINT*>(&rect), 2);
        // Above its placeholder, which would otherwise paint over it.
        SetWindowPos(qualityBoxes_[k].Window(), HWND_TOP, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOACTIVATE);
    }
}

bool CCaptureDlg::OnEraseBackground(HDC dc) {
    RECT client{};
    GetClientRect(Hwnd(), &client);
    FillRect(dc, &client, white_.Get());
    return true;
}

HBRUSH CCaptureDlg::OnCtlColor(HDC dc, HWND control, UINT /*message*/) {
    const int id = control ? GetDlgCtrlID(control) : 0;
    if (id == IDC_MESSAGE || id == IDC_ADDITIONAL_TEXT) {
        SetTextColor(dc, kWhite);
        SetBkColor(dc, kMessageLineBack);
        return messageBrush_.Get();
    }
    if (id == IDC_STILL_SIZE || id == IDC_OUTPUT_SIZE) SetTextColor(dc, kSizeLabelText);
    SetBkColor(dc, kWhite);
    return white_.Get();
}

void CCaptureDlg::OnDrawItem(const DRAWITEMSTRUCT& item) {
    HINSTANCE pictures = app_.ModuleInstance();
    if (item.hwndItem == autoFocus_.Window()) {
        autoFocus_.Draw(item, pictures);
        return;
    }
    for (const CQualityMeasureBox& box : qualityBoxes_) {
        if (box.Window() != item.hwndItem) continue;
        win::SelectedObject font(item.hDC, smallFont_.Get());
        box.Draw(item, pictures);
        return;
    }
}

// --- Messages ----------------------------------------------------------------------------

bool CCaptureDlg::OnCommand(int id, int code, HWND control) {
    switch (id) {
        case 0:
            OnCaptureCommand();
            return true;
        case IDC_CAPTURE:
            if (code == BN_CLICKED) OnCaptureCommand();
            return true;
        case IDC_ACCEPT:
            if (code == BN_CLICKED) OnAcceptCommand();
            return true;
        case IDC_AUTO_FOCUS:      // press and release do the work
        case ID_CAPTURE_ESCAPE:   // Escape, swallowed
        case IDOK:                // Enter that nothing else took
            return true;
        default:
            return ui::CDialogBase::OnCommand(id, code, control);
    }
}

bool CCaptureDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
        case capture::kMsgEnableZoomChanged:
            ShowZoomControls(app_.Settings().enableZoom && ActiveCameraSdk() != CameraSdk::EDSDK);
            PumpPendingMessages();
            return true;
        case capture::kMsgFindFacesChanged:
        case capture::kMsgCheckQualityChanged:
            UpdateLiveGroupFromSettings();
            PumpPendingMessages();
            return true;
        case capture::kMsgOrientationChanged: {
            const int rotated = app_.Settings().cameraRotated;
            landscape_ = rotated == 0 || rotated == 3;
            PumpPendingMessages();
            return true;
        }
        case capture::kMsgBackgroundWarningsChanged:
        case capture::kMsgGrayAnalysisChanged:
            return true;  // read when needed
        case capture::kMsgStillPicture:
            OnStillArrived(reinterpret_cast<const uint8_t*>(wParam), static_cast<int>(lParam));
            return true;
        case capture::kMsgSuppliedPicture:
            OnSuppliedPicture(lParam);
            return true;
        case capture::kMsgAboutBox:
            if (wParam == 0) DialogBoxParamW(app_.Resources().Instance(), MAKEINTRESOURCEW(IDD_ABOUT), Hwnd(), AboutProc, 0);
            return true;
        case capture::kMsgDestroy:
            if (wParam == 0) Close();
            return true;
        case capture::kMsgOpenSettings:
            if (wParam == 0) OpenSettingsDialog();
            return true;
        case capture::kMsgResumeVideo:
            ResumeVideo();
            return true;
        case capture::kMsgClearOutput:
            ClearOutput();
            return true;
        case capture::kMsgShowText1:
            additionalText_ = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
            ShowAdditionalText();
            return true;
        case capture::kMsgShowText2:
            SetMessage(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"");
            return true;
        case capture::kMsgCameraLost:
            ShowCameraNotConnected();
            return true;
        case WM_CLOSE:
            // The close box ends the dialog only when the launch allowed it.
            if (options_.flags & ZRV_FLAG_ALLOW_CLOSE) Close();
            return true;
        case WM_HSCROLL:
            if (reinterpret_cast<HWND>(lParam) == Item(IDC_ZOOM)) {
                OnZoomScrolled();
                return true;
            }
            return false;
        case WM_DRAWITEM:
            OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            *result = TRUE;
            return true;
        case WM_SETCURSOR:
            if (HCURSOR cursor = RegionCursor()) {
                SetCursor(cursor);
                *result = TRUE;
                return true;
            }
            return false;
        case WM_MOUSEMOVE:
            OnDialogMouseMove(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            return false;
        case WM_DESTROY:
            // The template's picture controls load their bitmap themselves, and Wine's never
            // free it: taken back and deleted here, else every launch leaves two bitmaps behind.
            for (int id : {IDC_LIVE_MARK, IDC_STILL_MARK})
                win::ScopedBitmap taken(
                    reinterpret_cast<HBITMAP>(SendDlgItemMessageW(Hwnd(), id, STM_SETIMAGE, IMAGE_BITMAP, 0)));
            // Destroyed from outside (its parent went): the closing steps still run.
            Close();
            EndLoop();
            app_.CaptureDialogGone();
            return false;
        default:
            return false;
    }
}

void CCaptureDlg::PumpPendingMessages() {
    MSG msg;
    // A quit request comes out of a peek for one window too: it is handed on to the loops
    // further out.
    bool quit = false;
    int quitCode = 0;
    while (PeekMessageW(&msg, Hwnd(), 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            continue;
        }
        if (PreTranslate(msg)) continue;
        if (IsDialogMessageW(Hwnd(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (quit) PostQuitMessage(quitCode);
}

// Keys of the dialog and its controls, before the dialog's own key handling. True when taken.
bool CCaptureDlg::PreTranslate(MSG& msg) {
    if (!Hwnd() || (msg.hwnd != Hwnd() && !IsChild(Hwnd(), msg.hwnd))) return false;
    if (msg.message == WM_KEYDOWN) {
        if (msg.wParam == VK_RETURN) {
            if (!IsCaptureEnabled()) return false;
            OnCaptureCommand();
            return true;
        }
        if (IsArrowKey(msg.wParam)) return OnArrowKey(static_cast<UINT>(msg.wParam), LOWORD(msg.lParam));
    }
    return accelerators_ && TranslateAcceleratorW(Hwnd(), accelerators_, &msg);
}

// --- Camera ------------------------------------------------------------------------------

zrv::imaging::CFaceEngine* CCaptureDlg::FaceEngine() { return app_.FaceEngine(); }

bool CCaptureDlg::AttachCamera(BCamera* attached) {
    win::WaitCursor wait;
    HideQualityGroup(kBothGroups);
    camera_ = attached;
    if (!camera_) return false;
    camera_->SetVideoTarget(Hwnd(), liveView_, Item(IDC_LIVE_VIEW));
    camera_->m_pCaptureDlg = this;
    bool connected = camera_->IsConnected();
    try {
        if (!connected) {
            connected = camera_->Connect();
        } else {
            // Connecting starts live view; a camera kept connected from before has had it
            // stopped (or, with EDSDK, never fed a window), so it is started here for this view.
            camera_->EndViewFinder(false);
            camera_->BeginViewFinder();
        }
        settings::LoadCameraSettings(camera_);
        const int rotated = app_.Settings().cameraRotated;
        landscape_ = rotated == 0 || rotated == 3;
        camera_->SetLiveFaceFinding(options_.frontalFace);
        if (LiveGroupWanted()) ShowQualityGroup(kLiveMeasureGroup);
        ShowZoomControls(app_.Settings().enableZoom && ActiveCameraSdk() != CameraSdk::EDSDK);
        SetUpZoom();
    } catch (...) {
        // The connection result obtained so far stands.
    }
    return connected;
}

void CCaptureDlg::DetachCamera(State before) {
    win::WaitCursor wait;
    if (!camera_) return;
    try {
        settings::WriteDetachSettings(camera_->GetModelName(), app_.Settings().videoToCaptureFactor,
                                      app_.Settings().zoomPosition);
        camera_->SetLiveFaceFinding(false);
        if (options_.keepConnected || app_.SettingsDialogOpen()) {
            if (before == State::StillShown || before == State::CameraLost) {
                camera_->BeginViewFinder();
                stillShown_ = false;
            }
        } else {
            camera_->DisConnect();
        }
    } catch (...) {
        // Whatever failed, the camera lets go of this dialog below.
    }
    // The CDSDK frame callback holds the lock for each frame: no frame is in the view while the
    // target goes.
    {
        CameraLockScope lock(app_.CameraLock());
        camera_->SetVideoTarget(nullptr, nullptr, nullptr);
        camera_->m_pCaptureDlg = nullptr;
    }
    camera_ = nullptr;
}

void CCaptureDlg::ShowCameraNotConnected() {
    // The camera-lost event comes on an SDK thread, which must not wait for this one.
    if (GetWindowThreadProcessId(Hwnd(), nullptr) != GetCurrentThreadId()) {
        PostMessageW(Hwnd(), capture::kMsgCameraLost, 0, 0);
        return;
    }
    SetMessage(capture::kNotConnectedText);
    SetState(State::CameraLost);
}

void CCaptureDlg::ResumeVideo() {
    // Capture stays off until the video runs again.
    EnableWindow(Item(IDC_CAPTURE), FALSE);
    EnableWindow(Item(IDC_AUTO_FOCUS), TRUE);
    SetMessage(L"");
    if (camera_) camera_->BeginViewFinder();
    ClearPictureSize(IDC_STILL_SIZE);
    stillShown_ = false;
    if (LiveGroupWanted()) ShowQualityGroup(kLiveMeasureGroup);
    SetState(State::Live);
    SetFocus(Hwnd());
}

void CCaptureDlg::SetState(State next) {
    if (state_ == State::Closed) return;
    state_ = next;
    HWND capture = Item(IDC_CAPTURE);
    switch (next) {
        case State::Live:
            SetWindowTextW(capture, captureCaption_.c_str());
            EnableWindow(capture, TRUE);
            EnableWindow(Item(IDC_AUTO_FOCUS), TRUE);
            return;
        case State::Capturing:
            EnableWindow(Item(IDC_AUTO_FOCUS), FALSE);
            EnableWindow(Item(IDCANCEL), FALSE);
            EnableWindow(capture, FALSE);
            return;
        case State::StillShown:
            SetWindowTextW(capture, resumeCaption_.c_str());
            EnableWindow(capture, TRUE);
            EnableWindow(Item(IDC_AUTO_FOCUS), FALSE);
            EnableWindow(Item(IDCANCEL), TRUE);
            return;
        case State::CameraLost:
            SetWindowTextW(capture, resumeCaption_.c_str());
            EnableWindow(capture, TRUE);
            return;
        case State::Closed:
            return;
    }
}

void CCaptureDlg::ClearOutput() {
    if (outputView_) {
        outputView_->Image().CreateBlank(0, 0, 8);
        outputView_->ResetView();
    }
    ClearPictureSize(IDC_OUTPUT_SIZE);
    EnableWindow(Item(IDC_ACCEPT), FALSE);
    HideQualityGroup(kStillGroup);
    if (!stillShown_) {
        for (int i = 0; i < 6; ++i) captureTime_.fields[i] = 0;
        captureClock_ = 0;
    }
    for (int i = 0; i < 6; ++i) outputTime_.fields[i] = 0;
    for (int k = capture::kFirstStillBox; k < kQualityBoxes; ++k) qualityBoxes_[k].SetValue(CQualityMeasureBox::kNoValue);
    eyeClicks_ = 0;
    SetMessage(L"");
}

void CCaptureDlg::SetMessage(const std::wstring& text) { SetDlgItemTextW(Hwnd(), IDC_MESSAGE, text.c_str()); }

void CCaptureDlg::ShowAdditionalText() { SetDlgItemTextW(Hwnd(), IDC_ADDITIONAL_TEXT, additionalText_.c_str()); }

void CCaptureDlg::ShowMessageEntry(int entry) { SetMessage(app_.Resources().Message(entry)); }

bool CCaptureDlg::IsCaptureEnabled() const { return IsWindowEnabled(Item(IDC_CAPTURE)) != FALSE; }

void CCaptureDlg::ShowPictureSize(int labelId, const zrv::imaging::CImageView* view) {
    if (!view) return ClearPictureSize(labelId);
    wchar_t text[64];
    swprintf(text, 64, L"%d x %d", view->ImageWidth(), view->ImageHeight());
    SetDlgItemTextW(Hwnd(), labelId, text);
}

void CCaptureDlg::ClearPictureSize(int labelId) { SetDlgItemTextW(Hwnd(), labelId, L""); }

bool CCaptureDlg::LiveGroupWanted() const {
    const GenericSettings& s = app_.Settings();
    return options_.frontalFace && s.findFacesInVideo && s.checkQuality;
}

void CCaptureDlg::UpdateLiveGroupFromSettings() {
    if (LiveGroupWanted() && !stillShown_) ShowQualityGroup(kLiveMeasureGroup);
    else HideQualityGroup(kLiveMeasureGroup);
}

void CCaptureDlg::OnAutoFocus(bool pressed) {
    if (!camera_ || !camera_->IsConnected()) {
        if (!AttachCamera(camera_ ? camera_ : app_.Camera())) {
            ShowCameraNotConnected();
            return;
        }
    }
    camera_->SendAutoFocus(pressed);
}

// --- Zoom --------------------------------------------------------------------------------

void CCaptureDlg::ShowZoomControls(bool show) {
    for (int id : {IDC_ZOOM, IDC_ZOOM_OUT_LABEL, IDC_ZOOM_IN_LABEL})
        ShowWindow(Item(id), show ? SW_SHOW : SW_HIDE);
}

void CCaptureDlg::SetUpZoom() {
    HWND slider = Item(IDC_ZOOM);
    int32_t first = -1, second = -1, current = -1;
    float digital = -1.0f;
    if (!camera_ || !camera_->GetZoomRange(&first, &second) || !camera_->GetDigitalZoomMagnification(&digital) ||
        !camera_->GetZoomPosition(&current)) {
        EnableWindow(slider, FALSE);
        return;
    }
    zoomMax_ = first > 0 ? first : 0;
    SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, zoomMax_));
    int& stored = app_.Settings().zoomPosition;
    if (stored < 0 || stored > zoomMax_) stored = 0;
    SendMessageW(slider, TBM_SETPOS, TRUE, stored);
    if (!camera_->SetZoomPosition(stored)) {
        stored = current;
        SendMessageW(slider, TBM_SETPOS, TRUE, stored);
        camera_->SetZoomPosition(stored);
    }
    EnableWindow(slider, TRUE);
}

void CCaptureDlg::SetZoom(int position) {
    SendDlgItemMessageW(Hwnd(), IDC_ZOOM, TBM_SETPOS, TRUE, position);
    app_.Settings().zoomPosition = position;
    if (camera_) camera_->SetZoomPosition(position);
}

void CCaptureDlg::OnZoomScrolled() {
    const int position = static_cast<int>(SendDlgItemMessageW(Hwnd(), IDC_ZOOM, TBM_GETPOS, 0, 0));
    app_.Settings().zoomPosition = position;
    if (camera_) camera_->SetZoomPosition(position);
}

bool CCaptureDlg::OnArrowKey(UINT vk, int repeat) {
    HWND slider = Item(IDC_ZOOM);
    if (IsWindowVisible(slider) && IsWindowEnabled(slider)) {
        const int position = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
        const bool lower = vk == VK_LEFT || vk == VK_DOWN;
        if (lower && position > 0) {
            SetZoom(position - 1);
            return true;
        }
        if (!lower && position < zoomMax_) {
            SetZoom(position + 1);
            return true;
        }
    }
    return OnRegionArrowKey(vk, repeat);
}

// --- Quality boxes -----------------------------------------------------------------------

namespace {
// The box of a group's measure, or -1 for no box.
int BoxOf(int group, int index) {
    const int first = group == CCaptureDlg::kLiveMeasureGroup    ? 0
                      : group == CCaptureDlg::kStillGroup ? capture::kFirstStillBox
                                                          : -1;
    const int count = group == CCaptureDlg::kLiveMeasureGroup ? capture::kLiveMeasures : capture::kStillMeasures;
    return first < 0 || index < 0 || index >= count ? -1 : first + index;
}
}  // namespace

void CCaptureDlg::SetQualityMeasure(int group, int index, float value) {
    const int box = BoxOf(group, index);
    if (box >= 0) qualityBoxes_[box].SetValue(value);
}

float CCaptureDlg::GetQualityMeasure(int group, int index) {
    const int box = BoxOf(group, index);
    return box >= 0 ? qualityBoxes_[box].Value() : CQualityMeasureBox::kNoValue;
}

void CCaptureDlg::ShowQualityGroup(int group) {
    int& state = qualityGroupsShown_;
    if ((state == kLiveMeasureGroup && group == kStillGroup) || (state == kStillGroup && group == kLiveMeasureGroup))
        state = kBothGroups;
    else if (state != kBothGroups)
        state = group;
    const bool live = state == kLiveMeasureGroup || state == kBothGroups;
    const bool still = state == kStillGroup || state == kBothGroups;
    if (live) {
        ShowWindow(Item(IDC_LIVE_MARK), SW_SHOW);
        ShowWindow(Item(IDC_LIVE_GROUP), SW_SHOW);
        for (int k = 0; k < capture::kLiveMeasures; ++k) ShowWindow(qualityBoxes_[k].Window(), SW_SHOW);
    }
    if (still) ShowWindow(Item(IDC_STILL_GROUP), SW_SHOW);
    const uint32_t mask = app_.InvisibleControls();
    for (int k = 0; k < kQualityBoxes; ++k) {
        if (!(mask & (1u << k))) continue;
        ShowWindow(qualityBoxes_[k].Window(), SW_HIDE);
        ShowWindow(Item(kPlaceholders[k]), SW_HIDE);
    }
}

void CCaptureDlg::HideQualityGroup(int group) {
    int& state = qualityGroupsShown_;
    if (group == kBothGroups) {
        state = kNoGroup;
    } else if (state != kBothGroups) {
        if (state != group) return;
        state = kNoGroup;
    } else {
        state = group == kLiveMeasureGroup ? kStillGroup : kLiveMeasureGroup;
    }
    if (group == kLiveMeasureGroup || group == kBothGroups) {
        ShowWindow(Item(IDC_LIVE_MARK), SW_HIDE);
        ShowWindow(Item(IDC_LIVE_GROUP), SW_HIDE);
        for (int k = 0; k < capture::kLiveMeasures; ++k) ShowWindow(qualityBoxes_[k].Window(), SW_HIDE);
    }
    if (group == kStillGroup || group == kBothGroups) {
        ShowWindow(Item(IDC_STILL_MARK), SW_HIDE);
        ShowWindow(Item(IDC_STILL_GROUP), SW_HIDE);
    }
}

void CCaptureDlg::MeasureOutput(const zrv::imaging::CImageObject& picture, const zrv::imaging::CEyePair& eyes) {
    zrv::imaging::CFaceEngine* engine = FaceEngine();
    if (!engine) return;
    struct OutputMeasure {
        int index;
        uint32_t selector;
    };
    constexpr OutputMeasure kOutputMeasures[] = {
        {capture::kStillFaceness, zrv::imaging::kMeasureFaceness},
        {capture::kStillExposure, zrv::imaging::kMeasureExposure},
        {capture::kStillContrast, zrv::imaging::kMeasureContrast},
        {capture::kStillTexture, zrv::imaging::kMeasureTexture},
    };
    for (const OutputMeasure& m : kOutputMeasures)
        SetQualityMeasure(kStillGroup, m.index, static_cast<float>(engine->Measure(picture, eyes, m.selector)));
    if (app_.Settings().checkQuality) ShowQualityGroup(kStillGroup);
}

float CCaptureDlg::ResolutionValue(int eyeDistance) const {
    if (options_.outputFormat < 0 || options_.outputFormat > 8 || eyeDistance <= 0) return CQualityMeasureBox::kNoValue;
    int nominal = kDefaultNominalEyes;
    for (const NominalEyes& n : kNominalEyes)
        if (n.format == options_.outputFormat) nominal = n.distance;
    const float e = static_cast<float>(eyeDistance - nominal);
    if (e <= -30.0f) return 0.0f;
    if (e >= 30.0f) return 10.0f;
    if (e < 0.0f) return (e + 30.0f) / 10.0f;
    return e / 30.0f * 7.0f + 3.0f;
}

// --- Views -------------------------------------------------------------------------------

void CCaptureDlg::ViewEvents::Painted() {
    try {
        if (left_) dialog_.OnPaintedLeft();
        else dialog_.PaintBackgroundSquares();
    } catch (...) {
        // An overlay that cannot be drawn is left out.
    }
}

void CCaptureDlg::ViewEvents::PaintOverlay(HDC dc) {
    try {
        if (left_) dialog_.PaintLeftOverlay(dc);
    } catch (...) {
    }
}

void CCaptureDlg::ViewEvents::MouseDown(int button, int, int x, int y) {
    try {
        if (left_) dialog_.OnLeftViewMouse(0, button, x, y);
    } catch (...) {
    }
}

void CCaptureDlg::ViewEvents::MouseMove(int button, int, int x, int y) {
    try {
        if (left_) dialog_.OnLeftViewMouse(1, button, x, y);
        else dialog_.OnRightViewMouseMove(x, y);
    } catch (...) {
    }
}

void CCaptureDlg::ViewEvents::MouseUp(int button, int, int x, int y) {
    try {
        if (left_) dialog_.OnLeftViewMouse(2, button, x, y);
    } catch (...) {
    }
}

void CCaptureDlg::ViewEvents::EyesMarked(int x1, int y1, int x2, int y2) {
    try {
        if (left_) dialog_.OnEyesMarked(x1, y1, x2, y2);
    } catch (...) {
    }
}

void CCaptureDlg::OnPaintedLeft() {
    if (options_.frontalFace || !stillShown_) {
        if (!camera_) return;
        // The live face box is drawn with the frame, in PaintLeftOverlay.
        if (stillShown_ && !pointerDown_ && !(app_.InvisibleControls() & kHideFaceOverlay)) camera_->DrawFaceOverlay(sourceEyes_);
        return;
    }
    PaintCropRegion();
}

void CCaptureDlg::PaintLeftOverlay(HDC dc) {
    if (camera_ && !stillShown_) camera_->DrawLiveFaceBox(dc);
}

// --- Closing -----------------------------------------------------------------------------

void CCaptureDlg::Close() {
    if (state_ == State::Closed) return;
    const State before = state_;
    SetState(State::Closed);
    try {
        win::WaitCursor wait;
        if (camera_) camera_->EndViewFinder(false);
        DetachCamera(before);
        // Also a region above or left of the view: the shown image pushes it inside again.
        settings::WriteCroppingRect({cropView_.left, cropView_.top}, {cropView_.right, cropView_.bottom},
                                    options_.outputFormat);
    } catch (...) {
        // The dialog ends all the same.
    }
    // The camera file of this dialog's capture goes with this dialog's result or not at all
    // (each delivery holds its own copy).
    app_.DropRawPicture();
    EndLoop();
}

void CCaptureDlg::EndLoop() {
    loopEnded_ = true;
    if (loopEndedEvent_.Valid()) SetEvent(loopEndedEvent_.Get());
}

// --- Settings dialog ---------------------------------------------------------------------

void CCaptureDlg::OpenSettingsDialog() {
    RECT client{};
    GetClientRect(Hwnd(), &client);
    auto* launch = new SettingsLaunch{&app_, Hwnd(), client.right, client.bottom, options_.fontSize, options_.keepConnected};
    HANDLE thread = CreateThread(nullptr, 0, SettingsDialogThread, launch, 0, nullptr);
    if (thread) CloseHandle(thread);
    else delete launch;
}

// The settings dialog's own thread.
DWORD WINAPI CCaptureDlg::SettingsDialogThread(LPVOID parameter) {
    auto* launch = static_cast<SettingsLaunch*>(parameter);
    launch->app->RunSettingsDialog(launch->parent, launch->width, launch->height, launch->fontSize,
                                   launch->keepConnected);
    delete launch;
    return 0;
}
