#pragma once
// The marked eyes of a folder of pictures: DIR/eyes.csv, a header line and then one line
// image,x1,y1,x2,y2 per picture (x1 the eye on the picture's left), in pixels counted from 1;
// read into this library's pixel centres, counted from 0.
#include <string>
#include <vector>

namespace zrv::bench {

struct MarkedEyes {
    std::string name;
    double at[4];  // x1, y1, x2, y2
};

// False when there is no DIR/eyes.csv.
bool readMarkedEyes(const std::string& dir, std::vector<MarkedEyes>& out);

// The parity of the last run of digits in a file name: 1 odd, 0 even, -1 none.
int nameParity(const std::string& name);

}  // namespace zrv::bench
