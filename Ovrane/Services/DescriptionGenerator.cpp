/*
 * Builds a French request from an object's catalogue data and hands it to the system language
 * model, whose answer comes back as a future. The instructions carry the language and the rules,
 * the prompt carries the metadata lines. Availability is asked in two ways:
 * descriptionGeneratorAvailability() answers from a short-lived cache shared by its callers, while
 * generateObjectDescription() asks the model itself each time.
 */
#include "Services/DescriptionGenerator.h"

#include "Concurrency/BackgroundTask.h"
#include "Language/LanguageModelSession.h"
#include "Language/SystemLanguageModel.h"
#include "Resources/AppResources.h"
#include "Shared/AppError.h"
#include "Store/Object3D.h"

#include <QLocale>

namespace DescriptionGenerator {

namespace {

using AppResources::text;

struct CachedAvailability {
    Clock::time_point time;
    Availability availability;
};
// The last answer and when it was obtained; empty until the first question and after
// clearAvailabilityCache(). No lock guards it, hence the single-thread rule.
std::optional<CachedAvailability> availabilityCache;

// The languages the application's texts exist in; the first is its own.
const QStringList& applicationLanguages()
{
    // Bare language codes only, since languageCode() cuts region and script off before looking
    // here. The list must not be empty: its first entry is the fallback.
    static const QStringList languages{QStringLiteral("fr")};
    return languages;
}

} // namespace

QString unavailabilityReasonText(LanguageModelAvailability availability)
{
    if (availability.isAvailable)
        return text("raison inconnue");
    switch (availability.reason) {
    case LanguageModelAvailability::Reason::deviceNotEligible:
        return text("cet appareil n'est pas compatible avec l'assistant de description");
    case LanguageModelAvailability::Reason::assistantNotEnabled:
        return text("l'assistant de description n'est pas activé dans Paramètres du système");
    case LanguageModelAvailability::Reason::modelNotReady:
        return text("le modèle est en cours de préparation, réessayez plus tard");
    case LanguageModelAvailability::Reason::other:
        // Leaves the switch for the shared fallback text below, which also serves a reason outside
        // the enumeration.
        break;
    }
    return text("raison inconnue");
}

Availability descriptionGeneratorAvailability(Clock::time_point now)
{
    // An answer obtained at 0 s still serves at 29 s; at exactly 30 s the model is asked again.
    // Available and unavailable answers are kept alike, so a model that becomes ready may be
    // reported unavailable until the period ends or the cache is cleared.
    if (availabilityCache && now - availabilityCache->time < availabilityCacheDuration)
        return availabilityCache->availability;
    const LanguageModelAvailability model = SystemLanguageModel::defaultModel().availability();
    Availability availability{model.isAvailable, std::nullopt};
    if (!model.isAvailable)
        availability.message = text("Génération indisponible : %1").arg(unavailabilityReasonText(model));
    availabilityCache = CachedAvailability{now, availability};
    return availability;
}

void clearAvailabilityCache()
{
    availabilityCache.reset();
}

QString languageCode()
{
    for (const QString& language : QLocale().uiLanguages()) {
        // Keeps what precedes the first "-" or "_": "fr-CA" and "fr_CA" both give "fr". The user's
        // order is respected, so with "en-US" then "fr-FR", "en" is passed over and "fr" returned.
        const QString code = language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
        if (applicationLanguages().contains(code))
            return code;
    }
    return applicationLanguages().first();
}

QString instructions(const QString& languageCode)
{
    return text("Tu rédiges de très courtes descriptions de catalogue (une seule phrase, en respectant la langue "
                "BCP-47 « %1 ») pour des objets 3D à partir de leurs métadonnées. Reste strictement factuel : "
                "n'utilise que les informations fournies, n'invente jamais de détails absents.")
        .arg(languageCode);
}

// A value on one line: each field is one "Label: value" line, so a line break inside a value
// (a file name may hold one) would start a field of its own.
QString oneLine(QString value)
{
    // Each break is replaced one for one, so the length is unchanged and "\r\n" leaves two spaces.
    // The last three values are Unicode's next line, line separator and paragraph separator.
    for (QChar& c : value)
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029))
            c = u' ';
    return value;
}

QStringList metadataLines(const Object3D& object)
{
    // Name and format are present for every object; the other lines appear only when their value
    // is not empty, so the model is not shown a label without data.
    QStringList lines{QStringLiteral("Nom du fichier: ") + oneLine(object.name()),
                      QStringLiteral("Format: ") + oneLine(object.fileFormat().displayName())};
    if (!object.material().isEmpty())
        lines.append(QStringLiteral("Matériau: ") + oneLine(object.material()));
    if (!object.printerName().isEmpty())
        lines.append(QStringLiteral("Imprimante: ") + oneLine(object.printerName()));
    // Tags are joined before being flattened, so a break inside one tag is caught too: "vase" and
    // "spirale" give "vase, spirale".
    if (!object.aiTags().isEmpty())
        lines.append(QStringLiteral("Éléments visuels détectés: ") + oneLine(object.aiTags().join(QStringLiteral(", "))));
    if (!object.notes().isEmpty())
        lines.append(QStringLiteral("Commentaires existants: ") + oneLine(object.notes()));
    return lines;
}

QString prompt(const Object3D& object)
{
    // The values are appended rather than passed through arg(), so a "%1" in a file name stays
    // plain text.
    return QStringLiteral("Rédige une description d'une phrase pour cet objet du catalogue :\n")
        + metadataLines(object).join(QLatin1Char('\n'));
}

QFuture<Result<QString, OperationError>> generateObjectDescription(const Object3D& object)
{
    const SystemLanguageModel& model = SystemLanguageModel::defaultModel();
    // An unavailable model yields a future that is already finished, so callers handle this
    // failure the same way as one from the model.
    if (!model.isAvailable())
        return BackgroundTask::ready<Result<QString, OperationError>>(
            fail(OperationError(AppError::descriptionUnavailable(unavailabilityReasonText(model.availability())))));
    const LanguageModelSession session(model, instructions(languageCode()));
    // The prompt is built before this function returns, and the continuation uses only the answer
    // it receives, so the object is not read later from another thread.
    return session.respond(prompt(object)).then([](Result<QString, LanguageModelError> answer) -> Result<QString, OperationError> {
        if (!answer)
            return fail(OperationError(answer.error()));
        return answer.value().trimmed();
    });
}

} // namespace DescriptionGenerator
