#include <gtest/gtest.h>

#include <string>

#include "TraceCapture.h"
#include "base/TraceLog.h"

using zrvtest::TraceCapture;

TEST(TraceLog, LinesPassUnchangedAndFormattedLinesAreCutAt511) {
    TraceCapture trace;
    trace::Line("Inside Something:: plain text, no newline");
    trace::Format("See Event failed, last error = 0x%08X", 0x57u);
    trace::Format("%s", std::string(511, 'a').c_str());
    trace::Format("%s%s", std::string(600, 'b').c_str(), "tail");
    {
        trace::Scope scope("ZrvLaunchPelorinSettingsDialog");
    }
    std::vector<std::string> lines = trace.Lines();
    ASSERT_EQ(6u, lines.size()) << zrvtest::JoinLines(lines);
    EXPECT_EQ("Inside Something:: plain text, no newline", lines[0]);
    EXPECT_EQ("See Event failed, last error = 0x00000057", lines[1]);
    EXPECT_EQ(std::string(511, 'a'), lines[2]);
    EXPECT_EQ(std::string(511, 'b'), lines[3]);
    EXPECT_EQ(">> ZrvLaunchPelorinSettingsDialog ", lines[4]);
    EXPECT_EQ("<< ZrvLaunchPelorinSettingsDialog ", lines[5]);
}
