/*
 * Checks that images become 24-bit BMP data which another reader shows unchanged. One test looks
 * at header fields and the first pixel in the encoded bytes, the next writes files and reads them
 * back through Qt, and the last expects failure for a missing folder and for an empty image. The
 * images with content come from one generated pattern.
 */
#include "monitors/thermal/BmpWriter.h"

#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korven::monitors::thermal::test {
namespace {

// Red depends on x, green on y and blue on both, so a mirrored image, swapped axes or swapped
// channels cannot pass as equal.
QImage pattern(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 37) & 0xFF, (y * 53) & 0xFF, (x * y + 11) & 0xFF));
    return img;
}

// Reads a number stored low byte first. The top byte is shifted as unsigned to keep it out of a
// signed int's sign bit; the final cast then restores negative values such as the height.
std::int32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                     (static_cast<std::uint32_t>(b[at + 3]) << 24));
}

TEST(BmpWriter, HeaderSays24BitTopDown) {
    const std::vector<std::uint8_t> b = EncodeBmp(pattern(80, 60));
    // A row of 80 pixels takes 240 bytes, already a multiple of four, so no padding is counted: 54
    // + 240 * 60 = 14454.
    ASSERT_EQ(b.size(), 54u + 80u * 3u * 60u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), static_cast<std::int32_t>(b.size()));
    EXPECT_EQ(le32(b, 10), 54);
    EXPECT_EQ(le32(b, 18), 80);
    // In BMP a negative height marks rows stored from the top down.
    EXPECT_EQ(le32(b, 22), -60);
    EXPECT_EQ(b[28], 24);
    // The first stored pixel is the top-left one, blue green red.
    const QRgb topLeft = pattern(80, 60).pixel(0, 0);
    EXPECT_EQ(b[54], qBlue(topLeft));
    EXPECT_EQ(b[55], qGreen(topLeft));
    EXPECT_EQ(b[56], qRed(topLeft));
}

TEST(BmpWriter, QtReadsTheFileBackEqualAndUpright) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (QSize size : {QSize(80, 60), QSize(5, 3), QSize(1, 1)}) {  // 5 x 3: rows padded to 16 bytes
        const QImage img = pattern(size.width(), size.height());
        const QString file = dir.filePath(QStringLiteral("frame-%1.bmp").arg(size.width()));
        ASSERT_TRUE(WriteBmp(img, file.toStdString()));
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), "bmp");
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), img) << size.width();
    }
}

TEST(BmpWriter, UnwritablePlaceFails) {
    EXPECT_FALSE(WriteBmp(pattern(80, 60), "/nonexistent-folder/frame.bmp"));
    EXPECT_FALSE(WriteBmp(QImage(), "/tmp/never.bmp"));
}

}  // namespace
}  // namespace korven::monitors::thermal::test
