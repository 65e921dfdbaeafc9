#pragma once

#include "Formats/DAEDetails.h"
#include "Views/DetailsSectionsView.h"

// The sections of a COLLADA file's details: version, unit, up axis, provenance and contents.
class DAEDetailsSections : public DetailsSectionsView {
    Q_OBJECT
public:
    explicit DAEDetailsSections(DAEDetails details, QWidget* parent = nullptr);

    const DAEDetails& details() const { return m_details; }
    void setDetails(DAEDetails details);

private:
    void rebuild();

    DAEDetails m_details;
};
