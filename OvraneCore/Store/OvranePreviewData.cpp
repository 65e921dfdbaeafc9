#include "Store/OvranePreviewData.h"

#include "Persistence/ModelContext.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/OvraneMigrationPlan.h"
#include "Store/PrintRecord.h"
#include "Store/Tag.h"

#include <QDateTime>

std::unique_ptr<ModelContainer> OvranePreviewData::makeContainer()
{
    auto container = ModelContainer::open(OvraneMigrationPlan::currentSchema(), StoreConfiguration::memory(),
                                          OvraneMigrationPlan::plan().step());
    if (!container)
        qFatal("OvranePreviewData: impossible de créer le ModelContainer de preview.");
    insertSampleData((*container)->mainContext());
    return std::move(*container);
}

void OvranePreviewData::insertSampleData(ModelContext& context)
{
    auto* library = new Library(QStringLiteral("Figurines"), QStringLiteral("cube.fill"));

    auto* object = new Object3D(QStringLiteral("Dragon articulé"), std::nullopt, QStringLiteral("stl"), 4200000,
                                QStringLiteral("Imports"), std::nullopt, std::nullopt, std::nullopt);
    object->setPrinterName(QStringLiteral("Bambu Lab P1S"));
    object->setMaterial(QStringLiteral("PLA"));
    object->setSource(QStringLiteral("MakerWorld"));
    object->setRating(4);
    object->setPrintQualityRating(5);
    object->setLibraries({library});
    library->setObjects({object});

    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto* printRecord = new PrintRecord(QStringLiteral("Bambu Lab P1S"), 5, QStringLiteral("PLA Silk Rouge"), now, 0, 0);
    printRecord->setObject3D(object);

    auto* tag = new Tag(QStringLiteral("Favori"), QStringLiteral("#FF9500"));

    context.insert(library);
    context.insert(object);
    context.insert(printRecord);
    context.insert(tag);
    (void)context.save();
}
