#pragma once
// The nineteen camera properties as the settings store and the settings dialog see them: the
// settings key, the dialog's controls and strings, the fill message of its list, and the camera
// operations that read, write and list the property.

#include <windows.h>

class BCamera;

namespace settings {

using PropertyGetter = const wchar_t* (*)(BCamera&);
using PropertySetter = bool (*)(BCamera&, const wchar_t*);
using PropertyLister = void (*)(BCamera&);

struct CameraPropertyEntry {
    const wchar_t* key;
    int listId;       // 0: the dialog shows no list for it
    int labelId;
    UINT labelString;
    UINT fillMessage;
    PropertyGetter get;
    PropertySetter set;
    PropertyLister retrieve;
};

constexpr int kPropertyCount = 19;

// In the order the camera is asked for its offered values.
extern const CameraPropertyEntry kCameraProperties[kPropertyCount];

// Indexes into kCameraProperties in the order of the camera-model section of the file: the
// order stored values are applied and the dialog writes them back.
extern const int kStoredPropertyOrder[kPropertyCount];

// The entry whose fill message this is, else null.
const CameraPropertyEntry* PropertyForFillMessage(UINT message);

}  // namespace settings
