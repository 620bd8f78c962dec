/*
 * Declares the handle-based calls that stand between the exported C functions and the sessions.
 * Only OpenPort takes a generation; the others name their port by the handle it returned, which
 * ClosePort ends. Where an entry has a status parameter, the pointer may be null, and the word is
 * written on success too. SetBaudrate, Active, SetTrace and LineInfo show a failure by returning 0
 * alone, ClosePort and SetTimeOutOffset not at all.
 */
#pragma once
// The library entries for one protocol generation: the seventeen and the extra ones (SetTrace, the group
// transactions). The exported C
// functions of each library forward here with their generation; every entry catches whatever goes wrong
// inside and reports it in the status word, so nothing escapes through the C boundary.

#include "buslib/include/varnel/varnel.h"

#include <cstdint>

namespace korven::buslib::entries {

// A result of 0 means that no port was opened.
VarnelHandle OpenPort(int generation, const char* path, std::uint32_t baudrate) noexcept;
void ClosePort(VarnelHandle h) noexcept;
VarnelBool SetBaudrate(VarnelHandle h, std::uint32_t baudrate) noexcept;
void SetTimeOutOffset(VarnelHandle h, std::int32_t offsetMs) noexcept;
VarnelBool Active(VarnelHandle h) noexcept;
// params may be null when count is 0.
VarnelBool TxPacket(VarnelHandle h, std::uint8_t id, std::uint8_t instruction, const std::uint8_t* params,
                    std::int32_t count, std::uint16_t* status) noexcept;
// capacity must be above 0. count may be null; otherwise it is set to 0 on any failure.
VarnelBool RxPacket(VarnelHandle h, std::uint8_t* buffer, std::int32_t capacity, std::int32_t* count,
                    std::int32_t timeoutMs, std::uint16_t* status) noexcept;
VarnelBool ReadByteData(VarnelHandle h, std::uint8_t id, std::uint16_t address, std::uint8_t* value,
                        std::uint16_t* status) noexcept;
VarnelBool WriteByteData(VarnelHandle h, std::uint8_t id, std::uint16_t address, std::uint8_t value,
                         std::uint16_t* status) noexcept;
// The word is built from two bytes, low byte first; *value keeps its old content on failure.
VarnelBool ReadWordData(VarnelHandle h, std::uint8_t id, std::uint16_t address, std::uint16_t* value,
                        std::uint16_t* status) noexcept;
VarnelBool WriteWordData(VarnelHandle h, std::uint8_t id, std::uint16_t address, std::uint16_t value,
                         std::uint16_t* status) noexcept;
// buffer must have room for length bytes, and length must be at least 1.
VarnelBool ReadBlockData(VarnelHandle h, std::uint8_t id, std::uint16_t address, std::uint8_t* buffer,
                         std::int32_t length, std::uint16_t* status) noexcept;
VarnelBool WriteBlockData(VarnelHandle h, std::uint8_t id, std::uint16_t address, const std::uint8_t* buffer,
                          std::int32_t length, std::uint16_t* status) noexcept;
VarnelBool Ping(VarnelHandle h, std::uint8_t id, std::uint16_t* status) noexcept;
// count must not be null.
VarnelBool Ping2(VarnelHandle h, std::int32_t* count, std::uint8_t* records, std::uint16_t* status) noexcept;
VarnelBool WriteSyncData(VarnelHandle h, std::uint16_t address, std::int32_t length, const std::uint8_t* data,
                         std::int32_t deviceCount, std::uint16_t* status) noexcept;
VarnelBool Reset(VarnelHandle h, std::uint8_t id, std::uint16_t* status) noexcept;
VarnelBool SetTrace(VarnelHandle h, VarnelTraceFn callback, void* context) noexcept;
VarnelBool LineInfo(VarnelHandle h, VarnelLineInfo* info) noexcept;
// deviceCount runs from 1 to 253. statuses, unless null, needs one word per device, because a
// refused call fills them as well.
VarnelBool SyncReadData(VarnelHandle h, std::uint16_t address, std::int32_t length, const std::uint8_t* ids,
                        std::int32_t deviceCount, std::uint8_t* data, std::uint16_t* statuses,
                        std::uint16_t* status) noexcept;
VarnelBool BulkReadData(VarnelHandle h, const VarnelBulkItem* items, std::int32_t itemCount, std::uint8_t* data,
                        std::uint16_t* statuses, std::uint16_t* status) noexcept;
VarnelBool FastSyncReadData(VarnelHandle h, std::uint16_t address, std::int32_t length, const std::uint8_t* ids,
                            std::int32_t deviceCount, std::uint8_t* data, std::uint16_t* statuses,
                            std::uint16_t* status) noexcept;
VarnelBool FastBulkReadData(VarnelHandle h, const VarnelBulkItem* items, std::int32_t itemCount, std::uint8_t* data,
                            std::uint16_t* statuses, std::uint16_t* status) noexcept;
// Takes 1 to 253 items like the bulk reads, but reports through status alone.
VarnelBool BulkWriteData(VarnelHandle h, const VarnelBulkItem* items, std::int32_t itemCount,
                         const std::uint8_t* data, std::uint16_t* status) noexcept;

}  // namespace korven::buslib::entries
