/*
 * Loads a bus library with dlopen from a series of places and fills the entry table with dlsym,
 * each name being prefix plus entry name. Each load() first drops the previous binding, so after a
 * failure nothing is bound and only the error text remains. Pointers taken from entries() are
 * valid until the next load() or unload(). The search folder is shared by all BusLibrary objects
 * and guarded by a mutex.
 */
#include "BusLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace korven {
namespace {

std::mutex gFolderMutex;
std::string gFolder;  // empty: the executable's folder

std::string executableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty result makes load() skip this folder.
    return ec ? std::string() : exe.parent_path().string();
}


}  // namespace

BusVariant BusVariantFor(int generation) {
    switch (generation) {
        case 2: return {2, VARNEL_BASE_NAME_GEN2, VARNEL_PREFIX_GEN2, "DYNAMIXEL2"};
        case 3: return {3, VARNEL_BASE_NAME_GEN3, VARNEL_PREFIX_GEN3, "DYNAMIXEL2(PRO)"};
        default: return {1, VARNEL_BASE_NAME_GEN1, VARNEL_PREFIX_GEN1, "DYNAMIXEL"};
    }
}

void BusLibrary::setSearchFolder(std::string folder) {
    std::lock_guard lock(gFolderMutex);
    gFolder = std::move(folder);
}

std::string BusLibrary::searchFolder() {
    std::lock_guard lock(gFolderMutex);
    return gFolder.empty() ? executableFolder() : gFolder;
}

bool BusLibrary::load(std::string_view baseName, std::string_view prefix) {
    unload();
    const std::string file = std::string(baseName) + VARNEL_FILE_SUFFIX;
    // The given folder (default: the program's own, as in the build), then where an installation puts the
    // libraries beside an installed program, then the system's search.
    std::vector<std::string> folders{searchFolder()};
    {
        // Locked only now, since searchFolder() above takes the same non-recursive mutex. The
        // installation folder is added for the default only, not for a folder that was set.
        std::lock_guard lock(gFolderMutex);
        if (gFolder.empty() && !folders.front().empty())
            folders.push_back(folders.front() + "/" + KORVEN_BUSLIB_FROM_BIN);
    }
    for (const std::string& folder : folders) {
        // The first folder that yields a library wins; the remaining rounds do nothing.
        if (folder.empty() || handle_ != nullptr) continue;
        path_ = folder + "/" + file;
        // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
        // keeps the library's symbols from serving libraries loaded later.
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle_ == nullptr) {
        path_ = file;
        handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle_ == nullptr) {
        // Describes the last attempt, the one by bare file name.
        const char* e = dlerror();
        error_ = e != nullptr ? e : "cannot load " + file;
        path_.clear();
        return false;
    }
    const std::string p(prefix);
    bool complete = true;
#define KORVEN_RESOLVE_(name, result, params, args, required)                                           \
    entries_.name = reinterpret_cast<Varnel##name##Fn>(dlsym(handle_, (p + #name).c_str()));             \
    if ((required) && entries_.name == nullptr) complete = false;
    VARNEL_ALL_ENTRIES(KORVEN_RESOLVE_)
#undef KORVEN_RESOLVE_
    if (!complete) {
        // Saved for the message, because unload() clears path_.
        const std::string keepPath = path_;
        unload();
        error_ = keepPath + " lacks a required entry";
        return false;
    }
    error_.clear();
    return true;
}

void BusLibrary::unload() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
    entries_ = BusEntries{};
    path_.clear();
}

}  // namespace korven
