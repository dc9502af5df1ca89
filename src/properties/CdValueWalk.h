#pragma once
// Walking the values a CDSDK camera offers for a property: reset the property's enumeration,
// call next until it fails (that is the end, not an error) and release it.

#include <cstdint>
#include <functional>

#include "camera/CameraSdk.h"
#include "camera/CameraProperty.h"

struct CdWalkResult {
    bool resetFailed = false;
    cdError resetError = 0;
    bool releaseFailed = false;
    cdError releaseError = 0;
    // Bytes of one offered value as the release-setting enumeration reported it.
    uint32_t elementSize = 2;
};

// Visits the property's part of every offered value (for image formats the size or the
// quality of each item) until visit returns true. countFirst asks the image-format
// enumeration for its number of items first and visits at most that many. Release settings
// with kCdWalksOnlyTwoByteValues are walked only when their values are reported 2 bytes wide.
CdWalkResult WalkCdValues(CameraProperty property, cdHSource source, bool countFirst,
                          const std::function<bool(uint32_t value)>& visit);

// CDSDK read, write for the properties read with one value call of their own.
struct CdValueCalls {
    CameraProperty property;
    FARPROC CdSdkTable::*get;
    FARPROC CdSdkTable::*set;
    FARPROC CdSdkTable::*reset;
    FARPROC CdSdkTable::*next;
    FARPROC CdSdkTable::*release;
};
const CdValueCalls* CdValueCallsOf(CameraProperty property);
