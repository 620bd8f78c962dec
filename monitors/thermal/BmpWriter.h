#pragma once
// A BMP file of a picture: 24 bits per pixel, rows stored top-down (a negative height in the header),
// which every common reader shows upright.

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korven::monitors::thermal {

// The whole file's bytes; an empty vector for a null picture.
std::vector<std::uint8_t> EncodeBmp(const QImage& picture);

// Writes the file as every output file is written (replaced atomically through symbolic links; a device
// or FIFO written straight through): a failed write leaves an existing picture as it was. False when it
// cannot be written; `reason` then gets the path and the system's reason.
bool WriteBmp(const QImage& picture, const std::filesystem::path& file, std::string* reason = nullptr);

}  // namespace korven::monitors::thermal
