/*
 * ZrvPelorin.h - public interface of ZrvPelorin.dll, the camera-capture library for identity
 * photographs.
 *
 * The library is a 32-bit Windows DLL. Every export uses the stdcall convention, takes 32-bit
 * arguments and returns a 32-bit result code (ZrvInitBCamera excepted). Results reach the host
 * through the callbacks below, each on a thread of its own.
 *
 * Usable from C and C++, with MSVC or MinGW. Link with the import library, or resolve the
 * exports by their plain names with GetProcAddress (the PFN_ types below).
 */
#ifndef ZRVPELORIN_H
#define ZRVPELORIN_H

#include <stddef.h>

#if defined(_WIN64)
#error ZrvPelorin.dll is a 32-bit library; build the host for 32-bit Windows.
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ZRVAPI __stdcall
#define ZRVCALLBACK __stdcall

#ifndef ZRVPELORIN_BUILD
#define ZRVIMPORT __declspec(dllimport)
#else
#define ZRVIMPORT
#endif

typedef long ZRVRESULT;

/* Result codes. Success has the high bit clear; 0xC1 marks library errors, 0xC5 camera errors. */
#define ZRVOK                    ((ZRVRESULT)0x01010000L)
#define ZRV_E_INVALID_ARG        ((ZRVRESULT)0xC1010003L)
#define ZRV_E_SDK_NOT_LOADED     ((ZRVRESULT)0xC1010005L)
#define ZRV_E_UNEXPECTED         ((ZRVRESULT)0xC1010006L)
#define ZRV_E_NOT_SUPPORTED      ((ZRVRESULT)0xC1010007L)
#define ZRV_E_MOVE_WINDOW        ((ZRVRESULT)0xC1030001L)
#define ZRV_E_TEXT_WINDOW        ((ZRVRESULT)0xC1030002L)
#define ZRV_E_LAUNCH_WINDOW      ((ZRVRESULT)0xC1030003L)
#define ZRV_E_CONNECT_CAMERA     ((ZRVRESULT)0xC5010001L)
#define ZRV_E_DISCONNECT_CAMERA  ((ZRVRESULT)0xC5010002L)

/* Camera SDK generations for ZRV_SDK_INIT.SDKVER and the registry value "CameraVersion". */
#define ZRV_SDK_CDSDK 0
#define ZRV_SDK_PRSDK 1
#define ZRV_SDK_EDSDK 2

/* Launch flags. */
#define ZRV_FLAG_ALLOW_CLOSE 0x00000001 /* the close box ends the dialog like Cancel */
#define ZRV_FLAG_SMT         0x00000002 /* SMT cropping keys and the 55 % guide line */

/* Buttons for ZrvClickPelorinButton. */
#define ZRV_BUTTON_CAPTURE 1
#define ZRV_BUTTON_ACCEPT  2
#define ZRV_BUTTON_CANCEL  4

#pragma pack(push, 4)

/* Initialisation record of ZrvInitCameraSDK, 532 bytes, copied whole. */
typedef struct ZRV_SDK_INIT {
    unsigned long SDKVER;       /* camera SDK generation (ZRV_SDK_*); replaces "CameraVersion" */
    unsigned long ShowAFButton; /* non-zero shows the force-auto-focus button */
    unsigned long JpegQuality;  /* JPEG quality of the output picture; low 16 bits are used */
    wchar_t INIPath[260];       /* folder holding ZrvPelorin.ini, or the settings file itself */
} ZRV_SDK_INIT;

typedef void(ZRVCALLBACK* ZrvCapturedImageProc)(
    const unsigned char* pJpeg, int cbJpeg,
    int capSecond, int capMinute, int capHour, int capDay, int capMonth, int capYear,
    int capZero1, int capZero2, int capZero3,
    int elapsedMs);

typedef void(ZRVCALLBACK* ZrvOutputImageProc)(
    const unsigned char* pJpeg, int cbJpeg,
    int x1, int y1, int x2, int y2,
    int capSecond, int capMinute, int capHour, int capDay, int capMonth, int capYear,
    int capZero1, int capZero2, int capZero3,
    int outSecond, int outMinute, int outHour, int outDay, int outMonth, int outYear,
    int outZero1, int outZero2, int outZero3,
    int captureClock, int bManualAlignment,
    float fFaceness, float fExposure, float fContrast, float fTexture, float fCentered,
    float fResolution,
    int bBackgroundOk);

typedef ZrvOutputImageProc ZrvAcceptedImageProc;

/* The accepted result, passed by value (144 bytes on the stack). */
typedef struct ZRV_ACCEPTED_RESULT {
    unsigned long dwSize;        /* always 144 */
    const unsigned char* pJpeg;  /* the accepted picture as a JPEG file */
    int cbJpeg;
    const unsigned char* pRaw;   /* the camera's own picture file when asked for, else NULL */
    int cbRaw;
    int x1, y1, x2, y2;          /* eye positions in the accepted picture */
    int captureTime[9];          /* second, minute, hour, day, month, year, 0, 0, 0 */
    int outputTime[9];
    int dwCaptureClock;          /* process clock (ms) when the capture started */
    int bManualAlignment;
    float fQuality[6];           /* Faceness, Exposure, Contrast, Texture, Centered, Resolution */
    int bBackgroundOk;
} ZRV_ACCEPTED_RESULT;

typedef void(ZRVCALLBACK* ZrvAcceptedResultProc)(ZRV_ACCEPTED_RESULT result);

typedef void(ZRVCALLBACK* ZrvLiveQualityProc)(float fFaceness, float fCentered, float fResolution);

/* Input record of ZrvLaunchPelorinDialogEx2, 80 bytes. */
typedef struct ZRV_LAUNCH_INPUTS {
    unsigned long dwSize;        /* must be 80 */
    unsigned long dwReserved1;
    int x, y, nWidth, nHeight;
    unsigned long dwStyle;       /* replaces the dialog's own style */
    unsigned long wFontSize;     /* low 16 bits: point size of the dialog font; 0 means 14 */
    unsigned long dwFlags;       /* ZRV_FLAG_* */
    int bFrontalFace;
    int bKeepConnected;
    int nOutputFormat;           /* 0-8, or 100 for the still's own size */
    int bShowCancel;
    int bRaw;                    /* keep the camera's own picture file for the accepted result */
    ZrvCapturedImageProc pfnCaptured;
    unsigned long dwReserved2;
    ZrvAcceptedResultProc pfnAccepted;
    ZrvLiveQualityProc pfnLiveQuality;
    int cbImage;                 /* a picture supplied instead of a camera capture */
    const void* pImage;
} ZRV_LAUNCH_INPUTS;

#pragma pack(pop)

/* Size checks that hold in C89 and C++ alike. */
typedef char ZRV_CHECK_SDK_INIT_SIZE[(sizeof(ZRV_SDK_INIT) == 532) ? 1 : -1];
typedef char ZRV_CHECK_ACCEPTED_RESULT_SIZE[(sizeof(ZRV_ACCEPTED_RESULT) == 144) ? 1 : -1];
typedef char ZRV_CHECK_LAUNCH_INPUTS_SIZE[(sizeof(ZRV_LAUNCH_INPUTS) == 80) ? 1 : -1];

/* Initialisation, release, culture, connection. */
ZRVIMPORT ZRVRESULT ZRVAPI ZrvInitCameraSDK(const ZRV_SDK_INIT* pInit);
ZRVIMPORT int ZRVAPI ZrvInitBCamera(void);
/* Disconnects and frees the camera object; the next export builds a new one. ZRVOK, also when
   there is none. ZRV_E_LAUNCH_WINDOW, and nothing is done, while a capture or settings dialog
   is open or opening: release once the dialogs have closed. */
ZRVIMPORT ZRVRESULT ZRVAPI ZrvReleaseCameraSDK(void);
ZRVIMPORT ZRVRESULT ZRVAPI ZrvSetPelorinCultureA(const char* culture);
ZRVIMPORT ZRVRESULT ZRVAPI ZrvSetPelorinCultureW(const wchar_t* culture);
ZRVIMPORT ZRVRESULT ZRVAPI ZrvConnectPelorinCamera(void);
ZRVIMPORT ZRVRESULT ZRVAPI ZrvDisconnectPelorinCamera(void);

/* Dialogs. A window handle argument takes an HWND (or NULL). */

/* The modal camera settings dialog. x, y, nWidth and nHeight are accepted and not applied;
   the low 16 bits of wFontSize are the point size of its font (0 means 8); bKeepConnected
   leaves the camera connected when the dialog closes. ZRVOK however the dialog was ended;
   ZRV_E_LAUNCH_WINDOW when a settings dialog is already open or the camera cannot be brought
   up. */
ZRVIMPORT ZRVRESULT ZRVAPI ZrvLaunchPelorinSettingsDialog(void* hWndParent, int x, int y,
                                                          int nWidth, int nHeight,
                                                          unsigned long wFontSize,
                                                          int bKeepConnected);

/* The capture dialog. A launch blocks until the dialog ends and runs its message loop on the
   calling thread; results arrive through the callbacks, each on a thread of its own. The result
   tells whether the camera could be brought up when the dialog opened (ZRVOK) or not
   (ZRV_E_LAUNCH_WINDOW: the dialog still opened, in its camera-not-connected state).
   ZRV_E_LAUNCH_WINDOW also when a capture dialog is already open. */
ZRVIMPORT ZRVRESULT ZRVAPI ZrvLaunchPelorinDialog(
    void* hWndParent, int x, int y, int nWidth, int nHeight, unsigned long dwStyle,
    unsigned long wFontSize, unsigned long dwFlags, int bFrontalFace, int bKeepConnected,
    int nOutputFormat, int bShowCancel, ZrvCapturedImageProc pfnCaptured,
    ZrvOutputImageProc pfnOutput, ZrvAcceptedImageProc pfnAccepted);

/* As ZrvLaunchPelorinDialog, with the accepted result as one record and the live quality
   callback. A non-zero bRaw is refused with ZRV_E_NOT_SUPPORTED (use the Ex2 variant). */
ZRVIMPORT ZRVRESULT ZRVAPI ZrvLaunchPelorinDialogEx(
    void* hWndParent, unsigned long dwReserved1, int x, int y, int nWidth, int nHeight,
    unsigned long dwStyle, unsigned long wFontSize, unsigned long dwFlags, int bFrontalFace,
    int bKeepConnected, int nOutputFormat, int bShowCancel, int bRaw,
    ZrvCapturedImageProc pfnCaptured, unsigned long dwReserved2,
    ZrvAcceptedResultProc pfnAccepted, ZrvLiveQualityProc pfnLiveQuality);

/* The capture dialog from an input record (dwSize must be 80: ZRV_E_INVALID_ARG otherwise).
   With cbImage and pImage both set, the dialog works on that picture instead of the camera;
   the record and the picture must stay valid until the call returns. ZRVOK, also when a
   capture dialog is already open (which is then left alone). */
ZRVIMPORT ZRVRESULT ZRVAPI ZrvLaunchPelorinDialogEx2(void* hWndParent,
                                                     const ZRV_LAUNCH_INPUTS* lpInputs);

/* Steering the open capture dialog (from the host's window procedures while a launch blocks). */
ZRVIMPORT ZRVRESULT ZRVAPI ZrvDestroyPelorinDialog(void);
ZRVIMPORT ZRVRESULT ZRVAPI ZrvMovePelorinDialog(int x, int y, int nWidth, int nHeight);
ZRVIMPORT ZRVRESULT ZRVAPI ZrvShowPelorinDialogAcceptButton(int bShow);
ZRVIMPORT ZRVRESULT ZRVAPI ZrvSetPelorinDialogInvisibleControls(unsigned long dwMask);
ZRVIMPORT ZRVRESULT ZRVAPI ZrvResumePelorinDialogVideo(void);
ZRVIMPORT ZRVRESULT ZRVAPI ZrvClearPelorinDialogOutputImage(void);
/* Presses a button (ZRV_BUTTON_*) of the open capture dialog; may be called from any thread,
   a callback's included. */
ZRVIMPORT ZRVRESULT ZRVAPI ZrvClickPelorinButton(int nButton);
ZRVIMPORT ZRVRESULT ZRVAPI ZrvSetPelorinDialogText1A(const char* text);
ZRVIMPORT ZRVRESULT ZRVAPI ZrvSetPelorinDialogText1W(const wchar_t* text);
ZRVIMPORT ZRVRESULT ZRVAPI ZrvSetPelorinDialogText2A(const char* text, int bFlag);
ZRVIMPORT ZRVRESULT ZRVAPI ZrvSetPelorinDialogText2W(const wchar_t* text, int bFlag);

/* Function-pointer types for hosts that bind with GetProcAddress. */
typedef ZRVRESULT(ZRVAPI* PFN_ZrvInitCameraSDK)(const ZRV_SDK_INIT*);
typedef int(ZRVAPI* PFN_ZrvInitBCamera)(void);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvReleaseCameraSDK)(void);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvSetPelorinCultureA)(const char*);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvSetPelorinCultureW)(const wchar_t*);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvConnectPelorinCamera)(void);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvDisconnectPelorinCamera)(void);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvLaunchPelorinSettingsDialog)(void*, int, int, int, int,
                                                              unsigned long, int);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvLaunchPelorinDialog)(void*, int, int, int, int, unsigned long,
                                                      unsigned long, unsigned long, int, int, int,
                                                      int, ZrvCapturedImageProc,
                                                      ZrvOutputImageProc, ZrvAcceptedImageProc);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvLaunchPelorinDialogEx)(void*, unsigned long, int, int, int, int,
                                                        unsigned long, unsigned long,
                                                        unsigned long, int, int, int, int, int,
                                                        ZrvCapturedImageProc, unsigned long,
                                                        ZrvAcceptedResultProc,
                                                        ZrvLiveQualityProc);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvLaunchPelorinDialogEx2)(void*, const ZRV_LAUNCH_INPUTS*);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvDestroyPelorinDialog)(void);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvMovePelorinDialog)(int, int, int, int);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvShowPelorinDialogAcceptButton)(int);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvSetPelorinDialogInvisibleControls)(unsigned long);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvResumePelorinDialogVideo)(void);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvClearPelorinDialogOutputImage)(void);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvClickPelorinButton)(int);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvSetPelorinDialogText1A)(const char*);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvSetPelorinDialogText1W)(const wchar_t*);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvSetPelorinDialogText2A)(const char*, int);
typedef ZRVRESULT(ZRVAPI* PFN_ZrvSetPelorinDialogText2W)(const wchar_t*, int);

#ifdef __cplusplus
}
#endif

#endif /* ZRVPELORIN_H */
