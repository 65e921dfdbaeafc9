#pragma once

#include <QPointer>
#include <QWidget>

class MetadataPanelRequests;
class Library;
class LibraryViewModel;
class MeshAnalysisSections;
class Object3D;
class ObjectInsight;
class ObjectNameField;
class QCheckBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class StarRatingView;
class TagsFieldView;

// The inspector's first tab for one object: the name and format, "Fichier" (missing-file
// warning and repair, format, size, dates, rating), the three geometry sections, "Tags",
// "Commentaires", "Actions", "Identification IA (locale)" and "Description". Edits go to the
// window's catalogue state; what goes through a panel or another program (repair, slicer,
// conversion) is asked of the application through the inspector's requests, a control
// disabled while its request is not offered. The stars and the library menus are the
// catalogue's edits, each a step of its undo; the text fields, tags and favourite switch save
// without one. The header is built at once,
// the sections a group per turn of the event loop after it ("Fichier"; geometry; tags and
// comments; actions; identification), so that no turn pays for the whole tab's first
// build, layout and paint; finishBuilding() builds what is left at once. Each group is filled
// before it is shown, and shown once: under X11 a widget shown on its own under the pointer
// makes Qt ask the display server where the pointer is (a round trip), while children shown
// with their parent ask nothing. The parts that follow the
// object's insight (missing warning, geometry, cloud row) are updated in place when it changes
// (the cloud row's button made again only when the row offers something else), once per turn
// of the event loop however many of its signals fire in it; the editors stay as they
// are while the user types. The rating, tags, comment and favourite editors follow the object's
// own changes, whichever window or command made them.
class FileTab : public QWidget {
    Q_OBJECT
public:
    FileTab(Object3D& object, LibraryViewModel& viewModel, ObjectInsight& insight, MetadataPanelRequests& requests,
            QWidget* parent = nullptr);

    ObjectNameField* nameField() const { return m_nameField; }
    // The titles of the sections shown, in order (the header has none).
    QStringList sectionTitles() const;
    // Applies at once the insight changes waiting for the next turn of the event loop (the
    // geometry sections' included).
    void flushInsightChanges();
    // Builds (and brings up to date) at once the sections still waiting for their turn.
    void finishBuilding();

signals:
    // "Retirer du dossier cloud…" was pressed for the tab's object (the panel confirms).
    void cloudRemovalRequested();

private:
    void scheduleInsightRefresh();
    void refreshInsightParts();
    void refreshGeometry();
    void refreshCloudRow();
    void scheduleNextSections();
    // Builds the next group of sections; whether some are left.
    bool buildNextSections();
    QWidget* buildFileSection();
    QWidget* buildTagsSection();
    QWidget* buildCommentsSection();
    QWidget* buildActionsSection();
    QWidget* makeRatingEditor(QWidget* section);
    QWidget* makeTagsEditor(QWidget* section);
    // The controls whose requests the application answers, enabled (and the slicer's title).
    void followRequests();
    // Adds the object to the library or takes it out: the catalogue edit, with its undo step.
    void changeMembership(Library& library, bool adding);
    // Shows the file in the file manager; a failure is the state's last error.
    void revealInFileManager();
    // Shows a property the object changed elsewhere in its editor.
    void followEdit(int property);

    QPointer<Object3D> m_object;
    LibraryViewModel& m_viewModel;
    ObjectInsight& m_insight;
    MetadataPanelRequests& m_requests;
    ObjectNameField* m_nameField = nullptr;
    QWidget* m_missingRows = nullptr;
    MeshAnalysisSections* m_geometry = nullptr;
    QWidget* m_cloudRow = nullptr;
    // What the cloud row offers: taking the file out of the cloud folder, saying it is in it
    // already, copying it there, nothing.
    enum class CloudRow { unset, remove, alreadyThere, copy, none };
    CloudRow m_cloudRowKind = CloudRow::unset;
    QPointer<QPushButton> m_copyButton;
    QPointer<QPushButton> m_repairButton;
    QPointer<QPushButton> m_slicerButton;
    QPointer<QMenu> m_conversions;
    QPointer<StarRatingView> m_ratingEditor;
    QPointer<TagsFieldView> m_tagsEditor;
    QPointer<QCheckBox> m_favourite;
    QPointer<QPlainTextEdit> m_notes;
    bool m_insightRefreshPending = false;
    enum class SectionGroup { file, geometry, editors, actions, identification, done };
    SectionGroup m_nextSections = SectionGroup::file;
};
