/*
 * Builds the printer and spool lists and, under the open row of each, a form for editing the
 * record. When the state emits listsChanged or expansionChanged, rebuild discards the rows of both
 * lists and makes them again from the state. The fields write straight into the record objects,
 * while saving is left to PrintingSettingsState, for instance when a form closes or when hideEvent
 * asks for it. Records and widgets do not share a lifetime, so callbacks reach a record through a
 * QPointer and check it first.
 */
#include "Settings/PrintingPane.h"

#include "Resources/AppResources.h"
#include "Settings/PrintingMeasure.h"
#include "Settings/PrintingSettingsState.h"
#include "Settings/SettingsDialogs.h"
#include "Store/FilamentSpool.h"
#include "Store/PrinterProfile.h"
#include "Views/Symbols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The store callback runs on textEdited, so each keystroke reaches the record at once, without
// waiting for the focus to leave. Text set by code does not trigger it.
QLineEdit* textField(const QString& label, const QString& value, std::function<void(const QString&)> store, QWidget* parent)
{
    auto* field = new QLineEdit(value, parent);
    field->setAccessibleName(label);
    field->setAlignment(Qt::AlignRight);
    QObject::connect(field, &QLineEdit::textEdited, field, [store = std::move(store)](const QString& text) { store(text); });
    return field;
}

// The row that opens and closes a record's form: a disclosure arrow, the name, a caption.
QToolButton* disclosure(const QString& name, const QString& caption, bool expanded, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    button->setText(caption.isEmpty() ? name : name + QStringLiteral("   ") + caption);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return button;
}

} // namespace

PrintingPane::PrintingPane(PrintingSettingsState& state, QWidget* parent) : SettingsForm(parent), m_state(state)
{
    m_printers = addSection(AppResources::text("Imprimantes"), AppResources::text("Les profils suivent vos appareils par le cloud."));
    m_spools = addSection(AppResources::text("Bobines"), AppResources::text("Les bobines suivent vos appareils par le cloud."));
    // Rebuilt after the signal's sender has returned: a row's own control may have asked.
    connect(&m_state, &PrintingSettingsState::listsChanged, this, &PrintingPane::rebuild, Qt::QueuedConnection);
    // A queued slot sees the state as it is on delivery. Adding a printer emits both signals, and
    // once addProfile has returned, even the first of the two rebuilds finds the new form marked
    // as open.
    connect(&m_state, &PrintingSettingsState::expansionChanged, this, &PrintingPane::rebuild, Qt::QueuedConnection);
    // Delivered directly, unlike the two above: it opens an alert and replaces no row, so the
    // sender's widget is not at risk.
    connect(&m_state, &PrintingSettingsState::errorsChanged, this, &PrintingPane::showErrors);
    rebuild();
}

void PrintingPane::paneShown()
{
    m_state.reload();
}

QString PrintingPane::gramsText(double grams)
{
    // Rounded to whole grams with the locale's separators: 849.6 becomes "850 g".
    return QLocale().toString(grams, 'f', 0) + QStringLiteral(" g");
}

// The typed text is stored only on editingFinished, that is on Return or when the focus leaves,
// and the field is then rewritten from read(). With a minimum of 0.01, typing 0 stores and shows
// 0.01, while typing "abc" stores nothing and brings the former value back.
QWidget* PrintingPane::measureField(const QString& unit, double minimum, std::function<double()> read,
                                    std::function<void(double)> store, QWidget* parent, QLineEdit** made)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addStretch(1);
    auto* field = new QLineEdit(PrintingMeasure::text(read()), row);
    field->setAlignment(Qt::AlignRight);
    field->setMaximumWidth(80);
    line->addWidget(field);
    // The returned widget is the whole row, so a caller that needs the inner field gets it through
    // this pointer.
    if (made)
        *made = field;
    if (!unit.isEmpty())
        line->addWidget(SettingsForm::secondaryLabel(unit, false, row));
    // read and store are copied into the lambda because it runs long after this function has
    // returned. The field is the context object, so the connection ends with it.
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, minimum, read, store] {
        if (const auto value = PrintingMeasure::valueToStore(field->text(), minimum))
            store(*value);
        field->setText(PrintingMeasure::text(read()));
    });
    return row;
}

// Gives null for an unknown label and for a field that has since been destroyed. Only numeric
// fields are registered, so "Nom" finds nothing. A printer form and a spool form can be open
// together and share this hash, so their numeric labels must differ: a repeated label would
// replace the earlier entry.
QLineEdit* PrintingPane::field(const QString& label) const
{
    return m_fields.value(label);
}

void PrintingPane::hideEvent(QHideEvent* event)
{
    // An open form leaves the screen with the pane: what it holds is saved.
    if (m_state.expandedProfile())
        m_state.saveProfiles();
    // Not an alternative to the check above: the state tracks the open printer and the open spool
    // separately, so both may need saving.
    if (m_state.expandedSpool())
        m_state.saveSpools();
    SettingsForm::hideEvent(event);
}

void PrintingPane::rebuild()
{
    m_openForm = nullptr;
    // Emptied before the forms are built, so that it ends up holding only the labels of the forms
    // open now.
    m_fields.clear();
    SettingsDialogs::clearRows(m_printers.rows);
    SettingsDialogs::clearRows(m_spools.rows);
    if (m_state.profiles().isEmpty())
        m_printers.rows->addRow(secondaryLabel(AppResources::text("Aucune imprimante pour l'instant."), false, m_printers.box));
    for (PrinterProfile* profile : m_state.profiles()) {
        // The identifier is compared, not the pointer, so the form stays open when a reload
        // returns another object for the same record. With no printer open, no row matches.
        const bool open = m_state.expandedProfile() == profile->persistentModelID();
        m_printers.rows->addRow(profileRow(profile, open, m_printers.box));
        if (open)
            m_printers.rows->addRow(m_openForm = profileForm(profile, m_printers.box));
    }
    // The button is itself a row of the section just cleared, so each rebuild makes a new one.
    // Code holding the result of addPrinterButton() has to ask again afterwards.
    m_addPrinter = new QPushButton(Symbols::icon("plus"), AppResources::text("Ajouter une imprimante"), m_printers.box);
    m_addPrinter->setFlat(true);
    connect(m_addPrinter, &QPushButton::clicked, this, [this] { m_state.addProfile(); });
    m_printers.rows->addRow(m_addPrinter);

    if (m_state.spools().isEmpty())
        m_spools.rows->addRow(secondaryLabel(AppResources::text("Aucune bobine pour l'instant."), false, m_spools.box));
    for (FilamentSpool* spool : m_state.spools()) {
        const bool open = m_state.expandedSpool() == spool->persistentModelID();
        m_spools.rows->addRow(spoolRow(spool, open, m_spools.box));
        // When a printer is open too, m_openForm ends up on the spool's form, because the spools
        // are built last.
        if (open)
            m_spools.rows->addRow(m_openForm = spoolForm(spool, m_spools.box));
    }
    m_addSpool = new QPushButton(Symbols::icon("plus"), AppResources::text("Ajouter une bobine"), m_spools.box);
    m_addSpool->setFlat(true);
    connect(m_addSpool, &QPushButton::clicked, this, [this] { m_state.addSpool(); });
    m_spools.rows->addRow(m_addSpool);
}

QWidget* PrintingPane::profileRow(PrinterProfile* profile, bool expanded, QWidget* parent)
{
    // The placeholder appears in the row only; the record's name stays empty.
    const QString name = profile->name().isEmpty() ? AppResources::text("Nouvelle imprimante") : profile->name();
    auto* button = disclosure(name, profile->isDefault() ? AppResources::text("Par défaut") : QString(), expanded, parent);
    QPointer<PrinterProfile> guarded(profile);
    // The expanded flag is the one this row was built with, and a click asks for its opposite.
    // That holds because each expansion change rebuilds the rows with a fresh value.
    connect(button, &QToolButton::clicked, this, [this, guarded, expanded] {
        if (guarded)
            m_state.setProfileExpanded(*guarded, !expanded);
    });
    return button;
}

QWidget* PrintingPane::spoolRow(FilamentSpool* spool, bool expanded, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    const QString name = spool->name().isEmpty() ? AppResources::text("Nouvelle bobine") : spool->name();
    auto* button = disclosure(name, {}, expanded, row);
    line->addWidget(button, 1);
    if (spool->isArchived()) {
        auto* marker = new QLabel(row);
        marker->setPixmap(Symbols::pixmap(QStringLiteral("archivebox"), 16, palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
        marker->setAccessibleName(AppResources::text("Bobine archivée"));
        line->addWidget(marker);
    }
    line->addWidget(secondaryLabel(gramsText(spool->remainingGrams()), false, row));
    QPointer<FilamentSpool> guarded(spool);
    connect(button, &QToolButton::clicked, this, [this, guarded, expanded] {
        if (guarded)
            m_state.setSpoolExpanded(*guarded, !expanded);
    });
    return row;
}

QWidget* PrintingPane::profileForm(PrinterProfile* profile, QWidget* parent)
{
    auto* form = new QWidget(parent);
    auto* rows = new QFormLayout(form);
    rows->setContentsMargins(24, 0, 0, 8);
    // Copied into the callbacks below, which may fire after the record is gone; each of them tests
    // it before use.
    QPointer<PrinterProfile> p(profile);
    // Adds one numeric row from a getter and a setter given as member pointers, and registers its
    // field under the label. Capturing by reference is sound here because the helper is called
    // only inside this function; the lambdas that live on with the field copy p and the member
    // pointers instead.
    auto measure = [&](const char* label, const char* unit, double minimum, double (PrinterProfile::*get)() const,
                       void (PrinterProfile::*set)(double)) {
        QLineEdit* edit = nullptr;
        // If the profile has vanished, the field reads 0 and the setter does nothing.
        QWidget* row = measureField(QString::fromUtf8(unit), minimum, [p, get] { return p ? (p->*get)() : 0.0; },
                                    [p, set](double value) { if (p) (p->*set)(value); }, form, &edit);
        m_fields.insert(AppResources::text(label), edit);
        row->setAccessibleName(AppResources::text(label));
        rows->addRow(AppResources::text(label), row);
    };
    rows->addRow(AppResources::text("Nom"), textField(AppResources::text("Nom"), profile->name(), [p](const QString& text) {
                     if (p)
                         p->setName(text);
                 }, form));
    // A minimum of 0.01 keeps these measures above zero: 0 or -3 is stored as 0.01.
    measure("Diamètre de buse", "mm", 0.01, &PrinterProfile::nozzleDiameter, &PrinterProfile::setNozzleDiameter);
    measure("Hauteur de couche", "mm", 0.01, &PrinterProfile::layerHeight, &PrinterProfile::setLayerHeight);
    measure("Vitesse d'impression", "mm/s", 0.01, &PrinterProfile::printSpeed, &PrinterProfile::setPrintSpeed);
    measure("Vitesse de déplacement", "mm/s", 0.01, &PrinterProfile::travelSpeed, &PrinterProfile::setTravelSpeed);
    // Zero is a valid value here, so 0 is kept and -5 becomes 0.
    measure("Remplissage", "%", 0, &PrinterProfile::infillDensity, &PrinterProfile::setInfillDensity);
    auto* walls = new QLineEdit(QLocale().toString(profile->wallLoops()), form);
    walls->setAlignment(Qt::AlignRight);
    walls->setMaximumWidth(80);
    walls->setAccessibleName(AppResources::text("Parois"));
    // The wall count is a whole number and therefore has its own handler instead of measureField.
    // Typing 0 stores 1; text that is not a whole number stores nothing, and the last line puts
    // the stored count back.
    connect(walls, &QLineEdit::editingFinished, walls, [walls, p] {
        if (!p)
            return;
        if (const auto count = PrintingMeasure::wallLoopsToStore(walls->text()))
            p->setWallLoops(*count);
        walls->setText(QLocale().toString(p->wallLoops()));
    });
    rows->addRow(AppResources::text("Parois"), walls);
    m_fields.insert(AppResources::text("Parois"), walls);
    auto* isDefault = new QCheckBox(form);
    // Set before toggled is connected, so that building the form does not call setProfileDefault.
    isDefault->setChecked(profile->isDefault());
    connect(isDefault, &QCheckBox::toggled, this, [this, p](bool on) {
        if (p)
            m_state.setProfileDefault(*p, on);
    });
    rows->addRow(AppResources::text("Par défaut"), isDefault);
    auto* bed = secondaryLabel(AppResources::text("Plateau"), true, form);
    rows->addRow(bed);
    measure("Largeur", "mm", 0.01, &PrinterProfile::bedWidth, &PrinterProfile::setBedWidth);
    measure("Profondeur", "mm", 0.01, &PrinterProfile::bedDepth, &PrinterProfile::setBedDepth);
    measure("Hauteur", "mm", 0.01, &PrinterProfile::bedHeight, &PrinterProfile::setBedHeight);
    auto* remove = new QPushButton(AppResources::text("Supprimer cette imprimante"), form);
    connect(remove, &QPushButton::clicked, this, [this, p] {
        if (!p)
            return;
        // The profile is checked on the click and again on the answer, since it may disappear
        // while the question is open. The dialog is given the pane and not the button, because a
        // rebuild can replace the button in the meantime.
        m_dialog = SettingsDialogs::confirm(this, AppResources::text("Supprimer « %1 » ?").arg(p->name()),
                                            AppResources::text("Les impressions faites avec cette imprimante sont conservées."),
                                            AppResources::text("Supprimer"), [this, p] {
                                                if (p)
                                                    m_state.deleteProfile(p);
                                            });
    });
    rows->addRow(remove);
    return form;
}

QWidget* PrintingPane::spoolForm(FilamentSpool* spool, QWidget* parent)
{
    auto* form = new QWidget(parent);
    auto* rows = new QFormLayout(form);
    rows->setContentsMargins(24, 0, 0, 8);
    QPointer<FilamentSpool> s(spool);
    // Works like the helper in profileForm, except that the unit is a QString: the price's unit is
    // a currency code known only at run time.
    auto measure = [&](const char* label, const QString& unit, double minimum, double (FilamentSpool::*get)() const,
                       void (FilamentSpool::*set)(double)) {
        QLineEdit* edit = nullptr;
        QWidget* row = measureField(unit, minimum, [s, get] { return s ? (s->*get)() : 0.0; },
                                    [s, set](double value) { if (s) (s->*set)(value); }, form, &edit);
        m_fields.insert(AppResources::text(label), edit);
        row->setAccessibleName(AppResources::text(label));
        rows->addRow(AppResources::text(label), row);
    };
    rows->addRow(AppResources::text("Nom"), textField(AppResources::text("Nom"), spool->name(), [s](const QString& text) {
                     if (s)
                         s->setName(text);
                 }, form));
    rows->addRow(AppResources::text("Matière"), textField(AppResources::text("Matière"), spool->materialName(), [s](const QString& text) {
                     if (s)
                         s->setMaterialName(text);
                 }, form));
    measure("Masse nette", QStringLiteral("g"), 0.01, &FilamentSpool::netGrams, &FilamentSpool::setNetGrams);
    measure("Densité", QStringLiteral("g/cm³"), 0.01, &FilamentSpool::densityGCm3, &FilamentSpool::setDensityGCm3);
    measure("Diamètre du filament", QStringLiteral("mm"), 0.01, &FilamentSpool::filamentDiameter, &FilamentSpool::setFilamentDiameter);
    // The unit is fixed when the row is built, which is why a change of currency has to lead to a
    // rebuild. A price of 0 is allowed.
    measure("Prix au kilo", spool->effectiveCurrencyCode(), 0, &FilamentSpool::pricePerKilogram, &FilamentSpool::setPricePerKilogram);
    auto* currency = new QComboBox(form);
    // The code travels as item data, so the handler below does not depend on the displayed text.
    for (const QString& code : PrintingSettingsState::currencyOptions(*spool))
        currency->addItem(PrintingSettingsState::currencyOptionText(code), code);
    // currencyOptions puts the spool's current currency first, so index 0 is the present choice.
    currency->setCurrentIndex(0);
    // QComboBox emits activated only for a choice made by the user, so filling the list and
    // setting the index do not reach this handler.
    connect(currency, &QComboBox::activated, this, [this, s, currency](int index) {
        if (!s)
            return;
        s->setPriceCurrencyCode(currency->itemData(index).toString());
        // The reload emits listsChanged, and the queued rebuild replaces this combo box only after
        // its handler has returned.
        m_state.reload(); // the price's unit follows
    });
    rows->addRow(AppResources::text("Devise"), currency);
    auto* archived = new QCheckBox(form);
    archived->setChecked(spool->isArchived());
    // Connected after setChecked on purpose of order: were it connected earlier, building the form
    // of an archived spool would fire toggled, reload, rebuild the form and fire again without
    // end.
    connect(archived, &QCheckBox::toggled, this, [this, s](bool on) {
        if (!s)
            return;
        s->setIsArchived(on);
        m_state.reload(); // the row's marker follows
    });
    rows->addRow(AppResources::text("Bobine archivée"), archived);
    // Both amounts are taken when the form is built and are not tied to the fields above; the next
    // rebuild renews them.
    rows->addRow(AppResources::text("Utilisé"), new QLabel(gramsText(spool->usedGrams()), form));
    rows->addRow(AppResources::text("Restant"), new QLabel(gramsText(spool->remainingGrams()), form));
    rows->addRow(secondaryLabel(AppResources::text("Les impressions notées dans Ovrane ne citent ni bobine ni masse de filament : "
                                                             "le reste ne baisse pas avec elles."), true, form));
    auto* remove = new QPushButton(AppResources::text("Supprimer cette bobine"), form);
    connect(remove, &QPushButton::clicked, this, [this, s] {
        if (!s)
            return;
        // As with printers, the spool is tested again when the answer comes, and the deletion runs
        // from the dialog's callback.
        m_dialog = SettingsDialogs::confirm(this, AppResources::text("Supprimer « %1 » ?").arg(s->name()),
                                            AppResources::text("Les impressions faites avec cette bobine sont conservées."),
                                            AppResources::text("Supprimer"), [this, s] {
                                                if (s)
                                                    m_state.deleteSpool(s);
                                            });
    });
    rows->addRow(remove);
    return form;
}

void PrintingPane::showErrors()
{
    // The printer's error is shown first, and one call opens at most one alert. Dismissing it
    // calls clearErrors, whose signal leads back here; both errors are empty by then, so nothing
    // more opens.
    if (const auto error = m_state.printerError())
        m_dialog = SettingsDialogs::alert(this, AppResources::text("L'imprimante n'a pas pu être enregistrée"), *error,
                                          [this] { m_state.clearErrors(); });
    else if (const auto spoolError = m_state.spoolError())
        m_dialog = SettingsDialogs::alert(this, AppResources::text("La bobine n'a pas pu être enregistrée"), *spoolError,
                                          [this] { m_state.clearErrors(); });
}
