#include "Language/LanguageModelSession.h"

#include "Concurrency/WorkPools.h"

#include <QPromise>
#include <QThreadPool>

#include <memory>

LanguageModelSession::LanguageModelSession(const SystemLanguageModel& model, QString instructions)
    : m_responder(model.responder()), m_instructions(std::move(instructions))
{
}

QFuture<Result<QString, LanguageModelError>> LanguageModelSession::respond(const QString& prompt) const
{
    auto promise = std::make_shared<QPromise<Result<QString, LanguageModelError>>>();
    promise->start();
    auto future = promise->future();
    WorkPools::general().start([promise, responder = m_responder, instructions = m_instructions, prompt] {
        promise->addResult(responder(instructions, prompt));
        promise->finish();
    });
    return future;
}
