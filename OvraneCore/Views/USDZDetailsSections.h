#pragma once

#include "Formats/USDZDetails.h"
#include "Views/DetailsSectionsView.h"

// The sections of a USDZ package's details: root layer, textures, total size, and every listed file.
class USDZDetailsSections : public DetailsSectionsView {
    Q_OBJECT
public:
    explicit USDZDetailsSections(USDZDetails details, QWidget* parent = nullptr);

    const USDZDetails& details() const { return m_details; }
    void setDetails(USDZDetails details);

private:
    void rebuild();

    USDZDetails m_details;
};
