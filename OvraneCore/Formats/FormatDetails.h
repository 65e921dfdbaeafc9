#pragma once

#include "Formats/DAEDetails.h"
#include "Formats/GLTFDetails.h"
#include "Formats/ModelFileFormat.h"
#include "Formats/OBJDetails.h"
#include "Formats/PLYDetails.h"
#include "Formats/USDZDetails.h"

#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <variant>

// What a model file says about itself, for the five formats that have details: one record
// per case. A plain value: it owns its texts and holds no reference to the file.
class FormatDetails {
public:
    enum class Case { gltf, ply, obj, usdz, dae };

    // Files above this size are never handed to a reader.
    static constexpr std::int64_t maxFileByteCount = 268'435'456;

    FormatDetails(GLTFDetails details) : m_payload(std::move(details)) {}
    FormatDetails(PLYDetails details) : m_payload(std::move(details)) {}
    FormatDetails(OBJDetails details) : m_payload(std::move(details)) {}
    FormatDetails(USDZDetails details) : m_payload(std::move(details)) {}
    FormatDetails(DAEDetails details) : m_payload(std::move(details)) {}

    Case kind() const { return static_cast<Case>(m_payload.index()); }
    const GLTFDetails* gltf() const { return std::get_if<GLTFDetails>(&m_payload); }
    const PLYDetails* ply() const { return std::get_if<PLYDetails>(&m_payload); }
    const OBJDetails* obj() const { return std::get_if<OBJDetails>(&m_payload); }
    const USDZDetails* usdz() const { return std::get_if<USDZDetails>(&m_payload); }
    const DAEDetails* dae() const { return std::get_if<DAEDetails>(&m_payload); }

    bool operator==(const FormatDetails&) const = default;

    // Chooses the reader by format and runs it on the whole file's bytes: usdz, obj, ply,
    // dae, gltf and glb have details; every other format, and content over
    // maxFileByteCount, gives none.
    static std::optional<FormatDetails> read(ModelFileFormat format, QByteArrayView content);

private:
    std::variant<GLTFDetails, PLYDetails, OBJDetails, USDZDetails, DAEDetails> m_payload;
};
