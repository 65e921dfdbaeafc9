/*
 * Picks the reader that fits a model's format and turns its own record type into the common one.
 * Content over the size limit is turned away before any reader runs.
 */
#include "Formats/FormatDetails.h"

#include "Formats/DAEDetailsReader.h"
#include "Formats/GLTFDetailsReader.h"
#include "Formats/OBJDetailsReader.h"
#include "Formats/PLYDetailsReader.h"
#include "Formats/USDZDetailsReader.h"

namespace {

template <class Details>
std::optional<FormatDetails> wrap(std::optional<Details> details)
{
    if (!details)
        return std::nullopt;
    // The record's type selects the FormatDetails constructor, and so the case that kind()
    // reports.
    return FormatDetails(std::move(*details));
}

} // namespace

std::optional<FormatDetails> FormatDetails::read(ModelFileFormat format, QByteArrayView content)
{
    if (content.size() > maxFileByteCount)
        return std::nullopt;
    switch (format) {
    case ModelFileFormat::usdz:
        return wrap(USDZDetailsReader::read(content));
    case ModelFileFormat::obj:
        return wrap(OBJDetailsReader::read(content));
    case ModelFileFormat::ply:
        return wrap(PLYDetailsReader::read(content));
    case ModelFileFormat::dae:
        return wrap(DAEDetailsReader::read(content));
    // Both forms share a reader, which tells them apart by the content's first bytes, not by this
    // format value.
    case ModelFileFormat::gltf:
    case ModelFileFormat::glb:
        return wrap(GLTFDetailsReader::read(content));
    default:
        return std::nullopt;
    }
}
