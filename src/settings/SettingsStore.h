#pragma once
// The settings the library keeps: camera property values per camera model, the
// model-independent options and the cropping rectangle per output format in the settings file,
// and the machine-wide values of the registry (or of the init record, which replaces them).

#include <windows.h>

#include <string>

class BCamera;

namespace settings {

// Applies the stored settings to the camera and to the in-memory copies. No camera: nothing.
void LoadCameraSettings(BCamera* camera);

// Height over width of the output picture of a format; the cropping keys are named after it.
float CropAspectRatio(int outputFormat);
// The four cropping keys of a format in the current mode (normal or SMT).
struct CroppingKeys {
    std::wstring left, top, right, bottom;
};
CroppingKeys CroppingKeysFor(int outputFormat);

// Overwrites each edge of `rect` that has a stored value; the others keep the caller's values.
void ReadCroppingRect(int outputFormat, RECT* rect);
void WriteCroppingRect(POINT leftTop, POINT rightBottom, int outputFormat);

// What the capture dialog stores when it lets go of the camera.
void WriteDetachSettings(const wchar_t* modelName, float videoToCaptureFactor, int zoomPosition);

// Whether the capture dialog shows its force-auto-focus button.
bool AllowForceAutoFocus();
// JPEG quality of the accepted output picture.
int JpegQuality();

}  // namespace settings
