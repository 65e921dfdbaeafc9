#include "Catalog/OperationNotice.h"

#include "Resources/AppResources.h"

QString OperationNotice::identity() const
{
    return kind == Kind::batchRepair ? QStringLiteral("batchRepair") : QStringLiteral("importSkipped");
}

QString OperationNotice::title() const
{
    return kind == Kind::batchRepair ? AppResources::text("Relocalisation terminée") : AppResources::text("Import partiel");
}
