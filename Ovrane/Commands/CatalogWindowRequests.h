#pragma once

#include "Formats/ModelFileFormat.h"

#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>

class Object3D;

// What a catalogue window's commands ask of the window and of the application above them: its
// panels, sheets and columns, a viewer window of its own, and the file actions. Each request is
// a signal that the application connects (App/CatalogWindowAssembly, App/CatalogCommandsWiring);
// the window says which requests it answers, and a command whose request is not offered is left
// out of the surface (its menu item is disabled). The few values the commands read back (the
// columns shown, the slicer's name) are pushed here by the window when they change. The
// catalogue edits are no requests: the commands call the state's own. One per window, main
// thread only.
class CatalogWindowRequests : public QObject {
    Q_OBJECT
public:
    enum Request {
        folderImport = 1 << 0,
        fileImport = 1 << 1,
        libraryPackageImport = 1 << 2,
        libraryExport = 1 << 3,
        newLibrary = 1 << 4,
        inspector = 1 << 5,
        sidebar = 1 << 6,
        independentWindow = 1 << 7,
        slicer = 1 << 8,
        conversion = 1 << 9,
        repair = 1 << 10,
        missingFilesSearch = 1 << 11,
    };
    Q_DECLARE_FLAGS(Requests, Request)
    static constexpr Requests every = Requests::fromInt((1 << 12) - 1);

    explicit CatalogWindowRequests(Requests offered = {}, QObject* parent = nullptr);

    Requests offered() const { return m_offered; }
    bool offers(Request request) const { return m_offered.testFlag(request); }
    // Adds to what the window answers (whoever connects a request offers it).
    void offer(Requests requests) { m_offered |= requests; }

    // The window's columns as shown now, and the title of the slicer item ("Envoyer vers …";
    // empty: the generic title). Each change emits `changed`.
    bool isInspectorPresented() const { return m_inspectorPresented; }
    void setInspectorPresented(bool presented);
    bool isSidebarPresented() const { return m_sidebarPresented; }
    void setSidebarPresented(bool presented);
    QString slicerMenuTitle() const { return m_slicerMenuTitle; }
    void setSlicerMenuTitle(const QString& title);

signals:
    void changed();

    void folderImportRequested();
    void fileImportRequested();
    void libraryPackageImportRequested();
    void libraryExportRequested();
    // The new library sheet for these objects (none: an empty library).
    void newLibraryRequested(const QList<Object3D*>& objects);
    void inspectorPresentationRequested(bool presented);
    void sidebarPresentationRequested(bool presented);
    // The object in a viewer window of its own (never merged as a tab).
    void independentWindowRequested(Object3D* object);
    // File actions; each reports its own errors through the state's lastError.
    void slicerRequested(const QList<Object3D*>& objects);
    void conversionRequested(Object3D* object, ModelFileFormat format);
    void repairRequested(Object3D* object);
    void missingFilesSearchRequested();

private:
    Requests m_offered;
    bool m_inspectorPresented = true;
    bool m_sidebarPresented = true;
    QString m_slicerMenuTitle;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CatalogWindowRequests::Requests)
