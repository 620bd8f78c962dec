#pragma once
// Loads one of the built bus libraries from the build's bin/ folder and resolves its seventeen entries, as
// the application does at run time.

#include <varnel/varnel.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace korven::testbus {

struct VarnelBinding {
    void* handle = nullptr;
    int generation = 1;
    std::string prefix;
    VarnelOpenPortFn OpenPort = nullptr;
    VarnelClosePortFn ClosePort = nullptr;
    VarnelSetBaudrateFn SetBaudrate = nullptr;
    VarnelSetTimeOutOffsetFn SetTimeOutOffset = nullptr;
    VarnelActiveFn Active = nullptr;
    VarnelTxPacketFn TxPacket = nullptr;
    VarnelRxPacketFn RxPacket = nullptr;
    VarnelReadByteDataFn ReadByteData = nullptr;
    VarnelWriteByteDataFn WriteByteData = nullptr;
    VarnelReadWordDataFn ReadWordData = nullptr;
    VarnelWriteWordDataFn WriteWordData = nullptr;
    VarnelReadBlockDataFn ReadBlockData = nullptr;
    VarnelWriteBlockDataFn WriteBlockData = nullptr;
    VarnelPingFn Ping = nullptr;
    VarnelPing2Fn Ping2 = nullptr;
    VarnelWriteSyncDataFn WriteSyncData = nullptr;
    VarnelResetFn Reset = nullptr;

    static std::string FileOf(int generation) {
        const char* base = generation == 2 ? VARNEL_BASE_NAME_GEN2
                           : generation == 3 ? VARNEL_BASE_NAME_GEN3
                                             : VARNEL_BASE_NAME_GEN1;
        return std::string(KORVEN_BIN_DIR) + "/" + base + VARNEL_FILE_SUFFIX;
    }
    static std::string PrefixOf(int generation) {
        return generation == 2 ? VARNEL_PREFIX_GEN2 : generation == 3 ? VARNEL_PREFIX_GEN3 : VARNEL_PREFIX_GEN1;
    }

    explicit VarnelBinding(int gen) : generation(gen), prefix(PrefixOf(gen)) {
        handle = ::dlopen(FileOf(gen).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) throw std::runtime_error(::dlerror());
        Resolve("OpenPort", OpenPort);
        Resolve("ClosePort", ClosePort);
        Resolve("SetBaudrate", SetBaudrate);
        Resolve("SetTimeOutOffset", SetTimeOutOffset);
        Resolve("Active", Active);
        Resolve("TxPacket", TxPacket);
        Resolve("RxPacket", RxPacket);
        Resolve("ReadByteData", ReadByteData);
        Resolve("WriteByteData", WriteByteData);
        Resolve("ReadWordData", ReadWordData);
        Resolve("WriteWordData", WriteWordData);
        Resolve("ReadBlockData", ReadBlockData);
        Resolve("WriteBlockData", WriteBlockData);
        Resolve("Ping", Ping);
        Resolve("Ping2", Ping2);
        Resolve("WriteSyncData", WriteSyncData);
        Resolve("Reset", Reset);
    }
    VarnelBinding(const VarnelBinding&) = delete;
    VarnelBinding& operator=(const VarnelBinding&) = delete;
    ~VarnelBinding() {
        if (handle) ::dlclose(handle);
    }

private:
    template <typename Fn>
    void Resolve(const char* op, Fn& out) {
        void* sym = ::dlsym(handle, (prefix + op).c_str());
        if (sym == nullptr) throw std::runtime_error("missing entry " + prefix + op);
        out = reinterpret_cast<Fn>(sym);
    }
};

}  // namespace korven::testbus
