#pragma once
// Reads the export and import tables of a loaded module, to check what a binary offers and
// what it depends on.

#include <windows.h>

#include <string>
#include <vector>

namespace zrvtest {

std::vector<std::string> ExportedNames(HMODULE module);
std::vector<std::string> ImportedLibraries(HMODULE module);

}  // namespace zrvtest
