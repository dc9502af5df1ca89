// A counter's day in one host process: launch, capture, accept, close, over and over, with
// each SDK's simulator at zero delay. Threads, committed memory, handles and temporary files
// stay flat; the settings file stays what it was after the first cycle; every accepted result
// arrives once, as a portrait that decodes.
//
// ZRV_SOAK_CYCLES sets the cycles per SDK (3 in the normal run; scripts/bench.sh soak runs 200).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HostHarness.h"
#include "ProcessCounts.h"

using namespace zrvtest;

namespace {

int Cycles() {
    const char* v = std::getenv("ZRV_SOAK_CYCLES");
    return v && *v ? std::atoi(v) : 3;
}

struct Figures {
    int cycle;
    DWORD threads;
    SIZE_T committed;
    int files;
    DWORD gdiObjects;
};

std::string Sections(const std::wstring& ini) {
    wchar_t names[8192] = {};
    const DWORD n = GetPrivateProfileSectionNamesW(names, 8192, ini.c_str());
    std::wstring all(names, n);
    for (auto& c : all)
        if (c == L'\0') c = L'|';
    return Narrow(all);
}

std::string FileText(const std::wstring& path) {
    std::ifstream in(Narrow(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Soak : public testing::TestWithParam<const Sdk*> {};

TEST_P(Soak, CyclesOfLaunchCaptureAcceptCloseLeaveNothingBehind) {
    Host host(*GetParam(), kQuickCamera);
    ASSERT_TRUE(host.dialog.Complete()) << "capture dialog exports missing";
    Deliveries& d = Recorded();
    d.Reset();
    const int cycles = Cycles();
    std::vector<Figures> figures;
    std::string settingsAfterFirst, sectionsAfterFirst;
    int decoded = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const std::string at = std::string(host.sdk.name) + " cycle " + std::to_string(cycle);
        {
            Launch launch(host, FrontalInputs());
            ASSERT_TRUE(launch.Opened()) << at;
            ASSERT_TRUE(launch.WaitLive(15000)) << at;
            const DWORD pressed = GetTickCount();
            ASSERT_TRUE(launch.Click(ZRV_BUTTON_CAPTURE, 30000)) << at << ": Capture did not return";
            const DWORD captureMs = GetTickCount() - pressed;
            ASSERT_TRUE(WaitFor([&] { return launch.Enabled(IDC_ACCEPT); }, 15000))
                << at << ": no output after a capture of " << captureMs << " ms; message line: \""
                << Narrow(launch.Text(IDC_MESSAGE)) << "\", Capture reads \"" << Narrow(launch.Text(IDC_CAPTURE))
                << "\"; SDK calls:\n" << CallsOfNote(host.sim->Log());
            ASSERT_TRUE(launch.Click(ZRV_BUTTON_ACCEPT, 30000)) << at << ": Accept did not return";
            ASSERT_TRUE(launch.WaitReturned(15000)) << at << ": the launch did not return";
            EXPECT_EQ(ZRVOK, launch.Result()) << at;
        }
        ASSERT_TRUE(WaitFor([&] { return d.accepted >= cycle; }, 15000)) << at << ": no accepted result";
        d.WaitIdle(15000);
        for (const Deliveries::Accepted& a : d.TakeAccepted()) {
            EXPECT_EQ(144, a.dwSize) << at;
            int w = 0, h = 0;
            EXPECT_TRUE(DecodesAsPicture(a.jpeg, &w, &h)) << at << ": the accepted portrait does not decode";
            decoded += w > 0 && h > w;  // a portrait: taller than wide
        }
        if (cycle == 1) {
            settingsAfterFirst = FileText(host.SettingsFile());
            sectionsAfterFirst = Sections(host.SettingsFile());
        }
        if (cycle == 1 || cycle % 100 == 0 || cycle == cycles)
            figures.push_back({cycle, ThreadCount(), CommittedBytes(), TemporaryFileCount(), GdiObjectCount()});
    }
    printf("%s soak, %d cycles:\n", host.sdk.name, cycles);
    for (const Figures& f : figures)
        printf("  cycle %3d: %lu threads, %lu KiB committed, %lu GDI objects, %d temporary files\n", f.cycle, f.threads,
               static_cast<unsigned long>(f.committed / 1024), f.gdiObjects, f.files);

    EXPECT_EQ(cycles, d.accepted.load()) << "each accepted result arrives once";
    EXPECT_EQ(cycles, d.captured.load());
    EXPECT_EQ(cycles, decoded) << "portraits that decode";
    const std::vector<std::string> problems = d.Problems();
    EXPECT_TRUE(problems.empty()) << problems.size() << " buffer problems, first: " << problems.front();

    // Flat from the first cycle on, or, in a long run, from cycle 100 on: Wine's own caches
    // fill once (some GDI objects, heap) within the first hundred cycles.
    const Figures& first = figures.size() > 2 ? figures[1] : figures.front();
    const Figures& last = figures.back();
    EXPECT_LE(last.threads, first.threads + 2) << "threads grow";
    EXPECT_LE(last.gdiObjects, first.gdiObjects + 2) << "GDI objects grow";
    EXPECT_EQ(first.files, last.files) << "temporary files left behind";
    EXPECT_LE(last.committed, first.committed + 24u * 1024 * 1024) << "committed memory grows";

    // The settings file: the same sections, and the same text, as after the first cycle.
    EXPECT_FALSE(sectionsAfterFirst.empty());
    EXPECT_EQ(sectionsAfterFirst, Sections(host.SettingsFile()));
    EXPECT_EQ(settingsAfterFirst, FileText(host.SettingsFile()));
}

INSTANTIATE_TEST_SUITE_P(EachSdk, Soak, testing::Values(&kEdsdk, &kPrsdk, &kCdsdk),
                         [](const testing::TestParamInfo<const Sdk*>& i) { return std::string(i.param->name); });

}  // namespace
