#pragma once

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;

// The strip above the split view when the store fell back from the cloud store to a local or
// an in-memory one, with "Réglages…" and "Relancer et réessayer".
class StoreStatusBanner : public QFrame {
    Q_OBJECT
public:
    StoreStatusBanner(bool isTemporary, std::function<void()> openSettings, std::function<void()> relaunch,
                      QWidget* parent = nullptr);
    static QString detailText(bool isTemporary);
    QString detail() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_detail;
};
