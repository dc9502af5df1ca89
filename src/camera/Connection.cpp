#include "api/TraceLog.h"
#include "camera/BCamera.h"

// Opening a session with the camera, per SDK. With no SDK selected nothing is sent anywhere.
bool BCamera::Connect() {
    switch (ActiveCameraSdk()) {
        case CameraSdk::None:
        default:
            trace::Line("<< Connect (FALSE)");
            return false;
    }
}

bool BCamera::DisConnect() {
    switch (ActiveCameraSdk()) {
        case CameraSdk::None:
        default:
            trace::Line("<< DisConnect");
            return false;
    }
}
