#pragma once
// The window messages the settings dialog sends the open capture dialog when the operator
// changes a setting. The numbers are fixed: other windows send them too.

#include <windows.h>

namespace settings {

constexpr UINT kMsgEnableZoomChanged = WM_APP + 1;
constexpr UINT kMsgFindFacesChanged = WM_APP + 2;
constexpr UINT kMsgCheckQualityChanged = WM_APP + 3;
constexpr UINT kMsgBackgroundWarningsChanged = WM_APP + 4;
constexpr UINT kMsgOrientationChanged = WM_APP + 5;
constexpr UINT kMsgGrayAnalysisChanged = WM_APP + 6;

}  // namespace settings
