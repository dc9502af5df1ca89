#pragma once
// The opencv-data cascades the face engine uses, relative to /usr/share/opencv4.

namespace zrv::imaging {
inline constexpr const char* kFaceCascadeFile = "haarcascades/haarcascade_frontalface_alt2.xml";
inline constexpr const char* kSecondFaceCascadeFile = "haarcascades/haarcascade_frontalface_default.xml";
inline constexpr const char* kEyeCascadeFile = "haarcascades/haarcascade_eye.xml";
inline constexpr const char* kGlassesEyeCascadeFile = "haarcascades/haarcascade_eye_tree_eyeglasses.xml";
}  // namespace zrv::imaging
