#pragma once

#include "Core/Result.h"
#include "Persistence/PersistenceError.h"
#include "Persistence/PersistentIdentifier.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class ModelContext;
struct ContextChanges;

// The catalogue's object names with their case- and accent-folded forms, kept between
// searches by name so that a search compares texts in memory instead of reading and folding
// every name again. Made on a worker when first asked for (whenReady), or here by a caller
// that did not wait for it; dropped when a save or a merge of the context adds, deletes or
// renames an object. While the context holds unsaved changes the table is not used (the
// caller reads the store).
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

    // Runs `then` once an answer needs no read of the whole catalogue on this thread: at once
    // when the table is made or not used (unsaved changes in the context), else on a later
    // turn, when the table read on a worker comes back. A table read while a save or a merge
    // changed the names is dropped; `then` runs all the same, and the table is then made here
    // by the first answer that needs it.
    void whenReady(std::function<void()> then);

    bool isBuilt() const { return m_built; }

    struct Contents {
        QList<PersistentIdentifier> records;
        QHash<QString, qsizetype> byIdentifier; // index into records
        QStringList names;
        // Every folded name followed by a line feed, one after the other, searched in one
        // pass; starts[i] is where name i begins.
        QString folded;
        std::vector<qsizetype> starts;

        void append(const PersistentIdentifier& record, const QString& searchIdentifier, const QString& name);
    };

private:
    void changed(const ContextChanges& changes);
    // Reads the names when the table is not made; the failure of that read.
    std::optional<PersistenceError> build();
    void built(Result<Contents, PersistenceError>&& contents, quint64 generation);

    ModelContext& m_context;
    bool m_built = false;
    Contents m_contents;
    // Counts the changes that drop the table, so a table read on a worker across one is not kept.
    quint64 m_generation = 0;
    bool m_building = false;
    std::vector<std::function<void()>> m_waiting;
};
