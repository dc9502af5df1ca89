#include <gtest/gtest.h>

#include "LibraryFolder.h"
#include "Registry.h"
#include "TraceCapture.h"

using namespace zrvtest;

TEST(Probe, TraceArrives) {
    TraceCapture trace;
    RegistryValues registry;
    LibraryFolder lib;
    lib.Load();
    EXPECT_EQ(1, lib.Api().InitBCamera());
    auto lines = trace.Lines();
    std::cout << JoinLines(lines);
    EXPECT_TRUE(trace.Contains(">> CTollmarkCaptureApp::InitBCamera "));
}
