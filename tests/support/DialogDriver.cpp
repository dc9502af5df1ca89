#include "DialogDriver.h"

#include <stdexcept>

#include "LibraryFolder.h"

namespace zrvtest {

namespace {

struct FindState {
    HWND found;
};

BOOL CALLBACK FindVisibleDialog(HWND hwnd, LPARAM param) {
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
        reinterpret_cast<FindState*>(param)->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Handles messages other threads send to this thread's windows (the dialog may send some to a
// window of the test while it opens or closes) and leaves posted ones in the queue.
void HandleSentMessages() {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

}  // namespace

DialogThread::DialogThread(std::function<long()> launch) : launch_(std::move(launch)) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, &threadId_);
    if (!thread_) throw std::runtime_error("cannot start the dialog thread");
}

DialogThread::~DialogThread() {
    if (!thread_) return;
    if (!Finished()) {
        // Leave no dialog behind for the next test.
        if (HWND dialog = WaitForDialog(0)) PostMessageW(dialog, WM_CLOSE, 0, 0);
        WaitForSingleObject(thread_, 20000);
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
        FindState state{nullptr};
        EnumThreadWindows(threadId_, FindVisibleDialog, reinterpret_cast<LPARAM>(&state));
        if (state.found) {
            // Let the dialog finish painting before anyone looks at it.
            SendMessageW(state.found, WM_NULL, 0, 0);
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
    SendMessageW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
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
