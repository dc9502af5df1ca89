#pragma once
// The trace lines of the property operations.

namespace property_traces {

// No reply event for an EDSDK request: reads, writes and auto-focus, and (one dot more) lists.
constexpr const char* kEventCreationError = "Event Creation Error...!";
constexpr const char* kListEventCreationError = "Event Creation Error....!";

// The PRSDK shooting-mode list.
constexpr const char* kInsideShootingMode = "Inside Shooting Mode\n";
constexpr const char* kShootingModeCodeMismatch =
    "DevicePropCode != prPTP_DEV_PROP_EXPOSURE_MODE \n";
constexpr const char* kShootingModeFormFlag = "if ( bFormFlag != 0x02 ) \n";
constexpr const char* kShootingModeNoElements = "The num of Elements for Shooting Mode is Zero\n";
constexpr const char* kNoSettingsWindow = "m_hWndSettings = NULL\n";

// Around each white-balance fill message.
constexpr const char* kWhiteBalanceSending =
    ">> RetrieveWhiteBalance : Send Message = WM_CAMERA_POPULATE_WHITE_BALANCE ";
constexpr const char* kWhiteBalanceSent =
    "<< RetrieveWhiteBalance : Message sent = WM_CAMERA_POPULATE_WHITE_BALANCE ";

}  // namespace property_traces
