#pragma once
// A BMP file of a picture: 24 bits per pixel, rows stored top-down (a negative height in the header),
// which every common reader shows upright.

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace korven::monitors::thermal {

// The whole file's bytes; an empty vector for a null picture.
std::vector<std::uint8_t> EncodeBmp(const QImage& picture);

// Writes the file; false when it cannot be written (the file is then incomplete or absent).
bool WriteBmp(const QImage& picture, const std::filesystem::path& file);

}  // namespace korven::monitors::thermal
