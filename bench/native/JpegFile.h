#pragma once
// Native JPEG and PNG reading for the evaluations (the library itself decodes through WIC).
#include <string>

#include "core/Picture.h"

namespace zrv::bench {
imaging::Picture readPictureFile(const std::string& path);  // throws on failure
}
