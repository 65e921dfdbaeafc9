/*
 * Opens the ready-made sample catalogue and checks its records field by field, following the link
 * between library and object from both ends. The container arrives already saved, with one
 * library, one object, one print record and one tag, and no profiles, spools or projects. A second
 * container is then changed to show that the two share no data.
 */
#include "Persistence/ModelContext.h"
#include "Store/FilamentSpool.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/OvraneDataController.h"
#include "Store/OvranePreviewData.h"
#include "Store/PrintProject.h"
#include "Store/PrintRecord.h"
#include "Store/PrinterProfile.h"
#include "Store/Tag.h"

#include <gtest/gtest.h>

TEST(PreviewData, HoldsTheFourSampleRecordsLinkedTogether)
{
    auto container = OvranePreviewData::makeContainer();
    ModelContext& context = container->mainContext();
    // The samples are already saved, so whoever opens the container starts with nothing pending.
    EXPECT_FALSE(context.hasChanges());
    const auto libraries = context.fetch<Library>().value();
    const auto objects = context.fetch<Object3D>().value();
    const auto records = context.fetch<PrintRecord>().value();
    const auto tags = context.fetch<Tag>().value();
    // The exact counts come first because the calls to first() below need lists that are not
    // empty.
    ASSERT_EQ(libraries.size(), 1);
    ASSERT_EQ(objects.size(), 1);
    ASSERT_EQ(records.size(), 1);
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(context.fetchCount<PrinterProfile>().value(), 0);
    EXPECT_EQ(context.fetchCount<FilamentSpool>().value(), 0);
    EXPECT_EQ(context.fetchCount<PrintProject>().value(), 0);

    Library* library = libraries.first();
    EXPECT_EQ(library->name(), QStringLiteral("Figurines"));
    EXPECT_EQ(library->iconName(), QStringLiteral("cube.fill"));
    Object3D* object = objects.first();
    EXPECT_EQ(object->name(), QStringLiteral("Dragon articulé"));
    // The sample stands for a file that does not exist: it has an extension and a size but neither
    // a location nor a bookmark, so code shown with it must cope without them.
    EXPECT_FALSE(object->fileURL());
    EXPECT_EQ(object->fileExtension(), QStringLiteral("stl"));
    EXPECT_EQ(object->fileSize(), 4200000);
    EXPECT_EQ(object->sourceFolderName(), QStringLiteral("Imports"));
    EXPECT_FALSE(object->bookmarkData());
    EXPECT_EQ(object->printerName(), QStringLiteral("Bambu Lab P1S"));
    EXPECT_EQ(object->material(), QStringLiteral("PLA"));
    EXPECT_EQ(object->source(), QStringLiteral("MakerWorld"));
    EXPECT_EQ(object->rating(), 4);
    EXPECT_EQ(object->printQualityRating(), 5);
    EXPECT_EQ(object->libraries(), QList<Library*>{library});
    EXPECT_EQ(library->objects(), QList<Object3D*>{object});
    PrintRecord* record = records.first();
    EXPECT_EQ(object->printRecords(), QList<PrintRecord*>{record});
    EXPECT_EQ(record->printerName(), QStringLiteral("Bambu Lab P1S"));
    EXPECT_EQ(record->qualityRating(), 5);
    EXPECT_EQ(record->filamentName(), QStringLiteral("PLA Silk Rouge"));
    EXPECT_EQ(record->gramsUsed(), 0.0);
    EXPECT_EQ(record->durationMinutes(), 0);
    EXPECT_EQ(record->spool(), nullptr);
    // The record is dated when the sample is made, so it is compared with the present, allowing a
    // minute either way for a slow run.
    EXPECT_LE(qAbs(record->date().secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_EQ(tags.first()->name(), QStringLiteral("Favori"));
    EXPECT_EQ(tags.first()->colorHex(), QStringLiteral("#FF9500"));

    // Each call gives a container of its own.
    auto other = OvraneDataController::previewContainer();
    // Deleted and saved in the second container before the first is counted again, so shared
    // storage would show as 0 tags instead of 1.
    other->mainContext().deleteRecord(other->mainContext().fetch<Tag>().value().first());
    ASSERT_TRUE(other->mainContext().save());
    EXPECT_EQ(context.fetchCount<Tag>().value(), 1);
}
