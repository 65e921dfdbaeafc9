#pragma once

#include "Catalog/ProtectiveCopier.h"
#include "Core/UserFacingError.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class LibraryOperations;
class LibraryViewModel;

// Refusal of an import asked for while another import of the same window runs.
struct ImportRunError {
    QString description() const;
    bool isCancellation() const { return false; }
};
static_assert(UserFacingError<ImportRunError>);

// The imports of one catalogue window, one at a time: the intake's panels and drops, the
// sidebar's library actions and the welcome all begin their run here. A run counts from its
// protective copy to the end of its import, so "Arrêter" always stops the run that is shown;
// a second run asked for meanwhile is refused and the state shows why.
class ImportRuns : public QObject {
    Q_OBJECT
public:
    explicit ImportRuns(LibraryOperations& operations, QObject* parent = nullptr);

    bool isRunning() const;
    // Whether a new run may start; when not, the refusal goes to the state's `lastError`.
    bool begin(LibraryViewModel& viewModel);
    void end();

    // The protective copy a run takes before its import.
    struct Protection {
        BackupReason reason;
        double maxAge;
    };
    using Finish = std::function<void()>;
    // Begins a run (false when refused), takes the protective copy when asked for and the
    // copier has a coordinator, then calls `import`, which calls the `Finish` it is given when
    // the import has ended. A failed copy ends the run and shows the failure: nothing is
    // imported. `import` is not called once the state is gone.
    bool start(LibraryViewModel& viewModel, const ProtectiveCopier& copier, std::optional<Protection> protection,
               std::function<void(Finish finish)> import);

signals:
    void runningChanged(bool running);

private:
    LibraryOperations& m_operations;
    bool m_running = false;
};
