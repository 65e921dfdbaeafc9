#pragma once

#include "Catalog/OperationNotice.h"
#include "Shared/OperationError.h"

#include <QList>
#include <QObject>

#include <optional>

class Object3D;

// What a window's catalogue has to tell or ask its user: the last error, the last operation
// notice, the objects waiting for the removal confirmation, and whether a print record is being
// added. Every part of the catalogue state reports here; views show it.
//
// Headless and confined to the main thread. `lastError` and `operationNotice` signal on every
// write (the same error shown twice is shown twice); the others only when they change.
class CatalogStatus : public QObject {
    Q_OBJECT

public:
    explicit CatalogStatus(QObject* parent = nullptr);

    const std::optional<OperationError>& lastError() const { return m_lastError; }
    void setLastError(std::optional<OperationError> value);
    template <UserFacingError E>
    void setLastError(const E& error)
    {
        setLastError(std::optional<OperationError>(OperationError(error)));
    }
    const std::optional<OperationNotice>& operationNotice() const { return m_operationNotice; }
    void setOperationNotice(const std::optional<OperationNotice>& value);
    const QList<Object3D*>& objectsPendingRemoval() const { return m_objectsPendingRemoval; }
    void setObjectsPendingRemoval(const QList<Object3D*>& value);
    bool isAddingPrint() const { return m_isAddingPrint; }
    void setIsAddingPrint(bool value);

signals:
    void lastErrorChanged();
    void operationNoticeChanged();
    void objectsPendingRemovalChanged();
    void isAddingPrintChanged();

private:
    std::optional<OperationError> m_lastError;
    std::optional<OperationNotice> m_operationNotice;
    QList<Object3D*> m_objectsPendingRemoval;
    bool m_isAddingPrint = false;
};
