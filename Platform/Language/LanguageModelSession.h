#pragma once

#include "Core/Result.h"
#include "Language/LanguageModelError.h"
#include "Language/SystemLanguageModel.h"

#include <QFuture>
#include <QString>

// One conversation with a language model under fixed instructions. Nothing carries over from
// one session to another.
class LanguageModelSession {
public:
    LanguageModelSession(const SystemLanguageModel& model, QString instructions);

    const QString& instructions() const { return m_instructions; }

    // The answer to the prompt, made on the pool; the future is already running.
    QFuture<Result<QString, LanguageModelError>> respond(const QString& prompt) const;

private:
    SystemLanguageModel::Responder m_responder;
    QString m_instructions;
};
