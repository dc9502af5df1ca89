#pragma once
// What the camera needs from the application it belongs to. The application object implements
// it and hands itself to the camera it builds; the camera never reaches further into the
// application than this. The SDKs' callback threads call it too (live quality, RAW copy,
// settings, the camera lock), so an implementation answers on any thread.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class CameraAppLink {
public:
    // The SDKVER of the host's init record; false when the host gave none.
    virtual bool InitRecordSdk(uint32_t* sdkver) = 0;
    // The folder of ZrvPelorin.dll, where the SDK libraries are looked for first.
    virtual std::wstring ModuleDirectory() = 0;
    // Empties the message cache and loads the current culture's resources again.
    virtual void ReloadCulture() = 0;
    // A string of the interface's resources (the display texts of EDSDK image sizes).
    virtual std::wstring ResourceString(UINT id) = 0;

    // The settings the camera reads, current at every call.
    virtual int CameraRotation() = 0;
    virtual bool FindFacesInVideo() = 0;
    virtual bool CheckQuality() = 0;
    virtual float VideoToCaptureFactor() = 0;

    // Keeps a picture file exactly as the camera delivered it, when the host asked for it.
    virtual void KeepRawPicture(const std::vector<uint8_t>& bytes) = 0;
    // The live measures last delivered to the host (faceness, centring, resolution), and the
    // delivery of new ones.
    virtual const float* LastLiveQuality() = 0;
    virtual void DeliverLiveQuality(float faceness, float centered, float resolution) = 0;

    // The process-wide camera lock (see CameraLockScope); null before it is created.
    virtual CRITICAL_SECTION* CameraLock() = 0;

protected:
    ~CameraAppLink() = default;
};
