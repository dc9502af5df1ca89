#include "MarkedEyes.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zrv::bench {

// eyes.csv counts pixels from 1 (the first pixel's centre is (1, 1)), as the face-alignment
// data set the marks come from does: read as they are, every eye found sits a pixel left of and
// above its mark, and a regression fitted on them learns that pixel as a share of the eye
// distance, which puts eyes low on large faces. ZRV_BENCH_MARK_ORIGIN=0 reads a file that
// counts from 0.
double markOrigin() {
    const char* v = std::getenv("ZRV_BENCH_MARK_ORIGIN");
    return v ? std::atof(v) : 1.0;
}

bool readMarkedEyes(const std::string& dir, std::vector<MarkedEyes>& out) {
    std::ifstream csv(dir + "/eyes.csv");
    if (!csv)
        return false;
    std::string line;
    std::getline(csv, line);  // header
    while (std::getline(csv, line)) {
        if (line.empty())
            continue;
        std::stringstream ss(line);
        std::string v;
        MarkedEyes m;
        std::getline(ss, m.name, ',');
        for (double& x : m.at) {
            std::getline(ss, v, ',');
            x = std::atof(v.c_str()) - markOrigin();
        }
        out.push_back(m);
    }
    return true;
}

int nameParity(const std::string& name) {
    const auto last = name.find_last_of("0123456789");
    return last == std::string::npos ? -1 : (name[last] - '0') % 2;
}

}  // namespace zrv::bench
