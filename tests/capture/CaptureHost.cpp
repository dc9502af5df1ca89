#include "CaptureHost.h"

#include <objbase.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "CaptureDlgIds.h"
#include "capture/CaptureMessages.h"
#include "TempDir.h"

namespace zrvtest {

namespace {

bool IsCaptureDialog(HWND hwnd) { return GetDlgItem(hwnd, IDC_CAPTURE) != nullptr; }

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND CreateHostWindow() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        wc.lpszClassName = L"ZrvTestCaptureHost";
        RegisterClassW(&wc);
        registered = true;
    }
    return CreateWindowExW(0, L"ZrvTestCaptureHost", L"host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                           0, 0, 1100, 860, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// A PNG file: signature, IHDR, one IDAT with stored (uncompressed) deflate blocks, IEND.
class PngWriter {
public:
    static std::string Encode(const ScreenPixels& image) {
        std::string raw;
        raw.reserve(static_cast<size_t>(image.height) * (image.width * 3 + 1));
        for (int y = 0; y < image.height; ++y) {
            raw.push_back('\0');
            for (int x = 0; x < image.width; ++x) {
                const COLORREF c = image.At(x, y);
                raw.push_back(static_cast<char>(GetRValue(c)));
                raw.push_back(static_cast<char>(GetGValue(c)));
                raw.push_back(static_cast<char>(GetBValue(c)));
            }
        }
        std::string zlib = "\x78\x01";
        for (size_t at = 0; at < raw.size() || at == 0;) {
            const size_t n = std::min<size_t>(65535, raw.size() - at);
            const bool last = at + n >= raw.size();
            zlib.push_back(last ? 1 : 0);
            zlib.push_back(static_cast<char>(n & 0xFF));
            zlib.push_back(static_cast<char>(n >> 8));
            zlib.push_back(static_cast<char>(~n & 0xFF));
            zlib.push_back(static_cast<char>((~n >> 8) & 0xFF));
            zlib.append(raw, at, n);
            at += n;
            if (last) break;
        }
        uint32_t a = 1, b = 0;
        for (unsigned char ch : raw) {
            a = (a + ch) % 65521;
            b = (b + a) % 65521;
        }
        Append32(zlib, (b << 16) | a);

        std::string ihdr;
        Append32(ihdr, static_cast<uint32_t>(image.width));
        Append32(ihdr, static_cast<uint32_t>(image.height));
        ihdr += std::string("\x08\x02\x00\x00\x00", 5);
        std::string png = "\x89PNG\r\n\x1a\n";
        Chunk(png, "IHDR", ihdr);
        Chunk(png, "IDAT", zlib);
        Chunk(png, "IEND", "");
        return png;
    }

private:
    static void Append32(std::string& s, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
    static uint32_t Crc(const std::string& data) {
        uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char ch : data) {
            crc ^= ch;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        return ~crc;
    }
    static void Chunk(std::string& png, const char* type, const std::string& data) {
        Append32(png, static_cast<uint32_t>(data.size()));
        const std::string body = std::string(type) + data;
        png += body;
        Append32(png, Crc(body));
    }
};

}  // namespace

const char* VariantName(Variant v) {
    switch (v) {
        case Variant::Plain: return "Launch";
        case Variant::Ex: return "LaunchEx";
        case Variant::Ex2: return "LaunchEx2";
    }
    return "?";
}

DialogSession::DialogSession(const DialogApi& api, const LaunchSpec& spec) : api_(api), spec_(spec) {
    hostReady_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::make_unique<DialogThread>([this] { return Run(); }, capture::kMsgDestroy, IsCaptureDialog);
    WaitForSingleObject(hostReady_, 10000);
}

DialogSession::~DialogSession() {
    // Leave no dialog behind for the next test.
    if (!thread_->Finished()) api_.Click(ZRV_BUTTON_CANCEL);
    thread_.reset();
    CloseHandle(hostReady_);
}

long DialogSession::Run() {
    const LaunchSpec& s = spec_;
    HWND host = s.childOfHost ? CreateHostWindow() : nullptr;
    // A host's window is on the screen, painted, before it opens the dialog in it.
    if (host) UpdateWindow(host);
    host_ = host;
    SetEvent(hostReady_);
    const DialogApi& api = api_;
    if (s.comBefore != ~0ul) CoInitializeEx(nullptr, s.comBefore);
    const HCURSOR cursor = GetCursor();
    launchTick_ = GetTickCount();
    long result = 0;
    switch (s.variant) {
        case Variant::Plain:
            result = api.Launch(host, s.x, s.y, s.width, s.height, s.style, s.fontSize, s.flags, s.frontalFace,
                                s.keepConnected, s.outputFormat, s.showCancel, nullptr, nullptr, nullptr);
            break;
        case Variant::Ex:
            result = api.LaunchEx(host, 0, s.x, s.y, s.width, s.height, s.style, s.fontSize, s.flags,
                                  s.frontalFace, s.keepConnected, s.outputFormat, s.showCancel, s.raw, nullptr, 0,
                                  nullptr, nullptr);
            break;
        case Variant::Ex2: {
            ZRV_LAUNCH_INPUTS& in = inputs_;
            in.dwSize = sizeof in;
            in.x = s.x, in.y = s.y, in.nWidth = s.width, in.nHeight = s.height;
            in.dwStyle = s.style;
            in.wFontSize = s.fontSize;
            in.dwFlags = s.flags;
            in.bFrontalFace = s.frontalFace;
            in.bKeepConnected = s.keepConnected;
            in.nOutputFormat = s.outputFormat;
            in.bShowCancel = s.showCancel;
            in.bRaw = s.raw;
            in.cbImage = s.imageSize;
            in.pImage = s.image;
            result = api.LaunchEx2(host, &in);
            break;
        }
    }
    cursorAsBefore_ = GetCursor() == cursor;
    // Entering COM in the thread's mode once more answers S_FALSE while it is still entered, S_OK
    // when the launch left it as it found it: not entered.
    const HRESULT again = CoInitializeEx(nullptr, s.comBefore != ~0ul ? s.comBefore : COINIT_APARTMENTTHREADED);
    comAsBefore_ = s.comBefore != ~0ul ? again == S_FALSE : again == S_OK;
    if (SUCCEEDED(again)) CoUninitialize();
    if (s.comBefore != ~0ul) CoUninitialize();
    if (host) DestroyWindow(host);
    return result;
}

bool DialogSession::Finished() const { return thread_->Finished(); }
HWND DialogSession::WaitForDialog(DWORD timeoutMs) { return thread_->WaitForDialog(timeoutMs); }
long DialogSession::Join(DWORD timeoutMs) { return thread_->Join(timeoutMs); }

CaptureHost::CaptureHost(const Sdk& sdk, const std::string& scenario, const wchar_t* culture,
                         bool showAfButton) {
    folder_.AddFromBin(sdk.library);
    folder_.AddFromBin(L"ZrvPelorinRes_en.dll");
    folder_.AddFromBin(L"ZrvPelorinRes_ar.dll");
    folder_.Load();
    auto bind = [this](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(folder_.Export(name));
        if (!slot) throw std::runtime_error(std::string("missing export ") + name);
    };
    bind(api_.Launch, "ZrvLaunchPelorinDialog");
    bind(api_.LaunchEx, "ZrvLaunchPelorinDialogEx");
    bind(api_.LaunchEx2, "ZrvLaunchPelorinDialogEx2");
    bind(api_.Destroy, "ZrvDestroyPelorinDialog");
    bind(api_.Move, "ZrvMovePelorinDialog");
    bind(api_.ShowAccept, "ZrvShowPelorinDialogAcceptButton");
    bind(api_.SetInvisible, "ZrvSetPelorinDialogInvisibleControls");
    bind(api_.Resume, "ZrvResumePelorinDialogVideo");
    bind(api_.ClearOutput, "ZrvClearPelorinDialogOutputImage");
    bind(api_.Click, "ZrvClickPelorinButton");
    bind(api_.Text1A, "ZrvSetPelorinDialogText1A");
    bind(api_.Text1W, "ZrvSetPelorinDialogText1W");
    bind(api_.Text2A, "ZrvSetPelorinDialogText2A");
    bind(api_.Text2W, "ZrvSetPelorinDialogText2W");

    ZRV_SDK_INIT init{};
    init.SDKVER = sdk.version;
    init.ShowAFButton = showAfButton ? 1 : 0;
    init.JpegQuality = 90;
    wcsncpy(init.INIPath, folder_.Path().c_str(), 259);
    if (folder_.Api().InitCameraSDK(&init) != ZRVOK) throw std::runtime_error("init record refused");
    folder_.Api().InitBCamera();
    folder_.Api().SetPelorinCultureW(culture && *culture ? culture : L"none-such.dll");
    // The simulator stays loaded for the rest of the run, with its threads.
    HMODULE pinned = nullptr;
    const std::wstring simPath = folder_.Path() + L"\\" + sdk.library;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, simPath.c_str(), &pinned))
        throw std::runtime_error("the library did not load its simulator");
    sim_ = std::make_unique<SimCamera>(simPath);
    if (sim_->LoadScenario(scenario) != 0) throw std::runtime_error("bad scenario: " + scenario);
    trace_.Clear();
}

CaptureHost::~CaptureHost() {
    folder_.Api().ReleaseCameraSDK();
    sim_.reset();
}

std::string CaptureHost::IniText() const {
    return folder_.Dir().Exists(L"ZrvPelorin.ini") ? folder_.Dir().ReadFile(L"ZrvPelorin.ini") : std::string();
}

void CaptureHost::WriteIni(const std::string& text) const { folder_.Dir().WriteFile(L"ZrvPelorin.ini", text); }

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return false;
        HandleSentMessages();
        Sleep(20);
    }
    return true;
}

ScreenPixels GrabWindow(HWND window) {
    ScreenPixels out;
    RECT rect{};
    GetWindowRect(window, &rect);
    out.width = rect.right - rect.left;
    out.height = rect.bottom - rect.top;
    if (out.width <= 0 || out.height <= 0) return out;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = out.width;
    info.bmiHeader.biHeight = -out.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, out.width, out.height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    GdiFlush();
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    const auto* p = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = RGB(p[i * 4 + 2], p[i * 4 + 1], p[i * 4]);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return out;
}

int PictureColours(HWND view) {
    const ScreenPixels image = GrabWindow(view);
    int differing = 0;
    for (int y = image.height / 4; y < image.height * 3 / 4; y += 4)
        for (int x = image.width / 4; x < image.width * 3 / 4; x += 4)
            if (image.At(x, y) != RGB(224, 224, 224) && image.At(x, y) != RGB(255, 255, 255)) ++differing;
    return differing;
}

RECT ControlRect(HWND dialog, int id) {
    RECT rect{};
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

FontInfo WindowFont(HWND window) {
    FontInfo info;
    auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    LOGFONTW log{};
    if (!font || !GetObjectW(font, sizeof log, &log)) return info;
    info.height = log.lfHeight;
    info.face = log.lfFaceName;
    return info;
}

int FontHeightOfTenths(int tenths) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return -MulDiv(tenths, dpi, 720);
}

void PressKey(HWND window, UINT vk) {
    PostMessageW(window, WM_KEYDOWN, vk, 1);
    PostMessageW(window, WM_KEYUP, vk, 0xC0000001);
}

namespace {

std::atomic<unsigned> g_markerSeen{0};

UINT MarkerMessage() {
    static const UINT message = RegisterWindowMessageW(L"zrvtest-posted-marker");
    return message;
}

// On the watched window's thread, for every message taken from its queue.
LRESULT CALLBACK SeeMarker(int code, WPARAM removal, LPARAM lp) {
    auto* msg = reinterpret_cast<MSG*>(lp);
    if (code == HC_ACTION && removal == PM_REMOVE && msg->message == MarkerMessage()) {
        g_markerSeen = static_cast<unsigned>(msg->wParam);
        msg->message = WM_NULL;  // the window never sees it
    }
    return CallNextHookEx(nullptr, code, removal, lp);
}

}  // namespace

bool WaitForPostedMessages(HWND window, DWORD timeoutMs) {
    static std::atomic<unsigned> markers{0};
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, SeeMarker, nullptr, GetWindowThreadProcessId(window, nullptr));
    if (!hook) return false;
    const DWORD start = GetTickCount();
    bool seen = true;
    // The second marker comes after whatever the messages before the first one posted.
    for (int round = 0; round < 2 && seen; ++round) {
        const unsigned marker = ++markers;
        const DWORD waited = GetTickCount() - start;
        seen = PostMessageW(window, MarkerMessage(), marker, 0) &&
               WaitUntil([&] { return g_markerSeen == marker; }, waited < timeoutMs ? timeoutMs - waited : 0);
    }
    UnhookWindowsHookEx(hook);
    return seen;
}

std::wstring SavePng(HWND window, const std::wstring& name) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(400);
    const std::string png = PngWriter::Encode(GrabWindow(window));
    const std::wstring folder = BinDirectory() + L"\\artifacts";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\" + name;
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(out, png.data(), static_cast<DWORD>(png.size()), &written, nullptr);
        CloseHandle(out);
    }
    return path;
}

}  // namespace zrvtest
