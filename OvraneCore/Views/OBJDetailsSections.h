#pragma once

#include "Formats/OBJDetails.h"
#include "Views/DetailsSectionsView.h"

// The sections of an OBJ file's details: counts, objects and groups, materials (comments are not shown).
class OBJDetailsSections : public DetailsSectionsView {
    Q_OBJECT
public:
    explicit OBJDetailsSections(OBJDetails details, QWidget* parent = nullptr);

    const OBJDetails& details() const { return m_details; }
    void setDetails(OBJDetails details);

private:
    void rebuild();

    OBJDetails m_details;
};
