#pragma once
// The camera orientation setting applied to a picture from the camera, live frame or still.

#include "ImageObject.h"

// The quarter turns clockwise that bring a picture from the camera's orientation upright:
// 1 rotated clockwise, 2 rotated counterclockwise, 3 upside down; anything else is upright.
inline int QuarterTurnsToUpright(int cameraRotated) {
    switch (cameraRotated) {
        case 1: return 3;
        case 2: return 1;
        case 3: return 2;
        default: return 0;
    }
}
