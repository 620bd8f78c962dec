#pragma once
// The saved settings of a bus: one JSON document (UTF-8, pretty, members in a fixed order, one table row
// per line) holding the format version, the program and version that wrote it (files of earlier versions
// have none), the date, the protocol generation and, per device, its ID, model
// number and name, firmware, the rate it answered at, the control-table image as read (hex, 32 bytes a
// line) and every shown item as the grid shows it (address, caption, storage class, text).
//
// The texts are what a restore types into the grid's editor; the image records what was read and must
// agree with the identity fields. Rows left out of a file are neither compared nor restored.

#include "catalogue/MemMapInfo.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korven::ops {

class DeviceSession;

inline constexpr int kBackupFormatVersion = 1;

struct SavedRow {
    int address = 0;
    std::string caption;
    TItemsDest storage = dsROM;
    std::string text;
};

struct SavedDevice {
    int id = 0;
    std::uint16_t model = 0;
    std::string modelName;
    int firmware = 0;
    std::uint32_t rate = 0;
    std::vector<std::uint8_t> image;  // the table's length
    std::vector<SavedRow> rows;       // ascending address

    const SavedRow* row(int address) const;
    // "device 3 (MX-28 at 57143 bit/s)"
    std::string name() const;
};

struct BackupFile {
    int version = kBackupFormatVersion;
    std::string writer;  // "Korven Configurator 0.2.0"; empty: not recorded, and not written
    std::string date;    // ISO 8601, UTC
    int generation = 1;
    std::vector<SavedDevice> devices;
};

// What a device read whole becomes in the file.
SavedDevice SaveDevice(const DeviceSession& device, int id, std::uint32_t rate);

// The current time as the file's date text.
std::string BackupDateNow();

// A file about to be filled: dated now, written by this build, for the generation.
BackupFile NewBackupFile(int generation);

std::string FormatBackupFile(const BackupFile& file);

// A file that cannot be used; the message names the device and the field.
class BackupFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads and checks everything: version, generation, every device's model against the catalogue, the
// image length and identity bytes, every row against its model's table, and that every writable row's
// text parses under the edit rules. Throws BackupFileError.
BackupFile ParseBackupFile(std::string_view text);
BackupFile ReadBackupFile(const std::filesystem::path& path);

// Writes the file so that the path holds either the old or the complete new content. Throws
// BackupFileError naming the path.
void WriteBackupFile(const std::filesystem::path& path, const BackupFile& file);

}  // namespace korven::ops
