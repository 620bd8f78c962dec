/*
 * Encodes a picture as an uncompressed 24-bit BMP in memory, then writes it out in one call.
 * EncodeBmp builds two headers and the pixel rows through little-endian put helpers; WriteBmp
 * passes the bytes to WriteOutputFile and turns an OutputFileError into a false result with a
 * reason.
 */
#include "monitors/thermal/BmpWriter.h"

#include "app/settings/OutputFile.h"

#include <string_view>

namespace korven::monitors::thermal {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dpi

void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFFu));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) b.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFFu));
}

// The cast keeps the two's complement bits, so a height of -60 is stored as C4 FF FF FF.
void putS32(std::vector<std::uint8_t>& b, std::int32_t v) { put32(b, static_cast<std::uint32_t>(v)); }

}  // namespace

std::vector<std::uint8_t> EncodeBmp(const QImage& picture) {
    if (picture.isNull()) return {};
    // The row loop below reads one 32-bit word per pixel, which Format_RGB32 guarantees; a picture
    // in another format is converted first.
    const QImage rgb =
        picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const auto width = static_cast<std::uint32_t>(rgb.width());
    const auto height = static_cast<std::uint32_t>(rgb.height());
    // A width of 81 needs 243 bytes, rounded up to 244; a width of 80 needs 240 and gets no
    // padding.
    const std::uint32_t stride = (width * 3 + 3) & ~3u;  // rows padded to whole 32-bit words
    const std::uint32_t pixelBytes = stride * height;
    const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize;

    std::vector<std::uint8_t> b;
    b.reserve(offset + pixelBytes);
    b.push_back('B');
    b.push_back('M');
    // Total file size: for 80 by 60 pixels, 54 + 14400 = 14454.
    put32(b, offset + pixelBytes);
    put32(b, 0);  // reserved
    put32(b, offset);

    put32(b, kInfoHeaderSize);
    putS32(b, rgb.width());
    putS32(b, -rgb.height());  // negative: the first stored row is the top row
    put16(b, 1);               // planes
    put16(b, 24);              // bits per pixel
    put32(b, 0);               // no compression
    put32(b, pixelBytes);
    putS32(b, kPixelsPerMetre);
    putS32(b, kPixelsPerMetre);
    put32(b, 0);  // colours used
    put32(b, 0);  // important colours

    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        for (std::uint32_t x = 0; x < width; ++x) {
            // The lowest byte is blue, so taking bytes from the bottom up gives the order BMP
            // stores; the top byte is dropped.
            const std::uint32_t c = row[x];
            b.push_back(static_cast<std::uint8_t>(c & 0xFFu));          // blue
            b.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFFu));   // green
            b.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFFu));  // red
        }
        for (std::uint32_t pad = width * 3; pad < stride; ++pad) b.push_back(0);
    }
    return b;
}

bool WriteBmp(const QImage& picture, const std::filesystem::path& file, std::string* reason) {
    const std::vector<std::uint8_t> bytes = EncodeBmp(picture);
    // A picture that is not null yields at least the 54 header bytes, so an empty result means
    // null.
    if (bytes.empty()) {
        if (reason != nullptr) *reason = "Cannot write " + file.string() + ": there is no picture yet";
        return false;
    }
    try {
        WriteOutputFile(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const OutputFileError& e) {
        if (reason != nullptr) *reason = e.what();
        return false;
    }
    return true;
}

}  // namespace korven::monitors::thermal
