/*
 * minimal_host.c - the shortest complete ZrvPelorin host.
 *
 * Opens the capture dialog on the camera (the simulated EDSDK camera when the simulators lie
 * beside ZrvPelorin.dll), lets the operator press Capture and then Accept, saves the accepted
 * portrait and releases the camera.
 *
 *   MinGW:      i686-w64-mingw32-gcc minimal_host.c -Iinclude lib/libZrvPelorin.dll.a -o minimal_host.exe
 *   Microsoft:  cl minimal_host.c /Iinclude lib\ZrvPelorin.lib
 *
 * Run it beside ZrvPelorin.dll:  minimal_host [portrait.jpg]
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ZrvPelorin.h"

/* Filled by OnAccepted, read by main once the launch has returned and the event is set. */
static HANDLE g_acceptedEvent;
static unsigned char* g_portrait;
static int g_portraitSize;
static int g_eyes[4];

/* Runs on a thread of the library's own. The picture belongs to the library and lives only
   until this function returns: keep a copy. */
static void ZRVCALLBACK OnAccepted(ZRV_ACCEPTED_RESULT result)
{
    g_portrait = (unsigned char*)malloc(result.cbJpeg);
    if (g_portrait) {
        memcpy(g_portrait, result.pJpeg, result.cbJpeg);
        g_portraitSize = result.cbJpeg;
        g_eyes[0] = result.x1;
        g_eyes[1] = result.y1;
        g_eyes[2] = result.x2;
        g_eyes[3] = result.y2;
    }
    SetEvent(g_acceptedEvent);
}

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "portrait.jpg";
    ZRV_SDK_INIT init;
    ZRV_LAUNCH_INPUTS inputs;
    ZRVRESULT result;
    int saved = 0;

    memset(&init, 0, sizeof init);
    init.SDKVER = ZRV_SDK_EDSDK;  /* EDSDK.dll beside ZrvPelorin.dll */
    init.JpegQuality = 95;        /* INIPath empty: ZrvPelorin.ini beside the library */
    ZrvInitCameraSDK(&init);

    g_acceptedEvent = CreateEventW(NULL, TRUE, FALSE, NULL);

    memset(&inputs, 0, sizeof inputs);
    inputs.dwSize = sizeof inputs;
    inputs.x = 80;
    inputs.y = 60;
    inputs.nWidth = 800;
    inputs.nHeight = 600;
    inputs.dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    inputs.dwFlags = ZRV_FLAG_ALLOW_CLOSE;
    inputs.bFrontalFace = 1;
    inputs.nOutputFormat = 1; /* 480 x 640 */
    inputs.bShowCancel = 1;
    inputs.pfnAccepted = OnAccepted;

    /* Blocks while the dialog is open: its message loop runs on this thread. */
    result = ZrvLaunchPelorinDialogEx2(NULL, &inputs);
    if (result != ZRVOK)
        fprintf(stderr, "The camera could not be brought up (0x%08lX).\n", (unsigned long)result);

    /* The accepted-result callback may still be running when the launch returns. */
    if (WaitForSingleObject(g_acceptedEvent, 5000) == WAIT_OBJECT_0 && g_portrait) {
        FILE* file = fopen(path, "wb");
        if (file) {
            saved = fwrite(g_portrait, 1, (size_t)g_portraitSize, file) == (size_t)g_portraitSize;
            saved = (fclose(file) == 0) && saved;
        }
        if (saved)
            printf("%s: %d bytes, eyes (%d, %d) and (%d, %d)\n", path, g_portraitSize,
                   g_eyes[0], g_eyes[1], g_eyes[2], g_eyes[3]);
        else
            fprintf(stderr, "Cannot write %s.\n", path);
    } else {
        fprintf(stderr, "No portrait was accepted.\n");
    }

    ZrvReleaseCameraSDK();
    free(g_portrait);
    CloseHandle(g_acceptedEvent);
    return saved ? 0 : 1;
}
