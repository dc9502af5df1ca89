#include "PropertyCamera.h"

#include <ostream>

#include "TempDir.h"
#include "properties/EdsRequests.h"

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
// The EDSDK side of a connection: a thread that initialises the SDK, opens the session and
// serves the property requests by forwarding them, as the camera worker does.

namespace {

struct EdsWorker {
    HANDLE thread = nullptr;
    DWORD id = 0;
    HANDLE ready = nullptr;
    EdsCameraRef camera = nullptr;
    bool open = false;
};
EdsWorker g_worker;

DWORD WINAPI EdsWorkerProc(void*) {
    SimDll& ed = SimDll::Edsdk();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SIM_FN(ed, EdsInitializeSDK)();
    EdsCameraListRef list = nullptr;
    if (SIM_FN(ed, EdsGetCameraList)(&list) == 0) {
        EdsUInt32 count = 0;
        SIM_FN(ed, EdsGetChildCount)(list, &count);
        if (count > 0 && SIM_FN(ed, EdsGetChildAtIndex)(list, 0, &g_worker.camera) == 0)
            g_worker.open = SIM_FN(ed, EdsOpenSession)(g_worker.camera) == 0;
        SIM_FN(ed, EdsRelease)(list);
    }
    SetEvent(g_worker.ready);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        HANDLE* event = reinterpret_cast<HANDLE*>(msg.lParam);
        switch (msg.message) {
            case WM_USER_THREAD_GET_EDS_PROPERTY_DATA: {
                auto* r = reinterpret_cast<EdsPropertyRequest*>(msg.wParam);
                r->result = SIM_FN(ed, EdsGetPropertyData)(r->camera, r->property, r->parameter,
                                                           r->size, r->data);
                if (*event) SetEvent(*event);
                break;
            }
            case WM_USER_THREAD_SET_EDS_PROPERTY_DATA: {
                auto* r = reinterpret_cast<EdsPropertyRequest*>(msg.wParam);
                r->result = SIM_FN(ed, EdsSetPropertyData)(r->camera, r->property, r->parameter,
                                                           r->size, r->data);
                if (*event) SetEvent(*event);
                break;
            }
            case WM_USER_THREAD_GET_PROPERTY_DESC: {
                auto* r = reinterpret_cast<EdsPropertyDescRequest*>(msg.wParam);
                r->result = SIM_FN(ed, EdsGetPropertyDesc)(r->camera, r->property, r->desc);
                if (*event) SetEvent(*event);
                break;
            }
            case WM_USER_THREAD_SEND_CMD_AUTOFOCUS: {
                auto* result = reinterpret_cast<uint32_t*>(msg.wParam);
                SIM_FN(ed, EdsSendCommand)(g_worker.camera, kEdsCameraCommand_DoEvfAf,
                                           kEdsCameraCommand_EvfAf_OFF);
                *result = SIM_FN(ed, EdsSendCommand)(g_worker.camera, kEdsCameraCommand_DoEvfAf,
                                                     kEdsCameraCommand_EvfAf_ON);
                if (*event) SetEvent(*event);
                break;
            }
            default: break;
        }
    }
    if (g_worker.open) SIM_FN(ed, EdsCloseSession)(g_worker.camera);
    if (g_worker.camera) SIM_FN(ed, EdsRelease)(g_worker.camera);
    SIM_FN(ed, EdsTerminateSDK)();
    return 0;
}

void StartEdsWorker() {
    g_worker = {};
    g_worker.ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_worker.thread = CreateThread(nullptr, 0, &EdsWorkerProc, nullptr, 0, &g_worker.id);
    WaitForSingleObject(g_worker.ready, INFINITE);
    CloseHandle(g_worker.ready);
    SetEdsWorkerThreadId(g_worker.id);
}

void StopEdsWorker() {
    if (!g_worker.thread) return;
    SetEdsWorkerThreadId(0);
    PostThreadMessageW(g_worker.id, WM_QUIT, 0, 0);
    WaitForSingleObject(g_worker.thread, 10000);
    CloseHandle(g_worker.thread);
    g_worker = {};
}

}  // namespace

// -------------------------------------------------------------------------------------------

SimDll& PropertyCamera::sim() {
    switch (sdk_) {
        case CameraSdk::CDSDK: return SimDll::Cdsdk();
        case CameraSdk::EDSDK: return SimDll::Edsdk();
        default: return SimDll::Prsdk();
    }
}

void PropertyCamera::Start(CameraSdk sdk, const std::string& scenario, bool connect) {
    sdk_ = sdk;
    sim();  // keeps the simulator loaded across camera objects
    sim().Reset(scenario);
    CreateApp(GetModuleHandleW(nullptr));
    appCreated_ = true;
    App().culture = L"ZrvPelorinRes_en.dll";
    App().initRecordPresent = true;
    App().initRecord.SDKVER = static_cast<uint32_t>(sdk);
    App().InitBCamera();
    ASSERT_TRUE(camera().IsSdkLoaded());
    ASSERT_EQ(sdk, ActiveCameraSdk());
    if (connect) {
        SimDll& s = sim();
        switch (sdk) {
            case CameraSdk::PRSDK: {
                ASSERT_EQ(SIM_FN(s, PR_StartSDK)(), 0u);
                std::vector<uint8_t> buffer(0x5000);
                auto* list = reinterpret_cast<prDeviceList*>(buffer.data());
                prUInt32 size = 0x5000;
                ASSERT_EQ(SIM_FN(s, PR_GetDeviceList)(&size, list), 0u);
                ASSERT_EQ(list->NumList, 1u);
                prHandle h = nullptr;
                ASSERT_EQ(SIM_FN(s, PR_CreateCameraObject)(&list->DeviceInfo[0], &h), 0u);
                ASSERT_EQ(SIM_FN(s, PR_ConnectCamera)(h), 0u);
                camera().m_hPrCamera = h;
                break;
            }
            case CameraSdk::CDSDK: {
                cdHEnum devices = nullptr;
                ASSERT_EQ(SIM_FN(s, CDEnumDeviceReset)(1, &devices), 0u);
                cdSourceInfo info = {};
                ASSERT_EQ(SIM_FN(s, CDEnumDeviceNext)(devices, &info), 0u);
                SIM_FN(s, CDEnumDeviceRelease)(devices);
                cdHSource source = nullptr;
                ASSERT_EQ(SIM_FN(s, CDOpenSource)(&info, &source), 0u);
                camera().m_hCdSource = source;
                break;
            }
            case CameraSdk::EDSDK:
                StartEdsWorker();
                ASSERT_TRUE(g_worker.open);
                camera().m_edsCamera = g_worker.camera;
                camera().m_pQualityMap = &camera().m_mapQualityNew;
                break;
            default: break;
        }
        camera().m_bConnected = true;
    }
    ClearLog();
    trace.Clear();
}

void PropertyCamera::Disconnect() {
    if (!appCreated_ || !App().camera) return;
    BCamera& c = camera();
    SimDll& s = sim();
    if (c.m_hPrCamera) {
        SIM_FN(s, PR_DisconnectCamera)(static_cast<prHandle>(c.m_hPrCamera));
        SIM_FN(s, PR_DestroyCameraObject)(static_cast<prHandle>(c.m_hPrCamera));
    }
    if (c.m_hCdSource) SIM_FN(s, CDCloseSource)(static_cast<cdHSource>(c.m_hCdSource));
    StopEdsWorker();
    c.m_hPrCamera = nullptr;
    c.m_hCdSource = nullptr;
    c.m_edsCamera = nullptr;
    c.m_bConnected = false;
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
