#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Formats/ModelFileFormat.h"
#include "Geometry/MeshInspection.h"
#include "Geometry/SceneLoadingError.h"
#include "SceneGraph/Scene.h"
#include "Store/Object3D.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// The selected object's file read into a scene, once, on its way to the GUI thread: with the
// full mesh inspection (topology included) when it was asked for. Nothing else touches it on
// the way.
struct LoadedSelection {
    Scene scene;
    std::optional<MeshInspection> analysis;
};

// The one read of the selected object's file in a window. The preview asks for the load; the
// file is read, turned into a scene (its hit-test hierarchy built) and, when asked, inspected,
// all below the GUI thread at lowered priority; the outcome is announced once on the GUI
// thread to every subscriber: the preview installs the scene, the analysis service records
// the inspection and goes on with the analyses that waited for it. A new load cancels the one
// before (whose outcome is still announced, as a cancellation, so nobody waits for it). Main
// thread only.
class SelectionLoader : public QObject {
    Q_OBJECT

public:
    using Outcome = Result<LoadedSelection, SceneLoadingError>;

    explicit SelectionLoader(QObject* parent = nullptr);
    ~SelectionLoader() override;

    // Starts reading the file for the record (none for a file the catalogue does not hold)
    // and returns the load's serial; `analysing` derives the full mesh inspection from the
    // mesh just read, so it is never read a second time for it.
    std::uint64_t load(Object3D* record, const QString& path, ModelFileFormat format, bool analysing);
    // Cancels the running load, if any.
    void cancel();
    // Whether a load that inspects the mesh runs for this record.
    bool isAnalysing(const Object3D& record) const;

    // The read itself (any thread).
    static Outcome read(const QString& path, ModelFileFormat format, bool analysing,
                        const CancellationToken& cancellation);

signals:
    // A load ended, whichever way (cancelled ones too). The outcome is shared by the
    // subscribers; the record is null when it was none or is gone.
    void loaded(std::uint64_t serial, Object3D* record, const std::shared_ptr<SelectionLoader::Outcome>& outcome,
                bool cancelled);

private:
    struct Running {
        std::uint64_t serial = 0;
        QPointer<Object3D> record;
        bool analysing = false;
        CancellationSource cancellation;
    };
    std::optional<Running> m_running;
    std::uint64_t m_serial = 0;
};
