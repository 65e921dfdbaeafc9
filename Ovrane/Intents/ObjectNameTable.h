#pragma once

#include "Core/Result.h"
#include "Persistence/PersistenceError.h"
#include "Persistence/PersistentIdentifier.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class ModelContext;
struct ContextChanges;

// The catalogue's object names with their case- and accent-folded forms, kept between
// searches by name so that a search compares texts in memory instead of reading and folding
// every name again. Made on the first search; dropped when a save or a merge of the context
// adds, deletes or renames an object. While the context holds unsaved changes the table is
// not used (the caller reads the store).
class ObjectNameTable : public QObject {
    Q_OBJECT
public:
    explicit ObjectNameTable(ModelContext& context, QObject* parent = nullptr);

    // The identifiers of the objects whose name contains the folded text, with their names;
    // none of the table is used when the context has unsaved changes (the answer is then none).
    struct Match {
        PersistentIdentifier record;
        QString name;
    };
    std::optional<Result<std::vector<Match>, PersistenceError>> matching(const QString& foldedText);

    // The records of those identifiers (unknown ones left out), in the store's order; none when
    // the context has unsaved changes.
    std::optional<Result<QList<PersistentIdentifier>, PersistenceError>> records(const QStringList& identifiers);

    bool isBuilt() const { return m_built; }

private:
    void changed(const ContextChanges& changes);
    // Reads the names when the table is not made; the failure of that read.
    std::optional<PersistenceError> build();

    ModelContext& m_context;
    bool m_built = false;
    QList<PersistentIdentifier> m_records;
    QHash<QString, qsizetype> m_byIdentifier; // index into m_records
    QStringList m_names;
    // Every folded name followed by a line feed, one after the other, searched in one pass;
    // m_starts[i] is where name i begins.
    QString m_folded;
    std::vector<qsizetype> m_starts;
};
