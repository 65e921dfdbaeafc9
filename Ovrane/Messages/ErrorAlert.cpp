/*
 * Composes error texts and keeps a window's alert in step with the library's last error. Each
 * change of that error runs one show step, which opens a box if an error is set; closing the box
 * sets the error back to none.
 */
#include "Messages/ErrorAlert.h"

#include "Catalog/LibraryViewModel.h"
#include "Resources/AppResources.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace ErrorAlert {

std::optional<QString> message(const std::optional<QString>& failureReason,
                               const std::optional<QString>& recoverySuggestion)
{
    QStringList parts;
    if (failureReason)
        parts.append(*failureReason);
    if (recoverySuggestion)
        parts.append(*recoverySuggestion);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

void attach(QWidget* window, LibraryViewModel& viewModel)
{
    QPointer<QWidget> owner(window);
    QPointer<LibraryViewModel> state(&viewModel);
    // Shared because the lambda is copied into the connection and the timer, and every copy must
    // see the same current box. The QPointer turns null once the box deletes itself on close.
    auto shown = std::make_shared<QPointer<QMessageBox>>();
    const auto show = [owner, state, shown] {
        if (!state || !owner || !state->status().lastError())
            return;
        // A newer error replaces the one on screen.
        if (*shown)
            (*shown)->deleteLater();
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ovrane"), state->status().lastError()->description(),
                                    QMessageBox::NoButton, owner);
        box->setObjectName(QStringLiteral("error.alert"));
        box->setTextFormat(Qt::PlainText);
        box->addButton(AppResources::text("OK"), QMessageBox::RejectRole);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // Deleting a replaced box does not emit finished, so the newer error that took its place
        // is not cleared.
        QObject::connect(box, &QMessageBox::finished, state, [state] {
            if (state)
                state->status().setLastError(std::nullopt);
        });
        *shown = box;
        box->open();
    };
    QObject::connect(&viewModel.status(), &CatalogStatus::lastErrorChanged, window, show);
    // An error the state took before its window was built (an object asked for from outside
    // that the catalogue does not hold) is shown too.
    if (viewModel.status().lastError())
        QTimer::singleShot(0, window, show);
}

} // namespace ErrorAlert
