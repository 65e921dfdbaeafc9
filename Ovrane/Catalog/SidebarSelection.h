#pragma once

#include "Formats/ModelFileFormat.h"
#include "Persistence/PersistentIdentifier.h"

#include <QString>

#include <optional>

// The sidebar scope of a catalogue window: a case, and for three cases a value (a library's
// persistent identifier, a file format, a tag text). Two selections are equal when they are
// the same case with equal values; tag texts compare exactly (case-sensitive).
//
// A selection is kept by its window as compact JSON text with one member named after the case
// whose value is an object: {"all":{}}, {"fileType":{"_0":"3mf"}}, {"tag":{"_0":"PLA"}},
// {"library":{"_0":"x-ovrane-record://…/Library/3"}}.
class SidebarSelection {
public:
    // In declaration order; the position is part of the hash.
    enum class Kind { all, recent, favorites, library, fileType, tag, orphaned, missingFiles, probableDuplicates };

    SidebarSelection() = default; // all
    static SidebarSelection all() { return SidebarSelection(Kind::all); }
    static SidebarSelection recent() { return SidebarSelection(Kind::recent); }
    static SidebarSelection favorites() { return SidebarSelection(Kind::favorites); }
    static SidebarSelection orphaned() { return SidebarSelection(Kind::orphaned); }
    static SidebarSelection missingFiles() { return SidebarSelection(Kind::missingFiles); }
    static SidebarSelection probableDuplicates() { return SidebarSelection(Kind::probableDuplicates); }
    static SidebarSelection library(const PersistentIdentifier& identifier);
    static SidebarSelection fileType(ModelFileFormat format);
    static SidebarSelection tag(const QString& text);

    Kind kind() const { return m_kind; }
    // The values of the three cases that carry one (defaults otherwise).
    const PersistentIdentifier& libraryIdentifier() const { return m_library; }
    ModelFileFormat format() const { return m_format; }
    const QString& tagText() const { return m_tag; }

    // The case name ("all", "fileType"…).
    QString caseName() const;

    // The JSON text; the empty text should encoding ever fail.
    QString jsonString() const;
    // None for the empty text and for any text that is not exactly one known case member whose
    // value is an object (with a `_0` of the right kind for the cases that carry a value).
    static std::optional<SidebarSelection> fromJsonString(const QString& text);

    friend bool operator==(const SidebarSelection& a, const SidebarSelection& b);

private:
    explicit SidebarSelection(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::all;
    PersistentIdentifier m_library;
    ModelFileFormat m_format = ModelFileFormat::other;
    QString m_tag;
};

size_t qHash(const SidebarSelection& selection, size_t seed = 0);
