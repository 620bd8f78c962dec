#include "BusLibrary.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <mutex>

namespace korven {
namespace {

std::mutex gFolderMutex;
std::string gFolder;  // empty: the executable's folder

std::string executableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

template <class Fn>
void resolve(void* handle, const std::string& name, Fn& out) {
    out = reinterpret_cast<Fn>(dlsym(handle, name.c_str()));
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
    const std::string folder = searchFolder();
    if (!folder.empty()) {
        path_ = folder + "/" + file;
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle_ == nullptr) {
        path_ = file;
        handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle_ == nullptr) {
        const char* e = dlerror();
        error_ = e != nullptr ? e : "cannot load " + file;
        path_.clear();
        return false;
    }
    const std::string p(prefix);
    BusEntries& e = entries_;
    resolve(handle_, p + "OpenPort", e.OpenPort);
    resolve(handle_, p + "ClosePort", e.ClosePort);
    resolve(handle_, p + "SetBaudrate", e.SetBaudrate);
    resolve(handle_, p + "SetTimeOutOffset", e.SetTimeOutOffset);
    resolve(handle_, p + "Active", e.Active);
    resolve(handle_, p + "TxPacket", e.TxPacket);
    resolve(handle_, p + "RxPacket", e.RxPacket);
    resolve(handle_, p + "ReadByteData", e.ReadByteData);
    resolve(handle_, p + "WriteByteData", e.WriteByteData);
    resolve(handle_, p + "ReadWordData", e.ReadWordData);
    resolve(handle_, p + "WriteWordData", e.WriteWordData);
    resolve(handle_, p + "ReadBlockData", e.ReadBlockData);
    resolve(handle_, p + "WriteBlockData", e.WriteBlockData);
    resolve(handle_, p + "Ping", e.Ping);
    resolve(handle_, p + "Ping2", e.Ping2);
    resolve(handle_, p + "WriteSyncData", e.WriteSyncData);
    resolve(handle_, p + "Reset", e.Reset);
    const std::array<const void*, 16> required{
        reinterpret_cast<const void*>(e.OpenPort),      reinterpret_cast<const void*>(e.ClosePort),
        reinterpret_cast<const void*>(e.SetBaudrate),   reinterpret_cast<const void*>(e.SetTimeOutOffset),
        reinterpret_cast<const void*>(e.Active),        reinterpret_cast<const void*>(e.TxPacket),
        reinterpret_cast<const void*>(e.RxPacket),      reinterpret_cast<const void*>(e.ReadByteData),
        reinterpret_cast<const void*>(e.WriteByteData), reinterpret_cast<const void*>(e.ReadWordData),
        reinterpret_cast<const void*>(e.WriteWordData), reinterpret_cast<const void*>(e.ReadBlockData),
        reinterpret_cast<const void*>(e.WriteBlockData), reinterpret_cast<const void*>(e.Ping),
        reinterpret_cast<const void*>(e.Ping2),         reinterpret_cast<const void*>(e.WriteSyncData)};
    for (const void* fn : required)
        if (fn == nullptr) {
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
