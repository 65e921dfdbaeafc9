#pragma once

#include "Core/Result.h"
#include "Core/UserFacingError.h"

#include <QJsonValue>
#include <QMimeType>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// The model file formats the catalogue knows. A format is never stored: an object's format
// is derived from its file name extension. The raw value is the lower-case extension, except
// for `threeMF` ("3mf") and `other` ("other", not an extension).
class ModelFileFormat {
public:
    enum Case : std::uint8_t { usdz, stl, obj, ply, fbx, dae, abc, gltf, glb, threeMF, other };

    constexpr ModelFileFormat(Case value) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    // Exact, case-sensitive comparison with the raw values.
    static std::optional<ModelFileFormat> fromRawValue(const QString& rawValue);
    // Lower-cases the extension (no dot is removed, no space trimmed); a miss gives `other`.
    static ModelFileFormat fromFileExtension(const QString& extension);

    // The eleven cases in declaration order, the order of every list shown to the user.
    static std::span<const ModelFileFormat> allCases();
    // The raw values of every case but `other`.
    static const QSet<QString>& supportedExtensions();

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString displayName() const;
    // The MIME type registered for the extension; none for `other` or an unknown extension.
    std::optional<QMimeType> contentType() const;
    bool supportsMeshAnalysis() const;

    // Coding as the raw value string.
    QJsonValue toJson() const { return rawValue(); }
    struct DecodingError {
        QString value; // the string that names no case ("" when the value was not a string)
        QString description() const;
        bool isCancellation() const { return false; }
    };
    static Result<ModelFileFormat, DecodingError> fromJson(const QJsonValue& value);

private:
    Case m_case;
};


inline std::size_t qHash(ModelFileFormat format, std::size_t seed = 0) { return qHash(format.rawValue(), seed); }

static_assert(UserFacingError<ModelFileFormat::DecodingError>);
