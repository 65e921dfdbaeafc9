/*
 * Collects a name for a new library and provides the frame that the catalogue's sheets share.
 * Typing enables the create button, and both that button and Return end in create(), which checks
 * the name again and emits it. The owner of the form reacts to created and cancelled, as
 * NewLibrarySheet::present() does by wrapping the form in a dialog. SheetFrame::apply() measures
 * the layout, so callers build the content first.
 */
#include "Sheets/NewLibraryForm.h"

#include "Resources/AppResources.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>

NewLibraryForm::NewLibraryForm(int objectCount, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* title = new QLabel(AppResources::text("Nouvelle bibliothèque"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    layout->addWidget(title);

    auto* text = new QLabel(message(objectCount), this);
    text->setWordWrap(true);
    text->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(text);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("library.new.name"));
    m_name->setPlaceholderText(AppResources::text("Nom"));
    m_name->setAccessibleName(AppResources::text("Nom"));
    layout->addWidget(m_name);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(AppResources::text("Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("library.new.cancel"));
    m_create = new QPushButton(AppResources::text("Créer"), this);
    m_create->setObjectName(QStringLiteral("library.new.create"));
    // Return is handled by the field (and by a focused button), never twice by a dialog's
    // default button as well.
    m_cancel->setAutoDefault(false);
    m_create->setAutoDefault(false);
    m_create->setEnabled(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);

    // Three spaces trim to an empty string and leave the button disabled; a name with spaces
    // around it enables the button and is sent without them.
    connect(m_name, &QLineEdit::textChanged, this, [this] { m_create->setEnabled(!cleanedName().isEmpty()); });
    connect(m_name, &QLineEdit::returnPressed, this, &NewLibraryForm::create);
    connect(m_create, &QPushButton::clicked, this, &NewLibraryForm::create);
    connect(m_cancel, &QPushButton::clicked, this, &NewLibraryForm::cancelled);
}

QString NewLibraryForm::message(int objectCount)
{
    if (objectCount < 1)
        return AppResources::text("Une bibliothèque vous permet de regrouper librement des objets déjà catalogués, "
                                  "quel que soit leur dossier source.");
    return AppResources::text("Les %1 objets choisis y seront ajoutés. Une bibliothèque regroupe des objets du "
                              "catalogue, quel que soit leur dossier source.")
        .arg(objectCount);
}

QString NewLibraryForm::cleanedName() const
{
    return m_name->text().trimmed();
}

void NewLibraryForm::create()
{
    const QString name = cleanedName();
    // Return in the field gets here even while the button is disabled, so a blank name has to be
    // stopped again.
    if (name.isEmpty())
        return;
    emit created(name);
}

void NewLibraryForm::keyPressEvent(QKeyEvent* event)
{
    // Escape reaches the form from any of its children before a dialog around it sees it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // An accepted key goes no further up, so an enclosing dialog does not reject itself as
        // well; in the assignment sheet that would close everything instead of returning to the
        // choice.
        event->accept();
        emit cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NewLibraryForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The focus is set from the event loop, once the show event has been handled. With the field
    // as context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_name, [field = m_name] { field->setFocus(Qt::OtherFocusReason); });
}

void SheetFrame::apply(QDialog* sheet)
{
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality needs a parent window to block; without one the sheet blocks the whole
    // application.
    sheet->setWindowModality(sheet->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->setMinimumWidth(420);
    sheet->setMaximumWidth(560);
    // The margins first, then the height the content asks at that width (a wrapped message is
    // taller the narrower it is): a sheet sized before either squeezed its message under the
    // title and left the bottom of its content cut across.
    int height = sheet->sizeHint().height();
    if (auto* layout = sheet->layout()) {
        layout->setContentsMargins(24, 24, 24, 24);
        layout->activate();
        // Wrapped text is tallest at the narrowest width, so the height computed for 420 also
        // suffices at 560.
        height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(420) : layout->totalSizeHint().height();
    }
    sheet->setMinimumHeight(height);
    sheet->resize(420, height);
}

QDialog* NewLibrarySheet::present(QWidget* parent, int objectCount, std::function<void(const QString&)> onCreate)
{
    auto* sheet = new QDialog(parent);
    sheet->setWindowTitle(AppResources::text("Nouvelle bibliothèque"));
    auto* layout = new QVBoxLayout(sheet);
    auto* form = new NewLibraryForm(objectCount, sheet);
    layout->addWidget(form);
    SheetFrame::apply(sheet);
    QObject::connect(form, &NewLibraryForm::created, sheet, [sheet, onCreate = std::move(onCreate)](const QString& name) {
        // Runs before accept(), which closes the sheet and so schedules its deletion.
        if (onCreate)
            onCreate(name);
        sheet->accept();
    });
    QObject::connect(form, &NewLibraryForm::cancelled, sheet, &QDialog::reject);
    sheet->open();
    // The sheet is deleted after it closes, so a caller that keeps this pointer needs a QPointer.
    return sheet;
}
