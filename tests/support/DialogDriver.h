#pragma once
// Drives a dialog as an operator would: the dialog runs modally on a thread of its own, the
// test finds it and its controls by id, selects list items and clicks buttons with the
// messages the controls themselves send, and reads back what the operator would see.

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zrvtest {

// Runs `launch` (which opens a modal dialog and returns when it ends) on a new thread. The dialog
// is a visible dialog window of that thread, or a dialog embedded in one of its windows, for
// which `which` holds (any, when empty). The destructor posts `closeMessage` to a dialog still
// open and waits for the launch to return.
class DialogThread {
public:
    explicit DialogThread(std::function<long()> launch, UINT closeMessage = WM_CLOSE,
                          std::function<bool(HWND)> which = nullptr);
    ~DialogThread();
    DialogThread(const DialogThread&) = delete;
    DialogThread& operator=(const DialogThread&) = delete;

    // The dialog window once it is visible, else null after the time-out (for example because
    // the dialog ended during its initialisation).
    HWND WaitForDialog(DWORD timeoutMs = 10000);
    // Waits for the launch to return and gives its result.
    long Join(DWORD timeoutMs = 20000);
    bool Finished() const;
    DWORD ThreadId() const { return threadId_; }

private:
    std::function<long()> launch_;
    UINT closeMessage_;
    std::function<bool(HWND)> which_;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    volatile long result_ = 0;
    static DWORD WINAPI Run(void* self);
};

// Handles messages other threads send to this thread's windows (a dialog may send some to a
// window of the test while it opens or closes) and leaves posted ones in the queue.
void HandleSentMessages();

// A list: its item texts, item data and selection.
std::vector<std::wstring> ListItems(HWND dialog, int listId);
LPARAM ListItemData(HWND dialog, int listId, int index);
int ListSelection(HWND dialog, int listId);
int ListIndexOf(HWND dialog, int listId, const std::wstring& text);
// Selects an item the way the list does when the operator picks it: the selection, then the
// selection-change notice to the dialog.
void SelectListItem(HWND dialog, int listId, int index);
// A click on a button or check box.
void Click(HWND dialog, int id);
bool IsChecked(HWND dialog, int id);
bool IsEnabled(HWND dialog, int id);
std::wstring Text(HWND window);
std::wstring ItemText(HWND dialog, int id);  // empty when the window does not answer within 5 s
LONG_PTR Style(HWND dialog, int id);
LONG_PTR ExStyle(HWND dialog, int id);

// Saves what the screen shows of the window as a 24-bit BMP file under the artifacts folder
// (<bin>\artifacts); returns the file's path.
std::wstring SaveScreenshot(HWND window, const std::wstring& name);

}  // namespace zrvtest
