#pragma once
// A camera object in the test process, on one of the simulated SDKs, connected with its own
// Connect, with a real settings window that collects the fill messages.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "SimDll.h"
#include "TempDir.h"
#include "TraceCapture.h"
#include "api/TollmarkCaptureApp.h"
#include "camera/BCamera.h"

struct Fill {
    unsigned message;
    uint32_t code;
    std::wstring text;
    bool operator==(const Fill& o) const {
        return message == o.message && code == o.code && text == o.text;
    }
};
void PrintTo(const Fill& f, std::ostream* os);

// A hidden top-level window that keeps every fill message (0x800A-0x801C) and every camera
// error notice (0x8009) it receives.
class SettingsWindow {
public:
    SettingsWindow();
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    HWND Handle() const { return hwnd_; }
    // Dispatches the notices posted so far.
    std::vector<std::wstring> Notices();
    std::vector<Fill> fills;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
    std::vector<std::wstring> notices_;
};

class PropertyCamera : public testing::Test {
protected:
    void TearDown() override;

    // Builds the camera on the SDK with the simulator's default camera plus the scenario and,
    // when asked, connects it; the call log and trace start empty after that.
    void Start(CameraSdk sdk, const std::string& scenario = "", bool connect = true);
    void Disconnect();

    BCamera& camera() { return *App().camera; }
    zrvtest::SimCamera& sim();
    // The simulator's log lines of one entry point since the last clear.
    std::vector<std::string> Calls(const std::string& name) { return sim().CallLines(name); }
    void ClearLog() { sim().ClearCallLog(); }
    // The arguments after the first (the camera, source or enumeration handle) of every call of
    // one entry point, e.g. "0xD018, 1, 0xFF".
    std::vector<std::string> Args(const std::string& name);
    // Reads the property and expects one call of the entry point, its arguments beginning with
    // `prefix`, or none when prefix is null.
    void ExpectReadCall(CameraProperty property, const std::string& name, const char* prefix);

    // The settings window attached to the camera.
    SettingsWindow& Window();
    std::vector<Fill> FillsOf(void (BCamera::*retrieve)());

    CameraSdk sdk_ = CameraSdk::None;
    bool appCreated_ = false;
    SettingsWindow* window_ = nullptr;
    zrvtest::TraceCapture trace;
};

// Fills of one property, written in the tests as (code, text) pairs.
std::vector<Fill> Fills(unsigned message, const std::vector<std::pair<uint32_t, std::wstring>>& items);
