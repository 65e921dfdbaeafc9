// The PNG encoder's output is decoded by Qt's own reader (libpng), which checks every CRC and
// the zlib stream: what comes back must be the image given, pixel for pixel.
#include "Render/PNGEncoding.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

// Straight-alpha pixels of every kind: clear, half-covered, opaque, in colours that differ by
// channel, so a swapped channel or a shifted row shows.
QImage pattern(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 37) & 255, (y * 53) & 255, (x * y * 7) & 255, (x + 3 * y) % 4 * 85));
    return image.convertToFormat(format);
}

} // namespace

TEST(PNGEncoding, DecodesToTheSameImageWhateverItsSizeFormatAndLevel)
{
    struct Case {
        int width, height;
        QImage::Format format;
        int level;
    };
    for (const Case c : {Case{1, 1, QImage::Format_ARGB32, 1}, Case{3, 5, QImage::Format_ARGB32, PNGEncoding::fastLevel},
                         Case{320, 320, QImage::Format_ARGB32_Premultiplied, PNGEncoding::fastLevel},
                         Case{257, 31, QImage::Format_RGB32, 12}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format << " level " << c.level);
        const QImage image = pattern(c.width, c.height, c.format);
        const auto png = PNGEncoding::encode(image, c.level);
        ASSERT_TRUE(png);
        ASSERT_TRUE(png->startsWith("\x89PNG\r\n\x1a\n"));
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(*png, "PNG"));
        ASSERT_EQ(decoded.size(), image.size());
        // Compared as straight alpha: a premultiplied image's colours are what it shows.
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST(PNGEncoding, AFlatThumbnailIsSmallAndNothingIsMadeOfNoImageOrALevelOutOfRange)
{
    QImage ground(320, 320, QImage::Format_ARGB32_Premultiplied);
    ground.fill(Qt::transparent);
    const auto png = PNGEncoding::encode(ground);
    ASSERT_TRUE(png);
    EXPECT_LT(png->size(), 2000); // 400 KB of pixels
    EXPECT_FALSE(PNGEncoding::encode(QImage()));
    EXPECT_FALSE(PNGEncoding::encode(ground, 0));
    EXPECT_FALSE(PNGEncoding::encode(ground, 13));
}
