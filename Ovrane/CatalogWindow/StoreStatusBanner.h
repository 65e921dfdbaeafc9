#pragma once

#include "Store/StoreProblem.h"

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;

// The strip above the split view when the catalogue is not on its store as wished: the cloud
// store fell back to a local or an in-memory one, or the store file itself did not open (damaged,
// not writable, a full disk, a newer version: said as such, the session on a temporary
// catalogue). Its buttons: the settings ("Réglages de la base…" for the store file, where the
// catalogue can start again from a new store) and "Relancer et réessayer".
class StoreStatusBanner : public QFrame {
    Q_OBJECT
public:
    StoreStatusBanner(StoreProblem problem, bool isTemporary, std::function<void()> openSettings,
                      std::function<void()> relaunch, QWidget* parent = nullptr);
    static QString detailText(bool isTemporary);
    QString title() const;
    QString detail() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_detail;
};
