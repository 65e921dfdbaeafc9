/*
 * Holds what the window shows its user. Each setter stores the value before it signals, so a slot
 * that reads the getter sees the new one.
 */
#include "Catalog/CatalogStatus.h"

CatalogStatus::CatalogStatus(QObject* parent) : QObject(parent) {}

void CatalogStatus::setLastError(std::optional<OperationError> value)
{
    m_lastError = std::move(value);
    emit lastErrorChanged();
}

void CatalogStatus::setOperationNotice(const std::optional<OperationNotice>& value)
{
    m_operationNotice = value;
    emit operationNoticeChanged();
}

void CatalogStatus::setObjectsPendingRemoval(const QList<Object3D*>& value)
{
    // Compares pointers in order: the same objects in another order count as a change.
    if (m_objectsPendingRemoval == value)
        return;
    m_objectsPendingRemoval = value;
    emit objectsPendingRemovalChanged();
}

void CatalogStatus::setIsAddingPrint(bool value)
{
    if (m_isAddingPrint == value)
        return;
    m_isAddingPrint = value;
    emit isAddingPrintChanged();
}
