// A host whose call faults inside ZrvPelorin.dll: an initialisation record at an address that
// is not readable. It is run by crash_report_test.sh, which reads the crash report.
#include <windows.h>

#include <gtest/gtest.h>

#include "ZrvPelorin.h"

TEST(CrashingHost, PassesAnUnreadableRecord) {
    ZrvInitCameraSDK(reinterpret_cast<const ZRV_SDK_INIT*>(0x10));
    FAIL() << "reading the record at 0x10 did not fault";
}
