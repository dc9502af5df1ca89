/* The records of ZrvPelorin.h as the C compiler lays them out, each field's offset and size:
   compiled to assembler text only (-S), whose value after each label csharp_layout_test.sh
   reads. */
#include <stddef.h>

#include "ZrvPelorin.h"

#define SIZE(s) const int s##__size = sizeof(s);
#define AT(s, f) const int s##__##f = offsetof(s, f); const int s##__##f##__bytes = sizeof(((s*)0)->f);

SIZE(ZRV_SDK_INIT)
AT(ZRV_SDK_INIT, SDKVER)
AT(ZRV_SDK_INIT, ShowAFButton)
AT(ZRV_SDK_INIT, JpegQuality)
AT(ZRV_SDK_INIT, INIPath)

SIZE(ZRV_ACCEPTED_RESULT)
AT(ZRV_ACCEPTED_RESULT, dwSize)
AT(ZRV_ACCEPTED_RESULT, pJpeg)
AT(ZRV_ACCEPTED_RESULT, cbJpeg)
AT(ZRV_ACCEPTED_RESULT, pRaw)
AT(ZRV_ACCEPTED_RESULT, cbRaw)
AT(ZRV_ACCEPTED_RESULT, x1)
AT(ZRV_ACCEPTED_RESULT, y1)
AT(ZRV_ACCEPTED_RESULT, x2)
AT(ZRV_ACCEPTED_RESULT, y2)
AT(ZRV_ACCEPTED_RESULT, captureTime)
AT(ZRV_ACCEPTED_RESULT, outputTime)
AT(ZRV_ACCEPTED_RESULT, dwCaptureClock)
AT(ZRV_ACCEPTED_RESULT, bManualAlignment)
AT(ZRV_ACCEPTED_RESULT, fQuality)
AT(ZRV_ACCEPTED_RESULT, bBackgroundOk)

SIZE(ZRV_LAUNCH_INPUTS)
AT(ZRV_LAUNCH_INPUTS, dwSize)
AT(ZRV_LAUNCH_INPUTS, dwReserved1)
AT(ZRV_LAUNCH_INPUTS, x)
AT(ZRV_LAUNCH_INPUTS, y)
AT(ZRV_LAUNCH_INPUTS, nWidth)
AT(ZRV_LAUNCH_INPUTS, nHeight)
AT(ZRV_LAUNCH_INPUTS, dwStyle)
AT(ZRV_LAUNCH_INPUTS, wFontSize)
AT(ZRV_LAUNCH_INPUTS, dwFlags)
AT(ZRV_LAUNCH_INPUTS, bFrontalFace)
AT(ZRV_LAUNCH_INPUTS, bKeepConnected)
AT(ZRV_LAUNCH_INPUTS, nOutputFormat)
AT(ZRV_LAUNCH_INPUTS, bShowCancel)
AT(ZRV_LAUNCH_INPUTS, bRaw)
AT(ZRV_LAUNCH_INPUTS, pfnCaptured)
AT(ZRV_LAUNCH_INPUTS, dwReserved2)
AT(ZRV_LAUNCH_INPUTS, pfnAccepted)
AT(ZRV_LAUNCH_INPUTS, pfnLiveQuality)
AT(ZRV_LAUNCH_INPUTS, cbImage)
AT(ZRV_LAUNCH_INPUTS, pImage)
