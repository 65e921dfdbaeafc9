/*
 * Shows one file at a time and reports how each read ended. Calls to open and dropped files take
 * the same path: the controller reads in the background, then its completion picks the message
 * page, the preview page or the banner above them. The current error is not stored apart; it is
 * read back from those widgets.
 */
#include "Preview/PreviewWindow.h"

#include "Inspector/InspectorPreviewView.h"
#include "Preview/PreviewViewController.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace OvraneQuickLook {

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setMinimumSize(700, 420);
    resize(1100, 700);
    setWindowTitle(tr("Aperçu"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    banner_ = new QLabel(this);
    banner_->setObjectName(QStringLiteral("errorBanner"));
    banner_->setWordWrap(true);
    banner_->setContentsMargins(12, 8, 12, 8);
    banner_->setStyleSheet(QStringLiteral("#errorBanner { background: #fde7e7; color: #8a1f11; }"));
    banner_->hide();
    layout->addWidget(banner_);

    pages_ = new QStackedLayout;
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setMargin(24);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    controller_ = new PreviewViewController(this);
    // The first page added becomes the current one, so the window starts on the message.
    pages_->addWidget(message_);
    pages_->addWidget(controller_);
    layout->addLayout(pages_, 1);
}

void PreviewWindow::open(const QString& path)
{
    // Capturing the window is sound because the controller is its child and drops the completion
    // once destroyed. The completion comes through the event loop, after open has returned, so the
    // progress text set below cannot replace an error.
    controller_->preparePreviewOfFile(path, [this, path](std::optional<QString> error) {
        if (error) {
            if (controller_->hostingView()) {
                // The earlier preview stays; the reason shows above it.
                banner_->setText(*error);
                banner_->show();
            } else {
                message_->setText(*error);
                pages_->setCurrentWidget(message_);
            }
        } else {
            banner_->hide();
            banner_->clear();
            message_->clear();
            // The controller has already put the new view in its layout by the time it reports
            // success.
            pages_->setCurrentWidget(controller_);
            setWindowTitle(QFileInfo(path).fileName());
        }
        emit previewFinished(!error);
    });
    // The read starts first; the text waits for it (laying out the first text loads the fonts).
    if (!controller_->hostingView())
        message_->setText(tr("Lecture de « %1 »…").arg(QFileInfo(path).fileName()));
}

QString PreviewWindow::errorText() const
{
    // isHidden reflects the banner's own state, so this also works while the window itself is not
    // on screen.
    if (!banner_->isHidden())
        return banner_->text();
    return pages_->currentWidget() == message_ ? message_->text() : QString();
}

void PreviewWindow::closeEvent(QCloseEvent* event)
{
    // A read that sees the flag ends without calling back, so previewFinished is not emitted for
    // it.
    controller_->cancel();
    QWidget::closeEvent(event);
}

void PreviewWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // The extension is not checked here: an unsupported file is accepted, then fails in the
    // importer and shows its reason.
    if (event->mimeData()->hasUrls() && event->mimeData()->urls().size() == 1 && event->mimeData()->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void PreviewWindow::dropEvent(QDropEvent* event)
{
    // Taking the first URL relies on dragEnterEvent having accepted exactly one local file.
    open(event->mimeData()->urls().first().toLocalFile());
    event->acceptProposedAction();
}

} // namespace OvraneQuickLook
