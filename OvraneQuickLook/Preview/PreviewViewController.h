#pragma once

#include "Import/CancellationFlag.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace OvraneQuickLook {

class InspectorPreviewView;

// Shows the preview of one file at a time: the file is read, analysed and turned into
// geometry on a pool thread; the result reaches the GUI thread once, whole. A failure leaves
// the preview in place; closing cancels a read in progress.
class PreviewViewController : public QWidget {
    Q_OBJECT
public:
    explicit PreviewViewController(QWidget* parent = nullptr);
    ~PreviewViewController() override;

    // Returns at once; the completion runs once, on the GUI thread, with the error text when
    // the preview could not be made.
    using Completion = std::function<void(std::optional<QString> error)>;
    void preparePreviewOfFile(const QString& path, Completion completion);

    InspectorPreviewView* hostingView() const { return hostingView_; }
    void cancel();

private:
    QPointer<InspectorPreviewView> hostingView_;
    CancellationFlag cancellation_;
};

} // namespace OvraneQuickLook
