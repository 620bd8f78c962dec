// The exported C entries of one bus library, generated from the entry list. Built once per protocol
// generation with VARNEL_EXPORT_PREFIX (VN_, VN2_, VN2P_) and VARNEL_EXPORT_GENERATION (1, 2, 3).

#include "buslib/core/Entries.h"
#include "buslib/include/varnel/varnel.h"

#ifndef VARNEL_EXPORT_PREFIX
#error "VARNEL_EXPORT_PREFIX must name the entry prefix"
#endif
#ifndef VARNEL_EXPORT_GENERATION
#error "VARNEL_EXPORT_GENERATION must give the protocol generation"
#endif

namespace forward {
// The engine's entries as this library calls them: OpenPort with this library's generation.
using namespace korven::buslib::entries;
inline VarnelHandle OpenPort(const char* path, uint32_t baudrate) {
    return korven::buslib::entries::OpenPort(VARNEL_EXPORT_GENERATION, path, baudrate);
}
}  // namespace forward

extern "C" {

#define VARNEL_DECLARE_PREFIX VARNEL_EXPORT_PREFIX
VARNEL_DECLARE_ENTRIES()

#define VARNEL_EXPORT_(name, result, params, args, required)                                       \
    __attribute__((visibility("default"))) result VARNEL_CONCAT(VARNEL_EXPORT_PREFIX, name) params { \
        return forward::name args;                                                                  \
    }
VARNEL_ALL_ENTRIES(VARNEL_EXPORT_)

}  // extern "C"
