#pragma once

#include "Core/Result.h"
#include "Language/LanguageModelAvailability.h"
#include "Shared/OperationError.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class Object3D;

// One-sentence catalogue descriptions written by the on-device language model
// (`Platform/Language`) from an object's catalogue data alone: name, format, material,
// printer, the classifier's visual elements and the user's comments. GUI thread only.
namespace DescriptionGenerator {

struct Availability {
    bool isAvailable = false;
    // Present only when unavailable: "Génération indisponible : " and the reason.
    std::optional<QString> message;

    friend bool operator==(const Availability&, const Availability&) = default;
};

using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::seconds availabilityCacheDuration{30};

// The reason text of an availability ("raison inconnue" when available or for another reason).
QString unavailabilityReasonText(LanguageModelAvailability availability);

// Whether descriptions can be generated: asked of the model at most once per 30 s, the last
// answer given meanwhile.
Availability descriptionGeneratorAvailability(Clock::time_point now = Clock::now());
void clearAvailabilityCache();

// The language the description is asked in: the first of the user's languages the application
// is translated into, else its own language, French ("fr").
QString languageCode();
QString instructions(const QString& languageCode);
// The metadata lines, in their fixed order; a value of spaces alone still counts.
QStringList metadataLines(const Object3D& object);
QString prompt(const Object3D& object);

// A fresh session per call. Fails with AppError::descriptionUnavailable (the reason text alone)
// when the model is unavailable, or with the model's own error unchanged. The answer is
// trimmed of white space and line breaks at both ends, nothing else.
QFuture<Result<QString, OperationError>> generateObjectDescription(const Object3D& object);

} // namespace DescriptionGenerator
