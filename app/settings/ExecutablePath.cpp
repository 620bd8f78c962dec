/*
 * Finds the running program through the /proc/self/exe link; a failed read gives an empty path,
 * whose parent is empty too.
 */
#include "ExecutablePath.h"

#include <system_error>

namespace korven {

std::filesystem::path ExecutablePath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

std::filesystem::path ExecutableDirectory() { return ExecutablePath().parent_path(); }

}  // namespace korven
