#pragma once

#include <QList>
#include <QPointer>

// Records kept across a wait (a dialog, a protective copy, an import) are held weakly: a record
// deleted meanwhile drops out instead of being used after it is gone.
namespace LiveRecords {

template <class R>
QList<QPointer<R>> guard(const QList<R*>& records)
{
    return QList<QPointer<R>>(records.begin(), records.end());
}

template <class R>
QList<R*> alive(const QList<QPointer<R>>& records)
{
    QList<R*> live;
    for (const auto& record : records)
        if (record)
            live.append(record.data());
    return live;
}

} // namespace LiveRecords
