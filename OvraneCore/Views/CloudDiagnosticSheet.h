#pragma once

#include "Sync/CloudDiagnostic.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class CloudSyncMonitor;

// The "Diagnostic cloud" sheet of the database settings: the one-line status, the details
// (sync wish, where the store opened, the cloud folder, last exchanges, repeated failures), the
// computers seen in the folder ("Ordinateur 1, 2…", the last change of each, segments waiting,
// gaps), the files nobody reads, the last exchanges, and "Copier le diagnostic", which puts the
// scrubbed plain text on the clipboard; "Terminé" (Return) closes it. It follows the monitor
// live; the folder is looked at through `requestSurvey` (the mirror answers on its thread) when
// the sheet opens and when the user asks, and the answer comes in through setSurvey().
class CloudDiagnosticSheet : public QDialog {
    Q_OBJECT

public:
    CloudDiagnosticSheet(CloudStorageMode storage, bool syncEnabled, const CloudSyncMonitor& monitor,
                         std::function<void()> requestSurvey, QWidget* parent = nullptr);

    void setSurvey(const SyncFolderSurvey& survey);
    // The text "Copier le diagnostic" copies (built anew).
    QString diagnosticText() const;
    void copyDiagnostic();
    bool isCopied() const { return m_copied; }
    QPushButton* doneButton() const { return m_done; }
    // Speaks a message to screen readers ("Diagnostic copié"); none by default.
    void setAnnouncer(std::function<void(const QString&)> announce) { m_announce = std::move(announce); }
    static constexpr QSize minimumSheetSize{520, 560};
    QSize sizeHint() const override { return {560, 620}; }

private:
    void rebuild();

    CloudDiagnostic::Inputs m_inputs;
    std::function<void()> m_requestSurvey;
    std::function<void(const QString&)> m_announce;
    QVBoxLayout* m_content = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_check = nullptr;
    QPushButton* m_done = nullptr;
    bool m_copied = false;
};
