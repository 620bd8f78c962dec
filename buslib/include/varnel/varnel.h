/*
 * varnel.h - the entry points of the bus libraries, one library per protocol generation.
 *
 *   generation 1  "DYNAMIXEL"        varnel_x64.so    prefix "VN_"    Protocol 1.0
 *   generation 2  "DYNAMIXEL2"       varnel2_x64.so   prefix "VN2_"   Protocol 2.0
 *   generation 3  "DYNAMIXEL2(PRO)"  varnel2p_x64.so  prefix "VN2P_"  Protocol 2.0
 *
 * Each library exports the seventeen functions of the contract with C linkage, named prefix + operation
 * name ("VN2_ReadWordData"), and may export the optional extra entries (SetTrace and the group
 * transactions) beside them. The
 * application binds them at run time (dlopen/dlsym) through the function-pointer types below;
 * VARNEL_DECLARE_ENTRIES(prefix) declares them for direct linking.
 *
 * Conventions
 *   Handle   uint64_t returned by OpenPort; 0 = failure. Handles are opaque, never reused, and private to
 *            the library that issued them. A closed or unknown handle makes every entry fail cleanly
 *            (result 0, status VARNEL_STATUS_BAD_HANDLE).
 *   BOOL     int32_t, non-zero = success.
 *   Status   every entry that takes a status pointer writes it on every call, success or failure (a null
 *            pointer is allowed and ignored):
 *              below 256     a valid status packet arrived; the value is its error byte.
 *              256 or more   the exchange failed; the low byte is 0 and the value says why
 *                            (VARNEL_STATUS_* below).
 *            A reply whose error byte says the device refused the instruction makes the entry fail (result
 *            0) with the error byte as status: under Protocol 1.0 the Range, Checksum or Instruction bit
 *            (mask 0x58), under Protocol 2.0 any error number in bits 0-6 (mask 0x7F). So a read beyond a
 *            device's table returns 0 with status 8 (Protocol 1.0) or 4 (Protocol 2.0). The alarm bits
 *            (Protocol 1.0: voltage, angle, heat, overload; Protocol 2.0: the alert bit 7) come with a
 *            successful result and the data.
 *   Values   multi-byte values are little-endian, as on the devices.
 *
 * Reply time-out
 *   A transaction waits for its reply until
 *       (wire time of the request + wire time of the expected reply) + 0.508 ms + offset + 1 ms
 *   after the request has been handed to the port, where the wire time is 10 bits per byte at the port's
 *   current rate, 0.508 ms is the longest return delay a device can be set to (Return Delay Time 254 in
 *   units of 2 us, under both protocols), the offset is the value given to SetTimeOutOffset (0 after
 *   OpenPort) and 1 ms is the margin for the scheduling of the calling process. A Protocol 2.0 reply whose
 *   header announces stuffing bytes gets their wire time added. So a device answers in time at offset 0
 *   whatever its return delay; the offset is where the caller covers the latency of the serial adapter.
 *   Nothing waits longer, and no entry burns processor time while it waits.
 *
 * Threads
 *   Every entry may be called from any thread. Calls on one handle run one transaction at a time; handles
 *   are independent of each other.
 *
 * Stale input
 *   Bytes that arrived before a transaction starts are discarded. A reply is taken only from the addressed
 *   ID, only with the expected shape (the reply length of the instruction sent; a refusal without data),
 *   and only when it ended no earlier than the request and the reply could have crossed the line (their
 *   wire time from the moment the request was handed to the port, less 1/16 for a fast device clock): a
 *   reply that came sooner was sent for an earlier request and is set aside (when it was the only fitting
 *   one, the status is VARNEL_STATUS_TOO_EARLY rather than the time-out). When several fitting replies
 *   arrive together, the last counts, as a left-over reply comes before the fresh one. After a transaction to an ID got no valid reply, the next one to
 *   the same ID first waits until one more reply window has passed since the failure, discarding what
 *   arrives, so that a reply late by up to a window is not taken for the new request. (Protocol 1.0 and
 *   2.0 replies carry no sequence number: a reply later than that, to an identical request, cannot be told
 *   from the answer and is bounded only by keeping the offset above the line's real latency.)
 */
#ifndef VARNEL_VARNEL_H
#define VARNEL_VARNEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Library files (in the application's folder) and entry prefixes, by generation. */
#define VARNEL_FILE_SUFFIX "_x64.so"
#define VARNEL_BASE_NAME_GEN1 "varnel"
#define VARNEL_BASE_NAME_GEN2 "varnel2"
#define VARNEL_BASE_NAME_GEN3 "varnel2p"
#define VARNEL_PREFIX_GEN1 "VN_"
#define VARNEL_PREFIX_GEN2 "VN2_"
#define VARNEL_PREFIX_GEN3 "VN2P_"

/* Status words of a failed exchange (>= 256, low byte 0). */
#define VARNEL_STATUS_TIMEOUT 0x0100u          /* no reply within the time-out */
#define VARNEL_STATUS_CHECKSUM 0x0200u         /* a reply with a wrong checksum (1.0) or CRC (2.0) */
#define VARNEL_STATUS_WRONG_ID 0x0300u         /* only replies from other IDs arrived */
#define VARNEL_STATUS_TRUNCATED 0x0400u        /* a reply began but did not complete in time */
#define VARNEL_STATUS_MALFORMED 0x0500u        /* length field beyond the expected reply, broken stuffing */
#define VARNEL_STATUS_SHORT_DATA 0x0600u       /* the addressed device sent another data length than asked */
#define VARNEL_STATUS_INVALID_ARGUMENT 0x0700u /* null buffer, length or address out of the protocol's range */
#define VARNEL_STATUS_BAD_HANDLE 0x0800u       /* unknown or closed handle */
#define VARNEL_STATUS_IO_ERROR 0x0900u         /* the port failed (write error, line hung up) */
#define VARNEL_STATUS_INTERNAL 0x0A00u         /* unexpected failure inside the library (out of memory) */
#define VARNEL_STATUS_TOO_EARLY 0x0B00u        /* the only fitting reply ended sooner than the line can carry it */
#define VARNEL_STATUS_UNSUPPORTED 0x0C00u      /* the protocol has no such group instruction */

/* The longest return delay a device can be set to (254 units of 2 us), added to every reply time-out. */
#define VARNEL_MAX_RETURN_DELAY_US 508
/* Reply time-out margin added to the wire times, the return delay and the offset, in microseconds. */
#define VARNEL_TIMEOUT_MARGIN_US 1000

/* Ping2 writes records of this size: byte 0 the responding ID; bytes 1-2 its model number (little-endian)
 * under Protocol 2.0, 0 under Protocol 1.0. */
#define VARNEL_PING2_RECORD_SIZE 3

/* Instruction numbers for TxPacket. */
#define VARNEL_INST_PING 0x01
#define VARNEL_INST_READ 0x02
#define VARNEL_INST_WRITE 0x03
#define VARNEL_INST_REG_WRITE 0x04
#define VARNEL_INST_ACTION 0x05
#define VARNEL_INST_FACTORY_RESET 0x06
#define VARNEL_INST_SYSTEM_WRITE 0x0D /* parameters: VARNEL_SYSTEM_WRITE_BLOCK */
#define VARNEL_INST_SYNC_WRITE 0x83
#define VARNEL_INST_BULK_READ 0x92
#define VARNEL_INST_SYNC_READ 0x82  /* Protocol 2.0 */
#define VARNEL_INST_BULK_WRITE 0x93 /* Protocol 2.0 */
#define VARNEL_INST_FAST_SYNC_READ 0x8A /* Protocol 2.0, the models that have it */
#define VARNEL_INST_FAST_BULK_READ 0x9A /* Protocol 2.0, the models that have it */

/* The parameter block of the system write, which makes a device restart its software: a code byte followed
 * by the eight ASCII bytes "SYSRESET". The same block serves every device and both protocols. */
#define VARNEL_SYSTEM_WRITE_BLOCK {0xA5, 'S', 'Y', 'S', 'R', 'E', 'S', 'E', 'T'}
#define VARNEL_SYSTEM_WRITE_BLOCK_SIZE 9

typedef uint64_t VarnelHandle;
typedef int32_t VarnelBool;

/*
 * OpenPort(path, baudrate): opens a serial port by device path ("/dev/ttyUSB0", a virtual bus's path) for
 *   exclusive use, raw 8N1, at any rate from 200 to 10500000 bps (the kernel's arbitrary-rate interface, so
 *   57143 or 117647 are set as they are), low-latency mode where the driver offers it. Returns the handle,
 *   or 0 when the port cannot be opened, is in use, or refuses the rate. A port in use keeps the settings
 *   its holder gave it. A name with a scheme ("xyz://...") asks for the transport of that scheme; a scheme
 *   no transport serves opens nothing.
 * ClosePort(h): releases the port; accepted for a handle already closed.
 * SetBaudrate(h, baudrate): non-zero when the port now runs at the new rate; 0 leaves the old rate.
 * SetTimeOutOffset(h, ms): the offset of the reply time-out from now on; negative values count as 0,
 *   values above 60000 as 60000.
 * Active(h): non-zero only while the port opened by h is open and its line has not hung up.
 */

/*
 * TxPacket(h, id, instruction, params, count, status): sends one instruction packet; the library adds the
 *   header, length and checksum/CRC (and the stuffing of Protocol 2.0). Discards stale input first.
 *   Non-zero = sent (status 0). count may be 0 with params null.
 * RxPacket(h, buffer, capacity, count, timeoutMs, status): waits for one status packet and copies it raw,
 *   from its first header byte, as it was on the line (Protocol 2.0 with its stuffing):
 *       Protocol 1.0:  FF FF ID LEN ERR data... CHK        ID at byte 2, error at byte 4
 *       Protocol 2.0:  FF FF FD 00 ID LENL LENH 55 ERR data... CRCL CRCH   ID at byte 4, error at byte 8
 *   Non-zero = a valid packet arrived (from whatever ID; the caller checks it); *count := its size in bytes
 *   and status := its error byte. It waits at most timeoutMs milliseconds (timeoutMs <= 0: the reply
 *   time-out rule for a packet of capacity bytes). On failure *count := 0. A packet larger than capacity
 *   is not taken (status VARNEL_STATUS_MALFORMED when nothing else arrived).
 */

/*
 * Register access. Address: 0..255 under Protocol 1.0, 0..65535 under Protocol 2.0. ReadBlockData succeeds
 * only when all length bytes from the address arrived; the buffer is written only on success. Length:
 *   1..253 bytes (read) and 1..252 (write) under Protocol 1.0; 1..65531 (read) and 1..65530 (write,
 *   less its stuffing bytes) under Protocol 2.0. Anything else fails with VARNEL_STATUS_INVALID_ARGUMENT.
 * Writes to the broadcast ID 254 expect no reply and succeed with status 0 once sent.
 */

/*
 * Ping(h, id, status): non-zero when the device with that ID answered.
 * Ping2(h, count, records, status): finds every device on the bus.
 *   On entry *count is the number of records the buffer holds (at most 256); on return the number written.
 *   Protocol 2.0: one broadcast ping; replies are collected for the window 253 devices need (each slot the
 *     wire time of a 14-byte status packet plus 3 ms) plus the offset and margin. The whole window is
 *     listened to; the first *count IDs are recorded, each once (its first reply counts).
 *   Protocol 1.0, which has no broadcast reply: a ping of each ID from 0 to min(*count, 254) - 1 with the
 *     ordinary reply time-out.
 *   Record i is bytes 3i..3i+2 (VARNEL_PING2_RECORD_SIZE). Non-zero when at least one device answered
 *   (status 0, or the alarm bits the replies carried); 0 with status VARNEL_STATUS_TIMEOUT when none did.
 */

/*
 * WriteSyncData(h, address, length, data, deviceCount, status): one sync write (broadcast, no reply) of
 *   length bytes at address to deviceCount devices. data holds deviceCount records of (1 + length) bytes:
 *   the device ID followed by its length bytes. Non-zero = sent (status 0).
 * Reset(h, id, status): factory reset of all parameters (Protocol 2.0: reset parameter 0xFF, ID and rate
 *   included). Non-zero when the device accepted it; it then restarts with its factory ID and rate.
 */

/*
 * Packet trace (the optional entry SetTrace).
 *
 * SetTrace(h, callback, context): from now on every byte this handle sends and receives is reported to
 *   callback(context, event), and so is the outcome of every transaction; a null callback ends the trace.
 *   Non-zero when accepted (0 for an unknown handle). The callback runs on the thread that called the
 *   entry, inside the handle's transaction: it must return quickly and must not call entries of the same
 *   handle. Event bytes are valid during the call only. Without a trace nothing is recorded or copied.
 *
 * Events of one transaction, in order: DISCARDED (stale bytes dropped before the request, or while a late
 *   reply window of the same ID is waited out), SENT (the request packet exactly as written), RECEIVED (the
 *   bytes read from the line, as they came, one event per read: a reply may come in several pieces and
 *   noise comes as it is), then OUTCOME (the status word of the transaction as the entry reports it,
 *   and its round trip from the request's hand-over to the port until the outcome was known). TxPacket
 *   and RxPacket are one transaction each; a broadcast is one whose OUTCOME follows its SENT directly.
 *   Times are CLOCK_MONOTONIC microseconds.
 */
#define VARNEL_TRACE_SENT 1
#define VARNEL_TRACE_RECEIVED 2
#define VARNEL_TRACE_DISCARDED 3
#define VARNEL_TRACE_OUTCOME 4

typedef struct VarnelTraceEvent {
    uint64_t timeUs;       /* monotonic clock, microseconds */
    int32_t kind;          /* VARNEL_TRACE_* */
    uint16_t status;       /* OUTCOME: the transaction's status word */
    uint8_t id;            /* OUTCOME: the ID the request was addressed to (0xFE broadcast) */
    uint8_t instruction;   /* OUTCOME: the request's instruction */
    uint32_t roundTripUs;  /* OUTCOME: request handed to the port -> outcome known */
    int32_t ok;            /* OUTCOME: the entry's result (non-zero = success) */
    int32_t count;         /* SENT, RECEIVED, DISCARDED: number of bytes */
    const uint8_t* bytes;  /* SENT, RECEIVED, DISCARDED: the bytes */
} VarnelTraceEvent;

typedef void (*VarnelTraceFn)(void* context, const VarnelTraceEvent* event);

/*
 * The seventeen entries, in binding order: X(name, result type, (parameters), (arguments), required).
 * This is the one list of them; the function-pointer types, the declarations, the exported symbols, the
 * libraries' export lists and every binding are generated from it. Reset is the only optional entry.
 */
#define VARNEL_ENTRIES(X)                                                                                       \
    X(OpenPort, VarnelHandle, (const char* path, uint32_t baudrate), (path, baudrate), 1)                       \
    X(ClosePort, void, (VarnelHandle h), (h), 1)                                                               \
    X(SetBaudrate, VarnelBool, (VarnelHandle h, uint32_t baudrate), (h, baudrate), 1)                           \
    X(SetTimeOutOffset, void, (VarnelHandle h, int32_t offsetMs), (h, offsetMs), 1)                            \
    X(Active, VarnelBool, (VarnelHandle h), (h), 1)                                                            \
    X(TxPacket, VarnelBool,                                                                                    \
      (VarnelHandle h, uint8_t id, uint8_t instruction, const uint8_t* params, int32_t count, uint16_t* status), \
      (h, id, instruction, params, count, status), 1)                                                          \
    X(RxPacket, VarnelBool,                                                                                    \
      (VarnelHandle h, uint8_t* buffer, int32_t capacity, int32_t* count, int32_t timeoutMs, uint16_t* status), \
      (h, buffer, capacity, count, timeoutMs, status), 1)                                                      \
    X(ReadByteData, VarnelBool, (VarnelHandle h, uint8_t id, uint16_t address, uint8_t* value, uint16_t* status), \
      (h, id, address, value, status), 1)                                                                      \
    X(WriteByteData, VarnelBool, (VarnelHandle h, uint8_t id, uint16_t address, uint8_t value, uint16_t* status), \
      (h, id, address, value, status), 1)                                                                      \
    X(ReadWordData, VarnelBool, (VarnelHandle h, uint8_t id, uint16_t address, uint16_t* value, uint16_t* status), \
      (h, id, address, value, status), 1)                                                                      \
    X(WriteWordData, VarnelBool,                                                                               \
      (VarnelHandle h, uint8_t id, uint16_t address, uint16_t value, uint16_t* status),                        \
      (h, id, address, value, status), 1)                                                                      \
    X(ReadBlockData, VarnelBool,                                                                               \
      (VarnelHandle h, uint8_t id, uint16_t address, uint8_t* buffer, int32_t length, uint16_t* status),       \
      (h, id, address, buffer, length, status), 1)                                                             \
    X(WriteBlockData, VarnelBool,                                                                              \
      (VarnelHandle h, uint8_t id, uint16_t address, const uint8_t* buffer, int32_t length, uint16_t* status), \
      (h, id, address, buffer, length, status), 1)                                                             \
    X(Ping, VarnelBool, (VarnelHandle h, uint8_t id, uint16_t* status), (h, id, status), 1)                    \
    X(Ping2, VarnelBool, (VarnelHandle h, int32_t* count, uint8_t* records, uint16_t* status),                 \
      (h, count, records, status), 1)                                                                          \
    X(WriteSyncData, VarnelBool,                                                                               \
      (VarnelHandle h, uint16_t address, int32_t length, const uint8_t* data, int32_t deviceCount,             \
       uint16_t* status),                                                                                      \
      (h, address, length, data, deviceCount, status), 1)                                                      \
    X(Reset, VarnelBool, (VarnelHandle h, uint8_t id, uint16_t* status), (h, id, status), 0)

/*
 * Group transactions (the optional entries SyncReadData, BulkReadData, FastSyncReadData, FastBulkReadData
 * and BulkWriteData): one broadcast request for several devices. (The sync write of both protocols is
 * WriteSyncData above.)
 *
 * SyncReadData(h, address, length, ids, deviceCount, data, statuses, status): Protocol 2.0 Sync Read of
 *   length bytes at address from deviceCount devices (ids, each at most once). The devices answer one
 *   after another in the order listed; device i's bytes go to data[i * length ...]. Under Protocol 1.0,
 *   which has no sync read, it fails with VARNEL_STATUS_UNSUPPORTED.
 * BulkReadData(h, items, itemCount, data, statuses, status): Bulk Read of both protocols: item i reads
 *   items[i].length bytes at items[i].address of device items[i].id (each ID at most once); the bytes go
 *   to data one item after another, in the order listed. Under Protocol 1.0 (the MX series has it) the
 *   address is 0..255 and the length 1..253.
 * BulkWriteData(h, items, itemCount, data, status): Protocol 2.0 Bulk Write (broadcast, no reply) of each
 *   item's bytes, taken from data one item after another. Non-zero = sent. Protocol 1.0:
 *   VARNEL_STATUS_UNSUPPORTED.
 *
 * FastSyncReadData and FastBulkReadData (same parameters as SyncReadData and BulkReadData): Protocol 2.0 Fast
 *   Sync Read (0x8A) and Fast Bulk Read (0x9A), for the models and firmware that have them. The devices
 *   answer with one status packet to the broadcast ID that carries every device's part in the order listed
 *   (FF FF FD 00 FE LEN(2) 55, then per device: error, ID, its data, CRC; each part's CRC runs over the
 *   packet from its first byte, so the last one is the packet's CRC; no stuffing). Each part is checked by
 *   its ID and CRC. The devices whose part was not taken (a device without the fast reads, a silent or
 *   damaged part, a reply without its header) are read again at once, in the same call, by a plain Sync
 *   Read or Bulk Read; a refusal stands. Statuses and result then follow the rules below. Protocol 1.0:
 *   VARNEL_STATUS_UNSUPPORTED.
 *
 * The replies of a group read are checked one by one, by the rules of a single read: statuses[i] (an
 *   array of deviceCount or itemCount words, may be null) is device i's status word and its data slot is
 *   written only when its reply was taken; a device that does not answer, or whose reply is damaged,
 *   leaves its slot as it was while the others keep theirs. The result is non-zero when every device's
 *   reply was taken, with status the alarm bits of all replies together; otherwise 0, with status the
 *   status word of the first device that failed (an unknown handle writes status only). Arguments out of range (no device, a repeated ID, the
 *   broadcast ID, a length beyond a single read's) fail with VARNEL_STATUS_INVALID_ARGUMENT for every
 *   device, before anything is sent.
 * Reply time-out: the wire time of the request and every reply, the longest return delay for each device,
 *   the offset and the margin. After a group read in which a device failed, the next group read first
 *   lets one more such window pass, so that a late reply is not taken for the new request.
 */
typedef struct VarnelBulkItem {
    uint8_t id;
    uint8_t reserved; /* 0 */
    uint16_t address;
    uint16_t length;
} VarnelBulkItem;

/*
 * LineInfo(h, info) (an optional entry): what the line under h knows of itself. Non-zero for a known
 *   handle. roundTripKnown is non-zero for a line that measures what it adds to a reply (a network line:
 *   the server's round trip, or more where the recent replies needed more) and roundTripUs is that time,
 *   already added to every reply window; 0 for a local port, whose adapter's latency is the system's to
 *   tell. fault is why the line ended, NUL-terminated ("the server closed the connection"); empty while it
 *   works or where the line cannot tell.
 */
#define VARNEL_LINE_FAULT_SIZE 256
typedef struct VarnelLineInfo {
    int32_t roundTripKnown;
    uint32_t roundTripUs;
    char fault[VARNEL_LINE_FAULT_SIZE];
} VarnelLineInfo;

/*
 * Optional entries beside the seventeen, in the same form (required is always 0). A library without them
 * binds as before; the application then has no packet trace.
 */
#define VARNEL_EXTRA_ENTRIES(X)                                                                                 \
    X(SetTrace, VarnelBool, (VarnelHandle h, VarnelTraceFn callback, void* context), (h, callback, context), 0) \
    X(LineInfo, VarnelBool, (VarnelHandle h, VarnelLineInfo* info), (h, info), 0)                             \
    X(SyncReadData, VarnelBool,                                                                                \
      (VarnelHandle h, uint16_t address, int32_t length, const uint8_t* ids, int32_t deviceCount, uint8_t* data, \
       uint16_t* statuses, uint16_t* status),                                                                  \
      (h, address, length, ids, deviceCount, data, statuses, status), 0)                                       \
    X(BulkReadData, VarnelBool,                                                                                \
      (VarnelHandle h, const VarnelBulkItem* items, int32_t itemCount, uint8_t* data, uint16_t* statuses,      \
       uint16_t* status),                                                                                      \
      (h, items, itemCount, data, statuses, status), 0)                                                        \
    X(FastSyncReadData, VarnelBool,                                                                            \
      (VarnelHandle h, uint16_t address, int32_t length, const uint8_t* ids, int32_t deviceCount, uint8_t* data, \
       uint16_t* statuses, uint16_t* status),                                                                  \
      (h, address, length, ids, deviceCount, data, statuses, status), 0)                                       \
    X(FastBulkReadData, VarnelBool,                                                                            \
      (VarnelHandle h, const VarnelBulkItem* items, int32_t itemCount, uint8_t* data, uint16_t* statuses,      \
       uint16_t* status),                                                                                      \
      (h, items, itemCount, data, statuses, status), 0)                                                        \
    X(BulkWriteData, VarnelBool,                                                                               \
      (VarnelHandle h, const VarnelBulkItem* items, int32_t itemCount, const uint8_t* data, uint16_t* status), \
      (h, items, itemCount, data, status), 0)

/* Every entry a library of this build exports: the seventeen, then the extra ones. */
#define VARNEL_ALL_ENTRIES(X) VARNEL_ENTRIES(X) VARNEL_EXTRA_ENTRIES(X)

/* Function-pointer types for binding at run time: VarnelOpenPortFn, VarnelClosePortFn, ... */
#define VARNEL_FN_TYPE_(name, result, params, args, required) typedef result(*Varnel##name##Fn) params;
VARNEL_ALL_ENTRIES(VARNEL_FN_TYPE_)
#undef VARNEL_FN_TYPE_

#define VARNEL_CONCAT_(a, b) a##b
#define VARNEL_CONCAT(a, b) VARNEL_CONCAT_(a, b)

/* The operation names in binding order, and how many there are. */
#define VARNEL_NAME_(name, result, params, args, required) #name,
#define VARNEL_OPERATION_NAMES VARNEL_ENTRIES(VARNEL_NAME_)
#define VARNEL_COUNT_(name, result, params, args, required) +1
#define VARNEL_OPERATION_COUNT (0 VARNEL_ENTRIES(VARNEL_COUNT_))

/* The extra entries' names. */
#define VARNEL_EXTRA_NAMES VARNEL_EXTRA_ENTRIES(VARNEL_NAME_)

/* Declares every entry of one library: define VARNEL_DECLARE_PREFIX (e.g. VN2_) first. */
#define VARNEL_DECLARE_(name, result, params, args, required) result VARNEL_CONCAT(VARNEL_DECLARE_PREFIX, name) params;
#define VARNEL_DECLARE_ENTRIES() VARNEL_ALL_ENTRIES(VARNEL_DECLARE_)

#ifdef __cplusplus
}
#endif

#endif /* VARNEL_VARNEL_H */
