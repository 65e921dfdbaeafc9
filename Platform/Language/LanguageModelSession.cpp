/*
 * Copies the model's responder and the instructions when a session is made, so replacing the
 * model's responder later does not change sessions that already exist.
 */
#include "Language/LanguageModelSession.h"

#include "Concurrency/BackgroundTask.h"

LanguageModelSession::LanguageModelSession(const SystemLanguageModel& model, QString instructions)
    : m_responder(model.responder()), m_instructions(std::move(instructions))
{
}

QFuture<Result<QString, LanguageModelError>> LanguageModelSession::respond(const QString& prompt) const
{
    // The task holds its own copies, so the session may go away before the answer is ready.
    return BackgroundTask::runValue(WorkPools::general(), [responder = m_responder, instructions = m_instructions, prompt] {
        return responder(instructions, prompt);
    });
}
