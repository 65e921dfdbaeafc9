// The package details and the embedded thumbnail of packages the tests write.
#include "Bookmarks/Bookmark.h"
#include "ThreeMF/ThreeMFPackageDetails.h"

#include "ThreeMFTestPackages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using ThreeMFTestPackages::Entry;

namespace {

// The empty body gives these tests a suite name of their own; the write() they call to put bytes
// in a file and get its path is inherited.
class ThreeMFPackageDetailsTest : public ThreeMFPackageFixture {};

// Encodes a solid blue image of the given size. The buffer writes straight into bytes, so no file
// is needed, and the tests later recognise an image by its size alone.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The replace puts one title element in front of the resources, which is why the details must list
// exactly one model metadata entry. The object, the build item and the unit come from the three
// arguments.
const QByteArray mainModel = ThreeMFTestPackages::model(
    R"(<object id="1"/>)", R"(<item objectid="1"/>)", "inch").replace("<resources>", R"(<metadata name="Title">Cale</metadata><resources>)");

} // namespace

TEST_F(ThreeMFPackageDetailsTest, MetadataSettingsAndFileList)
{
    ThreeMFLimits limits;
    // huge.ini holds 4 + 2000 = 2004 bytes, over this limit of 1000, while the other metadata
    // entries stay far below it.
    limits.maxMetadataFileBytes = 1000;
    const QString path = write(ThreeMFTestPackages::package(mainModel, {
        {"Metadata/settings.config", "; layer_height = 0.2\n"},
        {"Metadata/plate_1.json", R"({"nozzle_diameter": ["0.4"]})"},
        {"Metadata/notes.txt", "not a setting = 1"},
        {"Metadata/huge.ini", "a = " + QByteArray(2000, 'x')},
        {"Metadata/plate_10.png", "x"},
        {"Metadata/plate_2.png", "x"},
    }));
    auto details = ThreeMFPackageDetails::readThreeMFDetails(path, limits);
    ASSERT_TRUE(details) << details.error().description().toStdString();
    EXPECT_EQ(details->unit, QStringLiteral("inch"));
    EXPECT_EQ(details->objectCount, 1);
    EXPECT_EQ(details->buildItemCount, 1);
    ASSERT_EQ(details->modelMetadata.size(), 1u);

    // Both lists are joined into one text, so the checks hold whichever list a setting was sorted
    // into.
    QStringList settingIDs;
    for (const auto& list : {details->recognizedSettings, details->otherSettings})
        for (const ThreeMFDetailEntry& entry : list)
            settingIDs << entry.id + QLatin1Char('=') + entry.value;
    const QString all = settingIDs.join(QLatin1Char(' '));
    // 0.2 comes from a line written as a config comment and 0.4 from a JSON array. The text file
    // has the form of a setting but must not be read as one.
    EXPECT_TRUE(all.contains(QStringLiteral("0.2"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("0.4"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("not a setting"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("xxxx"))) << all.toStdString();

    QStringList paths;
    for (const ThreeMFPackageFile& file : details->packageFiles)
        paths << file.path;
    // Hidden files are left out; digits compare by value, letter case is ignored.
    EXPECT_EQ(paths.size(), 8);
    EXPECT_FALSE(paths.contains(QStringLiteral("_rels/.rels")));
    // Compared as plain text, plate_10 would come first, since 1 sorts before 2; by value, 2 comes
    // before 10.
    EXPECT_LT(paths.indexOf(QStringLiteral("Metadata/plate_2.png")), paths.indexOf(QStringLiteral("Metadata/plate_10.png")));
    EXPECT_LT(paths.indexOf(QStringLiteral("Metadata/notes.txt")), paths.indexOf(QStringLiteral("Metadata/plate_1.json")));
    const auto model = std::find_if(details->packageFiles.begin(), details->packageFiles.end(),
                                    [](const ThreeMFPackageFile& f) { return f.id == QStringLiteral("3D/3dmodel.model"); });
    ASSERT_NE(model, details->packageFiles.end());
    // The size listed is that of the model before it was packed.
    EXPECT_EQ(model->byteCount, mainModel.size());

    // Through a bookmark; a broken package or bookmark gives nothing.
    const auto bookmark = Bookmark::create(QUrl::fromLocalFile(path));
    ASSERT_TRUE(bookmark);
    // No limits are passed on this road, so the comparison is kept to the number of files.
    const auto loaded = ThreeMFPackageDetails::loadThreeMFDetails(*bookmark);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->packageFiles.size(), details->packageFiles.size());
    // This bookmark is valid and its file exists, so the failure has to come from reading the
    // package; the last check fails earlier, at the bookmark itself.
    const auto broken = Bookmark::create(QUrl::fromLocalFile(write("not a zip", QStringLiteral("broken.3mf"))));
    ASSERT_TRUE(broken);
    EXPECT_FALSE(ThreeMFPackageDetails::loadThreeMFDetails(*broken));
    EXPECT_FALSE(ThreeMFPackageDetails::loadThreeMFDetails("not a bookmark"));
}

TEST_F(ThreeMFPackageDetailsTest, ThumbnailFromTheChosenEntryOnly)
{
    // The chosen entry is read; an unsafe listing or a declared 9 MiB gives nothing.
    const QString path = write(ThreeMFTestPackages::package(mainModel, {
        {"Metadata/top_1.png", png(10, 10)}, {"Metadata/plate_1.png", png(400, 200)}}));
    // 400 x 200 is scaled by 0.8 to fit 320, giving 320 x 160. The size also shows that the plate
    // was chosen over the 10 x 10 image written before it.
    const auto thumbnail = ThreeMFPackageDetails::readThreeMFThumbnail(path, 320);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(QImage::fromData(*thumbnail, "PNG").size(), QSize(320, 160));

    // Only the chosen entry is inflated: entries whose deflated data is garbage, before and
    // after it, do not stand in its way.
    const ThreeMFTestPackages::Entry corrupt("Metadata/Slic3r_PE.config", "\xFF\xFF garbage, not deflated", false, 4096,
                                             3, 0100644, 0x0800, std::uint16_t(8));
    // The copy keeps the garbage data and changes the name, so one bad entry stands on either side
    // of the image.
    ThreeMFTestPackages::Entry corruptAfter = corrupt;
    corruptAfter.name = "Metadata/model_settings.config";
    const QString withCorrupt = write(ThreeMFTestPackages::package(mainModel, {corrupt, {"Metadata/plate_1.png", png(40, 20)}, corruptAfter}));
    const auto despite = ThreeMFPackageDetails::readThreeMFThumbnail(withCorrupt, 320);
    ASSERT_TRUE(despite);
    // An image already smaller than 320 keeps its size; it is not enlarged.
    EXPECT_EQ(QImage::fromData(*despite, "PNG").size(), QSize(40, 20));
    EXPECT_FALSE(ThreeMFPackageDetails::readThreeMFDetails(withCorrupt)); // reading every entry fails

    // In turn: a tiny image that declares 9 MiB, so the declared size decides; a good image beside
    // a path that climbs out of the package; no image at all; and an entry with an image's name
    // that cannot be decoded.
    const std::vector<QByteArray> nothing{
        ThreeMFTestPackages::package(mainModel, {{"Metadata/plate_1.png", png(4, 4), true, 9 * 1024 * 1024}}),
        ThreeMFTestPackages::package(mainModel, {{"Metadata/plate_1.png", png(4, 4)}, {"../x", "1"}}),
        ThreeMFTestPackages::package(mainModel),
        ThreeMFTestPackages::package(mainModel, {{"Metadata/thumbnail.png", "not an image"}}),
    };
    for (const QByteArray& bytes : nothing)
        EXPECT_FALSE(ThreeMFPackageDetails::readThreeMFThumbnail(write(bytes), 320));
}
