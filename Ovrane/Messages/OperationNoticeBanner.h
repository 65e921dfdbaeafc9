#pragma once

#include "Catalog/OperationNotice.h"

#include <QFrame>
#include <QString>

class CatalogStatus;
class QLabel;
class QPushButton;

// The notice banner: the notice's title and text beside an "OK" button that calls the
// presenter's dismiss action. It never dismisses itself.
class OperationNoticeBanner : public QFrame {
    Q_OBJECT
public:
    explicit OperationNoticeBanner(QWidget* parent = nullptr);
    // Shows the status's notice while there is one, the same in every window (announced to
    // assistive technologies as it appears), and hidden without; its "OK" clears the notice.
    void follow(CatalogStatus& status);
    void setNotice(const OperationNotice& notice);
    // "<title>. <text>": what the banner announces when it appears.
    static QString announcement(const OperationNotice& notice);
    QString title() const;
    QString text() const;
    QPushButton* dismissButton() const { return m_dismiss; }

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_text;
    QPushButton* m_dismiss;
};
