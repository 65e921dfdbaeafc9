#include "ObjectPanel/ObjectPanelHooks.h"

#include "Catalog/LibraryViewModel.h"
#include "ImportExport/ImportManager.h"
#include "Persistence/ModelContext.h"
#include "Preview/PaneMessageView.h"
#include "Resources/AppResources.h"
#include "Services/SearchIndexing.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"
#include "Store/Tag.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int deferredSaveMilliseconds = 1000;

using AppResources::text;

// Stand-in tag editor: the tags separated by commas, committed when editing ends.
QWidget* plainTagsField(const QStringList& tags, const QStringList& suggestions,
                        std::function<void(const QStringList&)> commit, QWidget* parent)
{
    auto* field = new QLineEdit(tags.join(QStringLiteral(", ")), parent);
    field->setPlaceholderText(text("Ajouter des tags, séparés par des virgules"));
    field->setToolTip(suggestions.join(QStringLiteral(", ")));
    auto shown = std::make_shared<QStringList>(tags);
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, shown, commit] {
        QStringList edited;
        for (const QString& part : field->text().split(QLatin1Char(',')))
            if (const QString name = part.trimmed(); !name.isEmpty() && !edited.contains(name))
                edited.append(name);
        if (edited != *shown) {
            *shown = edited;
            commit(edited);
        }
    });
    return field;
}

// Stand-in star control: clicking the current star clears the rating.
QWidget* plainStarRating(int rating, std::function<void(int)> commit, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto current = std::make_shared<int>(rating);
    QList<QToolButton*> stars;
    for (int value = 1; value <= 5; ++value) {
        auto* star = new QToolButton(row);
        star->setObjectName(QStringLiteral("star%1").arg(value));
        star->setAutoRaise(true);
        star->setAccessibleName(text("%1 étoiles").arg(value));
        layout->addWidget(star);
        stars.append(star);
    }
    auto paint = [stars, current] {
        for (int i = 0; i < stars.size(); ++i)
            stars[i]->setText(i < *current ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    };
    for (int i = 0; i < stars.size(); ++i)
        QObject::connect(stars[i], &QToolButton::clicked, row, [value = i + 1, current, paint, commit] {
            *current = value == *current ? 0 : value;
            paint();
            commit(*current);
        });
    layout->addStretch();
    paint();
    return row;
}

} // namespace

ObjectPanelHooks ObjectPanelHooks::withDefaults(LibraryViewModel& viewModel) const
{
    ObjectPanelHooks hooks = *this;
    if (!hooks.tagsField)
        hooks.tagsField = plainTagsField;
    if (!hooks.starRating)
        hooks.starRating = plainStarRating;
    if (!hooks.batchPanel)
        hooks.batchPanel = [](LibraryViewModel& state, QWidget* parent) -> QWidget* {
            auto* view = new PaneMessageView(parent);
            view->setMessage("square.stack.3d.up", text("%1 objets sélectionnés").arg(state.selectedObjectIDs().size()),
                             QString());
            return view;
        };
    QPointer<LibraryViewModel> state(&viewModel);
    if (!hooks.scheduleReindex)
        hooks.scheduleReindex = [state](Object3D& object) {
            if (state)
                state->searchIndex().index(object);
        };
    if (!hooks.noteObjectEdited) {
        // One deferred save per catalogue state: each edit restarts it.
        auto* timer = viewModel.findChild<QTimer*>(QStringLiteral("inspectorDeferredSave"));
        if (!timer) {
            timer = new QTimer(&viewModel);
            timer->setObjectName(QStringLiteral("inspectorDeferredSave"));
            timer->setSingleShot(true);
            timer->setInterval(deferredSaveMilliseconds);
            QObject::connect(timer, &QTimer::timeout, &viewModel, [state] {
                if (state)
                    state->save(true);
            });
        }
        auto reindex = hooks.scheduleReindex;
        hooks.noteObjectEdited = [timer = QPointer<QTimer>(timer), reindex](Object3D& object) {
            if (timer)
                timer->start();
            reindex(object);
        };
    }
    if (!hooks.createTag)
        hooks.createTag = [state](const QString& name) {
            if (!state)
                return;
            for (Tag* tag : state->tagDefinitions())
                if (tag->name() == name)
                    return;
            state->modelContext().insert(new Tag(name, QStringLiteral("#8E8E93")));
        };
    auto changeMembers = [state](const QList<Object3D*>& objects, Library& library, bool adding) {
        QList<Object3D*> members = library.objects();
        for (Object3D* object : objects) {
            if (adding && !members.contains(object))
                members.append(object);
            else if (!adding)
                members.removeAll(object);
        }
        library.setObjects(members);
        if (state)
            state->save(true);
    };
    if (!hooks.addObjects)
        hooks.addObjects = [changeMembers](const QList<Object3D*>& objects, Library& library) {
            changeMembers(objects, library, true);
        };
    if (!hooks.removeObjects)
        hooks.removeObjects = [changeMembers](const QList<Object3D*>& objects, Library& library) {
            changeMembers(objects, library, false);
        };
    if (!hooks.commonLibraries)
        hooks.commonLibraries = [state](const QList<Object3D*>& objects) {
            QList<Library*> common;
            if (!state || objects.isEmpty())
                return common;
            for (Library* library : state->libraries()) {
                const QList<Object3D*> members = library->objects();
                if (std::all_of(objects.begin(), objects.end(), [&](Object3D* o) { return members.contains(o); }))
                    common.append(library);
            }
            return common;
        };
    if (!hooks.revealInFileManager)
        hooks.revealInFileManager = [state](Object3D& object) {
            if (!state)
                return;
            const auto revealed = ImportManager::revealInFileManager(object, state->deviceFiles());
            if (!revealed)
                state->setLastError(revealed.error());
        };
    if (!hooks.deletePrintRecord)
        hooks.deletePrintRecord = [state](PrintRecord& record, Object3D&) {
            if (!state)
                return;
            state->modelContext().deleteRecord(&record);
            state->save(true);
        };
    return hooks;
}
