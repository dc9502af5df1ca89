/*
 * A host linked by LLVM's lld-link, Microsoft's linker's stand-in, against ZrvPelorin.lib: no
 * MinGW import library and no MinGW start-up code are involved. Every export of the .def is
 * referenced through the header's declaration (its __imp__Name@N symbol), so the program only
 * links when the import library gives each one the decoration the header implies, and only
 * starts when the loader finds each undecorated name in ZrvPelorin.dll. It then calls a few
 * exports and prints what they answered; the exit code is the number of wrong answers.
 *
 * Compiled without a C run-time library, so it declares the little of kernel32 it needs.
 */
#include "ZrvPelorin.h"

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);

#define ZRV_EXPORT(name) (const void*)&name,
static const void* const kExports[] = {
#include "ZrvPelorinExports.inc"
};
#undef ZRV_EXPORT

void* memset(void* to, int value, size_t size)
{
    unsigned char* p = (unsigned char*)to;
    while (size--) *p++ = (unsigned char)value;
    return to;
}

static void Print(const char* text)
{
    unsigned long length = 0, written = 0;
    while (text[length]) ++length;
    WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

static void PrintHex(unsigned long value)
{
    char text[11] = "0x";
    int i;
    for (i = 0; i < 8; ++i) text[2 + i] = "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 0xF];
    text[10] = 0;
    Print(text);
}

static int Expect(const char* call, long got, long wanted)
{
    Print(call);
    Print(" = ");
    PrintHex((unsigned long)got);
    if (got == wanted) {
        Print("\r\n");
        return 0;
    }
    Print(", expected ");
    PrintHex((unsigned long)wanted);
    Print("\r\n");
    return 1;
}

void HostMain(void)
{
    ZRV_SDK_INIT init;
    unsigned i;
    int wrong = 0;
    for (i = 0; i < sizeof kExports / sizeof kExports[0]; ++i)
        if (!kExports[i]) ++wrong;

    memset(&init, 0, sizeof init);
    init.SDKVER = ZRV_SDK_EDSDK; /* the simulated camera beside the library */
    wrong += Expect("ZrvInitCameraSDK(NULL)", ZrvInitCameraSDK(0), ZRV_E_INVALID_ARG);
    wrong += Expect("ZrvInitCameraSDK(EDSDK)", ZrvInitCameraSDK(&init), ZRVOK);
    wrong += Expect("ZrvInitBCamera()", ZrvInitBCamera(), 1);
    wrong += Expect("ZrvConnectPelorinCamera()", ZrvConnectPelorinCamera(), ZRVOK);
    wrong += Expect("ZrvDisconnectPelorinCamera()", ZrvDisconnectPelorinCamera(), ZRVOK);
    wrong += Expect("ZrvReleaseCameraSDK()", ZrvReleaseCameraSDK(), ZRVOK);
    /* No capture dialog is open: the steering exports say so. */
    wrong += Expect("ZrvClickPelorinButton(ZRV_BUTTON_CAPTURE)", ZrvClickPelorinButton(ZRV_BUTTON_CAPTURE),
                    ZRV_E_NOT_SUPPORTED);
    wrong += Expect("ZrvMovePelorinDialog(0, 0, 640, 480)", ZrvMovePelorinDialog(0, 0, 640, 480), ZRV_E_MOVE_WINDOW);
    wrong += Expect("ZrvSetPelorinDialogText2A(\"x\", 0)", ZrvSetPelorinDialogText2A("x", 0), ZRV_E_TEXT_WINDOW);
    /* The header declares 22 exports; the .def must name them all. */
    wrong += Expect("exports bound", (long)(sizeof kExports / sizeof kExports[0]), 22);
    Print(wrong ? "lld-link host: FAILED\r\n" : "lld-link host: all exports bound, answers as expected\r\n");
    ExitProcess((unsigned)wrong);
}
