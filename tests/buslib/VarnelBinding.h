/*
 * Turns a generation number into a file name and an entry prefix, opens that library and fills one
 * typed function pointer per listed entry, so that a test can write lib.Ping(...) like a member
 * call. The entry list is expanded twice, to declare the pointers and to look them up, which keeps
 * both in step. The pointers are good only while the object lives, since its destructor closes the
 * library.
 */
#pragma once
// Loads one of the built bus libraries from the build's bin/ folder and resolves its seventeen entries, as
// the application does at run time.

#include "buslib/include/varnel/varnel.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace korven::buslib::test {

struct VarnelBinding {
    void* handle = nullptr;
    int generation = 1;
    std::string prefix;
#define KORVEN_TEST_ENTRY_(name, result, params, args, required) Varnel##name##Fn name = nullptr;
    VARNEL_ENTRIES(KORVEN_TEST_ENTRY_)
#undef KORVEN_TEST_ENTRY_

    static std::string FileOf(int generation) {
        // Any number other than 2 or 3 selects generation 1, here and in PrefixOf.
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
// The required column is ignored, so any listed entry that is missing throws.
#define KORVEN_TEST_RESOLVE_(name, result, params, args, required) Resolve(#name, name);
        VARNEL_ENTRIES(KORVEN_TEST_RESOLVE_)
#undef KORVEN_TEST_RESOLVE_
    }
    VarnelBinding(const VarnelBinding&) = delete;
    VarnelBinding& operator=(const VarnelBinding&) = delete;
    ~VarnelBinding() {
        if (handle) ::dlclose(handle);
    }

    // An extra entry (see VARNEL_EXTRA_ENTRIES); throws when the library lacks it.
    template <typename Fn>
    Fn extra(const char* op) {
        Fn fn = nullptr;
        Resolve(op, fn);
        return fn;
    }

private:
    template <typename Fn>
    void Resolve(const char* op, Fn& out) {
        void* sym = ::dlsym(handle, (prefix + op).c_str());
        if (sym == nullptr) throw std::runtime_error("missing entry " + prefix + op);
        // Nothing checks this cast: Fn must match the entry's real signature.
        out = reinterpret_cast<Fn>(sym);
    }
};

}  // namespace korven::buslib::test
