#pragma once

#include "Core/UserFacingError.h"

#include <QString>

#include <cstdint>

// Why a document is not acceptable XML, and where (1-based line and column, the column in
// bytes of the line). description() is the French text shown to the user.
struct XmlScanError {
    enum class Kind {
        malformed,           // not well-formed: a tag, an attribute or a reference is broken
        invalidCharacter,    // a byte sequence that is not UTF-8 or a character XML forbids
        unsupportedEncoding, // a declared encoding the scanner cannot read
        documentType,        // a document type declaration: no DTD is read, so none is accepted
        undeclaredEntity,    // an entity reference other than the five predefined ones
        mismatchedTag,       // an end tag that does not close the open element
        tooDeep,             // elements nested beyond the scanner's depth limit
        unexpectedEnd,       // the document ends inside markup or with elements still open
        noRootElement,       // no element at all
    };

    Kind kind = Kind::malformed;
    std::int64_t line = 0;
    std::int64_t column = 0;

    QString description() const;
    bool isCancellation() const { return false; }
};

static_assert(UserFacingError<XmlScanError>);
