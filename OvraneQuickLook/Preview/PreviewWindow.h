#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;

namespace OvraneQuickLook {

class PreviewViewController;

// The program's one window: the preview of a file, or the French reason it could not be
// made. Another STL or 3MF file dropped on it replaces the preview only when it reads.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* parent = nullptr);

    void open(const QString& path);
    PreviewViewController* controller() const { return controller_; }
    // The text shown after the last failure, empty after a success.
    QString errorText() const;

signals:
    void previewFinished(bool succeeded);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    PreviewViewController* controller_;
    QLabel* message_;
    QLabel* banner_;
    QStackedLayout* pages_;
};

} // namespace OvraneQuickLook
