#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// The application's answer to one intent request, one line of JSON: how it ended, the
// sentence a person reads (the intent's dialog or the error's description, French) and the
// value for scripts (entities, a count, a path…). An ambiguous object name carries the
// candidates it could mean.
//
// A long intent may send progress lines before its reply (status `progress`, a sentence for
// people and nothing else): they say that it started and how far it went. The reply is the
// first line of any other status.
struct IntentReply {
    enum class Status {
        done,
        failed,     // the intent ran and failed (its message says why)
        usage,      // the request was not understood (unknown intent, missing or bad parameter)
        notFound,   // the object named does not exist
        ambiguous,  // the name fits several objects: `candidates`
        busy,       // too many requests at once; try again (nothing was done)
        progress    // not the reply yet: how far the intent went (`message`)
    };
    // The most a reply may weigh on the wire (a search of a very large catalogue included).
    static constexpr qsizetype maximumEncodedSize = 256 * 1024 * 1024;

    Status status = Status::done;
    QString message;
    QJsonValue value;
    QJsonArray candidates;

    static IntentReply done(QJsonValue value = {}, QString message = {});
    static IntentReply failure(Status status, QString message);
    static IntentReply progressNote(QString message);
    bool isFinal() const { return status != Status::progress; }

    QByteArray encode() const;
    static std::optional<IntentReply> decode(const QByteArray& bytes);

    static QString statusName(Status status);
    static std::optional<Status> statusFromName(const QString& name);
};
