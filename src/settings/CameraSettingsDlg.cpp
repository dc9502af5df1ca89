#include "settings/CameraSettingsDlg.h"

#include <cwchar>
#include <string>

#include "ZrvPelorin.h"
#include "base/TraceLog.h"
#include "camera/BCamera.h"
#include "localisation/Localisation.h"
#include "resources/CameraSettingsIds.h"
#include "settings/CameraPropertyTable.h"
#include "settings/SettingsAppLink.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsMessages.h"
#include "settings/SettingsStore.h"

namespace {

constexpr UINT kRightToLeftString = 99;
constexpr UINT kTitleString = 102;
constexpr UINT kOkString = 502;
constexpr UINT kOrientationLabelString = 129;

constexpr const char* kEventCreationError = "Event Creation Error....!";
constexpr const char* kPopulateBegin = ">> ----- PopulateCameraControls";
constexpr const char* kPopulateEnd = "<< ----- PopulateCameraControls";
constexpr const char* kDisableBegin = ">> ----- DiableEmptyComboBoxes";
constexpr const char* kDisableEnd = "<< ----- DiableEmptyComboBoxes";
constexpr const char* kResourcePathTrace =
    "Inside LoadInterfaceStrings-----Path and Name of resource dll is----=\t %s";
constexpr const char* kResourceVersionTrace =
    "Inside LoadInterfaceStrings-----The Version of resource dll is------=\t %s";

struct GroupBox {
    int id;
    UINT string;
};
constexpr GroupBox kGroupBoxes[] = {
    {IDC_GROUP_IMAGE_QUALITY, 103}, {IDC_GROUP_LIGHTING, 111}, {IDC_GROUP_FOCUS, 104},
    {IDC_GROUP_EXPOSURE, 315},      {IDC_GROUP_IMAGE_ENHANCEMENT, 136},
    {IDC_GROUP_MISCELLANEOUS, 115},
};

// The orientation list's items; the index is the stored camera orientation.
constexpr UINT kOrientationStrings[] = {131, 132, 133, 137};

struct OptionBox {
    int id;
    UINT string;
    bool GenericSettings::*setting;
    const wchar_t* key;
    UINT captureMessage;
};
// In the order the settings file receives them.
constexpr OptionBox kOptionBoxes[] = {
    {IDC_ENABLE_ZOOM, 124, &GenericSettings::enableZoom, settings::kEnableZoom,
     settings::kMsgEnableZoomChanged},
    {IDC_FIND_FACES, 127, &GenericSettings::findFacesInVideo, settings::kFindFacesInVideo,
     settings::kMsgFindFacesChanged},
    {IDC_CHECK_QUALITY, 125, &GenericSettings::checkQuality, settings::kCheckQuality,
     settings::kMsgCheckQualityChanged},
    {IDC_BACKGROUND_WARNINGS, 130, &GenericSettings::displayBackgroundCheckMessage,
     settings::kDisplayBkGrndCheckMessage, settings::kMsgBackgroundWarningsChanged},
    {IDC_GRAY_ANALYSIS, 138, &GenericSettings::grayAnalysisMode, settings::kGrayAnalysisMode,
     settings::kMsgGrayAnalysisChanged},
};

const OptionBox* OptionBoxFor(int id) {
    for (const OptionBox& box : kOptionBoxes)
        if (box.id == id) return &box;
    return nullptr;
}

int Index(CameraProperty property) { return static_cast<int>(property); }

std::wstring String(UINT id) { return SettingsApp().Resources().String(id); }

using ui::AddExStyle;
using ui::AddStyle;
void RightAlignStatic(HWND hwnd) {
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    SetWindowLongPtrW(hwnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(SS_TYPEMASK)) | SS_RIGHT);
}

std::wstring ListText(HWND list, int index) {
    LRESULT n = SendMessageW(list, CB_GETLBTEXTLEN, index, 0);
    if (n == CB_ERR) return {};
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    n = SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(n == CB_ERR ? 0 : static_cast<size_t>(n));
    return text;
}

}  // namespace

CCameraSettingsDlg::CCameraSettingsDlg(HWND parent, unsigned fontSize, bool keepConnected)
    : ui::CDialogBase(IDD_CAMERA_SETTINGS),
      parent_(parent),
      fontSize_(fontSize ? fontSize : kDefaultFontSize),
      keepConnected_(keepConnected) {
    for (int& index : currentIndex_) index = -1;
}

INT_PTR CCameraSettingsDlg::Run() { return DoModal(SettingsApp().Resources().Instance(), parent_); }

BOOL CCameraSettingsDlg::OnInitDialog() {
    white_.Reset(CreateSolidBrush(RGB(255, 255, 255)));
    if (!AttachCamera()) {
        EndDialog(ZRV_E_LAUNCH_WINDOW);
        return TRUE;
    }
    layout_.Record(Hwnd());
    font_.Reset(ui::CreatePointFont(ui::kFontFace, static_cast<int>(fontSize_)));
    ui::SetFontOnDescendants(Hwnd(), font_.Get());
    LoadInterfaceStrings();
    RECT client{};
    GetClientRect(Hwnd(), &client);
    layout_.Apply(Hwnd(), client.right, client.bottom);
    return TRUE;
}

bool CCameraSettingsDlg::AttachCamera() {
    win::WaitCursor wait;
    BCamera* camera = SettingsApp().Camera();
    if (!camera) return false;
    camera->SetSettingsWindow(Hwnd());
    if (!camera->IsConnected() && !ConnectCamera()) {
        camera->DisConnect();
        // This window is about to go; nothing may report to it any more.
        camera->SetSettingsWindow(nullptr);
        return false;
    }
    camera_ = camera;
    try {
        settings::LoadCameraSettings(camera_);
        SetCheckBoxesFromSettings();
        PopulateCameraControls();
    } catch (...) {
        // The step ends here; the dialog stays usable with what it has.
    }
    return true;
}

// With EDSDK the connection is complete once the first live frame has been seen (or 5 s
// have passed).
bool CCameraSettingsDlg::ConnectCamera() {
    BCamera& camera = *SettingsApp().Camera();
    if (ActiveCameraSdk() != CameraSdk::EDSDK) return camera.Connect();
    if (!camera.ExpectLiveView()) trace::Line(kEventCreationError);
    const bool connected = camera.Connect();
    camera.AwaitLiveView();
    return connected;
}

void CCameraSettingsDlg::SetCheckBoxesFromSettings() {
    const GenericSettings& memory = SettingsApp().Settings();
    for (const OptionBox& box : kOptionBoxes)
        CheckDlgButton(Hwnd(), box.id, memory.*box.setting ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(Item(IDC_BACKGROUND_WARNINGS), memory.checkQuality);
}

void CCameraSettingsDlg::PopulateCameraControls() {
    win::WaitCursor wait;
    try {
        for (CameraProperty property : kPropertiesInListOrder)
            if (const int list = PropertyRowOf(property).dialog.listId)
                SendDlgItemMessageW(Hwnd(), list, CB_RESETCONTENT, 0, 0);
        for (int& index : currentIndex_) index = -1;
        if (!camera_ || !camera_->IsConnected()) return;

        trace::Line(kPopulateBegin);
        for (CameraProperty property : kPropertiesInListOrder) {
            // The current value cannot change while the camera lists the offered ones.
            const wchar_t* current =
                PropertyRowOf(property).dialog.listId ? camera_->GetProperty(property) : nullptr;
            currentText_ = current ? current : L"";
            camera_->RetrieveProperty(property);
        }
        for (CameraProperty property : kPropertiesInListOrder)
            if (const int list = PropertyRowOf(property).dialog.listId)
                SendDlgItemMessageW(Hwnd(), list, CB_SETCURSEL, currentIndex_[Index(property)], 0);
        DiableEmptyComboBoxes();
        trace::Line(kPopulateEnd);
    } catch (...) {
        // Ends quietly; the lists keep what they received.
    }
}

void CCameraSettingsDlg::DiableEmptyComboBoxes() {
    if (!camera_ || !camera_->IsConnected()) return;
    trace::Line(kDisableBegin);
    for (CameraProperty property : kPropertiesInListOrder) {
        const auto& controls = PropertyRowOf(property).dialog;
        if (!controls.listId) continue;
        const bool filled = SendDlgItemMessageW(Hwnd(), controls.listId, CB_GETCOUNT, 0, 0) > 0;
        EnableWindow(Item(controls.listId), filled);
        EnableWindow(Item(controls.labelId), filled);
    }
    trace::Line(kDisableEnd);
}

void CCameraSettingsDlg::OnFillMessage(const PropertyRow& property, WPARAM code,
                                       const wchar_t* text) {
    if (!property.dialog.listId) return;
    HWND list = Item(property.dialog.listId);
    const LRESULT index =
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : L""));
    if (index < 0) return;
    SendMessageW(list, CB_SETITEMDATA, index, static_cast<LPARAM>(code));
    if (currentText_ == (text ? text : L""))
        currentIndex_[Index(property.property)] = static_cast<int>(index);
}

bool CCameraSettingsDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const PropertyRow* property = settings::PropertyForFillMessage(message);
    if (!property || !property->dialog.listId) return false;
    OnFillMessage(*property, wParam, reinterpret_cast<const wchar_t*>(lParam));
    *result = 0;
    return true;
}

bool CCameraSettingsDlg::OnCommand(int id, int code, HWND control) {
    if (code == CBN_SELCHANGE) {
        if (id == IDC_ORIENTATION) {
            OnOrientationSelected();
            return true;
        }
        if (const PropertyRow* property = settings::PropertyForList(id)) {
            OnPropertySelected(property->property);
            return true;
        }
    }
    return ui::CDialogBase::OnCommand(id, code, control);
}

void CCameraSettingsDlg::OnPropertySelected(CameraProperty property) {
    HWND list = Item(PropertyRowOf(property).dialog.listId);
    const int selected = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
    const int current = currentIndex_[Index(property)];
    if (selected == current) return;
    const std::wstring text = ListText(list, selected);
    if (!camera_ || !camera_->SetProperty(property, text.c_str())) {
        SendMessageW(list, CB_SETCURSEL, current, 0);
        return;
    }
    PopulateCameraControls();
    if (property == CameraProperty::ImageSize) SettingsApp().Settings().videoToCaptureFactor = -1.0f;
}

void CCameraSettingsDlg::OnOrientationSelected() {
    const int selected = static_cast<int>(SendDlgItemMessageW(Hwnd(), IDC_ORIENTATION, CB_GETCURSEL, 0, 0));
    GenericSettings& memory = SettingsApp().Settings();
    memory.cameraRotated = selected;
    PostToCaptureDialog(settings::kMsgOrientationChanged, static_cast<WPARAM>(selected));
    memory.videoToCaptureFactor = -1.0f;
}

bool CCameraSettingsDlg::OnButtonClicked(int id, HWND /*control*/) {
    const OptionBox* box = OptionBoxFor(id);
    if (!box) return false;
    const bool checked = IsChecked(id);
    SettingsApp().Settings().*box->setting = checked;
    PostToCaptureDialog(box->captureMessage, checked ? 1 : 0);
    if (id == IDC_CHECK_QUALITY) {
        // Background warnings depend on the quality check; the stored flag keeps its value
        // until the dialog closes.
        if (!checked) CheckDlgButton(Hwnd(), IDC_BACKGROUND_WARNINGS, BST_UNCHECKED);
        EnableWindow(Item(IDC_BACKGROUND_WARNINGS), checked);
    }
    return true;
}

bool CCameraSettingsDlg::IsChecked(int id) const {
    return IsDlgButtonChecked(Hwnd(), id) == BST_CHECKED;
}

void CCameraSettingsDlg::PostToCaptureDialog(UINT message, WPARAM wParam) const {
    HWND capture = SettingsApp().CaptureDialogWindow();
    if (capture && IsWindow(capture)) PostMessageW(capture, message, wParam, 0);
}

void CCameraSettingsDlg::LoadInterfaceStrings() {
    rightToLeft_ = wcstol(String(kRightToLeftString).c_str(), nullptr, 10) != 0;
    if (rightToLeft_) AddExStyle(Hwnd(), WS_EX_RIGHT | WS_EX_RTLREADING);

    SetWindowTextW(Hwnd(), String(kTitleString).c_str());
    SetDlgItemTextW(Hwnd(), IDOK, String(kOkString).c_str());
    if (rightToLeft_) AddExStyle(Item(IDOK), WS_EX_RTLREADING);

    for (const GroupBox& group : kGroupBoxes) {
        SetDlgItemTextW(Hwnd(), group.id, String(group.string).c_str());
        if (rightToLeft_) AddStyle(Item(group.id), BS_RIGHT);
    }
    struct Labelled {
        int label;
        int list;
        UINT string;
    };
    auto labelList = [&](const Labelled& l) {
        SetDlgItemTextW(Hwnd(), l.label, String(l.string).c_str());
        if (!rightToLeft_) return;
        RightAlignStatic(Item(l.label));
        AddExStyle(Item(l.list), WS_EX_RTLREADING | WS_EX_RIGHT);
    };
    for (CameraProperty property : kPropertiesInListOrder) {
        const auto& controls = PropertyRowOf(property).dialog;
        if (controls.listId) labelList({controls.labelId, controls.listId, controls.labelString});
    }
    labelList({IDC_ORIENTATION_LABEL, IDC_ORIENTATION, kOrientationLabelString});

    localisation::CultureResources& resources = SettingsApp().Resources();
    if (resources.Library()) {
        const std::string path = NarrowPath(resources.LibraryPath());
        trace::Format(kResourcePathTrace, path.c_str());
        trace::Format(kResourceVersionTrace, FileVersionText(path).c_str());
    }

    HWND orientation = Item(IDC_ORIENTATION);
    SendMessageW(orientation, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < 4; ++i)
        SendMessageW(orientation, CB_INSERTSTRING, i,
                     reinterpret_cast<LPARAM>(String(kOrientationStrings[i]).c_str()));
    SendMessageW(orientation, CB_SETCURSEL, SettingsApp().Settings().cameraRotated, 0);

    for (const OptionBox& box : kOptionBoxes) {
        SetDlgItemTextW(Hwnd(), box.id, String(box.string).c_str());
        if (rightToLeft_) AddStyle(Item(box.id), BS_LEFTTEXT | BS_RIGHT);
    }
    if (rightToLeft_) InvalidateRect(Hwnd(), nullptr, TRUE);
}

void CCameraSettingsDlg::Close(INT_PTR code) {
    try {
        win::WaitCursor wait;
        if (camera_) {
            WriteSettings();
            const HWND capture = camera_->m_hWndCapture;
            const bool captureUsesCamera = capture && capture != Hwnd();
            if (!keepConnected_ && !captureUsesCamera) camera_->DisConnect();
            camera_->SetSettingsWindow(nullptr);
            camera_ = nullptr;
        }
    } catch (...) {
        // Whatever the closing could not finish, the dialog still ends.
    }
    EndDialog(code);
}

void CCameraSettingsDlg::WriteSettings() {
    CSettingsFile file;
    const std::wstring model = camera_->GetModelName();
    if (!model.empty()) {
        for (CameraProperty property : kAllCameraProperties) {
            const PropertyRow& row = PropertyRowOf(property);
            if (!row.dialog.listId) continue;
            HWND list = Item(row.dialog.listId);
            const int selected = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
            if (selected >= 0)
                file.WriteSetting(model.c_str(), row.key, ListText(list, selected).c_str());
            else if (file.ReadSetting(model.c_str(), row.key).empty())
                file.WriteSetting(model.c_str(), row.key, L"");
        }
    }
    wchar_t rotated[16] = {};
    swprintf(rotated, 16, L"%d", SettingsApp().Settings().cameraRotated);
    file.WriteSetting(settings::kGenericSection, settings::kCameraRotated, rotated);
    for (const OptionBox& box : kOptionBoxes)
        file.WriteSetting(settings::kGenericSection, box.key,
                          IsChecked(box.id) ? settings::kFlagOn : settings::kFlagOff);
}

void CCameraSettingsDlg::OnSize(int width, int height) {
    if (width > 0 && height > 0) layout_.Apply(Hwnd(), width, height);
}

bool CCameraSettingsDlg::OnEraseBackground(HDC dc) {
    RECT client{};
    GetClientRect(Hwnd(), &client);
    FillRect(dc, &client, white_.Get());
    return true;
}

HBRUSH CCameraSettingsDlg::OnCtlColor(HDC dc, HWND /*control*/, UINT /*message*/) {
    SetBkColor(dc, RGB(255, 255, 255));
    return white_.Get();
}
