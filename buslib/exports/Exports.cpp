// The exported C entries of one bus library. Built once per protocol generation with
// VARNEL_EXPORT_PREFIX (VN_, VN2_, VN2P_) and VARNEL_EXPORT_GENERATION (1, 2, 3).

#include "Entries.h"

#include <varnel/varnel.h>

#ifndef VARNEL_EXPORT_PREFIX
#error "VARNEL_EXPORT_PREFIX must name the entry prefix"
#endif
#ifndef VARNEL_EXPORT_GENERATION
#error "VARNEL_EXPORT_GENERATION must give the protocol generation"
#endif

#define VARNEL_ENTRY(name) __attribute__((visibility("default"))) VARNEL_CONCAT(VARNEL_EXPORT_PREFIX, name)

namespace e = korven::buslib::entries;

extern "C" {

VARNEL_DECLARE_ENTRIES(VARNEL_EXPORT_PREFIX)

VarnelHandle VARNEL_ENTRY(OpenPort)(const char* path, uint32_t baudrate) {
    return e::OpenPort(VARNEL_EXPORT_GENERATION, path, baudrate);
}
void VARNEL_ENTRY(ClosePort)(VarnelHandle h) { e::ClosePort(h); }
VarnelBool VARNEL_ENTRY(SetBaudrate)(VarnelHandle h, uint32_t baudrate) { return e::SetBaudrate(h, baudrate); }
void VARNEL_ENTRY(SetTimeOutOffset)(VarnelHandle h, int32_t offsetMs) { e::SetTimeOutOffset(h, offsetMs); }
VarnelBool VARNEL_ENTRY(Active)(VarnelHandle h) { return e::Active(h); }
VarnelBool VARNEL_ENTRY(TxPacket)(VarnelHandle h, uint8_t id, uint8_t instruction, const uint8_t* params,
                                  int32_t count, uint16_t* status) {
    return e::TxPacket(h, id, instruction, params, count, status);
}
VarnelBool VARNEL_ENTRY(RxPacket)(VarnelHandle h, uint8_t* buffer, int32_t capacity, int32_t* count,
                                  int32_t timeoutMs, uint16_t* status) {
    return e::RxPacket(h, buffer, capacity, count, timeoutMs, status);
}
VarnelBool VARNEL_ENTRY(ReadByteData)(VarnelHandle h, uint8_t id, uint16_t address, uint8_t* value,
                                      uint16_t* status) {
    return e::ReadByteData(h, id, address, value, status);
}
VarnelBool VARNEL_ENTRY(WriteByteData)(VarnelHandle h, uint8_t id, uint16_t address, uint8_t value,
                                       uint16_t* status) {
    return e::WriteByteData(h, id, address, value, status);
}
VarnelBool VARNEL_ENTRY(ReadWordData)(VarnelHandle h, uint8_t id, uint16_t address, uint16_t* value,
                                      uint16_t* status) {
    return e::ReadWordData(h, id, address, value, status);
}
VarnelBool VARNEL_ENTRY(WriteWordData)(VarnelHandle h, uint8_t id, uint16_t address, uint16_t value,
                                       uint16_t* status) {
    return e::WriteWordData(h, id, address, value, status);
}
VarnelBool VARNEL_ENTRY(ReadBlockData)(VarnelHandle h, uint8_t id, uint16_t address, uint8_t* buffer,
                                       int32_t length, uint16_t* status) {
    return e::ReadBlockData(h, id, address, buffer, length, status);
}
VarnelBool VARNEL_ENTRY(WriteBlockData)(VarnelHandle h, uint8_t id, uint16_t address, const uint8_t* buffer,
                                        int32_t length, uint16_t* status) {
    return e::WriteBlockData(h, id, address, buffer, length, status);
}
VarnelBool VARNEL_ENTRY(Ping)(VarnelHandle h, uint8_t id, uint16_t* status) { return e::Ping(h, id, status); }
VarnelBool VARNEL_ENTRY(Ping2)(VarnelHandle h, int32_t* count, uint8_t* records, uint16_t* status) {
    return e::Ping2(h, count, records, status);
}
VarnelBool VARNEL_ENTRY(WriteSyncData)(VarnelHandle h, uint16_t address, int32_t length, const uint8_t* data,
                                       int32_t deviceCount, uint16_t* status) {
    return e::WriteSyncData(h, address, length, data, deviceCount, status);
}
VarnelBool VARNEL_ENTRY(Reset)(VarnelHandle h, uint8_t id, uint16_t* status) { return e::Reset(h, id, status); }

}  // extern "C"
