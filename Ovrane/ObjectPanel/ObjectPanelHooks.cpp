#include "ObjectPanel/ObjectPanelHooks.h"

#include "Catalog/LibraryViewModel.h"
#include "Persistence/ModelContext.h"
#include "Preview/PaneMessageView.h"
#include "Resources/AppResources.h"
#include "Services/SearchIndexing.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"
#include "Store/Tag.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

namespace {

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
            view->setMessage("square.stack.3d.up", text("%1 objets sélectionnés").arg(state.selection().selectedObjectIDs().size()),
                             QString());
            return view;
        };
    QPointer<LibraryViewModel> state(&viewModel);
    if (!hooks.scheduleReindex)
        hooks.scheduleReindex = [state](Object3D& object) {
            if (state)
                state->searchIndex().index(object);
        };
    if (!hooks.noteObjectEdited)
        // The state's background work saves and reindexes once after the last edit of a burst.
        hooks.noteObjectEdited = [state](Object3D& object) {
            if (state)
                state->background().noteObjectEdited(&object);
        };
    if (!hooks.deletePrintRecord)
        hooks.deletePrintRecord = [state](PrintRecord& record, Object3D&) {
            if (!state)
                return;
            state->modelContext().deleteRecord(&record);
            state->snapshot().save(true);
        };
    return hooks;
}
