#include "DialogDriver.h"

#include <stdexcept>

#include "LibraryFolder.h"

namespace zrvtest {

namespace {

bool IsVisibleDialog(HWND hwnd) {
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    return wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd);
}

struct FindState {
    const std::function<bool(HWND)>* wanted;
    HWND found;
    bool Take(HWND hwnd) {
        if (!IsVisibleDialog(hwnd) || (*wanted && !(*wanted)(hwnd))) return false;
        found = hwnd;
        return true;
    }
};

// A top-level window of the thread, else a dialog embedded in one.
BOOL CALLBACK FindDialog(HWND hwnd, LPARAM param) {
    auto* state = reinterpret_cast<FindState*>(param);
    if (state->Take(hwnd)) return FALSE;
    for (HWND child = FindWindowExW(hwnd, nullptr, L"#32770", nullptr); child;
         child = FindWindowExW(hwnd, child, L"#32770", nullptr))
        if (state->Take(child)) return FALSE;
    return TRUE;
}

}  // namespace

void HandleSentMessages() {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

DialogThread::DialogThread(std::function<long()> launch, UINT closeMessage, std::function<bool(HWND)> which)
    : launch_(std::move(launch)), closeMessage_(closeMessage), which_(std::move(which)) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, &threadId_);
    if (!thread_) throw std::runtime_error("cannot start the dialog thread");
}

DialogThread::~DialogThread() {
    if (!thread_) return;
    if (!Finished()) {
        // Leave no dialog behind for the next test.
        if (HWND dialog = WaitForDialog(0)) PostMessageW(dialog, closeMessage_, 0, 0);
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 20000 &&
               MsgWaitForMultipleObjects(1, &thread_, FALSE, 50, QS_SENDMESSAGE) != WAIT_OBJECT_0)
            HandleSentMessages();
    }
    CloseHandle(thread_);
}

DWORD WINAPI DialogThread::Run(void* self) {
    auto* me = static_cast<DialogThread*>(self);
    me->result_ = me->launch_();
    return 0;
}

bool DialogThread::Finished() const { return WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0; }

HWND DialogThread::WaitForDialog(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        FindState state{&which_, nullptr};
        EnumThreadWindows(threadId_, FindDialog, reinterpret_cast<LPARAM>(&state));
        if (state.found) {
            // Let the dialog finish what it is doing before anyone looks at it.
            SendMessageTimeoutW(state.found, WM_NULL, 0, 0, SMTO_NORMAL, 5000, nullptr);
            return state.found;
        }
        if (Finished() || GetTickCount() - start >= timeoutMs) return nullptr;
        HandleSentMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
    }
}

long DialogThread::Join(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        HandleSentMessages();
        const DWORD waited = GetTickCount() - start;
        if (waited >= timeoutMs) throw std::runtime_error("the dialog did not end");
        if (MsgWaitForMultipleObjects(1, &thread_, FALSE, timeoutMs - waited, QS_SENDMESSAGE) ==
            WAIT_OBJECT_0)
            return result_;
    }
}

std::vector<std::wstring> ListItems(HWND dialog, int listId) {
    HWND list = GetDlgItem(dialog, listId);
    std::vector<std::wstring> items;
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT n = SendMessageW(list, CB_GETLBTEXTLEN, i, 0);
        std::wstring text(static_cast<size_t>(n > 0 ? n : 0) + 1, L'\0');
        n = SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&text[0]));
        text.resize(static_cast<size_t>(n > 0 ? n : 0));
        items.push_back(text);
    }
    return items;
}

LPARAM ListItemData(HWND dialog, int listId, int index) {
    return SendDlgItemMessageW(dialog, listId, CB_GETITEMDATA, index, 0);
}

int ListSelection(HWND dialog, int listId) {
    return static_cast<int>(SendDlgItemMessageW(dialog, listId, CB_GETCURSEL, 0, 0));
}

int ListIndexOf(HWND dialog, int listId, const std::wstring& text) {
    const std::vector<std::wstring> items = ListItems(dialog, listId);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return static_cast<int>(i);
    return -1;
}

void SelectListItem(HWND dialog, int listId, int index) {
    HWND list = GetDlgItem(dialog, listId);
    SendMessageW(list, CB_SETCURSEL, index, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(listId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

bool IsEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

std::wstring Text(HWND window) {
    wchar_t text[512] = {};
    // WM_GETTEXT rather than GetWindowText, which does not ask windows of other threads.
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000, nullptr);
    return text;
}

std::wstring ItemText(HWND dialog, int id) { return Text(GetDlgItem(dialog, id)); }

LONG_PTR Style(HWND dialog, int id) { return GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE); }

LONG_PTR ExStyle(HWND dialog, int id) {
    return GetWindowLongPtrW(id ? GetDlgItem(dialog, id) : dialog, GWL_EXSTYLE);
}

std::wstring SaveScreenshot(HWND window, const std::wstring& name) {
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(300);
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as a BMP file stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    GdiFlush();

    const DWORD stride = ((width * 3 + 3) / 4) * 4;
    const DWORD imageSize = stride * height;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + imageSize;

    const std::wstring folder = BinDirectory() + L"\\artifacts";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\" + name;
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(out, &file, sizeof file, &written, nullptr);
        WriteFile(out, &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr);
        WriteFile(out, bits, imageSize, &written, nullptr);
        CloseHandle(out);
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return path;
}

}  // namespace zrvtest
