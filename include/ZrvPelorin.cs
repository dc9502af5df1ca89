// ZrvPelorin.cs - P/Invoke declarations of ZrvPelorin.dll for C# and other .NET languages.
//
// ZrvPelorin.dll is a 32-bit DLL: the host process must run as 32-bit (Platform target x86,
// or "Prefer 32-bit"); a 64-bit process gets a BadImageFormatException.
//
// The declarations close the usual traps:
// - Every export and every callback is stdcall (CallingConvention.StdCall, also on the
//   delegate types).
// - The records have the C layout (Pack = 4): SdkInit 532 bytes, LaunchInputs 80,
//   AcceptedResult 144; wFontSize is a 32-bit field. AcceptedResultProc takes the record by
//   value, as the library pushes it. Pointers inside the records are 32-bit addresses (uint),
//   so the layout is the DLL's whatever the runtime's pointer size: Zrv.Address turns one into
//   an IntPtr, Zrv.FunctionPointer a delegate into one.
// - The C BOOL/int flags are marshalled as 4-byte Win32 BOOLs (UnmanagedType.Bool).
// - Result codes are uint: the failure codes have the high bit set (Zrv.Failed tests for any).
// - Text goes through the W exports (CharSet.Unicode); the A exports take the system's ANSI
//   code page and are declared for completeness only.
// - Callbacks run on threads of the library: no exception may leave one, window work goes to
//   the UI thread (Control.BeginInvoke, Dispatcher.BeginInvoke), and a delegate handed to a
//   launch must stay reachable (a field, not a temporary) as long as the library may call it:
//   the garbage collector does not know the library holds it. Buffers (pJpeg, pRaw) are valid
//   only while the callback runs: Marshal.Copy them out.
using System;
using System.Runtime.InteropServices;

namespace ZrvPelorin
{
    [StructLayout(LayoutKind.Sequential, Pack = 4, CharSet = CharSet.Unicode)]
    public struct SdkInit
    {
        public uint SDKVER;        // camera SDK generation (Zrv.SDK_*)
        public uint ShowAFButton;  // non-zero shows the force-auto-focus button
        public uint JpegQuality;   // JPEG quality of the output picture; low 16 bits are used
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 260)]
        public string INIPath;     // folder holding ZrvPelorin.ini, or the settings file itself
    }

    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void CapturedImageProc(IntPtr pJpeg, int cbJpeg,
        int capSecond, int capMinute, int capHour, int capDay, int capMonth, int capYear,
        int capZero1, int capZero2, int capZero3, int elapsedMs);

    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void OutputImageProc(IntPtr pJpeg, int cbJpeg,
        int x1, int y1, int x2, int y2,
        int capSecond, int capMinute, int capHour, int capDay, int capMonth, int capYear,
        int capZero1, int capZero2, int capZero3,
        int outSecond, int outMinute, int outHour, int outDay, int outMonth, int outYear,
        int outZero1, int outZero2, int outZero3,
        int captureClock, [MarshalAs(UnmanagedType.Bool)] bool bManualAlignment,
        float fFaceness, float fExposure, float fContrast, float fTexture, float fCentered,
        float fResolution, [MarshalAs(UnmanagedType.Bool)] bool bBackgroundOk);

    // The accepted result, passed by value (144 bytes on the stack).
    [StructLayout(LayoutKind.Sequential, Pack = 4)]
    public struct AcceptedResult
    {
        public uint dwSize;        // always 144
        public uint pJpeg;         // the accepted picture as a JPEG file (Zrv.Address)
        public int cbJpeg;
        public uint pRaw;          // the camera's own picture file when asked for, else zero
        public int cbRaw;
        public int x1, y1, x2, y2; // eye positions in the accepted picture
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 9)]
        public int[] captureTime;  // second, minute, hour, day, month, year, 0, 0, 0
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 9)]
        public int[] outputTime;
        public int dwCaptureClock; // process clock (ms) when the capture started
        [MarshalAs(UnmanagedType.Bool)]
        public bool bManualAlignment;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 6)]
        public float[] fQuality;   // Faceness, Exposure, Contrast, Texture, Centered, Resolution
        [MarshalAs(UnmanagedType.Bool)]
        public bool bBackgroundOk;
    }

    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void AcceptedResultProc(AcceptedResult result);

    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void LiveQualityProc(float fFaceness, float fCentered, float fResolution);

    // Input record of ZrvLaunchPelorinDialogEx2, 80 bytes. The callbacks are function pointers
    // made with Zrv.FunctionPointer; keep the delegate objects themselves in fields as long as
    // the library may call them (after the launch has returned, too).
    [StructLayout(LayoutKind.Sequential, Pack = 4)]
    public struct LaunchInputs
    {
        public uint dwSize;        // must be 80 (Marshal.SizeOf(typeof(LaunchInputs)))
        public uint dwReserved1;
        public int x, y, nWidth, nHeight;
        public uint dwStyle;       // replaces the dialog's own style
        public uint wFontSize;     // low 16 bits: point size of the dialog font; 0 means 14
        public uint dwFlags;       // Zrv.FLAG_*
        [MarshalAs(UnmanagedType.Bool)] public bool bFrontalFace;
        [MarshalAs(UnmanagedType.Bool)] public bool bKeepConnected;
        public int nOutputFormat;  // 0-8, or 100 for the still's own size
        [MarshalAs(UnmanagedType.Bool)] public bool bShowCancel;
        [MarshalAs(UnmanagedType.Bool)] public bool bRaw;
        public uint pfnCaptured;   // Zrv.FunctionPointer of a CapturedImageProc, or 0
        public uint dwReserved2;
        public uint pfnAccepted;   // of an AcceptedResultProc
        public uint pfnLiveQuality; // of a LiveQualityProc
        public int cbImage;        // a picture supplied instead of a camera capture
        public uint pImage;        // pinned memory (GCHandle) or Marshal.AllocHGlobal
    }

    public static class Zrv
    {
        public const string Dll = "ZrvPelorin.dll";

        // Result codes. Success has the high bit clear; 0xC1 marks library errors, 0xC5 camera errors.
        public const uint OK = 0x01010000;
        public const uint E_INVALID_ARG = 0xC1010003;
        public const uint E_SDK_NOT_LOADED = 0xC1010005;
        public const uint E_UNEXPECTED = 0xC1010006;
        public const uint E_NOT_SUPPORTED = 0xC1010007;
        public const uint E_MOVE_WINDOW = 0xC1030001;
        public const uint E_TEXT_WINDOW = 0xC1030002;
        public const uint E_LAUNCH_WINDOW = 0xC1030003;
        public const uint E_CONNECT_CAMERA = 0xC5010001;
        public const uint E_DISCONNECT_CAMERA = 0xC5010002;

        public static bool Failed(uint result) { return (result & 0x80000000u) != 0; }

        // A 32-bit address of a record as an IntPtr (for Marshal.Copy).
        public static IntPtr Address(uint address) { return new IntPtr(unchecked((int)address)); }

        // The function pointer of a callback delegate, for the fields of LaunchInputs; null gives 0.
        public static uint FunctionPointer(Delegate callback)
        {
            if (callback == null) return 0;
            return unchecked((uint)Marshal.GetFunctionPointerForDelegate(callback).ToInt64());
        }

        // The address of memory that does not move (a pinned GCHandle, Marshal.AllocHGlobal).
        public static uint AddressOf(IntPtr memory) { return unchecked((uint)memory.ToInt64()); }

        // Camera SDK generations for SdkInit.SDKVER and the registry value "CameraVersion".
        public const uint SDK_CDSDK = 0;
        public const uint SDK_PRSDK = 1;
        public const uint SDK_EDSDK = 2;

        public const uint FLAG_ALLOW_CLOSE = 0x00000001; // the close box ends the dialog like Cancel
        public const uint FLAG_SMT = 0x00000002;         // SMT cropping keys and the 55 % guide line

        public const int BUTTON_CAPTURE = 1;
        public const int BUTTON_ACCEPT = 2;
        public const int BUTTON_CANCEL = 4;

        // Initialisation, release, culture, connection.
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvInitCameraSDK(ref SdkInit init);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern int ZrvInitBCamera();
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvReleaseCameraSDK();
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        public static extern uint ZrvSetPelorinCultureA(string culture);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern uint ZrvSetPelorinCultureW(string culture);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvConnectPelorinCamera();
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvDisconnectPelorinCamera();

        // Dialogs. A launch blocks until the dialog ends and runs its message loop on the
        // calling thread (an STA thread: [STAThread] on Main).
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvLaunchPelorinSettingsDialog(IntPtr hWndParent, int x, int y,
            int nWidth, int nHeight, uint wFontSize, [MarshalAs(UnmanagedType.Bool)] bool bKeepConnected);

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvLaunchPelorinDialog(IntPtr hWndParent, int x, int y, int nWidth,
            int nHeight, uint dwStyle, uint wFontSize, uint dwFlags,
            [MarshalAs(UnmanagedType.Bool)] bool bFrontalFace, [MarshalAs(UnmanagedType.Bool)] bool bKeepConnected,
            int nOutputFormat, [MarshalAs(UnmanagedType.Bool)] bool bShowCancel, CapturedImageProc pfnCaptured,
            OutputImageProc pfnOutput, OutputImageProc pfnAccepted);

        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvLaunchPelorinDialogEx(IntPtr hWndParent, uint dwReserved1, int x, int y,
            int nWidth, int nHeight, uint dwStyle, uint wFontSize, uint dwFlags,
            [MarshalAs(UnmanagedType.Bool)] bool bFrontalFace, [MarshalAs(UnmanagedType.Bool)] bool bKeepConnected,
            int nOutputFormat, [MarshalAs(UnmanagedType.Bool)] bool bShowCancel,
            [MarshalAs(UnmanagedType.Bool)] bool bRaw, CapturedImageProc pfnCaptured, uint dwReserved2,
            AcceptedResultProc pfnAccepted, LiveQualityProc pfnLiveQuality);

        // dwSize must be 80; the record (and pImage) must stay valid until the call returns.
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvLaunchPelorinDialogEx2(IntPtr hWndParent, ref LaunchInputs inputs);

        // Steering the open capture dialog.
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvDestroyPelorinDialog();
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvMovePelorinDialog(int x, int y, int nWidth, int nHeight);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvShowPelorinDialogAcceptButton([MarshalAs(UnmanagedType.Bool)] bool bShow);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvSetPelorinDialogInvisibleControls(uint dwMask);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvResumePelorinDialogVideo();
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvClearPelorinDialogOutputImage();
        // Presses a button (BUTTON_*); may be called from any thread, a callback's included.
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
        public static extern uint ZrvClickPelorinButton(int nButton);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        public static extern uint ZrvSetPelorinDialogText1A(string text);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern uint ZrvSetPelorinDialogText1W(string text);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        public static extern uint ZrvSetPelorinDialogText2A(string text, [MarshalAs(UnmanagedType.Bool)] bool bFlag);
        [DllImport(Dll, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern uint ZrvSetPelorinDialogText2W(string text, [MarshalAs(UnmanagedType.Bool)] bool bFlag);
    }
}
