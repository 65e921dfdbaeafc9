#pragma once

#include "Formats/GLTFDetails.h"
#include "Views/DetailsSectionsView.h"

// The sections of a glTF or GLB file's details: version, producer, buffer size, contents, extensions.
class GLTFDetailsSections : public DetailsSectionsView {
    Q_OBJECT
public:
    explicit GLTFDetailsSections(GLTFDetails details, QWidget* parent = nullptr);

    const GLTFDetails& details() const { return m_details; }
    void setDetails(GLTFDetails details);

private:
    void rebuild();

    GLTFDetails m_details;
};
