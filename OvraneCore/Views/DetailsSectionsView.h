#pragma once

#include <QString>
#include <QWidget>

class DetailsSection;
class QVBoxLayout;

// A column of DetailsSections, the whole content of an inspector form. The format views
// derive from it; a new value replaces the sections wholesale.
class DetailsSectionsView : public QWidget {
    Q_OBJECT
public:
    explicit DetailsSectionsView(QWidget* parent = nullptr);

    // The sections shown, in order.
    QList<DetailsSection*> sections() const;

protected:
    DetailsSection* addSection(const QString& title);
    void clearSections();

private:
    QVBoxLayout* m_layout;
};
