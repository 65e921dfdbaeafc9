#pragma once

#include "Formats/FormatDetails.h"

#include <QWidget>

class DetailsSectionsView;

// The sections of a FormatDetails value: those of its format's view. The inspector places
// it as the whole content of its details form; a new value replaces the content.
class FormatDetailsSections : public QWidget {
    Q_OBJECT
public:
    explicit FormatDetailsSections(FormatDetails details, QWidget* parent = nullptr);

    const FormatDetails& details() const { return m_details; }
    void setDetails(FormatDetails details);
    // The format's own view (PLYDetailsSections, GLTFDetailsSections...).
    DetailsSectionsView* formatView() const { return m_view; }

private:
    void rebuild();

    FormatDetails m_details;
    DetailsSectionsView* m_view = nullptr;
};
