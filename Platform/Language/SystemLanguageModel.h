#pragma once

#include "Core/Result.h"
#include "Language/LanguageModelAvailability.h"
#include "Language/LanguageModelError.h"

#include <QString>

#include <functional>

// The on-device language model of Ovrane: no network and no learned weights. Its default
// answer to a description prompt is one factual French sentence put together from the
// prompt's metadata lines ("Label: value", after the first line), so it says nothing the
// prompt did not hold. Availability and the answering function can be replaced (tests, a
// future model); the default model is always available.
class SystemLanguageModel {
public:
    // (instructions, prompt) -> answer.
    using Responder = std::function<Result<QString, LanguageModelError>(const QString&, const QString&)>;

    SystemLanguageModel();

    // The process's model (GUI thread).
    static SystemLanguageModel& defaultModel();

    LanguageModelAvailability availability() const { return m_availability; }
    bool isAvailable() const { return m_availability.isAvailable; }
    void setAvailability(LanguageModelAvailability availability) { m_availability = availability; }

    const Responder& responder() const { return m_responder; }
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    // Back to the factual answer and available.
    void reset();

    // The default answer: the metadata lines of the prompt made into one sentence.
    static Result<QString, LanguageModelError> factualAnswer(const QString& instructions, const QString& prompt);

private:
    LanguageModelAvailability m_availability;
    Responder m_responder;
};
