#pragma once
// The face engine: one per process, shared by the dialog's thread (stills) and the camera
// threads (live frames); calls are serialised.
#include <cstdint>
#include <memory>
#include <mutex>

#include "ImageObject.h"
#include "core/FaceFinder.h"
#include "core/Quality.h"

namespace zrv::imaging {

// Resource ids of the cascade texts embedded in the library (RCDATA).
constexpr int kIdFaceCascade = 9000;
constexpr int kIdEyeCascade = 9002;
constexpr int kIdGlassesEyeCascade = 9003;
constexpr int kIdSecondFaceCascade = 9004;
constexpr int kIdEyeNet = 9010;
constexpr int kIdFaceMesh = 9011;

// The embedded cascade texts (valid as long as the module is loaded).
FaceFinderTexts embeddedCascades();

class CFaceEngine {
public:
    CFaceEngine();  // reads the cascades from the module's resources; ImagingError if missing

    void SetParameter(int id, int value);  // id: an EngineParameter
    bool FindFace(const CImageObject& image, CEyePair& eyes);      // still pictures
    // Live frames; with `faceness`, also the faceness measure of the eyes found, as Measure
    // gives it, at a fraction of its cost (judged on what the search made of the frame).
    bool FindFaceLive(const CImageObject& image, CEyePair& eyes, double* faceness = nullptr);
    // Quality measure (0–10) for a selector (MeasureSelector); any other selector gives 0.
    double Measure(const CImageObject& image, const CEyePair& eyes, std::uint32_t selector);

private:
    std::mutex lock_;
    std::unique_ptr<FaceFinder> finder_;
};

}  // namespace zrv::imaging
