#pragma once

#include "Core/Result.h"
#include "Vision/ClassificationObservation.h"
#include "Vision/ShapeMeasures.h"
#include "Vision/VisionError.h"

#include <QImage>
#include <QStringList>

#include <vector>

// The image classification of Ovrane's own: it names the shape a rendered model shows with a
// fixed vocabulary of French shape words, from the silhouette of the picture (transparent
// background) and, when known, the mesh's measures (box ratios, how much of its box the volume
// fills, surface against volume). No learned model: every word has a closed-form score, so the
// same picture and measures always give the same observations, in vocabulary order.
class ClassifyImageRequest {
public:
    explicit ClassifyImageRequest(ShapeMeasures measures = {}) : m_measures(measures) {}

    // One observation per word of the vocabulary, in vocabulary order, each with its score.
    Result<std::vector<ClassificationObservation>, VisionError> perform(const QImage& image) const;

    // Every identifier the request can answer, in the order of its observations.
    static QStringList vocabulary();

private:
    ShapeMeasures m_measures;
};
