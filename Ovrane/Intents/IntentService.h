#pragma once

#include "Intents/IntentReply.h"
#include "Intents/IntentRequest.h"

#include <QObject>
#include <QString>

#include <functional>
#include <variant>

class BackupCoordinator;
class CloudStorageService;
class DeviceFileStore;
class ModelContext;
class Object3D;
class ObjectNameTable;
class UserDefaults;

// Runs the intents the command line asks for, in the application, on the GUI thread: search,
// object details, open, folder import, conversion and its formats, favourite, print record,
// new library, missing files, relink, suggestions, and the main window at one of its places.
// The edits work directly on the shared context, save it and announce the change; they record
// no undo step. The object of a request is named by its identifier, its "ovrane://object/ID"
// address or a name (a name several objects fit is refused with the candidates).
//
// Every request ends in exactly one reply, also when it cannot be read; a long intent (an
// import, the missing files) first says that it started, then how far it went. At most
// maximumPendingRequests run at once; more are answered "busy" at once, so a flood of requests
// costs neither memory nor the window's time. Work on files (scans, probes, conversions) runs
// in the homes of WorkPools; the missing files' check reads the catalogue off the GUI thread
// and takes its records in a few milliseconds a turn. An edit whose save fails is taken back
// (the reply says nothing was changed, and nothing is saved later behind the person's back).
// The record rules are the catalogue's own: a new library (Library::madeByUser), a
// relink (ImportManager::relink), a probed file (ImportManager::settleAvailability).
class IntentService : public QObject {
    Q_OBJECT
public:
    struct Environment {
        ModelContext* context = nullptr;
        DeviceFileStore* deviceFiles = nullptr;
        UserDefaults* defaults = nullptr;
        // Null under UI tests and with the store in memory: no protective copy then.
        std::function<BackupCoordinator*()> backupCoordinator;
        // The cloud folder's files, where missing files are looked for (may be null).
        CloudStorageService* cloudStorage = nullptr;
        // Opens an object in the main window.
        std::function<void(const QString& searchIdentifier)> openObject;
        // Brings the main window forward, at a place (IntentNames::Place) when one is given;
        // false for an unknown place.
        std::function<bool(const QString& place)> showWindow;
        // Where the private conversions folder is made (the user's cache folder by default).
        QString conversionsParent;
    };
    // Called with progress notes (IntentReply::progressNote), then once with the reply.
    using Reply = std::function<void(const IntentReply&)>;

    static constexpr int maximumPendingRequests = 8;

    explicit IntentService(Environment environment, QObject* parent = nullptr);

    // One line from the socket: decoded, then run.
    void handleLine(const QByteArray& line, Reply reply);
    void handle(const IntentRequest& request, Reply reply);

    int pendingRequests() const { return m_pending; }

private:
    using Target = std::variant<Object3D*, IntentReply>;
    Target resolveTarget(const IntentRequest& request);
    // The request's object, or null once the reply that says why was given (`question` when
    // no object was named).
    Object3D* targetOrReply(const IntentRequest& request, const Reply& reply);

    void search(const IntentRequest& request, const Reply& reply);
    void show(const IntentRequest& request, const Reply& reply);
    void open(const IntentRequest& request, const Reply& reply);
    void importFolder(const IntentRequest& request, const Reply& reply);
    void convert(const IntentRequest& request, const Reply& reply);
    void formats(const IntentRequest& request, const Reply& reply);
    void toggleFavorite(const IntentRequest& request, const Reply& reply);
    void addPrint(const IntentRequest& request, const Reply& reply);
    void createLibrary(const IntentRequest& request, const Reply& reply);
    void missingFiles(const IntentRequest& request, const Reply& reply);
    void relink(const IntentRequest& request, const Reply& reply);
    void suggestions(const IntentRequest& request, const Reply& reply);
    void showWindow(const IntentRequest& request, const Reply& reply);

    // Saves the shared context and announces the change; otherwise takes the changes back and
    // gives the failure's reply.
    std::optional<IntentReply> saveAndAnnounce();
    // The missing files' check once the catalogue's objects are taken in.
    void checkFiles(const QList<Object3D*>& objects, const Reply& reply);

    Environment m_environment;
    // Names kept between resolutions of objects named by their name.
    ObjectNameTable* m_names = nullptr;
    int m_pending = 0;
};
