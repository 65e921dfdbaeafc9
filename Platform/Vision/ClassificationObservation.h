#pragma once

#include <QString>

// One answer of an image classification: a word of the classifier's vocabulary and how sure it
// is, between 0 and 1.
struct ClassificationObservation {
    QString identifier;
    float confidence = 0;

    friend bool operator==(const ClassificationObservation&, const ClassificationObservation&) = default;
};
