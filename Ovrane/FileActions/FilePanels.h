#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The file panels the file actions show: a chooser of one file or one folder, and a save
// panel. Each answers later, through its completion, with the chosen path or none (cancelled).
// The application uses file dialogs (`FileDialogPanels`); tests answer in their place.
class FilePanels {
public:
    struct OpenRequest {
        bool chooseDirectories = false; // a folder instead of a file
        QStringList nameFilters;        // empty: any file
        QString directory;              // where the panel starts; empty: its own choice
        QString prompt;                 // the accept button
        QString message;                // the panel's title line
    };
    struct SaveRequest {
        QString proposedName;
        QStringList nameFilters;
        QString defaultSuffix; // added by the panel to a name typed without one (it then asks
                               // before replacing the file of the completed name)
    };
    using Completion = std::function<void(const std::optional<QString>& path)>;

    virtual ~FilePanels() = default;
    virtual void chooseExisting(const OpenRequest& request, Completion completion) = 0;
    virtual void chooseSaveLocation(const SaveRequest& request, Completion completion) = 0;
};

// The panels as free-standing file dialogs (not attached to a window).
class FileDialogPanels : public FilePanels {
public:
    void chooseExisting(const OpenRequest& request, Completion completion) override;
    void chooseSaveLocation(const SaveRequest& request, Completion completion) override;

    static FileDialogPanels& shared();
};
