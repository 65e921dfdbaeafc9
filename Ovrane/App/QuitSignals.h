#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a call on the GUI thread: the handler only writes a byte into
// a pipe; the event loop reads it and emits quitRequested, so the application quits through
// its ordinary road (pending changes saved) instead of dying in the middle of the loop.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

    // Whether the process `pid` holds back or catches both quit signals, as this program does
    // from its start on (read from /proc): a signal sent from then on ends it in order, one sent
    // before (while the loader runs) ends it at once. True for a process already gone. For the
    // programs that test or time the quit from outside.
    static bool areTakenBy(qint64 pid);

signals:
    void quitRequested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};
