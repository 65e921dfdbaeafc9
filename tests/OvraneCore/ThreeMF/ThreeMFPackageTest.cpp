// 3MF packages written by the test with libzip, read back the way the application's 3MF
// code does: entries through ZipArchive, then the settings, metadata and thumbnail readers.
#include "Formats/ThreeMFDetails.h"
#include "Formats/ThreeMFModelReader.h"
#include "Formats/ThreeMFSettingsReader.h"
#include "Formats/ThreeMFThumbnail.h"
#include "Formats/ZipDirectoryReader.h"
#include "Zip/ZipArchive.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <zip.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Files = std::vector<std::pair<const char*, QByteArray>>;

// Writes the files in the order given, which the tests rely on when they compare listings. Each
// call writes model.3mf in `dir`, replacing one already there.
QString writePackage(const QTemporaryDir& dir, const Files& files)
{
    const QString path = dir.filePath(QStringLiteral("model.3mf"));
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, data] : files) {
        // The last argument, 0, leaves the bytes with the caller: libzip keeps the pointer and
        // reads through it in zip_close, so `files` must live until then. A list written in the
        // call itself does, as it lasts to the end of that full expression.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        EXPECT_GE(zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8), 0);
    }
    // Nothing is compressed or written before this call, so errors with the data or the disk show
    // up here.
    EXPECT_EQ(zip_close(archive), 0);
    return path;
}

QByteArray encoded(const QImage& image, const char* format, QImageIOHandler::Transformations transformation = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// Data that does not decode gives a null image and a size of 0 × 0, which fails the comparison
// with the size expected.
QSize pngSize(const QByteArray& png)
{
    return QImage::fromData(png, "png").size();
}

} // namespace

// Follows one package through the whole chain: the archive's entries, the settings and model
// readers, the details built from both, then the choice and scaling of a thumbnail. Two of the
// settings files give a layer height, so that the precedence between them shows.
TEST(ThreeMFPackage, SettingsMetadataAndThumbnailFromAPackage)
{
    QImage plate(40, 20, QImage::Format_RGB32);
    plate.fill(Qt::red);
    const QByteArray model = R"(<?xml version="1.0" encoding="UTF-8"?>
<model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">
 <metadata name="Title">Cale &amp;amp; support</metadata>
 <resources><object id="1"/></resources><build><item objectid="1"/></build></model>)";
    const QTemporaryDir dir;
    const QString path = writePackage(dir, {
        {"3D/3dmodel.model", model},
        {"Metadata/Slic3r_PE.config", "; layer_height = 0.2\n; nozzle_diameter = 0.4,0.4\n; temperature = 215\n"},
        {"Metadata/project_settings.config", R"({"layer_height": "0.28", "enable_support": "1", "filament_type": ["PLA", "PLA"]})"},
        {"Metadata/print.ini", "[print]\nfill_density = 20%\n"},
        {"Metadata/top_1.png", encoded(plate, "png")},
        {"Metadata/plate_1.png", encoded(plate, "png")},
    });
    auto archive = ZipArchive::open(path);
    ASSERT_TRUE(archive) << archive.error().description().toStdString();

    std::vector<ThreeMFDetailEntry> settings;
    for (const ZipArchive::Entry& entry : archive->entries()) {
        if (!entry.name().startsWith("Metadata/") || entry.name().endsWith(".png"))
            continue;
        const auto bytes = archive->read(entry, 16 * 1024 * 1024);
        ASSERT_TRUE(bytes);
        // "Metadata/" is 9 characters long, so the reader gets the bare file name, which later
        // labels the settings that were not recognised. The last argument is what remains of one
        // allowance shared by all the files: each file's entries reduce what the next may add.
        const auto found = ThreeMFSettingsReader::entries(*bytes, entry.name().mid(9),
                                                          ThreeMFSettingsReader::maxEntries - int(settings.size()));
        settings.insert(settings.end(), found.begin(), found.end());
    }
    const auto modelBytes = archive->read(*archive->entry("3D/3dmodel.model"), 1 << 20);
    ASSERT_TRUE(modelBytes);
    const auto info = ThreeMFModelReader::read(*modelBytes);
    ASSERT_TRUE(info);
    const ThreeMFDetails details(info->unit, info->objectCount, info->buildItemCount, info->metadata, settings, {});
    EXPECT_EQ(details.objectCount, 1);
    ASSERT_EQ(details.modelMetadata.size(), 1u);
    // The title is escaped twice in the XML: parsing leaves one entity, which the metadata
    // cleaning then turns into the plain sign.
    EXPECT_EQ(details.modelMetadata[0].value, "Cale & support");
    QStringList recognised;
    for (const auto& entry : details.recognizedSettings)
        recognised.append(entry.id + "=" + entry.value);
    // The order is not the files' own: nozzle diameter comes before layer height, though
    // layer_height is written first. The first file read wins, so 0.2 stays and 0.28 does not
    // replace it. The filament list with PLA twice collapses to one PLA, while the nozzle text
    // 0.4,0.4 stays as written, and "1" for supports reads as Oui.
    EXPECT_EQ(recognised, (QStringList{"nozzleDiameter=0.4,0.4", "layerHeight=0.2", "infill=20%", "filament=PLA",
                                       "nozzleTemperature=215", "supports=Oui"}));
    // The layer height that lost, 0.28, is kept here under the name of its file instead of being
    // dropped.
    ASSERT_EQ(details.otherSettings.size(), 1u);
    EXPECT_EQ(details.otherSettings[0].label, "project_settings.config.layer_height");

    // The directory lister sees the same files as libzip.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto listed = ZipDirectoryReader::entries(file.readAll());
    ASSERT_TRUE(listed);
    // The loop indexes both lists with one counter, so a difference in length has to end the test
    // first.
    ASSERT_EQ(listed->size(), archive->entries().size());
    for (std::size_t i = 0; i < listed->size(); ++i) {
        EXPECT_EQ((*listed)[i].path, archive->entries()[i].name());
        EXPECT_EQ(std::uint64_t((*listed)[i].byteCount), archive->entries()[i].uncompressedSize);
    }

    const auto chosen = ThreeMFThumbnail::preferredEntry(archive->entryNames());
    // top_1.png comes earlier in the package but is passed over for the plate's picture.
    ASSERT_EQ(chosen, "Metadata/plate_1.png");
    const auto image = archive->read(*archive->entry(*chosen), ThreeMFThumbnail::maxImageBytes);
    ASSERT_TRUE(image);
    const auto png = ThreeMFThumbnail::pngThumbnail(*image, 10);
    ASSERT_TRUE(png);
    // The bound of 10 applies to the longer side: 40 × 20 is divided by 4, which gives 10 × 5.
    EXPECT_EQ(pngSize(*png), QSize(10, 5));
}

TEST(ZipArchive, LimitsAndErrors)
{
    const QTemporaryDir dir;
    const QString path = writePackage(dir, {{"big.bin", QByteArray(100'000, 'a')}});
    auto archive = ZipArchive::open(path);
    ASSERT_TRUE(archive);
    const ZipArchive::Entry entry = archive->entries().at(0);
    // The limit is inclusive: an entry of 100,000 bytes passes at 100,000 and is refused at
    // 99,999.
    EXPECT_TRUE(archive->read(entry, 100'000));
    const auto refused = archive->read(entry, 99'999);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ZipArchive::Error::Kind::entryTooLarge);
    // A declared size that lies low stops inflating there (a zip bomb cannot grow into the
    // caller's limit): the entry is too large, whatever the limit.
    ZipArchive::Entry lying = entry;
    lying.uncompressedSize = 10;
    // One limit is below the real 100,000 bytes and the other, 512 MiB, far above, so the declared
    // 10 bytes must be what stops the read in the second case.
    for (const std::uint64_t limit : {std::uint64_t(50'000), std::uint64_t(512) << 20}) {
        const auto stopped = archive->read(lying, limit);
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().kind, ZipArchive::Error::Kind::entryTooLarge);
    }

    // With no entries allowed, the single one in the package is already too many.
    EXPECT_EQ(ZipArchive::open(path, 0).error().kind, ZipArchive::Error::Kind::tooManyEntries);
    EXPECT_EQ(ZipArchive::open(dir.filePath("missing.3mf")).error().kind, ZipArchive::Error::Kind::notReadable);
    QFile notZip(dir.filePath("text.3mf"));
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    notZip.write("pas une archive");
    // QFile buffers its writes; closing puts the text on disk before the archive code opens the
    // same path.
    notZip.close();
    const auto error = ZipArchive::open(notZip.fileName());
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().kind, ZipArchive::Error::Kind::notAnArchive);
    EXPECT_TRUE(error.error().description().contains("text.3mf"));
}

TEST(ThreeMFThumbnail, PreferredEntry)
{
    // A file named thumbnail.png wins in any letter case, in Metadata or at the root. Plates come
    // next, the small version only when it is alone, and plate_2 goes before plate_10, unlike in
    // plain text order. Names starting with top_ or pick_ are passed over, even where top_ begins
    // a folder's name, and so is a PNG in the 3D folder.
    const struct {
        QStringList paths;
        std::optional<QString> chosen;
    } rows[] = {
        {{"Metadata/plate_1.png", "METADATA/Thumbnail.PNG"}, "METADATA/Thumbnail.PNG"},
        {{"Metadata/plate_1.png", "Thumbnail.png"}, "Thumbnail.png"},
        {{"Metadata/plate_1_small.png", "Metadata/plate_1.png"}, "Metadata/plate_1.png"},
        {{"Metadata/plate_1_small.png"}, "Metadata/plate_1_small.png"},
        {{"Metadata/top_1.png", "Metadata/pick_1.png"}, std::nullopt},
        {{"Metadata/plate_10.png", "Metadata/plate_2.png"}, "Metadata/plate_2.png"},
        {{"Metadata/b.jpg", "Metadata/a.png"}, "Metadata/a.png"},
        {{"Metadata/photo.jpeg", "3D/thumb.png"}, std::nullopt},
        {{"Metadata/top_views/x.png", "Metadata/sub/long_name.png"}, "Metadata/sub/long_name.png"},
        {{}, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ThreeMFThumbnail::preferredEntry(row.paths), row.chosen) << row.paths.join(",").toStdString();
}

TEST(ThreeMFThumbnail, ScalesBoundsAndTurnsUpright)
{
    QImage large(4000, 3000, QImage::Format_RGB32);
    large.fill(Qt::blue);
    const QByteArray png = encoded(large, "png");
    const auto thumbnail = ThreeMFThumbnail::pngThumbnail(png, 512);
    ASSERT_TRUE(thumbnail);
    // The longer side goes from 4000 to 512, and the other follows in proportion: 3000 × 512 /
    // 4000 = 384.
    EXPECT_EQ(pngSize(*thumbnail), QSize(512, 384));

    // A small image keeps its size; exactly 8 MiB is accepted and one byte more refused.
    QImage small(30, 10, QImage::Format_RGB32);
    small.fill(Qt::green);
    QByteArray padded = encoded(small, "png");
    // The zeros follow the PNG's last chunk, where the decoder has already finished, so only the
    // byte count changes and the picture stays readable.
    padded.append(QByteArray(ThreeMFThumbnail::maxImageBytes - padded.size(), '\0'));
    const auto kept = ThreeMFThumbnail::pngThumbnail(padded, 512);
    ASSERT_TRUE(kept);
    EXPECT_EQ(pngSize(*kept), QSize(30, 10));
    EXPECT_FALSE(ThreeMFThumbnail::pngThumbnail(padded + '\0', 512));

    // The EXIF orientation of a JPEG is applied: a landscape image stored turned shows upright.
    // Qt writes no EXIF, so an APP1 segment with orientation 6 (turn 90° clockwise) goes in.
    QByteArray turned = encoded(small, "jpeg");
    // Offset 2 is just after the JPEG's start marker. The length is given, 36 in all, because the
    // zero bytes would otherwise end the string early; the segment's own length field holds 0x22,
    // or 34, as it leaves out the two marker bytes. The literal is split before "Exif" so that the
    // hex escape does not take in the E.
    turned.insert(2, QByteArray("\xFF\xE1\x00\x22" "Exif\0\0" "II*\0\x08\0\0\0" "\x01\0"
                                "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0" "\0\0\0\0",
                                4 + 6 + 8 + 2 + 12 + 4));
    QByteArray turnedCopy = turned;
    QBuffer turnedBuffer(&turnedCopy);
    // Shows that Qt understands the inserted segment; otherwise a failure below could come from
    // the test's own bytes. The reader works on a copy.
    ASSERT_EQ(QImageReader(&turnedBuffer, "jpeg").transformation(), QImageIOHandler::TransformationRotate90);
    const auto upright = ThreeMFThumbnail::pngThumbnail(turned, 512);
    ASSERT_TRUE(upright);
    // The 30 × 10 picture turned by a quarter becomes 10 × 30; it is not enlarged to the bound of
    // 512.
    EXPECT_EQ(pngSize(*upright), QSize(10, 30));

    EXPECT_FALSE(ThreeMFThumbnail::pngThumbnail("GIF89a....", 64));
    EXPECT_FALSE(ThreeMFThumbnail::pngThumbnail(QByteArray("\x89PNG\r\n\x1A\n garbage", 18), 64));
}

TEST(ThreeMFThumbnail, HugeDeclaredImageIsRefusedBeforeDecoding)
{
    // A one-bit image of 6000 × 6000 pixels: a PNG of a few kilobytes, whose pixels at four
    // bytes each would take 144 MB, above the limit. Qt's own allocation limit is lifted for
    // the test, so that the image would decode: only the thumbnail's limit refuses it.
    const int qtLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1024);
    QImage mono(6000, 6000, QImage::Format_Mono);
    mono.fill(0);
    QByteArray png = encoded(mono, "png");
    // The file must be within the byte limit, or the refusal below could come from that check and
    // prove nothing about the pixels.
    ASSERT_LT(png.size(), ThreeMFThumbnail::maxImageBytes);
    QBuffer buffer(&png);
    QImageReader reader(&buffer, "png");
    reader.setScaledSize(QSize(256, 256));
    // size() reports the dimensions declared in the header, whatever scaled size was asked for:
    // 6000 × 6000 × 4 = 144,000,000 bytes. The first factor is widened so that the product is
    // computed in 64 bits.
    EXPECT_GT(std::int64_t(reader.size().width()) * reader.size().height() * 4, ThreeMFThumbnail::maxDecodedBytes);
    EXPECT_FALSE(reader.read().isNull()); // it would decode
    EXPECT_FALSE(ThreeMFThumbnail::pngThumbnail(png, 256));
    // This limit holds for the whole process, so tests run later need the former value back.
    QImageReader::setAllocationLimit(qtLimit);
}
