#pragma once
#include <filesystem>

namespace korven {

// Full path of the running executable; empty when it cannot be determined.
std::filesystem::path ExecutablePath();

// Folder of the running executable; empty when it cannot be determined.
std::filesystem::path ExecutableDirectory();

}  // namespace korven
