#pragma once

#include "Formats/ModelFileFormat.h"

#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>

class Object3D;

// What an inspector asks of the application above it: the file actions that go through a panel
// or another program (send to the slicer, convert through a save panel, repair the file's
// place) and the printing settings. Each request is a signal that the application connects,
// the same way for every window that hosts an inspector (App/MetadataPanelWiring); a control whose
// request is not offered is disabled (a bare panel in a test answers none). The slicer's title
// is pushed here when the setting that names it changes. One per inspector, GUI thread only.
class MetadataPanelRequests : public QObject {
    Q_OBJECT
public:
    enum Request {
        slicer = 1 << 0,
        conversion = 1 << 1,
        repair = 1 << 2,
        printingSettings = 1 << 3,
    };
    Q_DECLARE_FLAGS(Requests, Request)

    explicit MetadataPanelRequests(QObject* parent = nullptr);

    bool offers(Request request) const { return m_offered.testFlag(request); }
    // Adds to what the application answers (whoever connects a request offers it).
    void offer(Requests requests);

    // The slicer button's title: "Envoyer vers <name>…", or "Envoyer vers le trancheur…" until
    // one is pushed. Each change emits `changed`.
    QString slicerTitle() const;
    void setSlicerTitle(const QString& title);

signals:
    void changed();

    // Each reports its own errors through the window state's lastError.
    void slicerRequested(const QList<Object3D*>& objects);
    void conversionRequested(Object3D* object, ModelFileFormat format);
    void repairRequested(Object3D* object);
    // "Décrire une imprimante ou une bobine…": the settings window at its printing pane.
    void printingSettingsRequested();

private:
    Requests m_offered;
    QString m_slicerTitle;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MetadataPanelRequests::Requests)
