#pragma once

#include "Backup/BackupDestinationStore.h"

#include <QIcon>
#include <QMessageBox>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>


class QFileDialog;
class QLabel;
class QLineEdit;

class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The paged welcome a new user sees in the catalogue window before the catalogue: what Ovrane
// does and does not do with files and data, the choice of the backup folder, a first library
// imported from a folder, and the manual. It keeps nothing from one showing to the next; the
// only lasting change it makes itself is the backup destination. Its symbols are Ovrane's own
// (Views/Symbols), in the accent colour, so they show whatever the desktop's icon theme.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    enum class Page { welcome = 0, data = 1, firstLibrary = 2, livret = 3 };
    enum class FolderTarget { backups, models };

    // The first-library import: its count, or the message of the error that stopped it.
    using ImportDone = std::function<void(std::optional<int> count, const QString& error)>;
    using ImportFolder = std::function<void(const QString& folder, const QString& libraryName, ImportDone done)>;

    struct Inputs {
        QIcon icon;
        std::optional<QUrl> privacyPolicyURL;
        std::function<void()> openLivret;
        ImportFolder importFolder; // empty: no first-library page
        std::function<void()> finish;
    };

    struct LibraryImportState {
        enum class Kind { idle, running, done, failed };
        Kind kind = Kind::idle;
        int count = 0;
        QString name;
        QString message;
    };

    // `backups` may be null (no backup coordinator): the backup card then offers no choice.
    OnboardingView(Inputs inputs, BackupDestinationStore* backups, QWidget* parent = nullptr);

    QList<Page> visiblePages() const;
    Page page() const { return m_page; }
    void move(int step);
    // The picker's completion for what the folder is for.
    void handlePickedFolder(const QString& folder, FolderTarget target);
    void startImport();
    // Opens the folder picker for a target.
    QFileDialog* chooseFolder(FolderTarget target);

    const LibraryImportState& libraryImport() const { return m_libraryImport; }
    QString libraryName() const { return m_libraryName; }
    void setLibraryName(const QString& name);
    std::optional<QString> modelsFolder() const { return m_modelsFolder; }
    QMessageBox* folderFailureAlert() const { return m_folderFailure; }
    // The localized "n objets importés dans « name »." of a finished import.
    static QString doneText(int count, const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static constexpr int pageFadeMilliseconds = 250;
    void rebuildPage();
    void fadeInPage();
    void rebuildNavigation();
    QWidget* makeHeader(Page page);
    QWidget* makeCard(const QString& symbol, const QString& title, const QString& text, QWidget* extra = nullptr,
                      const QString& detail = {});
    QWidget* makeImportBox();
    // Draws a symbol in the accent colour into a label, drawn again when the palette changes.
    void showSymbol(QLabel* label, const QString& name, int size);

    struct DrawnSymbol {
        QPointer<QLabel> label;
        QString name;
        int size = 0;
    };

    Inputs m_inputs;
    QPointer<BackupDestinationStore> m_backups;
    Page m_page = Page::welcome;
    std::optional<QString> m_modelsFolder;
    QString m_libraryName;
    LibraryImportState m_libraryImport;
    QScrollArea* m_scroll;
    QWidget* m_navigation;
    QVBoxLayout* m_navigationLayout;
    QPointer<QMessageBox> m_folderFailure;
    quint64 m_importGeneration = 0;
    bool m_compactNavigation = false;
    int m_rowWidth = 0;
    QList<DrawnSymbol> m_symbols;
};
