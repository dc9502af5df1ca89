#include "PropertyCamera.h"

#include <ostream>

#include "TempDir.h"

void PrintTo(const Fill& f, std::ostream* os) {
    char buf[64];
    snprintf(buf, sizeof buf, "{0x%X, 0x%X, \"", f.message, f.code);
    *os << buf << zrvtest::Narrow(f.text) << "\"}";
}

std::vector<Fill> Fills(unsigned message,
                        const std::vector<std::pair<uint32_t, std::wstring>>& items) {
    std::vector<Fill> fills;
    for (const auto& i : items) fills.push_back({message, i.first, i.second});
    return fills;
}

// -------------------------------------------------------------------------------------------
// Settings window

namespace {
constexpr wchar_t kWindowClass[] = L"ZrvPropertyTestSettings";
}

SettingsWindow::SettingsWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &SettingsWindow::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);  // fails harmlessly once registered
    hwnd_ = CreateWindowExW(0, kWindowClass, L"settings", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

SettingsWindow::~SettingsWindow() { DestroyWindow(hwnd_); }

LRESULT CALLBACK SettingsWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<SettingsWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg >= 0x800A && msg <= 0x801C) {
        self->fills.push_back({msg, static_cast<uint32_t>(wParam),
                               reinterpret_cast<const wchar_t*>(lParam)});
        return 0;
    }
    if (self && msg == 0x8009) {
        self->notices_.push_back(reinterpret_cast<const wchar_t*>(lParam));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::vector<std::wstring> SettingsWindow::Notices() {
    MSG m;
    while (PeekMessageW(&m, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    return notices_;
}

// -------------------------------------------------------------------------------------------

zrvtest::SimCamera& PropertyCamera::sim() {
    switch (sdk_) {
        case CameraSdk::CDSDK: return SimulatedCdsdk();
        case CameraSdk::EDSDK: return SimulatedEdsdk();
        default: return SimulatedPrsdk();
    }
}

void PropertyCamera::Start(CameraSdk sdk, const std::string& scenario, bool connect) {
    sdk_ = sdk;
    sim();  // keeps the simulator loaded across camera objects
    sim().Reset(scenario);
    CreateApp(GetModuleHandleW(nullptr));
    appCreated_ = true;
    App().resources.SetCulture(L"ZrvPelorinRes_en.dll");
    App().initRecordPresent = true;
    App().initRecord.SDKVER = static_cast<uint32_t>(sdk);
    App().InitBCamera();
    ASSERT_TRUE(camera().IsSdkLoaded());
    ASSERT_EQ(sdk, ActiveCameraSdk());
    if (connect) {
        ASSERT_TRUE(camera().Connect()) << sim().Log();
    }
    ClearLog();
    trace.Clear();
}

void PropertyCamera::Disconnect() {
    if (appCreated_ && App().camera && camera().IsConnected()) camera().DisConnect();
}

std::vector<std::string> PropertyCamera::Args(const std::string& name) {
    std::vector<std::string> args;
    for (const std::string& line : Calls(name)) {
        size_t open = name.size() + 1;
        size_t close = line.rfind(") = ");
        std::string all = line.substr(open, close - open);
        size_t comma = all.find(", ");
        args.push_back(comma == std::string::npos ? std::string() : all.substr(comma + 2));
    }
    return args;
}

void PropertyCamera::ExpectReadCall(CameraProperty property, const std::string& name,
                                    const char* prefix) {
    ClearLog();
    camera().GetProperty(property);
    const std::vector<std::string> calls = Args(name);
    if (!prefix) {
        EXPECT_TRUE(calls.empty()) << name;
        return;
    }
    ASSERT_EQ(1u, calls.size()) << name;
    EXPECT_EQ(0u, calls[0].rfind(prefix, 0)) << calls[0];
}

SettingsWindow& PropertyCamera::Window() {
    if (!window_) {
        window_ = new SettingsWindow();
        camera().SetSettingsWindow(window_->Handle());
    }
    return *window_;
}

std::vector<Fill> PropertyCamera::FillsOf(void (BCamera::*retrieve)()) {
    SettingsWindow& w = Window();
    w.fills.clear();
    (camera().*retrieve)();
    return w.fills;
}

void PropertyCamera::TearDown() {
    Disconnect();
    if (appCreated_) {
        if (App().camera) App().camera->SetSettingsWindow(nullptr);
        App().ExitInstance();
        DestroyApp();
    }
    delete window_;
    window_ = nullptr;
}
