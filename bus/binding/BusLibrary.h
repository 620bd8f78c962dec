#pragma once
// Binding of the bus library of one protocol generation, loaded at run time: base name + "_x64.so" from the
// executable's folder first, then the system's library search; seventeen entries found by prefix + name,
// and the optional extra ones (the packet trace) where the library has them.

#include "buslib/include/varnel/varnel.h"

#include <string>
#include <string_view>

namespace korven {

// The entries of a bound library, one pointer per entry of the lists; Reset and SetTrace are optional.
struct BusEntries {
#define KORVEN_BUS_ENTRY_(name, result, params, args, required) Varnel##name##Fn name = nullptr;
    VARNEL_ALL_ENTRIES(KORVEN_BUS_ENTRY_)
#undef KORVEN_BUS_ENTRY_
};

struct BusVariant {
    int generation;
    std::string_view baseName;
    std::string_view prefix;
    std::string_view menuCaption;
};

// Generation 2 and 3 by number; every other value gives generation 1.
BusVariant BusVariantFor(int generation);

class BusLibrary {
public:
    BusLibrary() = default;
    BusLibrary(const BusLibrary&) = delete;
    BusLibrary& operator=(const BusLibrary&) = delete;
    ~BusLibrary() { unload(); }

    // Loads base name + "_x64.so" and resolves the entries. True when the library loaded and every entry
    // but Reset was found; a library missing a required entry is released again.
    bool load(std::string_view baseName, std::string_view prefix);
    void unload();
    bool loaded() const { return handle_ != nullptr; }
    bool hasReset() const { return entries_.Reset != nullptr; }
    // False: the library has no packet trace ("no trace available").
    bool hasTrace() const { return entries_.SetTrace != nullptr; }
    const BusEntries& entries() const { return entries_; }
    const std::string& lastError() const { return error_; }
    const std::string& path() const { return path_; }

    // Folder searched before the system's library search; defaults to the running executable's folder.
    static void setSearchFolder(std::string folder);
    static std::string searchFolder();

private:
    void* handle_ = nullptr;
    BusEntries entries_;
    std::string error_;
    std::string path_;
};

}  // namespace korven
