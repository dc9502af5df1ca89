#pragma once
// The three camera SDKs as a test names them: the case name, the simulator's file, the SDKVER of
// the init record, and a failure code of the SDK's own kind (the device busy).

#include "ZrvPelorin.h"

namespace zrvtest {

struct Sdk {
    const char* name;
    const wchar_t* library;  // empty: none beside the library
    unsigned long version;
    const char* busy;
};
constexpr Sdk kPrsdk{"PRSDK", L"PRSDK.dll", ZRV_SDK_PRSDK, "0x2019"};
constexpr Sdk kCdsdk{"CDSDK", L"CDSDK.dll", ZRV_SDK_CDSDK, "0x81"};
constexpr Sdk kEdsdk{"EDSDK", L"EDSDK.dll", ZRV_SDK_EDSDK, "0x81"};
inline constexpr Sdk kAllSdks[] = {kPrsdk, kCdsdk, kEdsdk};

}  // namespace zrvtest
