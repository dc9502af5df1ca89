/* The public header must compile as plain C; the sizes it promises are checked here too. */
#include "ZrvPelorin.h"

int ZrvHeaderSizesSeenFromC(int which) {
    switch (which) {
        case 0: return (int)sizeof(ZRV_SDK_INIT);
        case 1: return (int)sizeof(ZRV_LAUNCH_INPUTS);
        case 2: return (int)sizeof(ZRV_ACCEPTED_RESULT);
        case 3: return (int)offsetof(ZRV_ACCEPTED_RESULT, bBackgroundOk);
        case 4: return (int)offsetof(ZRV_LAUNCH_INPUTS, pImage);
        default: return -1;
    }
}
