#pragma once

#include "Concurrency/CancellationToken.h"

#include <QWidget>

class PaneMessageView;
class QLabel;
class QStackedLayout;

// The common frame of the details tab's views: the result read into the object's insight
// when there is one, else a progress indicator while it is read, else an unavailable message.
// The request the view made is cancelled when the view goes away.
class InsightDetailsView : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString progress;
        const char* symbol;
        QString unavailableTitle;
        QString unavailableMessage;
    };

    enum class Shown { content, progress, unavailable };
    Shown shown() const { return m_shown; }
    QWidget* content() const { return m_content; }
    PaneMessageView* unavailableView() const { return m_unavailable; }
    QLabel* progressLabel() const { return m_progressLabel; }

    ~InsightDetailsView() override;

protected:
    InsightDetailsView(Texts texts, QWidget* parent);

    // The content for the stored result; null when there is none.
    virtual QWidget* makeContent(QWidget* parent) = 0;
    virtual bool isReading() const = 0;
    // Rebuilds the content from the insight.
    void refresh();
    // Keeps the current content when the result did not change (a re-read keeps the form).
    void refreshReading();
    CancellationToken cancellation() const { return m_cancellation.token(); }

private:
    QStackedLayout* m_stack;
    QWidget* m_progress;
    QLabel* m_progressLabel;
    PaneMessageView* m_unavailable;
    QWidget* m_content = nullptr;
    Shown m_shown = Shown::unavailable;
    CancellationSource m_cancellation;
};
