// Hostile host pictures: mutated JPEG, PNG and BMP files, made from the sample portraits,
// through the image object's ReadMemory on a single-threaded COM apartment, the way a picture
// a host hands to the Ex2 launch is read. Each file must be read or refused with an imaging
// error within a time limit, and the memory the process holds must stay bounded.
//
// A few hundred files in the normal run; ZRV_HOSTILE_PICTURES sets the count (scripts/bench.sh
// fuzz runs 20 000), ZRV_HOSTILE_FIRST the first file number, ZRV_HOSTILE_ONLY one number,
// ZRV_HOSTILE_KIND one kind of seed. A
// file that is not read or refused cleanly is kept in artifacts/hostile under its number.

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ImageObject.h"
#include "PictureMutator.h"
#include "ProcessCounts.h"

using namespace zrvtest;
using zrv::imaging::CImageObject;
using zrv::imaging::ImagingError;
using zrv::imaging::Picture;

namespace {

const DWORD kPerFileMilliseconds = 15000;  // a 64-Mpx picture read on a loaded machine fits

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SampleDir() {
    const char* dir = std::getenv("ZRV_SAMPLE_DIR");
    return dir ? dir : ".";
}

unsigned long EnvNumber(const char* name, unsigned long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoul(v, nullptr, 10) : fallback;
}

void SaveForLater(unsigned long number, const Bytes& bytes) {
    CreateDirectoryW(L"artifacts", nullptr);
    CreateDirectoryW(L"artifacts\\hostile", nullptr);
    char path[64];
    snprintf(path, sizeof path, "artifacts\\hostile\\%06lu.bin", number);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Ends the process when one file takes longer than its limit, naming the file: a hang is then
// a failure with the number that makes it again, not a stalled run.
class FileClock {
public:
    FileClock() {
        current_ = this;
        previous_ = SetUnhandledExceptionFilter(Crashed);
        tick_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
    }
    ~FileClock() {
        SetUnhandledExceptionFilter(previous_);
        current_ = nullptr;
        stop_ = true;
        SetEvent(tick_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(tick_);
    }
    void Start(unsigned long number, const std::string& how, const Bytes* bytes) {
        bytes_ = bytes;
        number_ = number;
        how_ = how;
        started_ = GetTickCount();
        busy_ = true;
        SetEvent(tick_);
    }
    DWORD Stop() {
        busy_ = false;
        return GetTickCount() - started_;
    }
    // The most committed memory seen while a file was being read.
    SIZE_T Peak() const { return peak_; }

private:
    // A crash while a file is read names the file and keeps it, then the usual report follows.
    static LONG WINAPI Crashed(EXCEPTION_POINTERS* info) {
        if (FileClock* self = current_) {
            if (self->busy_) {
                fprintf(stderr, "\nhostile picture %lu (%s) crashed the reader\n", self->number_, self->how_.c_str());
                if (self->bytes_) SaveForLater(self->number_, *self->bytes_);
            }
            if (self->previous_) return self->previous_(info);
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }
    static DWORD WINAPI Watch(LPVOID p) {
        auto* self = static_cast<FileClock*>(p);
        while (!self->stop_) {
            WaitForSingleObject(self->tick_, self->busy_ ? 10 : 100);
            if (self->busy_) {
                const SIZE_T now = CommittedBytes();
                if (now > self->peak_) self->peak_ = now;
            }
            if (self->busy_ && GetTickCount() - self->started_ > kPerFileMilliseconds) {
                fprintf(stderr, "\nhostile picture %lu (%s) still being read after %lu ms\n", self->number_,
                        self->how_.c_str(), static_cast<unsigned long>(kPerFileMilliseconds));
                fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 5);
            }
        }
        return 0;
    }
    HANDLE tick_, thread_;
    volatile bool stop_ = false, busy_ = false;
    volatile DWORD started_ = 0;
    volatile unsigned long number_ = 0;
    volatile SIZE_T peak_ = 0;
    std::string how_;
    const Bytes* bytes_ = nullptr;
    LPTOP_LEVEL_EXCEPTION_FILTER previous_ = nullptr;
    static FileClock* current_;
};

FileClock* FileClock::current_ = nullptr;

struct Seed {
    std::string name;
    Bytes bytes;
};

// Every `factor`-th pixel row and column of a decoded sample, as packed BGR.
Bytes Shrunk(const Picture& p, int factor, int* width, int* height) {
    *width = p.width() / factor, *height = p.height() / factor;
    Bytes bgr;
    bgr.reserve(static_cast<std::size_t>(*width) * *height * 3);
    for (int y = 0; y < *height; ++y)
        for (int x = 0; x < *width; ++x) {
            const std::uint8_t* s = p.row(y * factor) + (x * factor) * p.channels();
            for (int c = 0; c < 3; ++c) bgr.push_back(s[p.channels() == 3 ? c : 0]);
        }
    return bgr;
}

// The samples as they are, and small pictures of every kind written from them.
std::vector<Seed> MakeSeeds() {
    std::vector<Seed> seeds;
    for (const char* name : {"grace_hopper.jpg", "astronaut.png", "chelsea.png", "coffee.png"}) {
        Bytes file = ReadFileBytes(SampleDir() + "\\" + name);
        if (file.empty()) continue;
        CImageObject image;
        image.ReadMemory(file.data(), file.size());
        seeds.push_back({name, file});
        const Picture p = image.Snapshot();
        for (int factor : {4, 9}) {
            int w = 0, h = 0;
            const Bytes bgr = Shrunk(p, factor, &w, &h);
            const std::string tag = std::string(name) + "/" + std::to_string(factor);
            CImageObject small;
            small.LoadPixels(bgr.data(), w, h, 24);
            for (int quality : {90, 40}) seeds.push_back({tag + " jpeg q" + std::to_string(quality), small.ExportJpeg(quality)});
            seeds.push_back({tag + " bmp24", WriteBmp24(bgr, w, h, false)});
            seeds.push_back({tag + " bmp24 top-down", WriteBmp24(bgr, w, h, true)});
            seeds.push_back({tag + " bmp8", WriteBmp8Grey(bgr, w, h)});
            seeds.push_back({tag + " bmp32", WriteBmp32(bgr, w, h)});
            seeds.push_back({tag + " png rgb", WritePngRgb(bgr, w, h)});
            seeds.push_back({tag + " png grey", WritePngGrey(bgr, w, h)});
            seeds.push_back({tag + " png palette", WritePngPalette(bgr, w, h)});
            seeds.push_back({tag + " png rgba16 adam7", WritePngRgba16Interlaced(bgr, w, h)});
        }
    }
    return seeds;
}

enum class Verdict { Read, Refused, OtherError };

struct Result {
    Verdict verdict;
    std::string detail;
};

// What the image object makes of `bytes`. A picture it reads must be usable: a sane size, and
// (when small enough to be quick) its JPEG reads back at that size.
Result ReadHostile(const Bytes& bytes) {
    CImageObject image;
    try {
        image.ReadMemory(bytes.data(), bytes.size());
    } catch (const ImagingError& e) {
        return {Verdict::Refused, e.what()};
    } catch (const std::exception& e) {
        return {Verdict::OtherError, std::string("exception: ") + e.what()};
    } catch (...) {
        return {Verdict::OtherError, "unknown exception"};
    }
    const long long w = image.Width(), h = image.Height();
    if (w <= 0 || h <= 0 || w * h > Picture::kMaxPixels)
        return {Verdict::OtherError, "read as " + std::to_string(w) + "x" + std::to_string(h)};
    if (w * h <= 4 * 1024 * 1024) {
        try {
            const std::vector<std::uint8_t> jpeg = image.ExportJpeg(100);
            CImageObject back;
            back.ReadMemory(jpeg.data(), jpeg.size());
            if (back.Width() != w || back.Height() != h)
                return {Verdict::OtherError, "its JPEG reads back at another size"};
        } catch (const std::exception& e) {
            return {Verdict::OtherError, std::string("its JPEG: ") + e.what()};
        }
    }
    return {Verdict::Read, std::to_string(w) + "x" + std::to_string(h)};
}

class HostilePictures : public testing::Test {
protected:
    void SetUp() override {
        // The dialog's thread, where a host's picture is read, is a single-threaded apartment.
        comReady_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    }
    void TearDown() override {
        if (comReady_) CoUninitialize();
    }
    bool comReady_ = false;
};

// The pictures the mutants start from are good ones: each is read at its own size.
// Grey, palette and 16-bit kinds among them. ZRV_HOSTILE_SEED_DIR names a folder to write them
// to, as the starting corpus of a native fuzz run.
TEST_F(HostilePictures, EverySeedIsRead) {
    const char* out = std::getenv("ZRV_HOSTILE_SEED_DIR");
    int n = 0;
    for (const Seed& seed : MakeSeeds()) {
        const Result r = ReadHostile(seed.bytes);
        EXPECT_EQ(Verdict::Read, r.verdict) << seed.name << ": " << r.detail;
        if (out && *out)
            std::ofstream(std::string(out) + "\\seed" + std::to_string(++n), std::ios::binary)
                .write(reinterpret_cast<const char*>(seed.bytes.data()), seed.bytes.size());
    }
}

TEST_F(HostilePictures, EveryMutantIsReadOrRefusedInTimeWithBoundedMemory) {
    std::vector<Seed> seeds = MakeSeeds();
    ASSERT_GE(seeds.size(), 20u) << "sample pictures missing in " << SampleDir();
    // ZRV_HOSTILE_KIND (JPEG, PNG, BMP) keeps the seeds of one kind.
    if (const char* kind = std::getenv("ZRV_HOSTILE_KIND"))
        seeds.erase(std::remove_if(seeds.begin(), seeds.end(),
                                   [&](const Seed& s) { return std::string(KindName(KindOf(s.bytes))) != kind; }),
                    seeds.end());

    const unsigned long first = EnvNumber("ZRV_HOSTILE_FIRST", 1);
    unsigned long count = EnvNumber("ZRV_HOSTILE_PICTURES", 500);
    unsigned long only = EnvNumber("ZRV_HOSTILE_ONLY", 0);
    if (only) count = 1;

    FileClock clock;
    std::map<std::string, std::pair<int, int>> byKind;  // kind: read, refused
    std::vector<std::string> faults;
    int read = 0, refused = 0;
    DWORD slowest = 0, total = 0;
    unsigned long slowestNumber = 0;
    std::string slowestHow;
    SIZE_T committedPeak = 0, committedWarm = 0, committedHalf = 0;
    const SIZE_T committedStart = CommittedBytes();
    const DWORD runStarted = GetTickCount();

    for (unsigned long i = 0; i < count; ++i) {
        const unsigned long number = only ? only : first + i;
        const Seed& seed = seeds[number % seeds.size()];
        const Mutant m = Mutate(seed.bytes, number);
        const std::string how = seed.name + ": " + m.how;
        clock.Start(number, how, &m.bytes);
        const Result r = ReadHostile(m.bytes);
        const DWORD ms = clock.Stop();
        total += ms;
        if (ms > slowest) slowest = ms, slowestNumber = number, slowestHow = how;
        auto& kind = byKind[KindName(KindOf(seed.bytes))];
        if (r.verdict == Verdict::Read) ++read, ++kind.first;
        if (r.verdict == Verdict::Refused) ++refused, ++kind.second;
        if (r.verdict == Verdict::OtherError) {
            faults.push_back(std::to_string(number) + " (" + how + "): " + r.detail);
            SaveForLater(number, m.bytes);
        }
        const SIZE_T committed = CommittedBytes();
        committedPeak = std::max({committedPeak, committed, clock.Peak()});
        if (i + 1 == std::min<unsigned long>(count, 100)) committedWarm = committed;
        if (i + 1 == count / 2) committedHalf = committed;
        if (count >= 4 && (i + 1) % (count / 4) == 0)
            printf("  after %lu files: committed %lu KiB\n", i + 1, static_cast<unsigned long>(committed / 1024));
    }
    const SIZE_T committedEnd = CommittedBytes();

    printf("hostile pictures %lu..%lu: %d read, %d refused, %d faults, %lu s\n", first, first + count - 1, read,
           refused, static_cast<int>(faults.size()), (GetTickCount() - runStarted) / 1000);
    for (const auto& k : byKind) printf("  %s: %d read, %d refused\n", k.first.c_str(), k.second.first, k.second.second);
    printf("  time per file: mean %.1f ms, slowest %lu ms (%lu, %s)\n", count ? double(total) / count : 0.0, slowest,
           slowestNumber, slowestHow.c_str());
    printf("  committed memory: start %lu KiB, after 100 files %lu KiB, end %lu KiB, largest while reading %lu KiB\n",
           static_cast<unsigned long>(committedStart / 1024), static_cast<unsigned long>(committedWarm / 1024),
           static_cast<unsigned long>(committedEnd / 1024), static_cast<unsigned long>(committedPeak / 1024));

    EXPECT_TRUE(faults.empty()) << faults.size() << " pictures neither read nor refused with an imaging error:\n"
                                << [&] {
                                       std::string all;
                                       for (const auto& f : faults) all += "  " + f + "\n";
                                       return all;
                                   }();
    if (!only) {
        // The mutants reach both outcomes: the headers are not all broken beyond recognition.
        EXPECT_GT(read, static_cast<int>(count / 20));
        EXPECT_GT(refused, static_cast<int>(count / 5));
    }
    // Nothing kept from one file to the next: after the decoders' first use, memory stays flat
    // (the heap keeps some of what the largest pictures needed). One exception is measured, not
    // mended: Wine's PNG decoder keeps some 3.5 KiB of every damaged PNG it refuses, which is
    // about 1.7 KiB a file of the mixed run; a picture of ours kept per file would be far more.
    if (count >= 2000) {
        const double perFile = (double(committedEnd) - double(committedHalf)) / (count - count / 2);
        printf("  growth in the second half: %.0f bytes a file\n", perFile);
        EXPECT_LT(perFile, 2500.0);
    }
    // The largest picture the reader accepts is 64 Mpx (192 MiB of pixels); a header announcing
    // more must not make anyone allocate it.
    EXPECT_LE(committedPeak, committedStart + 640u * 1024 * 1024);
}

// Headers that announce pictures far beyond what the reader takes, with little or no data
// behind them: each is refused at once, without allocating what the header asks for.
TEST_F(HostilePictures, HeadersAnnouncingHugePicturesAreRefusedWithoutAllocatingThem) {
    Bytes grey(48 * 40 * 3, 120);
    CImageObject small;
    small.LoadPixels(grey.data(), 48, 40, 24);
    const Bytes jpeg = small.ExportJpeg(90);
    auto sof = [&](std::uint16_t w, std::uint16_t h) {
        Bytes b = jpeg;
        for (std::size_t i = 2; i + 9 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                b[i + 5] = h >> 8, b[i + 6] = h & 0xFF, b[i + 7] = w >> 8, b[i + 8] = w & 0xFF;
                break;
            }
        return b;
    };
    auto withLe32 = [](Bytes b, std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = (v >> (8 * k)) & 0xFF;
        return b;
    };
    const Bytes bmp = WriteBmp24(grey, 48, 40, false);
    const Bytes png = WritePngRgb(grey, 48, 40);
    const Bytes png16 = WritePngRgba16Interlaced(grey, 48, 40);
    auto pngSize = [&](std::uint32_t w, std::uint32_t h, const Bytes& base) {
        Bytes b = base;
        for (int k = 0; k < 4; ++k) b[16 + k] = (w >> (24 - 8 * k)) & 0xFF, b[20 + k] = (h >> (24 - 8 * k)) & 0xFF;
        // The header's checksum made right, so the size itself is what the reader must judge.
        std::uint32_t c = 0xFFFFFFFFu;
        for (std::size_t i = 12; i < 29; ++i) {
            c ^= b[i];
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        c ^= 0xFFFFFFFFu;
        for (int k = 0; k < 4; ++k) b[29 + k] = (c >> (24 - 8 * k)) & 0xFF;
        return b;
    };
    // Sizes beyond what the reader takes are refused as such, before any decoder is asked:
    // Wine's size their buffers in 32 bits, and the last PNG below overruns one (it crashed
    // the reader in a fuzz run). A hostile size within the limit fails as damaged data.
    struct Case {
        const char* what;
        Bytes bytes;
        bool tooLarge;
    };
    const Case cases[] = {
        {"JPEG 65535 x 65535", sof(65535, 65535), true},
        {"JPEG 65535 x 2048", sof(65535, 2048), true},
        {"JPEG 0 x 40", sof(0, 40), false},
        {"PNG 2^31-1 x 2^31-1", pngSize(0x7FFFFFFF, 0x7FFFFFFF, png), true},
        {"PNG 100000 x 100000", pngSize(100000, 100000, png), true},
        {"PNG 65536 x 1", pngSize(65536, 1, png), true},
        {"PNG 0 x 0", pngSize(0, 0, png), false},
        {"PNG 46341 x 46341, 16-bit RGBA, interlaced", pngSize(46341, 46341, png16), true},
        {"BMP 2^31-1 wide", withLe32(bmp, 18, 0x7FFFFFFF), true},
        {"BMP -2^31 high", withLe32(bmp, 22, 0x80000000), true},
        {"BMP 30000 x 30000", withLe32(withLe32(bmp, 18, 30000), 22, 30000), true},
        {"BMP pixels past the end", withLe32(bmp, 10, 0x7FFFFFF0), false},
    };
    for (const Case& c : cases) {
        const SIZE_T before = CommittedBytes();
        const DWORD started = GetTickCount();
        const Result r = ReadHostile(c.bytes);
        const DWORD ms = GetTickCount() - started;
        EXPECT_EQ(Verdict::Refused, r.verdict) << c.what << ": " << r.detail;
        if (c.tooLarge) {
            EXPECT_NE(std::string::npos, r.detail.find("too large")) << c.what << ": " << r.detail;
        }
        EXPECT_LT(ms, 2000u) << c.what;
        EXPECT_LE(CommittedBytes(), before + 8u * 1024 * 1024) << c.what << ": memory kept";
    }
}

}  // namespace
