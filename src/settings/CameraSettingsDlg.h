#pragma once
// The camera settings dialog: the camera's shooting properties, each a list of the values the
// camera offers, and the library's model-independent options. Property choices go to the camera
// at once; everything is stored in the settings file when the dialog closes.

#include <windows.h>

#include <string>

#include "settings/CameraPropertyTable.h"
#include "ui/DialogBase.h"
#include "ui/DialogLayout.h"
#include "base/ScopedWin.h"

class BCamera;

class CCameraSettingsDlg : public ui::CDialogBase {
public:
    static constexpr int kDefaultFontSize = 8;

    // fontSize 0 gives kDefaultFontSize.
    CCameraSettingsDlg(HWND parent, unsigned fontSize, bool keepConnected);

    // Runs the dialog modally. Returns ZRV_E_LAUNCH_WINDOW when the camera cannot be brought
    // up, else IDOK or IDCANCEL.
    INT_PTR Run();

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    bool OnButtonClicked(int id, HWND control) override;
    void OnOK() override { Close(IDOK); }
    void OnCancel() override { Close(IDCANCEL); }
    void OnSize(int width, int height) override;
    bool OnEraseBackground(HDC dc) override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT message) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    bool AttachCamera();
    bool ConnectCamera();
    void SetCheckBoxesFromSettings();
    void PopulateCameraControls();
    void DiableEmptyComboBoxes();
    void LoadInterfaceStrings();
    void OnFillMessage(const PropertyRow& property, WPARAM code, const wchar_t* text);
    void OnPropertySelected(CameraProperty property);
    void OnOrientationSelected();
    void Close(INT_PTR code);
    void WriteSettings();
    void PostToCaptureDialog(UINT message, WPARAM wParam) const;
    bool IsChecked(int id) const;

    HWND parent_;
    unsigned fontSize_;
    bool keepConnected_;
    BCamera* camera_ = nullptr;
    int currentIndex_[kCameraPropertyCount];  // by CameraProperty
    std::wstring currentText_;  // of the property whose values are being listed
    bool rightToLeft_ = false;
    win::ScopedFont font_;
    win::ScopedBrush white_;
    ui::CProportionalLayout layout_;
};
