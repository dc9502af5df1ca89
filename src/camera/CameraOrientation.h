#pragma once
// The camera orientation setting applied to a picture from the camera, live frame or still.

#include "ImageObject.h"

// Turns a picture from the camera's orientation to upright: 1 rotated clockwise, 2 rotated
// counterclockwise, 3 upside down; anything else leaves it as it is.
inline void TurnToCameraOrientation(zrv::imaging::CImageObject& picture, int cameraRotated) {
    switch (cameraRotated) {
        case 1: picture.QuarterTurn(false); break;
        case 2: picture.QuarterTurn(true); break;
        case 3:
            picture.QuarterTurn(true);
            picture.QuarterTurn(true);
            break;
        default: break;
    }
}
