#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// Why the language model gave no answer to a prompt.
class LanguageModelError {
public:
    enum class Kind { emptyPrompt, failed };

    static LanguageModelError emptyPrompt() { return LanguageModelError(Kind::emptyPrompt, {}); }
    // `detail` is shown as it is.
    static LanguageModelError failed(const QString& detail) { return LanguageModelError(Kind::failed, detail); }

    Kind kind() const { return m_kind; }
    QString detail() const { return m_detail; }
    QString description() const;
    bool isCancellation() const { return false; }

private:
    LanguageModelError(Kind kind, QString detail) : m_kind(kind), m_detail(std::move(detail)) {}
    Kind m_kind;
    QString m_detail;
};

static_assert(UserFacingError<LanguageModelError>);
