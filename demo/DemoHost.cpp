// ZrvDemoHost: a small host application that uses ZrvPelorin.dll as a customer would, through
// the public header and the import library only. The capture dialog is embedded as a child of
// a panel of the main window; results, the live quality and the library's trace lines show
// beside it.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AutoRun.h"
#include "Pictures.h"
#include "Results.h"
#include "ResultsPane.h"
#include "TracePane.h"
#include "ZrvPelorin.h"

namespace demo {
namespace {

constexpr wchar_t kMainClass[] = L"ZrvDemoHostMain";
constexpr wchar_t kPanelClass[] = L"ZrvDemoCapturePanel";
constexpr wchar_t kTitle[] = L"ZrvPelorin demo host";

enum ControlId {
    kIdSdkLabel = 100,
    kIdSdk,
    kIdFormatLabel,
    kIdFormat,
    kIdFrontal,
    kIdProfile,
    kIdSmt,
    kIdKeepConnected,
    kIdRaw,
    kIdCapture,
    kIdOpenPicture,
    kIdSettings,
    kIdSave,
    kIdStatus,
    kIdPanel,
    kIdResults,
    kIdTraceLabel,
    kIdTrace,
};

constexpr UINT kResultArrived = WM_APP + 1;  // a callback stored something new

struct Choice {
    int code;
    const wchar_t* text;
};

constexpr Choice kSdks[] = {
    {ZRV_SDK_EDSDK, L"EDSDK (EOS cameras)"},
    {ZRV_SDK_PRSDK, L"PRSDK (PowerShot, PTP)"},
    {ZRV_SDK_CDSDK, L"CDSDK (older PowerShot)"},
};

constexpr Choice kFormats[] = {
    {0, L"0: 480 × 600"},   {1, L"1: 480 × 640 (token)"}, {2, L"2: 720 × 960 (token)"},
    {3, L"3: 960 × 1280 (token)"}, {4, L"4: 384 × 480"}, {5, L"5: 420 × 560"},
    {6, L"6: 300 × 300"},   {7, L"7: 531 × 591"},          {8, L"8: 591 × 531"},
    {100, L"100: the still's own size"},
};

struct ResultName {
    ZRVRESULT code;
    const wchar_t* name;
    const wchar_t* meaning;
};

constexpr ResultName kResults[] = {
    {ZRVOK, L"ZRVOK", L"done"},
    {ZRV_E_INVALID_ARG, L"ZRV_E_INVALID_ARG", L"a record the call needs is missing or has the wrong size"},
    {ZRV_E_SDK_NOT_LOADED, L"ZRV_E_SDK_NOT_LOADED",
     L"the camera library (EDSDK.dll, PRSDK.dll or CDSDK.dll) was not found beside ZrvPelorin.dll"},
    {ZRV_E_UNEXPECTED, L"ZRV_E_UNEXPECTED", L"the library met an unexpected error"},
    {ZRV_E_NOT_SUPPORTED, L"ZRV_E_NOT_SUPPORTED", L"not supported here"},
    {ZRV_E_MOVE_WINDOW, L"ZRV_E_MOVE_WINDOW", L"no capture dialog to move"},
    {ZRV_E_TEXT_WINDOW, L"ZRV_E_TEXT_WINDOW", L"no capture dialog to show the text"},
    {ZRV_E_LAUNCH_WINDOW, L"ZRV_E_LAUNCH_WINDOW", L"the camera could not be brought up (is one connected?)"},
    {ZRV_E_CONNECT_CAMERA, L"ZRV_E_CONNECT_CAMERA", L"the camera could not be connected"},
    {ZRV_E_DISCONNECT_CAMERA, L"ZRV_E_DISCONNECT_CAMERA", L"the camera could not be disconnected"},
};

std::wstring Printf(const wchar_t* format, ...) {
    wchar_t text[1024];
    va_list args;
    va_start(args, format);
    vswprintf(text, 1024, format, args);
    va_end(args);
    return text;
}

// The camera library of an SDK choice, and the folder it must lie in: that of ZrvPelorin.dll.
std::wstring MissingSdkText(int sdk) {
    const wchar_t* file = sdk == ZRV_SDK_CDSDK ? L"CDSDK.dll" : sdk == ZRV_SDK_PRSDK ? L"PRSDK.dll" : L"EDSDK.dll";
    wchar_t folder[MAX_PATH] = L"";
    GetModuleFileNameW(GetModuleHandleW(L"ZrvPelorin.dll"), folder, MAX_PATH);
    if (wchar_t* slash = wcsrchr(folder, L'\\')) slash[1] = 0;
    return Printf(L"ZRV_E_SDK_NOT_LOADED (0x%08lX): the camera library %ls was not found: it must lie beside "
                  L"ZrvPelorin.dll, in %ls",
                  static_cast<unsigned long>(ZRV_E_SDK_NOT_LOADED), file, folder);
}

std::wstring ResultText(ZRVRESULT code, int sdk) {
    if (code == ZRV_E_SDK_NOT_LOADED) return MissingSdkText(sdk);
    for (const ResultName& r : kResults)
        if (r.code == code) return Printf(L"%ls (0x%08lX): %ls", r.name, static_cast<unsigned long>(code), r.meaning);
    return Printf(L"0x%08lX", static_cast<unsigned long>(code));
}

std::string Narrow(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

// What the options of the main window stand at.
struct Options {
    int sdk = ZRV_SDK_EDSDK;
    int format = 1;
    bool frontal = true;
    bool smt = false;
    bool keepConnected = false;
    bool raw = false;
};

struct CommandLine {
    bool autoRun = false;
    std::wstring outDir = L"out";
    std::wstring settingsDir;  // folder of ZrvPelorin.ini; empty: the demo's own under the profile
    std::wstring picture;      // --auto with a picture: host-image mode instead of the camera
    Options options;
    std::wstring error;
};

CommandLine ParseCommandLine() {
    CommandLine line;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        const std::wstring a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == L"--auto") {
            line.autoRun = true;
        } else if (a == L"--out" && hasValue) {
            line.outDir = argv[++i];
        } else if (a == L"--ini" && hasValue) {
            line.settingsDir = argv[++i];
        } else if (a == L"--picture" && hasValue) {
            line.picture = argv[++i];
        } else if (a == L"--profile") {
            line.options.frontal = false;
        } else if (a == L"--smt") {
            line.options.smt = true;
        } else if (a == L"--keep-connected") {
            line.options.keepConnected = true;
        } else if (a == L"--raw") {
            line.options.raw = true;
        } else if (a == L"--format" && hasValue) {
            line.options.format = _wtoi(argv[++i]);
        } else if (a == L"--sdk" && hasValue) {
            const std::wstring sdk = argv[++i];
            line.options.sdk = sdk == L"cdsdk" ? ZRV_SDK_CDSDK : sdk == L"prsdk" ? ZRV_SDK_PRSDK : ZRV_SDK_EDSDK;
        } else {
            line.error = L"Unknown argument " + a +
                         L"\n\nZrvDemoHost [--auto] [--out DIR] [--ini DIR] [--sdk edsdk|prsdk|cdsdk] "
                         L"[--format N] [--profile] [--smt] [--keep-connected] [--raw] [--picture FILE]";
        }
    }
    LocalFree(argv);
    return line;
}

// The camera's own file named for what it is: a JPEG, a Canon CR2, or raw data.
std::wstring CameraFileExtension(const std::vector<std::uint8_t>& file) {
    if (file.size() > 2 && file[0] == 0xFF && file[1] == 0xD8) return L".jpg";
    if (file.size() > 10 && file[8] == 'C' && file[9] == 'R') return L".cr2";
    return L".raw";
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH];
    const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::wstring(full) : path;
}

// The results, the live quality and the signals of the automated run, filled by the
// callbacks below on the library's threads.
ResultStore g_results;
AutoSignals g_signals;
HWND g_mainWindow = nullptr;

void NotifyWindow() {
    if (g_mainWindow) PostMessageW(g_mainWindow, kResultArrived, 0, 0);
}

// Callback threads: copy what is kept (the buffers live only until the callback returns),
// decode a picture for the pane, and tell the window.
void ZRVCALLBACK OnCapturedImage(const unsigned char* jpeg, int size, int second, int minute, int hour, int day,
                                 int month, int year, int zero1, int zero2, int zero3, int elapsedMs) {
    if (!jpeg || size <= 0) return;
    ComScope com;
    auto still = std::make_shared<StillResult>();
    still->jpeg.assign(jpeg, jpeg + size);
    const int time[9] = {second, minute, hour, day, month, year, zero1, zero2, zero3};
    std::copy(time, time + 9, still->captureTime);
    still->elapsedMs = elapsedMs;
    DecodeThumbnail(still->jpeg.data(), still->jpeg.size(), 960, 640, still->picture);
    g_results.SetStill(std::move(still));
    SetEvent(g_signals.still);
    NotifyWindow();
}

void ZRVCALLBACK OnAcceptedResult(ZRV_ACCEPTED_RESULT result) {
    ComScope com;
    auto accepted = std::make_shared<AcceptedResult>();
    if (result.pJpeg && result.cbJpeg > 0) accepted->jpeg.assign(result.pJpeg, result.pJpeg + result.cbJpeg);
    if (result.pRaw && result.cbRaw > 0) accepted->raw.assign(result.pRaw, result.pRaw + result.cbRaw);
    accepted->eyes[0] = result.x1;
    accepted->eyes[1] = result.y1;
    accepted->eyes[2] = result.x2;
    accepted->eyes[3] = result.y2;
    std::copy(result.captureTime, result.captureTime + 9, accepted->captureTime);
    std::copy(result.outputTime, result.outputTime + 9, accepted->outputTime);
    accepted->captureClock = result.dwCaptureClock;
    accepted->manualAlignment = result.bManualAlignment != 0;
    std::copy(result.fQuality, result.fQuality + 6, accepted->quality);
    accepted->backgroundOk = result.bBackgroundOk != 0;
    DecodeThumbnail(accepted->jpeg.data(), accepted->jpeg.size(), 960, 1280, accepted->picture);
    g_results.SetAccepted(std::move(accepted));
    SetEvent(g_signals.accepted);
    NotifyWindow();
}

void ZRVCALLBACK OnLiveQuality(float faceness, float centered, float resolution) {
    g_results.SetLive(faceness, centered, resolution);
    SetEvent(g_signals.live);
    NotifyWindow();
}

class MainWindow {
public:
    explicit MainWindow(const CommandLine& line) : line_(line), options_(line.options) {}
    ~MainWindow() {
        for (HFONT f : {font_, boldFont_, monoFont_})
            if (f) DeleteObject(f);
    }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    bool Create(int show);
    int ExitCode() const { return exitCode_; }
    void SetSettingsDir(std::wstring dir) { settingsDir_ = std::move(dir); }
    HWND Window() const { return window_; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PanelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    HWND AddControl(const wchar_t* kind, const wchar_t* text, DWORD style, int id, HFONT font = nullptr);
    void Layout();
    void ShowOptions();
    Options ReadOptions() const;
    void EnableForLaunch(bool launching);
    void OnCommand(int id, int code);

    bool InitialiseLibrary(const Options& options);
    void Launch(const std::vector<std::uint8_t>* picture);
    void OpenPicture();
    void LaunchWithPicture(const std::wstring& path);
    void CameraSettings();
    void SavePortrait();
    void Report(const std::wstring& text, UINT icon);
    void Note(const std::wstring& text);
    LRESULT FinishAutoRun(const wchar_t* failure);

    CommandLine line_;
    Options options_;
    HWND window_ = nullptr;
    HWND panel_ = nullptr;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    HFONT monoFont_ = nullptr;
    std::unique_ptr<TracePane> trace_;
    std::unique_ptr<ResultsPane> results_;
    std::unique_ptr<AutoRun> autoRun_;
    std::wstring settingsDir_;
    bool launching_ = false;
    bool inSettings_ = false;
    bool closeWhenDone_ = false;
    int librarySdk_ = -1;  // the camera library the library's camera object was made for
    int exitCode_ = 0;
    std::wstring problem_;  // the first problem reported during the automated run
};

bool MainWindow::Create(int show) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    LOGFONTW bold = metrics.lfMessageFont;
    bold.lfWeight = FW_BOLD;
    boldFont_ = CreateFontIndirectW(&bold);
    monoFont_ = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.lpszClassName = kMainClass;
    RegisterClassExW(&wc);
    wc.lpfnWndProc = PanelProcedure;
    wc.hbrBackground = GetSysColorBrush(COLOR_APPWORKSPACE);
    wc.lpszClassName = kPanelClass;
    RegisterClassExW(&wc);

    RECT work{0, 0, 1280, 1024};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = std::min<int>(1280, work.right - work.left);
    const int height = std::min<int>(1000, work.bottom - work.top);
    window_ = CreateWindowExW(0, kMainClass, kTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, work.left, work.top,
                              width, height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_) return false;
    g_mainWindow = window_;
    ShowWindow(window_, show);
    UpdateWindow(window_);
    return true;
}

HWND MainWindow::AddControl(const wchar_t* kind, const wchar_t* text, DWORD style, int id, HFONT font) {
    HWND control = CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font : font_), FALSE);
    return control;
}

void MainWindow::CreateControls() {
    AddControl(L"STATIC", L"Camera library", 0, kIdSdkLabel, boldFont_);
    HWND sdk = AddControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, kIdSdk);
    for (const Choice& c : kSdks) SendMessageW(sdk, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text));
    AddControl(L"STATIC", L"Output format", 0, kIdFormatLabel, boldFont_);
    HWND format = AddControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, kIdFormat);
    for (const Choice& c : kFormats) SendMessageW(format, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text));
    AddControl(L"BUTTON", L"Frontal face", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, kIdFrontal);
    AddControl(L"BUTTON", L"Profile or other feature", BS_AUTORADIOBUTTON, kIdProfile);
    AddControl(L"BUTTON", L"SMT cropping (55 % guide line)", BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, kIdSmt);
    AddControl(L"BUTTON", L"Keep the camera connected", BS_AUTOCHECKBOX | WS_TABSTOP, kIdKeepConnected);
    AddControl(L"BUTTON", L"Keep the camera's own file (RAW)", BS_AUTOCHECKBOX | WS_TABSTOP, kIdRaw);
    AddControl(L"BUTTON", L"Capture…", BS_DEFPUSHBUTTON | WS_TABSTOP, kIdCapture);
    AddControl(L"BUTTON", L"Open picture…", BS_PUSHBUTTON | WS_TABSTOP, kIdOpenPicture);
    AddControl(L"BUTTON", L"Camera settings…", BS_PUSHBUTTON | WS_TABSTOP, kIdSettings);
    AddControl(L"BUTTON", L"Save portrait…", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, kIdSave);
    AddControl(L"STATIC", L"", SS_LEFT, kIdStatus);
    panel_ = CreateWindowExW(WS_EX_CLIENTEDGE, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10,
                             10, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdPanel)),
                             GetModuleHandleW(nullptr), this);
    results_ = std::make_unique<ResultsPane>(window_, kIdResults, font_, g_results);
    AddControl(L"STATIC", L"Library trace (debugger output channel)", 0, kIdTraceLabel, boldFont_);
    trace_ = std::make_unique<TracePane>(window_, kIdTrace, monoFont_);
    ShowOptions();
    SetDlgItemTextW(window_, kIdStatus,
                    L"Choose the camera library and the output, then press Capture…. Without a camera the "
                    L"simulated one beside the library answers.");
}

// Options at the left, the dialog's panel beside them, results below, the trace at the bottom.
void MainWindow::Layout() {
    RECT client;
    GetClientRect(window_, &client);
    const int m = 8, column = 250, w = client.right, h = client.bottom;
    const int traceHeight = std::max(90, h * 17 / 100);
    const int resultsHeight = std::max(180, h * 26 / 100);
    const int panelHeight = std::max(200, h - traceHeight - resultsHeight - 5 * m - 18);

    auto place = [this](int id, int x, int y, int cx, int cy) {
        MoveWindow(GetDlgItem(window_, id), x, y, cx, cy, TRUE);
    };
    int y = m;
    place(kIdSdkLabel, m, y, column, 18);
    place(kIdSdk, m, y += 20, column, 200);
    place(kIdFormatLabel, m, y += 34, column, 18);
    place(kIdFormat, m, y += 20, column, 300);
    place(kIdFrontal, m, y += 34, column, 20);
    place(kIdProfile, m, y += 22, column, 20);
    place(kIdSmt, m, y += 30, column, 20);
    place(kIdKeepConnected, m, y += 22, column, 20);
    place(kIdRaw, m, y += 22, column, 20);
    place(kIdCapture, m, y += 36, column, 30);
    place(kIdOpenPicture, m, y += 36, column, 28);
    place(kIdSettings, m, y += 34, column, 28);
    place(kIdSave, m, y += 34, column, 28);
    y += 40;
    place(kIdStatus, m, y, column, std::max(40, m + panelHeight - y));

    const int panelLeft = 2 * m + column;
    MoveWindow(panel_, panelLeft, m, w - panelLeft - m, panelHeight, TRUE);
    const int resultsTop = 2 * m + panelHeight;
    MoveWindow(results_->Window(), m, resultsTop, w - 2 * m, resultsHeight, TRUE);
    const int traceTop = resultsTop + resultsHeight + m;
    place(kIdTraceLabel, m, traceTop, w - 2 * m, 18);
    MoveWindow(trace_->Window(), m, traceTop + 20, w - 2 * m, h - traceTop - 20 - m, TRUE);

    // The embedded dialog follows its panel.
    if (launching_) {
        RECT inner;
        GetClientRect(panel_, &inner);
        ZrvMovePelorinDialog(0, 0, inner.right, inner.bottom);
    }
}

void MainWindow::ShowOptions() {
    for (int i = 0; i < int(std::size(kSdks)); ++i)
        if (kSdks[i].code == options_.sdk) SendDlgItemMessageW(window_, kIdSdk, CB_SETCURSEL, i, 0);
    for (int i = 0; i < int(std::size(kFormats)); ++i)
        if (kFormats[i].code == options_.format) SendDlgItemMessageW(window_, kIdFormat, CB_SETCURSEL, i, 0);
    CheckRadioButton(window_, kIdFrontal, kIdProfile, options_.frontal ? kIdFrontal : kIdProfile);
    CheckDlgButton(window_, kIdSmt, options_.smt ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window_, kIdKeepConnected, options_.keepConnected ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window_, kIdRaw, options_.raw ? BST_CHECKED : BST_UNCHECKED);
}

Options MainWindow::ReadOptions() const {
    Options o;
    const LRESULT sdk = SendDlgItemMessageW(window_, kIdSdk, CB_GETCURSEL, 0, 0);
    o.sdk = sdk >= 0 && sdk < LRESULT(std::size(kSdks)) ? kSdks[sdk].code : ZRV_SDK_EDSDK;
    const LRESULT format = SendDlgItemMessageW(window_, kIdFormat, CB_GETCURSEL, 0, 0);
    o.format = format >= 0 && format < LRESULT(std::size(kFormats)) ? kFormats[format].code : 1;
    o.frontal = IsDlgButtonChecked(window_, kIdFrontal) == BST_CHECKED;
    o.smt = IsDlgButtonChecked(window_, kIdSmt) == BST_CHECKED;
    o.keepConnected = IsDlgButtonChecked(window_, kIdKeepConnected) == BST_CHECKED;
    o.raw = IsDlgButtonChecked(window_, kIdRaw) == BST_CHECKED;
    return o;
}

void MainWindow::EnableForLaunch(bool launching) {
    for (int id : {kIdSdk, kIdFormat, kIdFrontal, kIdProfile, kIdSmt, kIdKeepConnected, kIdRaw, kIdCapture,
                   kIdOpenPicture})
        EnableWindow(GetDlgItem(window_, id), !launching);
    EnableWindow(GetDlgItem(window_, kIdSave), !launching && g_results.Accepted() != nullptr);
}

void MainWindow::Note(const std::wstring& text) { trace_->AddNote(L"[host] " + text); }

// A problem for the user: a message box, or in the automated run the reason it failed.
void MainWindow::Report(const std::wstring& text, UINT icon) {
    SetDlgItemTextW(window_, kIdStatus, text.c_str());
    Note(text);
    if (!line_.autoRun)
        MessageBoxW(window_, text.c_str(), kTitle, MB_OK | icon);
    else if (problem_.empty())
        problem_ = text;
}

// The initialisation record carries the camera library choice. The library picks its camera
// library when it builds its camera object, so a new choice releases the old object first.
bool MainWindow::InitialiseLibrary(const Options& options) {
    if (librarySdk_ != -1 && librarySdk_ != options.sdk) {
        Note(L"ZrvReleaseCameraSDK: the camera library changes");
        ZrvReleaseCameraSDK();
    }
    ZRV_SDK_INIT init{};
    init.SDKVER = static_cast<unsigned long>(options.sdk);
    init.ShowAFButton = 1;
    init.JpegQuality = 95;
    wcsncpy(init.INIPath, settingsDir_.c_str(), 259);
    const ZRVRESULT r = ZrvInitCameraSDK(&init);
    if (r != ZRVOK) {
        Report(L"ZrvInitCameraSDK failed: " + ResultText(r, options.sdk), MB_ICONERROR);
        return false;
    }
    librarySdk_ = options.sdk;
    return true;
}

// Blocks while the dialog is open: the library runs its message loop on this thread, and this
// window's messages keep coming through it.
void MainWindow::Launch(const std::vector<std::uint8_t>* picture) {
    if (launching_ || inSettings_) return;
    const Options options = ReadOptions();
    if (!InitialiseLibrary(options)) {
        SetEvent(g_signals.launchDone);
        return;
    }
    RECT inner;
    GetClientRect(panel_, &inner);
    ZRV_LAUNCH_INPUTS inputs{};
    inputs.dwSize = sizeof inputs;
    inputs.x = 0;
    inputs.y = 0;
    inputs.nWidth = inner.right;
    inputs.nHeight = inner.bottom;
    inputs.dwStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    inputs.dwFlags = options.smt ? ZRV_FLAG_SMT : 0;
    inputs.bFrontalFace = options.frontal;
    inputs.bKeepConnected = options.keepConnected;
    inputs.nOutputFormat = options.format;
    inputs.bShowCancel = 1;
    inputs.bRaw = options.raw;
    inputs.pfnCaptured = OnCapturedImage;
    inputs.pfnAccepted = OnAcceptedResult;
    inputs.pfnLiveQuality = OnLiveQuality;
    if (picture) {
        inputs.cbImage = static_cast<int>(picture->size());
        inputs.pImage = picture->data();
    }

    launching_ = true;
    g_results.ResetLive();
    EnableForLaunch(true);
    results_->Refresh(true);
    SetDlgItemTextW(window_, kIdStatus,
                    picture ? L"The dialog works on the picture you chose. Accept hands the portrait over."
                            : L"Capture takes a still; Accept hands the portrait over; Cancel closes.");
    Note(picture ? L"ZrvLaunchPelorinDialogEx2 with a picture of the host" : L"ZrvLaunchPelorinDialogEx2 on the camera");
    const ZRVRESULT r = ZrvLaunchPelorinDialogEx2(panel_, &inputs);
    launching_ = false;
    EnableForLaunch(false);
    results_->Refresh(false);
    InvalidateRect(panel_, nullptr, TRUE);
    SetEvent(g_signals.launchDone);

    if (r == ZRVOK) {
        Note(L"ZrvLaunchPelorinDialogEx2 returned ZRVOK");
        SetDlgItemTextW(window_, kIdStatus,
                        g_results.Accepted() ? L"Accepted. Save portrait… writes it where you choose."
                                             : L"The dialog closed.");
    } else {
        Report(L"The capture dialog reported: " + ResultText(r, options.sdk), MB_ICONWARNING);
    }
    if (closeWhenDone_) DestroyWindow(window_);
}

void MainWindow::OpenPicture() {
    wchar_t path[MAX_PATH] = L"";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = window_;
    ofn.lpstrFilter = L"Pictures (*.jpg; *.jpeg; *.png; *.bmp; *.tif)\0*.jpg;*.jpeg;*.png;*.bmp;*.tif;*.tiff\0"
                      L"All files\0*.*\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!GetOpenFileNameW(&ofn)) return;
    LaunchWithPicture(path);
}

// Host-image mode with a picture file; one the demo cannot read never reaches the library.
void MainWindow::LaunchWithPicture(const std::wstring& path) {
    std::vector<std::uint8_t> bytes;
    Thumbnail check;
    if (!ReadFileBytes(path, bytes)) {
        Report(L"The file cannot be read: " + path, MB_ICONERROR);
    } else if (!DecodeThumbnail(bytes.data(), bytes.size(), 64, 64, check)) {
        Report(L"This file is not a picture that can be read: " + path, MB_ICONERROR);
    } else {
        Launch(&bytes);
        return;
    }
    SetEvent(g_signals.launchDone);
}

void MainWindow::CameraSettings() {
    if (inSettings_) return;
    const Options options = launching_ ? options_ : ReadOptions();
    if (!launching_ && !InitialiseLibrary(options)) return;
    inSettings_ = true;
    Note(L"ZrvLaunchPelorinSettingsDialog");
    const ZRVRESULT r = ZrvLaunchPelorinSettingsDialog(window_, 0, 0, 0, 0, 0, options.keepConnected || launching_);
    inSettings_ = false;
    if (r != ZRVOK) Report(L"The camera settings could not be opened: " + ResultText(r, options.sdk), MB_ICONWARNING);
}

void MainWindow::SavePortrait() {
    const auto accepted = g_results.Accepted();
    if (!accepted || accepted->jpeg.empty()) return;
    wchar_t path[MAX_PATH] = L"portrait.jpg";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = window_;
    ofn.lpstrFilter = L"JPEG pictures (*.jpg)\0*.jpg\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = L"jpg";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&ofn)) return;
    if (!WriteFileBytes(path, accepted->jpeg.data(), accepted->jpeg.size())) {
        Report(std::wstring(L"Cannot write ") + path, MB_ICONERROR);
        return;
    }
    std::wstring saved = path;
    if (!accepted->raw.empty()) {
        // The camera's own file beside the portrait.
        const auto& raw = accepted->raw;
        std::wstring rawPath = path;
        const size_t dot = rawPath.find_last_of(L'.');
        if (dot != std::wstring::npos) rawPath.resize(dot);
        rawPath += L"-camera" + CameraFileExtension(raw);
        if (!WriteFileBytes(rawPath, raw.data(), raw.size())) {
            Report(L"Cannot write " + rawPath, MB_ICONERROR);
            return;
        }
        saved += L" and " + rawPath;
    }
    SetDlgItemTextW(window_, kIdStatus, (L"Saved " + saved).c_str());
    Note(L"Saved " + saved);
}

// Main thread, sent by the automated run once it has finished: writes the pictures, the trace
// and a summary into the output folder, and ends the program.
LRESULT MainWindow::FinishAutoRun(const wchar_t* failure) {
    const std::wstring out = line_.outDir;
    std::wstring summary;
    bool ok = failure == nullptr;
    const auto still = g_results.Still();
    const auto accepted = g_results.Accepted();
    const LiveQuality live = g_results.Live();
    if (still && !WriteFileBytes(out + L"\\still.jpg", still->jpeg.data(), still->jpeg.size())) ok = false;
    if (accepted && !WriteFileBytes(out + L"\\portrait.jpg", accepted->jpeg.data(), accepted->jpeg.size())) ok = false;

    // The demo's own report says more than the step of the run that noticed it.
    std::wstring result = failure ? failure : L"passed";
    if (failure && !problem_.empty()) result = problem_ + L" (" + failure + L")";
    summary += L"result = " + result + L"\n";
    if (still)
        summary += Printf(L"still = %ls\\still.jpg, %zu bytes, %d x %d, delivered %d ms after the press\n",
                          out.c_str(), still->jpeg.size(), still->picture.sourceWidth, still->picture.sourceHeight,
                          still->elapsedMs);
    if (accepted) {
        summary += Printf(L"portrait = %ls\\portrait.jpg, %zu bytes, %d x %d\n", out.c_str(), accepted->jpeg.size(),
                          accepted->picture.sourceWidth, accepted->picture.sourceHeight);
        summary += Printf(L"eyes = %d, %d, %d, %d\n", accepted->eyes[0], accepted->eyes[1], accepted->eyes[2],
                          accepted->eyes[3]);
        for (int i = 0; i < 6; ++i) summary += Printf(L"%ls = %.2f\n", kQualityNames[i], accepted->quality[i]);
        summary += Printf(L"background = %ls\n", accepted->backgroundOk ? L"passed" : L"failed");
        summary += Printf(L"alignment = %ls\n", accepted->manualAlignment ? L"manual" : L"automatic");
        if (!accepted->raw.empty()) {
            const std::wstring rawPath = out + L"\\camera" + CameraFileExtension(accepted->raw);
            if (!WriteFileBytes(rawPath, accepted->raw.data(), accepted->raw.size())) ok = false;
            summary += Printf(L"camera file = %ls, %zu bytes\n", rawPath.c_str(), accepted->raw.size());
        } else {
            summary += L"camera file = none\n";
        }
    }
    summary += Printf(L"live quality = %.2f, %.2f, %.2f (%d reports)\n", live.faceness, live.centered,
                      live.resolution, live.reports);
    RECT window;
    GetClientRect(window_, &window);
    // Only a screenshot that was taken is named.
    const wchar_t* shot = nullptr;
    for (const wchar_t* name : {L"demo.png", L"demo-failed.png"})
        if (!shot && GetFileAttributesW((out + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES) shot = name;
    if (shot)
        summary += Printf(L"screenshot = %ls\\%ls, %ld x %ld\n", out.c_str(), shot, window.right - window.left,
                          window.bottom - window.top);
    else
        summary += L"screenshot = none\n";

    std::string trace;
    for (const std::string& l : trace_->Lines()) trace += l + "\r\n";
    if (!WriteFileBytes(out + L"\\trace.txt", trace.data(), trace.size())) ok = false;
    const std::string text = Narrow(summary);
    if (!WriteFileBytes(out + L"\\result.txt", text.data(), text.size())) ok = false;

    exitCode_ = ok ? 0 : 1;
    PostMessageW(window_, WM_CLOSE, 0, 0);
    return ok ? 0 : 1;
}

void MainWindow::OnCommand(int id, int code) {
    switch (id) {
    case kIdCapture:
        if (code == BN_CLICKED) Launch(nullptr);
        break;
    case kIdOpenPicture:
        if (code == BN_CLICKED) OpenPicture();
        break;
    case kIdSettings:
        if (code == BN_CLICKED) CameraSettings();
        break;
    case kIdSave:
        if (code == BN_CLICKED) SavePortrait();
        break;
    case kIdFrontal:
    case kIdProfile:
    case kIdSmt:
    case kIdKeepConnected:
    case kIdRaw:
    case kIdSdk:
    case kIdFormat:
        options_ = ReadOptions();
        break;
    }
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<MainWindow*>(create->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::PanelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        // A hint while no dialog covers the panel.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc, L"The capture dialog opens here.", -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        CreateControls();
        Layout();
        return 0;
    case WM_SIZE:
        Layout();
        return 0;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = POINT{900, 700};
        return 0;
    }
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case kResultArrived:
        results_->Refresh(launching_);
        EnableWindow(GetDlgItem(window_, kIdSave), !launching_ && g_results.Accepted() != nullptr);
        return 0;
    case TracePane::kLinesWaiting:
        trace_->Drain();
        return 0;
    case kAutoLaunch:
        if (line_.picture.empty())
            Launch(nullptr);
        else
            LaunchWithPicture(line_.picture);
        return 0;
    case kAutoAbort:
        ZrvDestroyPelorinDialog();
        return 0;
    case kAutoRefresh:
        trace_->Drain();
        results_->Refresh(launching_);
        UpdateWindow(window_);
        return 0;
    case kAutoFinish:
        return FinishAutoRun(reinterpret_cast<const wchar_t*>(lParam));
    case WM_CLOSE:
        // The dialog closes first; the window follows once the launch has returned.
        if (launching_) {
            closeWhenDone_ = true;
            ZrvDestroyPelorinDialog();
            return 0;
        }
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        g_mainWindow = nullptr;
        PostQuitMessage(exitCode_);
        return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// Where the settings file lives unless --ini says otherwise: a folder of the demo's own, so
// the demo never writes beside the library.
std::wstring DefaultSettingsDir() {
    wchar_t base[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, base))) return L"";
    std::wstring dir = std::wstring(base) + L"\\ZrvDemoHost";
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

int Run(int show) {
    CommandLine line = ParseCommandLine();
    if (!line.error.empty()) {
        MessageBoxW(nullptr, line.error.c_str(), kTitle, MB_OK | MB_ICONERROR);
        return 2;
    }
    if (line.autoRun) {
        line.outDir = FullPath(line.outDir);
        CreateDirectoryW(line.outDir.c_str(), nullptr);
        if (!line.picture.empty()) line.picture = FullPath(line.picture);
    }

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    for (HANDLE* e : {&g_signals.live, &g_signals.still, &g_signals.accepted, &g_signals.launchDone})
        *e = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    int code = 1;
    {
        MainWindow main(line);
        main.SetSettingsDir(line.settingsDir.empty() ? DefaultSettingsDir() : FullPath(line.settingsDir));
        if (main.Create(show)) {
            std::unique_ptr<AutoRun> automation;
            if (line.autoRun) {
                automation = std::make_unique<AutoRun>(main.Window(), g_signals, line.outDir);
                automation->Start();
            }
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (!IsDialogMessageW(main.Window(), &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
            code = main.ExitCode();
            automation.reset();
        }
    }
    // After the dialogs have closed.
    ZrvReleaseCameraSDK();
    CoUninitialize();
    return code;
}

}  // namespace
}  // namespace demo

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int show) { return demo::Run(show); }
