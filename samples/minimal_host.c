/*
 * minimal_host.c - the shortest complete ZrvPelorin host.
 *
 * Opens the capture dialog on the camera (the simulated EDSDK camera when the simulators lie
 * beside ZrvPelorin.dll), lets the operator press Capture and then Accept, saves the accepted
 * portrait and releases the camera. With --auto it presses Capture and Accept itself, so it
 * runs with nobody at the screen.
 *
 * Build and run lines, from the kit's folder: docs/integration.md, "Build and run".
 *
 *   minimal_host [--auto] [portrait.jpg]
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

/* --auto: set by the first live quality report, which says that live video runs; and once the
   launch has returned. */
static HANDLE g_liveEvent;
static HANDLE g_launchDone;

static void ZRVCALLBACK OnLiveQuality(float faceness, float centered, float resolution)
{
    (void)faceness;
    (void)centered;
    (void)resolution;
    SetEvent(g_liveEvent);
}

/* --auto: presses the buttons as an operator would, from a thread of its own (the launch blocks
   the main thread). A press on a button that is still disabled does nothing, so the pair is
   pressed again until the accepted result has come, for at most a minute. */
static DWORD WINAPI PressCaptureAndAccept(LPVOID unused)
{
    int attempt;
    (void)unused;
    /* Code 3 is no button: the answer turns to ZRVOK once the dialog exists. */
    while (ZrvClickPelorinButton(3) != ZRVOK)
        if (WaitForSingleObject(g_launchDone, 100) == WAIT_OBJECT_0)
            return 0; /* no dialog opened */
    WaitForSingleObject(g_liveEvent, 15000);
    for (attempt = 0; attempt < 60; ++attempt) {
        if (ZrvClickPelorinButton(ZRV_BUTTON_CAPTURE) == ZRV_E_NOT_SUPPORTED)
            return 0; /* the dialog has closed */
        ZrvClickPelorinButton(ZRV_BUTTON_ACCEPT);
        if (WaitForSingleObject(g_acceptedEvent, 1000) == WAIT_OBJECT_0)
            return 0;
    }
    ZrvClickPelorinButton(ZRV_BUTTON_CANCEL);
    return 0;
}

/* The folder of ZrvPelorin.dll, where the camera library must lie. */
static void LibraryFolder(char* folder, DWORD size)
{
    char* slash;
    folder[0] = 0;
    if (!GetModuleFileNameA(GetModuleHandleA("ZrvPelorin.dll"), folder, size))
        return;
    slash = strrchr(folder, '\\');
    if (slash)
        slash[1] = 0;
}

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
    const char* path = "portrait.jpg";
    int automatic = 0;
    HANDLE presser = NULL;
    ZRV_SDK_INIT init;
    ZRV_LAUNCH_INPUTS inputs;
    ZRVRESULT result;
    int saved = 0;
    int i;

    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--auto") == 0)
            automatic = 1;
        else
            path = argv[i];
    }

    memset(&init, 0, sizeof init);
    init.SDKVER = ZRV_SDK_EDSDK;  /* EDSDK.dll beside ZrvPelorin.dll */
    init.JpegQuality = 95;        /* INIPath empty: ZrvPelorin.ini beside the library */
    ZrvInitCameraSDK(&init);

    g_acceptedEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    g_liveEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    g_launchDone = CreateEventW(NULL, TRUE, FALSE, NULL);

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
    inputs.pfnLiveQuality = OnLiveQuality;

    if (automatic)
        presser = CreateThread(NULL, 0, PressCaptureAndAccept, NULL, 0, NULL);
    /* Blocks while the dialog is open: its message loop runs on this thread. */
    result = ZrvLaunchPelorinDialogEx2(NULL, &inputs);
    SetEvent(g_launchDone);
    if (result == ZRV_E_SDK_NOT_LOADED) {
        char folder[MAX_PATH];
        LibraryFolder(folder, MAX_PATH);
        fprintf(stderr, "The camera library EDSDK.dll was not found: it must lie beside ZrvPelorin.dll, in %s "
                        "(0x%08lX).\n", folder, (unsigned long)result);
    } else if (result != ZRVOK) {
        fprintf(stderr, "The camera could not be brought up (0x%08lX).\n", (unsigned long)result);
    }
    if (presser) {
        WaitForSingleObject(presser, INFINITE);
        CloseHandle(presser);
    }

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
    CloseHandle(g_liveEvent);
    CloseHandle(g_launchDone);
    return saved ? 0 : 1;
}
