#include "MarkedEyes.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zrv::bench {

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
            x = std::atof(v.c_str());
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
