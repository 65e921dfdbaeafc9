#pragma once

#include "Formats/PLYDetails.h"
#include "Views/DetailsSectionsView.h"

// The sections of a PLY file's details: encoding and version, vertex attributes, elements, comments.
class PLYDetailsSections : public DetailsSectionsView {
    Q_OBJECT
public:
    explicit PLYDetailsSections(PLYDetails details, QWidget* parent = nullptr);

    const PLYDetails& details() const { return m_details; }
    void setDetails(PLYDetails details);

private:
    void rebuild();

    PLYDetails m_details;
};
