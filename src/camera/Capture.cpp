// Still capture and download: the camera shoots, the picture comes to the computer and goes to
// the capture dialog as JPEG bytes (WM_APP+8), turned to the camera orientation.

#include <cstdio>
#include <string>
#include <vector>

#include "ImageObject.h"
#include "base/TraceLog.h"
#include "camera/CameraTraces.h"
#include "camera/BCamera.h"
#include "camera/CameraOrientation.h"
#include "camera/SehGuard.h"
#include "camera/Worker.h"
#include "base/ScopedWin.h"

using zrv::imaging::CImageObject;

namespace {

constexpr UINT kMsgCapturedPicture = WM_APP + 8;
constexpr UINT kMsgCaptureFinished = WM_USER + 2;
constexpr prUInt32 kPrTransferBlockSize = 0x300000;
constexpr cdUInt32 kCdStreamSize = 1000000;
// The largest picture file taken from a camera: the largest stills (RAW included) with room.
constexpr uint64_t kLargestPictureFile = 256u << 20;

// The capture dialog window that receives pictures of the PRSDK and EDSDK paths, and the
// application of the PRSDK picture being received.
HWND g_deliveryWindow = nullptr;
CameraAppLink* g_deliveryApp = nullptr;

// The PRSDK picture being received, block by block.
HANDLE g_prFile = INVALID_HANDLE_VALUE;
wchar_t g_prFilePath[MAX_PATH + 1] = {};
uint64_t g_prFileBytes = 0;

// Decodes, turns upright, encodes at quality 100 and sends the bytes to the window; they are
// valid only during the call. A large still is re-encoded (and turned) a few rows at a time, and
// the dialog takes the reduced picture made on the way instead of decoding the still again.
void DeliverPicture(HWND window, const void* bytes, size_t length, int cameraRotated) {
    const zrv::imaging::CHandedStill still(bytes, length, 100, QuarterTurnsToUpright(cameraRotated));
    SendMessageW(window, kMsgCapturedPicture, reinterpret_cast<WPARAM>(still.Data()),
                 static_cast<LPARAM>(still.Size()));
}

// EDSDK downloads whose file the SDK still held open when they were to be deleted (a stream
// it failed to release); deleted once the SDK is terminated. Used on the camera worker only.
std::vector<std::wstring> g_leftoverDownloads;

void RemoveDownload(const std::wstring& path) {
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) g_leftoverDownloads.push_back(path);
}

// A unique file in the system's temporary folder; empty on failure.
std::wstring NewTemporaryFile() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t path[MAX_PATH + 1] = {};
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"Zrv", 0, path)) return {};
    return path;
}

// The path in the system code page when it converts exactly (no best-fit or default
// characters) and back to the same wide path.
bool ExactNarrowPath(const std::wstring& wide, std::string* narrow) {
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr,
                                      &usedDefault);
    if (n <= 0 || usedDefault) return false;
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &text[0], n, nullptr, &usedDefault);
    if (usedDefault) return false;
    wchar_t back[MAX_PATH * 2] = {};
    if (!MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.c_str(), -1, back, MAX_PATH * 2) ||
        wide != back)
        return false;
    text.resize(static_cast<size_t>(n - 1));
    *narrow = text;
    return true;
}

// EDSDK takes file names in the system code page, which a temporary folder under a user name
// in another script cannot be written in. A file whose path does not convert exactly is named
// by its short path instead, or, failing that, made in the current directory. The file exists
// (empty) when this returns; `wide` is what deletes it. False when none will do.
bool NewDownloadFile(std::wstring* wide, std::string* narrow) {
    *wide = NewTemporaryFile();
    if (!wide->empty()) {
        if (ExactNarrowPath(*wide, narrow)) return true;
        wchar_t shortPath[MAX_PATH + 1] = {};
        DWORD n = GetShortPathNameW(wide->c_str(), shortPath, MAX_PATH);
        if (n > 0 && n < MAX_PATH && ExactNarrowPath(shortPath, narrow)) return true;
        DeleteFileW(wide->c_str());
    }
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t path[MAX_PATH + 1] = {};
    if (GetCurrentDirectoryW(MAX_PATH, folder) && GetTempFileNameW(folder, L"Zrv", 0, path)) {
        *wide = path;
        if (ExactNarrowPath(*wide, narrow)) return true;
        DeleteFileW(path);
    }
    wide->clear();
    return false;
}

bool ReadWholeFile(const wchar_t* path, std::vector<uint8_t>& bytes, size_t limit) {
    win::ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    LARGE_INTEGER size{};
    uint64_t length = GetFileSizeEx(file.Get(), &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
    if (limit && length > limit) length = limit;
    if (length > kLargestPictureFile) {
        // No picture is that large; taking it would only exhaust the memory.
        file.Reset();
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    const size_t want = static_cast<size_t>(length);
    bytes.resize(want);
    DWORD read = 0;
    BOOL ok = want == 0 || ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(want), &read, nullptr);
    file.Reset();
    bytes.resize(ok ? read : 0);
    return ok != FALSE;
}

void ForgetPrFile(bool remove) {
    if (g_prFile != INVALID_HANDLE_VALUE) CloseHandle(g_prFile);
    g_prFile = INVALID_HANDLE_VALUE;
    if (remove && g_prFilePath[0]) DeleteFileW(g_prFilePath);
    if (remove) g_prFilePath[0] = L'\0';
}

prResponse OnPrReleasedData(prProgress* progress) {
    if (progress->Message == prPROGRESS_MSG_DATA) {
        printf(camera_trace::kPrProgress, static_cast<int>(progress->Percent));
        fflush(stdout);
        if (g_prFile == INVALID_HANDLE_VALUE) {
            std::wstring path = NewTemporaryFile();
            if (path.empty()) return prCB_CONTINUE;
            wcsncpy(g_prFilePath, path.c_str(), MAX_PATH);
            g_prFileBytes = 0;
            g_prFile = CreateFileW(g_prFilePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_TEMPORARY, nullptr);
            if (g_prFile == INVALID_HANDLE_VALUE) {
                DeleteFileW(g_prFilePath);
                g_prFilePath[0] = L'\0';
                return prCB_CONTINUE;  // the block is dropped
            }
        }
        g_prFileBytes += progress->Length;
        if (g_prFileBytes > kLargestPictureFile) {
            trace::Line(camera_trace::kPrPictureTooLarge);
            ForgetPrFile(true);
            return prCB_CANCEL;
        }
        DWORD written = 0;
        if (!progress->Data || !WriteFile(g_prFile, progress->Data, progress->Length, &written, nullptr) ||
            written < progress->Length) {
            MessageBoxW(GetActiveWindow(), camera_trace::kSaveErrorText, camera_trace::kSaveErrorTitle, MB_ICONERROR | MB_OK);
            ForgetPrFile(true);
            return prCB_CANCEL;
        }
        return prCB_CONTINUE;
    }
    if (progress->Message == prPROGRESS_MSG_END) {
        if (g_prFile == INVALID_HANDLE_VALUE) return prCB_CONTINUE;
        FlushFileBuffers(g_prFile);
        ForgetPrFile(false);
        std::vector<uint8_t> bytes;
        bool read = ReadWholeFile(g_prFilePath, bytes, 0);
        DeleteFileW(g_prFilePath);
        g_prFilePath[0] = L'\0';
        if (!read || bytes.empty()) return prCB_CONTINUE;
        g_deliveryApp->KeepRawPicture(bytes);
        try {
            DeliverPicture(g_deliveryWindow, bytes.data(), bytes.size(), g_deliveryApp->CameraRotation());
        } catch (...) {
            trace::Line(camera_trace::kPrPictureNotDelivered);
        }
    }
    return prCB_CONTINUE;
}

// PRSDK transfer callback: called for every block and for the end of the transfer, before
// PR_RC_GetReleasedData returns. Runs inside the guarded SDK call, but is our code: it runs
// unguarded, and nothing it throws goes back into the SDK.
prResponse PRAPI HandlePrReleasedData(prHandle, prObjectHandle, prContext, prProgress* progress) {
    if (!progress) return prCB_CONTINUE;
    UnguardedScope ours;
    try {
        return OnPrReleasedData(progress);
    } catch (...) {
        trace::Line(camera_trace::kPrTransferNotTaken);
        ForgetPrFile(true);
        return prCB_CANCEL;
    }
}

}  // namespace

void RemoveLeftoverDownloads() {
    std::vector<std::wstring> paths;
    paths.swap(g_leftoverDownloads);
    for (const std::wstring& path : paths) RemoveDownload(path);  // still held: kept for the next time
}

uint32_t BCamera::Capture(CImageObject* output, bool restartLiveView) {
    switch (ActiveCameraSdk()) {
        case CameraSdk::PRSDK: return CapturePr(restartLiveView);
        case CameraSdk::CDSDK: return CaptureCd(output, restartLiveView);
        case CameraSdk::EDSDK: return CaptureEds();
        default: return 0;
    }
}

bool BCamera::InTransfer() const { return m_transfer.thread && m_transfer.thread == GetCurrentThreadId(); }

void BCamera::BeginTransfer() { m_transfer = Transfer{GetCurrentThreadId()}; }

BCamera::Transfer BCamera::EndTransfer() {
    const Transfer asked = m_transfer;
    m_transfer = Transfer{};
    return asked;
}

void BCamera::AfterTransfer(const Transfer& asked, bool liveView) {
    if (asked.disconnect) {
        trace::Line(camera_trace::kSessionAfterTransfer);
        DisConnect();
    } else if (liveView || asked.liveView) {
        BeginViewFinder();
    }
}

uint32_t BCamera::CapturePr(bool restartLiveView) {
    g_deliveryWindow = m_hWndCapture;
    g_deliveryApp = &m_app;
    EndViewFinder(false);
    std::vector<uint8_t> buffer(0x5000);
    prUInt32 size = static_cast<prUInt32>(buffer.size());
    if (PRSDK_FN(PR_GetDeviceList)(&size, reinterpret_cast<prDeviceList*>(buffer.data())) != 0) return 0;

    auto cameraHandle = static_cast<prHandle>(m_hPrCamera);
    prResponse rc = 0;
    BeginTransfer();
    bool ran = CallGuarded([&] {
        rc = PRSDK_FN(PR_RC_Release)(cameraHandle);
        if (rc == 0)
            rc = PRSDK_FN(PR_RC_GetReleasedData)(cameraHandle, PrReleasedObject(), prPTP_EVENT_RELEASED_DATA_READY,
                                                 kPrTransferBlockSize, 0, HandlePrReleasedData);
    });
    const Transfer asked = EndTransfer();
    if (!ran) trace::Line(camera_trace::kPrReleaseFault);
    // A transfer cut short leaves a partial file behind: it is no picture, remove it.
    if (g_prFile != INVALID_HANDLE_VALUE) ForgetPrFile(true);
    const bool delivered = ran && rc == 0;
    AfterTransfer(asked, restartLiveView && delivered);
    return delivered ? 1 : 0;
}

uint32_t BCamera::CaptureCd(CImageObject* output, bool restartLiveView) {
    auto src = static_cast<cdHSource>(m_hCdSource);
    cdHStream stream = nullptr;
    // The source's lock is let go before a session end asked for meanwhile closes the source.
    auto fail = [&](cdError e) -> uint32_t {
        ReportError(FormatSdkError(e));
        if (stream) CDSDK_FN(CDDestroyMemStream)(stream);
        const Transfer asked = EndTransfer();
        CDSDK_FN(CDUnlockUI)(src);
        AfterTransfer(asked, false);
        return 0;
    };
    cdError e = CDSDK_FN(CDLockUI)(src);
    if (!CdSucceeded(e)) return fail(e);
    EndViewFinder(false);
    cdUInt32 items = 0;
    if (!CdSucceeded(e = CDSDK_FN(CDRelease)(src, 0, nullptr, 0, cdRELEASE_OPTION_DEFAULT, &items))) return fail(e);
    if (!CdSucceeded(e = CDSDK_FN(CDCreateMemStream)(kCdStreamSize, kCdStreamSize, &stream))) return fail(e);
    cdStgMedium medium{cdMEDIUM_MEMORY_STREAM, stream};
    cdReleaseImageInfo info{};
    BeginTransfer();
    try {
        if (items == 2) {
            e = CDSDK_FN(CDGetReleasedData)(src, nullptr, 0, cdGET_RELEASED_DATA_OPTION, &info, &medium);
            if (!CdSucceeded(e)) return fail(e);
            if (m_hWndCapture) {
                cdUInt32 size = 0;
                void* data = nullptr;
                if (!CdSucceeded(e = CDSDK_FN(CDGetStreamInfo)(stream, &size, &data))) return fail(e);
                DeliverPicture(m_hWndCapture, data, size, m_app.CameraRotation());
            }
        }
        e = CDSDK_FN(CDGetReleasedData)(src, nullptr, 0, cdGET_RELEASED_DATA_OPTION, &info, &medium);
        if (!CdSucceeded(e)) return fail(e);
        cdUInt32 size = 0;
        void* data = nullptr;
        if (!CdSucceeded(e = CDSDK_FN(CDGetStreamInfo)(stream, &size, &data))) return fail(e);
        if (output) {
            // The still's JPEG for the host (the capture sequence hands on the picture's JPEG at
            // quality 100) is made while it is read and turned upright.
            output->ReadMemoryForExport(data, size, 100, QuarterTurnsToUpright(m_app.CameraRotation()));
        }
    } catch (...) {
        // An undecodable picture: the stream and the lock are let go as after a failure.
        CDSDK_FN(CDDestroyMemStream)(stream);
        const Transfer asked = EndTransfer();
        CDSDK_FN(CDUnlockUI)(src);
        AfterTransfer(asked, false);
        throw;
    }
    CDSDK_FN(CDDestroyMemStream)(stream);
    stream = nullptr;
    const Transfer asked = EndTransfer();
    if (!asked.disconnect && (restartLiveView || asked.liveView)) BeginViewFinder();
    CDSDK_FN(CDUnlockUI)(src);
    if (asked.disconnect) AfterTransfer(asked, false);
    return 1;
}

uint32_t BCamera::CaptureEds() {
    g_deliveryWindow = m_hWndCapture;
    m_dwCaptureError = 0;
    trace::Format(camera_trace::kCapturePosted,
                  static_cast<int>(worker::ThreadId()));
    worker::Post(WM_USER_THREAD_CAPTURE_IMAGE);
    return 0;
}

// Camera worker thread.
void BCamera::OnCaptureImage() {
    trace::Scope scope(camera_trace::kOnCaptureImage);
    RouteLiveViewToCamera();
    const EdsError rc =
        EDSDK_FN(EdsSendCommand)(static_cast<EdsCameraRef>(m_edsCamera), kEdsCameraCommand_TakePicture, 0);
    if (rc == 0) return;
    // No picture will come: the waiting dialog hears so at once, with the camera's error,
    // rather than at its time limit, and has nothing to show as the capture.
    trace::Format(camera_trace::kTakePictureFailed, static_cast<unsigned>(rc));
    ReportError(FormatSdkError(rc));
    m_dwCaptureError = rc;
    trace::Format(camera_trace::kCaptureFinishedPosted, static_cast<int>(m_dwNotifyThreadId));
    PostThreadMessageW(m_dwNotifyThreadId, kMsgCaptureFinished, 0, 0);
}

// Camera worker thread.
EdsError EDSCALLBACK BCamera::OnEdsObjectEvent(EdsObjectEvent event, EdsBaseRef object, EdsVoid* context) {
    auto* camera = static_cast<BCamera*>(context);
    if (camera && event == kEdsObjectEvent_DirItemRequestTransfer) {
        trace::Line(camera_trace::kTransferRequested);
        try {
            camera->DownloadCapturedImage(object);
        } catch (...) {
            trace::Line(camera_trace::kDownloadException);
        }
        trace::Format(camera_trace::kCaptureFinishedPosted, static_cast<int>(camera->m_dwNotifyThreadId));
        PostThreadMessageW(camera->m_dwNotifyThreadId, kMsgCaptureFinished, 0, 0);
    }
    if (object) EDSDK_FN(EdsRelease)(object);
    return 0;
}

// Camera worker thread. The picture goes through a unique file of the system's temporary
// folder: the camera's own file name is not used as a path on this computer.
EdsError BCamera::DownloadCapturedImage(EdsDirectoryItemRef item) {
    EdsDirectoryItemInfo info{};
    EdsError rc = EDSDK_FN(EdsGetDirectoryItemInfo)(item, &info);
    if (rc != 0) {
        trace::Format(camera_trace::kItemInfoFailed, static_cast<int>(rc));
        return rc;
    }
    std::wstring path;
    std::string path8;
    if (!NewDownloadFile(&path, &path8)) {
        trace::Line(camera_trace::kStreamEmpty);
        return 0;
    }

    EdsStreamRef stream = nullptr;
    rc = EDSDK_FN(EdsCreateFileStream)(path8.c_str(), kEdsFileCreateDisposition_CreateAlways, kEdsAccess_ReadWrite, &stream);
    if (rc != 0) trace::Format(camera_trace::kFileStreamFailed, static_cast<int>(rc));
    if (rc == 0) {
        rc = EDSDK_FN(EdsDownload)(item, info.size, stream);
        if (rc != 0) trace::Format(camera_trace::kDownloadFailed, static_cast<int>(rc));
    }
    if (rc == 0) {
        rc = EDSDK_FN(EdsDownloadComplete)(item);
        if (rc != 0) trace::Format(camera_trace::kDownloadCompleteFailed, static_cast<int>(rc));
    }
    if (rc != 0) {
        if (stream) EDSDK_FN(EdsRelease)(stream);
        RemoveDownload(path);
        return rc;
    }
    if (!stream) {
        trace::Line(camera_trace::kStreamEmpty);
        RemoveDownload(path);
        return 0;
    }
    EDSDK_FN(EdsRelease)(stream);  // closes the file

    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path.c_str(), bytes, static_cast<size_t>(info.size))) {
        trace::Line(camera_trace::kFileOpenFailed);
        EdsError error = GetLastError();
        RemoveDownload(path);
        return error;
    }
    RemoveDownload(path);
    // Kept before decoding: a raw file is the host's even though it is no picture to show.
    m_app.KeepRawPicture(bytes);
    DeliverPicture(g_deliveryWindow, bytes.data(), bytes.size(), m_app.CameraRotation());
    return 0;
}
