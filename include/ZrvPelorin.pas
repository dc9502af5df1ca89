{
  ZrvPelorin.pas - interface of ZrvPelorin.dll for Delphi and Free Pascal (32-bit Windows).

  The same exports, records, callback types and result codes as ZrvPelorin.h, declared so that
  the usual traps of a Pascal host cannot happen:
  - Every export and every callback type is stdcall; a callback assigned to a record field or
    passed to a launch must be declared "stdcall" itself, and the procedural types below make
    the compiler check that.
  - Records are packed with the C layout: TZrvSdkInit 532 bytes, TZrvLaunchInputs 80,
    TZrvAcceptedResult 144 (the initialization section checks it). wFontSize is a 32-bit field.
  - TZrvAcceptedResultProc takes the record by value, without "const": a const record under
    stdcall may be passed by reference, and the library pushes the whole 144 bytes.
  - The C BOOL/int flags are LongBool (32 bits, any non-zero value true); Pascal's Boolean is
    one byte and leaves the three upper bytes undefined.
  - TZrvResult is unsigned: the failure codes have the high bit set and compare equal to the
    constants below only as 32-bit unsigned values (ZrvFailed tests for any failure).
  - Records given to the exports go by pointer (PZrvSdkInit, PZrvLaunchInputs), as in C.
  - Use the W exports for text: the A exports take the system's ANSI code page, so UTF-8
    strings come out garbled.
  - Callbacks run on threads of the library. No exception may leave one (wrap the body in
    try..except); window work goes to the UI thread (PostMessage); the floating-point control
    word there is Windows' default for a new thread (every exception masked), not the one the
    host set on its own threads, and a callback that changes it (Set8087CW) restores it before
    it returns, since the library's code goes on running on that thread. IsMultiThread is set
    here, so the heap is safe on those threads.
}
unit ZrvPelorin;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}
{$MINENUMSIZE 4}

interface

const
  ZrvPelorinDll = 'ZrvPelorin.dll';

type
  TZrvResult = LongWord;

const
  { Result codes. Success has the high bit clear; $C1 marks library errors, $C5 camera errors. }
  ZRVOK                   = TZrvResult($01010000);
  ZRV_E_INVALID_ARG       = TZrvResult($C1010003);
  ZRV_E_SDK_NOT_LOADED    = TZrvResult($C1010005);
  ZRV_E_UNEXPECTED        = TZrvResult($C1010006);
  ZRV_E_NOT_SUPPORTED     = TZrvResult($C1010007);
  ZRV_E_MOVE_WINDOW       = TZrvResult($C1030001);
  ZRV_E_TEXT_WINDOW       = TZrvResult($C1030002);
  ZRV_E_LAUNCH_WINDOW     = TZrvResult($C1030003);
  ZRV_E_CONNECT_CAMERA    = TZrvResult($C5010001);
  ZRV_E_DISCONNECT_CAMERA = TZrvResult($C5010002);

  { Camera SDK generations for TZrvSdkInit.SDKVER and the registry value "CameraVersion". }
  ZRV_SDK_CDSDK = 0;
  ZRV_SDK_PRSDK = 1;
  ZRV_SDK_EDSDK = 2;

  { Launch flags. }
  ZRV_FLAG_ALLOW_CLOSE = $00000001; { the close box ends the dialog like Cancel }
  ZRV_FLAG_SMT         = $00000002; { SMT cropping keys and the 55 % guide line }

  { Buttons for ZrvClickPelorinButton. }
  ZRV_BUTTON_CAPTURE = 1;
  ZRV_BUTTON_ACCEPT  = 2;
  ZRV_BUTTON_CANCEL  = 4;

type
  { Initialisation record of ZrvInitCameraSDK, 532 bytes, copied whole. }
  TZrvSdkInit = packed record
    SDKVER: LongWord;                    { camera SDK generation (ZRV_SDK_*) }
    ShowAFButton: LongBool;              { shows the force-auto-focus button }
    JpegQuality: LongWord;               { JPEG quality of the output picture; low 16 bits }
    INIPath: array[0..259] of WideChar;  { folder holding ZrvPelorin.ini, or the file itself }
  end;
  PZrvSdkInit = ^TZrvSdkInit;

  TZrvCapturedImageProc = procedure(pJpeg: PByte; cbJpeg: Integer;
    capSecond, capMinute, capHour, capDay, capMonth, capYear: Integer;
    capZero1, capZero2, capZero3: Integer;
    elapsedMs: Integer); stdcall;

  TZrvOutputImageProc = procedure(pJpeg: PByte; cbJpeg: Integer;
    x1, y1, x2, y2: Integer;
    capSecond, capMinute, capHour, capDay, capMonth, capYear: Integer;
    capZero1, capZero2, capZero3: Integer;
    outSecond, outMinute, outHour, outDay, outMonth, outYear: Integer;
    outZero1, outZero2, outZero3: Integer;
    captureClock: Integer; bManualAlignment: LongBool;
    fFaceness, fExposure, fContrast, fTexture, fCentered, fResolution: Single;
    bBackgroundOk: LongBool); stdcall;

  TZrvAcceptedImageProc = TZrvOutputImageProc;

  { The accepted result, passed by value (144 bytes on the stack). The buffers belong to the
    library and are valid only until the callback returns. }
  TZrvAcceptedResult = packed record
    dwSize: LongWord;                    { always 144 }
    pJpeg: PByte;                        { the accepted picture as a JPEG file }
    cbJpeg: Integer;
    pRaw: PByte;                         { the camera's own picture file when asked for, else nil }
    cbRaw: Integer;
    x1, y1, x2, y2: Integer;             { eye positions in the accepted picture }
    captureTime: array[0..8] of Integer; { second, minute, hour, day, month, year, 0, 0, 0 }
    outputTime: array[0..8] of Integer;
    dwCaptureClock: Integer;             { process clock (ms) when the capture started }
    bManualAlignment: LongBool;
    fQuality: array[0..5] of Single;     { Faceness, Exposure, Contrast, Texture, Centered, Resolution }
    bBackgroundOk: LongBool;
  end;

  { By value, no "const": see the notes at the top. }
  TZrvAcceptedResultProc = procedure(R: TZrvAcceptedResult); stdcall;

  TZrvLiveQualityProc = procedure(fFaceness, fCentered, fResolution: Single); stdcall;

  { Input record of ZrvLaunchPelorinDialogEx2, 80 bytes. }
  TZrvLaunchInputs = packed record
    dwSize: LongWord;                    { must be 80 }
    dwReserved1: LongWord;
    x, y, nWidth, nHeight: Integer;
    dwStyle: LongWord;                   { replaces the dialog's own style }
    wFontSize: LongWord;                 { low 16 bits: point size of the dialog font; 0 means 14 }
    dwFlags: LongWord;                   { ZRV_FLAG_* }
    bFrontalFace: LongBool;
    bKeepConnected: LongBool;
    nOutputFormat: Integer;              { 0-8, or 100 for the still's own size }
    bShowCancel: LongBool;
    bRaw: LongBool;                      { keep the camera's own picture file for the accepted result }
    pfnCaptured: TZrvCapturedImageProc;
    dwReserved2: LongWord;
    pfnAccepted: TZrvAcceptedResultProc;
    pfnLiveQuality: TZrvLiveQualityProc;
    cbImage: Integer;                    { a picture supplied instead of a camera capture }
    pImage: Pointer;
  end;
  PZrvLaunchInputs = ^TZrvLaunchInputs;

{ True for any failure code (the high bit). }
function ZrvFailed(R: TZrvResult): Boolean; inline;

{ Initialisation, release, culture, connection. }
function ZrvInitCameraSDK(pInit: PZrvSdkInit): TZrvResult; stdcall; external ZrvPelorinDll;
function ZrvInitBCamera: Integer; stdcall; external ZrvPelorinDll;
function ZrvReleaseCameraSDK: TZrvResult; stdcall; external ZrvPelorinDll;
{ The system's ANSI code page, not UTF-8: prefer ZrvSetPelorinCultureW. }
function ZrvSetPelorinCultureA(culture: PAnsiChar): TZrvResult; stdcall; external ZrvPelorinDll;
function ZrvSetPelorinCultureW(culture: PWideChar): TZrvResult; stdcall; external ZrvPelorinDll;
function ZrvConnectPelorinCamera: TZrvResult; stdcall; external ZrvPelorinDll;
function ZrvDisconnectPelorinCamera: TZrvResult; stdcall; external ZrvPelorinDll;

{ Dialogs. A window handle argument takes an HWND (or 0). }
function ZrvLaunchPelorinSettingsDialog(hWndParent: THandle; x, y, nWidth, nHeight: Integer;
  wFontSize: LongWord; bKeepConnected: LongBool): TZrvResult; stdcall; external ZrvPelorinDll;

{ A launch blocks until the dialog ends and runs its message loop on the calling thread. }
function ZrvLaunchPelorinDialog(hWndParent: THandle; x, y, nWidth, nHeight: Integer;
  dwStyle, wFontSize, dwFlags: LongWord; bFrontalFace, bKeepConnected: LongBool;
  nOutputFormat: Integer; bShowCancel: LongBool; pfnCaptured: TZrvCapturedImageProc;
  pfnOutput: TZrvOutputImageProc; pfnAccepted: TZrvAcceptedImageProc): TZrvResult;
  stdcall; external ZrvPelorinDll;

function ZrvLaunchPelorinDialogEx(hWndParent: THandle; dwReserved1: LongWord;
  x, y, nWidth, nHeight: Integer; dwStyle, wFontSize, dwFlags: LongWord;
  bFrontalFace, bKeepConnected: LongBool; nOutputFormat: Integer; bShowCancel, bRaw: LongBool;
  pfnCaptured: TZrvCapturedImageProc; dwReserved2: LongWord;
  pfnAccepted: TZrvAcceptedResultProc; pfnLiveQuality: TZrvLiveQualityProc): TZrvResult;
  stdcall; external ZrvPelorinDll;

{ dwSize must be 80; the record (and pImage) must stay valid until the call returns. }
function ZrvLaunchPelorinDialogEx2(hWndParent: THandle; lpInputs: PZrvLaunchInputs): TZrvResult;
  stdcall; external ZrvPelorinDll;

{ Steering the open capture dialog. }
function ZrvDestroyPelorinDialog: TZrvResult; stdcall; external ZrvPelorinDll;
function ZrvMovePelorinDialog(x, y, nWidth, nHeight: Integer): TZrvResult; stdcall; external ZrvPelorinDll;
function ZrvShowPelorinDialogAcceptButton(bShow: LongBool): TZrvResult; stdcall; external ZrvPelorinDll;
function ZrvSetPelorinDialogInvisibleControls(dwMask: LongWord): TZrvResult; stdcall; external ZrvPelorinDll;
function ZrvResumePelorinDialogVideo: TZrvResult; stdcall; external ZrvPelorinDll;
function ZrvClearPelorinDialogOutputImage: TZrvResult; stdcall; external ZrvPelorinDll;
{ Presses a button (ZRV_BUTTON_*); may be called from any thread, a callback's included. }
function ZrvClickPelorinButton(nButton: Integer): TZrvResult; stdcall; external ZrvPelorinDll;
{ The A variants take the system's ANSI code page: prefer the W variants. }
function ZrvSetPelorinDialogText1A(text: PAnsiChar): TZrvResult; stdcall; external ZrvPelorinDll;
function ZrvSetPelorinDialogText1W(text: PWideChar): TZrvResult; stdcall; external ZrvPelorinDll;
function ZrvSetPelorinDialogText2A(text: PAnsiChar; bFlag: LongBool): TZrvResult; stdcall; external ZrvPelorinDll;
function ZrvSetPelorinDialogText2W(text: PWideChar; bFlag: LongBool): TZrvResult; stdcall; external ZrvPelorinDll;

implementation

function ZrvFailed(R: TZrvResult): Boolean;
begin
  Result := (R and $80000000) <> 0;
end;

initialization
  { Callbacks arrive on the library's threads. }
  IsMultiThread := True;
  Assert((SizeOf(TZrvSdkInit) = 532) and (SizeOf(TZrvLaunchInputs) = 80) and
    (SizeOf(TZrvAcceptedResult) = 144), 'ZrvPelorin record sizes');
end.
