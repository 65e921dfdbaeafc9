/*
 * Presents the welcome pages one at a time in a scroll area, above a navigation bar. State lives
 * in members (current page, chosen folder, library name, import state), and the widgets are
 * disposable: a change of page, folder, import state or backup destination updates the members and
 * calls rebuildPage(), which recreates the page and then its navigation. Importing, opening the
 * booklet and finishing are callbacks supplied by the host, while backup folders go through the
 * destination store. Widgets being replaced are deleted later, because the rebuild often starts
 * from a click on one of them.
 */
#include "Onboarding/OnboardingView.h"

#include "Widgets/AccessibilityAnnouncer.h"
#include "Resources/AppResources.h"
#include "Views/StatusLine.h"
#include "Views/Symbols.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QStyle>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>

namespace {

// One dot per visible page, the current one in the accent colour; read as "Page n sur m".
class PageIndicator : public QWidget {
public:
    PageIndicator(int current, int count, QWidget* parent) : QWidget(parent), m_current(current), m_count(count)
    {
        // Dots of 8 with gaps of 8: four pages give 4 * 8 + 3 * 8 = 56. It must agree with the
        // step of 16 used for painting, where the last dot starts at 48 and ends at 56.
        setFixedSize(count * 8 + (count - 1) * 8, 8);
        setAccessibleName(AppResources::text("Page %1 sur %2").arg(current + 1).arg(count));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < m_count; ++i) {
            QColor colour = palette().color(QPalette::Highlight);
            // The comma puts both assignments under the condition, so only the dots of the other
            // pages are greyed and faded.
            if (i != m_current)
                colour = palette().color(QPalette::PlaceholderText), colour.setAlphaF(0.35);
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(i * 16, 0, 8, 8));
        }
    }

private:
    int m_current;
    int m_count;
};

QString trimmedOfSpaces(const QString& text)
{
    // Tabs and line breaks at either end go too, so a name made only of white space counts as
    // empty.
    return text.trimmed();
}

QPushButton* button(const QString& text, const QString& identifier, QWidget* parent)
{
    auto* result = new QPushButton(text, parent);
    result->setObjectName(identifier);
    // In a dialog, push buttons are auto-default and could take over Return when focused. Turning
    // that off leaves the role to the one button rebuildNavigation() makes the default.
    result->setAutoDefault(false);
    return result;
}

} // namespace

OnboardingView::OnboardingView(Inputs inputs, BackupDestinationStore* backups, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_backups(backups)
{
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scroll = new QScrollArea(this);
    // The page follows the width of the view, so its texts wrap rather than scroll sideways; only
    // vertical scrolling remains.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll, 1);
    layout->addSpacing(32);
    m_navigation = new QWidget(this);
    m_navigationLayout = new QVBoxLayout(m_navigation);
    m_navigationLayout->setContentsMargins(24, 12, 24, 16);
    m_navigationLayout->setSpacing(12);
    layout->addWidget(m_navigation);
    // The store is optional. When present, its signals bring a newly chosen folder onto the page,
    // so the code that handles the choice does not rebuild anything itself.
    if (m_backups) {
        connect(m_backups, &BackupDestinationStore::kindChanged, this, &OnboardingView::rebuildPage);
        connect(m_backups, &BackupDestinationStore::displayNameChanged, this, &OnboardingView::rebuildPage);
    }
    // This comes last because it uses the scroll area and the navigation layout created above.
    rebuildPage();
}

// The list is the single source of the page order, for moving as well as for the dots. Without an
// import callback the library page is left out, giving three pages instead of four.
QList<OnboardingView::Page> OnboardingView::visiblePages() const
{
    QList<Page> pages{Page::welcome, Page::data};
    if (m_inputs.importFolder)
        pages.append(Page::firstLibrary);
    pages.append(Page::livret);
    return pages;
}

void OnboardingView::move(int step)
{
    const QList<Page> pages = visiblePages();
    const qsizetype position = pages.indexOf(m_page);
    if (position < 0)
        return;
    // The target stays inside the list: from position 3 of 4, a step of +1 gives 4, clamped back
    // to 3. The page is then unchanged, and the method returns without a rebuild or a fade.
    const qsizetype target = std::clamp<qsizetype>(position + step, 0, pages.size() - 1);
    if (pages[target] == m_page)
        return;
    m_page = pages[target];
    rebuildPage();
    // The fade applies to the widget now in the scroll area, so it has to follow the rebuild.
    // Rebuilds for other reasons do not fade.
    fadeInPage();
}

void OnboardingView::fadeInPage()
{
    // The new page comes in with a quarter-second fade, unless the desktop asks for no
    // animations (the style then gives them no duration).
    QWidget* page = m_scroll->widget();
    if (!page || style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) <= 0)
        return;
    // The page owns the effect and the effect owns the animation, so replacing the page in the
    // middle of a fade takes both with it.
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0);
    page->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(pageFadeMilliseconds);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    // Once in, the page draws without the effect.
    connect(fade, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    fade->start();
}

QString OnboardingView::doneText(int count, const QString& name)
{
    // The count goes in first and the name last, so a name that itself contains "%1" or "%2" is
    // not altered by a later substitution.
    return AppResources::text("%1 objets importés dans « %2 ».").arg(count).arg(name);
}

void OnboardingView::setLibraryName(const QString& name)
{
    // Only the stored value changes here; a name field already on screen shows it at the next
    // rebuild.
    m_libraryName = name;
}

// The call returns at once and the choice arrives later through fileSelected, with the target
// captured for it. The dialog deletes itself when closed, so a caller must not keep the returned
// pointer beyond that.
QFileDialog* OnboardingView::chooseFolder(FolderTarget target)
{
    auto* picker = new QFileDialog(this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setOption(QFileDialog::DontUseNativeDialog);
    picker->setFileMode(QFileDialog::Directory);
    picker->setOption(QFileDialog::ShowDirsOnly);
    connect(picker, &QFileDialog::fileSelected, this,
            [this, target](const QString& folder) { handlePickedFolder(folder, target); });
    picker->open();
    return picker;
}

void OnboardingView::handlePickedFolder(const QString& folder, FolderTarget target)
{
    if (folder.isEmpty())
        return;
    if (target == FolderTarget::models) {
        m_modelsFolder = folder;
        // A new folder makes the outcome of the previous import irrelevant, so its state is reset
        // and the box offers an import again.
        m_libraryImport = {};
        // A name already typed is kept; only a blank one is replaced by the folder's name.
        // Cleaning the path first matters for "/home/maker/Modeles/": with its trailing slash, the
        // file name would come out empty.
        if (trimmedOfSpaces(m_libraryName).isEmpty())
            m_libraryName = QFileInfo(QDir::cleanPath(folder)).fileName();
        rebuildPage();
        return;
    }
    if (!m_backups)
        return;
    // Success needs nothing more here, since the store's change signals rebuild the page. A
    // refusal opens a message that does not block and deletes itself when closed.
    if (!m_backups->chooseFolder(QUrl::fromLocalFile(folder))) {
        auto* alert = new QMessageBox(QMessageBox::Warning, AppResources::text("Dossier refusé"),
                                      AppResources::text("Dossier refusé"), QMessageBox::NoButton, this);
        alert->setInformativeText(AppResources::text("Ce dossier n'a pas pu être retenu. Essayez-en un autre."));
        alert->addButton(AppResources::text("OK"), QMessageBox::RejectRole);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        m_folderFailure = alert;
        alert->open();
    }
}

void OnboardingView::startImport()
{
    // The import needs a callback, a folder and a name that is not blank. The name is checked here
    // as well because the retry button, unlike the start button, stays enabled while the name is
    // blank.
    if (!m_inputs.importFolder || !m_modelsFolder)
        return;
    const QString name = m_libraryName.trimmed();
    if (name.isEmpty())
        return;
    m_libraryImport = {LibraryImportState::Kind::running, 0, {}, {}};
    // Each import takes a new number, and an answer carrying an older one is dropped. If attempt 1
    // failed and the user retried as attempt 2, a late answer from attempt 1 cannot overwrite the
    // state of the second.
    const quint64 generation = ++m_importGeneration;
    // The import can finish after the view has been closed; the guarded pointer then reads as null
    // and the answer is ignored.
    QPointer<OnboardingView> self(this);
    // The running state is drawn before the import is launched. If the callback answered
    // immediately, a rebuild placed after the call would only repeat the work already done for the
    // result.
    rebuildPage();
    m_inputs.importFolder(*m_modelsFolder, name, [self, generation, name](std::optional<int> count, const QString& error) {
        if (!self || generation != self->m_importGeneration)
            return;
        // An absent count means failure, with the reason in the error text. A count of zero is
        // still a success and is reported as such.
        if (count) {
            self->m_libraryImport = {LibraryImportState::Kind::done, *count, name, {}};
            AccessibilityAnnouncer::announce(doneText(*count, name), AccessibilityAnnouncer::highPriority);
        } else {
            self->m_libraryImport = {LibraryImportState::Kind::failed, 0, {}, error};
        }
        self->rebuildPage();
    });
}

QWidget* OnboardingView::makeHeader(Page page)
{
    // The three arrays are indexed by the value of the page, not by its position among the visible
    // pages. Their order must therefore follow the Page enumeration, even when the library page is
    // hidden.
    static const char* titles[] = {"Bienvenue dans Ovrane", "Vos données restent les vôtres",
                                   "Votre première bibliothèque", "Le livret"};
    static const char* subtitles[] = {"Votre catalogue de fichiers d'impression 3D.",
                                      "Ce que Ovrane fait de vos données : rien d'autre que les garder pour vous.",
                                      "Rangez vos modèles dès maintenant, ou plus tard.",
                                      "Le mode d'emploi de Ovrane, toujours à portée."};
    static const char* symbols[] = {"", "hand.raised.fill", "books.vertical.fill", "book.pages.fill"};
    const int index = static_cast<int>(page);
    auto* header = new QWidget;
    auto* layout = new QVBoxLayout(header);
    layout->setSpacing(12);
    auto* icon = new QLabel(header);
    // The welcome page shows the application's icon, which is why its symbol name is empty. A null
    // icon leaves the label blank.
    if (page == Page::welcome) {
        if (!m_inputs.icon.isNull())
            icon->setPixmap(m_inputs.icon.pixmap(72, 72));
    } else {
        icon->setObjectName(QStringLiteral("welcome.symbol"));
        showSymbol(icon, QLatin1String(symbols[index]), 50);
    }
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = new QLabel(AppResources::text(titles[index]), header);
    title->setObjectName(QStringLiteral("welcome.title"));
    QFont large = title->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    large.setBold(true);
    title->setFont(large);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* subtitle = new QLabel(AppResources::text(subtitles[index]), header);
    QFont headline = subtitle->font();
    headline.setBold(true);
    subtitle->setFont(headline);
    // A palette role, rather than a fixed colour, lets the subtitle follow a change of theme.
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    return header;
}

QWidget* OnboardingView::makeCard(const QString& symbol, const QString& title, const QString& text, QWidget* extra,
                                  const QString& detail)
{
    // The card is created without a parent and receives one when the page's layout is installed.
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Base);
    auto* row = new QHBoxLayout(card);
    row->setSpacing(16);
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("welcome.symbol"));
    showSymbol(icon, symbol, 28);
    // With a common minimum width for the symbols, the texts of successive cards start at the same
    // place even when one drawing is narrower.
    icon->setMinimumWidth(32);
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* heading = new QLabel(title, card);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* body = new QLabel(text, card);
    body->setWordWrap(true);
    body->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(body);
    // An empty detail or a null extra leaves its row out, so a card without them has no gap at the
    // bottom.
    if (!detail.isEmpty()) {
        auto* detailLabel = new QLabel(detail, card);
        detailLabel->setObjectName(QStringLiteral("welcome.detail"));
        detailLabel->setWordWrap(true);
        column->addWidget(detailLabel);
    }
    if (extra) {
        // The extra control is made by the caller without a parent; the card takes ownership of it
        // here.
        extra->setParent(card);
        column->addSpacing(4);
        column->addWidget(extra, 0, Qt::AlignLeft);
    }
    row->addLayout(column, 1);
    return card;
}

QWidget* OnboardingView::makeImportBox()
{
    // The box is drawn entirely from the import state, so each transition goes through a rebuild
    // rather than through changes to existing widgets.
    auto* box = new QFrame;
    box->setFrameShape(QFrame::StyledPanel);
    box->setAutoFillBackground(true);
    box->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(14);
    const bool running = m_libraryImport.kind == LibraryImportState::Kind::running;
    auto* folderButton = button(m_modelsFolder ? QFileInfo(QDir::cleanPath(*m_modelsFolder)).fileName()
                                               : AppResources::text("Choisir un dossier de modèles…"),
                                QStringLiteral("welcome.modelsFolder"), box);
    folderButton->setIcon(Symbols::icon("folder.badge.plus"));
    // The folder cannot change during an import, which would otherwise leave the box showing a
    // folder other than the one being read.
    folderButton->setEnabled(!running);
    connect(folderButton, &QPushButton::clicked, this, [this] { chooseFolder(FolderTarget::models); });
    layout->addWidget(folderButton);
    // Until a folder is chosen there is nothing to name or import, so the box holds only the
    // folder button.
    if (!m_modelsFolder)
        return box;

    auto* name = new QLineEdit(m_libraryName, box);
    name->setObjectName(QStringLiteral("welcome.libraryName"));
    name->setPlaceholderText(AppResources::text("Mes modèles 3D"));
    name->setAccessibleName(AppResources::text("Nom de la bibliothèque"));
    // The name can be edited before an import or after a failed one. While running or once done it
    // is locked, since the import was started with that name.
    name->setEnabled(m_libraryImport.kind == LibraryImportState::Kind::idle ||
                     m_libraryImport.kind == LibraryImportState::Kind::failed);
    layout->addWidget(name);

    switch (m_libraryImport.kind) {
    case LibraryImportState::Kind::idle: {
        auto* start = button(AppResources::text("Créer la bibliothèque et importer"),
                             QStringLiteral("welcome.importLibrary"), box);
        start->setEnabled(!m_libraryName.trimmed().isEmpty());
        // Typing updates the stored name and the button directly. A rebuild at each keystroke
        // would replace the field and lose its focus and cursor.
        connect(name, &QLineEdit::textChanged, this, [this, start](const QString& text) {
            m_libraryName = text;
            start->setEnabled(!text.trimmed().isEmpty());
        });
        connect(start, &QPushButton::clicked, this, &OnboardingView::startImport);
        layout->addWidget(start);
        break;
    }
    case LibraryImportState::Kind::running: {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* progress = new QProgressBar(box);
        // Equal bounds turn the bar into a busy indicator: the callback reports only the final
        // result, so there is no progress to show.
        progress->setRange(0, 0);
        progress->setMaximumWidth(80);
        row->addWidget(progress);
        auto* text = new QLabel(AppResources::text("Import en cours…"), box);
        text->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(text, 1);
        layout->addLayout(row);
        break;
    }
    case LibraryImportState::Kind::done: {
        auto* done = new StatusLine(QStringLiteral("checkmark.circle.fill"), StatusColor(StatusRole::success), box);
        done->setText(doneText(m_libraryImport.count, m_libraryImport.name));
        done->textLabel()->setObjectName(QStringLiteral("welcome.importStatus"));
        layout->addWidget(done);
        break;
    }
    case LibraryImportState::Kind::failed: {
        // The corrected name is stored as it is typed, because the retry reads m_libraryName and
        // not the field.
        connect(name, &QLineEdit::textChanged, this, [this](const QString& text) { m_libraryName = text; });
        auto* failed = new StatusLine(QStringLiteral("exclamationmark.triangle.fill"), StatusColor(StatusRole::warning), box);
        // The error text comes from outside the view. Setting plain text beforehand makes
        // characters such as "<" appear as they are instead of being read as markup.
        failed->textLabel()->setTextFormat(Qt::PlainText);
        failed->setText(m_libraryImport.message);
        failed->textLabel()->setObjectName(QStringLiteral("welcome.importStatus"));
        layout->addWidget(failed);
        auto* retry = button(AppResources::text("Réessayer"), QStringLiteral("welcome.retry"), box);
        connect(retry, &QPushButton::clicked, this, &OnboardingView::startImport);
        layout->addWidget(retry, 0, Qt::AlignLeft);
        break;
    }
    }
    return box;
}

void OnboardingView::showSymbol(QLabel* label, const QString& name, int size)
{
    // The pixmap is fixed at the current accent colour and pixel ratio, so it cannot follow the
    // palette by itself. The entry recorded next holds what is needed to draw it again.
    label->setPixmap(Symbols::pixmap(name, size, palette().color(QPalette::Highlight), devicePixelRatioF()));
    m_symbols.append({label, name, size});
}

void OnboardingView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The symbols take the accent of the palette in force.
    if (event->type() != QEvent::PaletteChange)
        return;
    // showSymbol() appends to m_symbols, so the list is emptied first and a separate copy is
    // walked. Looping over the member itself would add entries during the iteration. Labels that
    // no longer exist drop out of the new list.
    const QList<DrawnSymbol> drawn = std::exchange(m_symbols, {});
    for (const DrawnSymbol& symbol : drawn)
        if (symbol.label)
            showSymbol(symbol.label, symbol.name, symbol.size);
}

void OnboardingView::rebuildPage()
{
    // The entries belong to the page being replaced; the header and cards built below record their
    // own.
    m_symbols.clear();
    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(24, 32, 24, 0);
    auto* column = new QWidget(content);
    column->setMaximumWidth(560);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(28);
    outer->addStretch(1);
    // With a stretch of 100 against 1 and 1, the column takes nearly all the width until it
    // reaches 560; the sides then share the rest. A view 800 wide leaves 752 inside the margins,
    // so about 96 on each side.
    outer->addWidget(column, 100);
    outer->addStretch(1);
    layout->addWidget(makeHeader(m_page));
    auto* cards = new QVBoxLayout;
    cards->setSpacing(16);
    const auto t = [](const char* text) { return AppResources::text(text); };
    switch (m_page) {
    case Page::welcome:
        cards->addWidget(makeCard(QStringLiteral("cube.transparent"), t("Un catalogue, pas un éditeur"),
                                  t("Ovrane range, montre et documente vos modèles STL, 3MF, OBJ, PLY, DAE, glTF "
                                    "et USDZ. Il ne les modifie pas et ne les tranche pas.")));
        cards->addWidget(makeCard(QStringLiteral("folder"), t("Vos fichiers restent où ils sont"),
                                  t("Ovrane note l'emplacement de chaque fichier sans le copier : sur votre ordinateur, un "
                                    "disque externe, un NAS ou le dossier cloud. Déplacé ou supprimé ailleurs, un fichier "
                                    "devient introuvable dans le catalogue.")));
        cards->addWidget(makeCard(QStringLiteral("info.circle"), t("Une fiche par objet"),
                                  t("Aperçu 3D avec mesures et coupe, dimensions, note, tags, commentaires et historique "
                                    "d'impressions : tout se renseigne dans l'inspecteur.")));
        cards->addWidget(makeCard(QStringLiteral("books.vertical"), t("Des bibliothèques pour ranger"),
                                  t("Un objet peut appartenir à plusieurs bibliothèques, et les tags le retrouvent en un "
                                    "instant.")));
        break;
    case Page::data: {
        // Without a policy address this stays null, and the card is drawn without a button.
        QWidget* privacy = nullptr;
        if (m_inputs.privacyPolicyURL) {
            auto* link = button(t("Lire la politique de confidentialité"), QStringLiteral("welcome.privacy"), nullptr);
            link->setFlat(true);
            link->setIcon(Symbols::icon("arrow.up.forward.square"));
            // The address is copied into the handler, so the click does not depend on the optional
            // member still holding a value.
            connect(link, &QPushButton::clicked, this, [url = *m_inputs.privacyPolicyURL] { QDesktopServices::openUrl(url); });
            privacy = link;
        }
        cards->addWidget(makeCard(QStringLiteral("hand.raised"), t("Aucun traceur, aucun compte"),
                                  t("Ovrane ne demande aucune inscription et ne mesure pas votre utilisation. "
                                    "L'identification des objets et leurs descriptions sont calculées sur l'appareil : "
                                    "rien ne part sur Internet."),
                                  privacy));
        cards->addWidget(makeCard(QStringLiteral("icloud"), t("Le cloud, si vous le voulez"),
                                  t("Activez Synchroniser avec le cloud dans Réglages › Base de données : le catalogue suit "
                                    "votre compte sur tous vos appareils. Les fichiers 3D, eux, s'ouvrent partout s'ils sont "
                                    "rangés dans le dossier cloud.")));
        QWidget* choice = nullptr;
        QString detail;
        // Without a store the card still explains the daily copy, but offers no way to change the
        // destination. With one, the button and the detail line depend on whether a folder is the
        // current destination.
        if (m_backups) {
            const bool isFolder = m_backups->kind() == BackupDestinationStore::Kind::folder;
            if (isFolder)
                detail = t("Dossier choisi : ") + m_backups->displayName();
            auto* action = button(isFolder ? t("Changer de dossier…") : t("Choisir un dossier…"),
                                  QStringLiteral("welcome.backupFolder"), nullptr);
            action->setIcon(Symbols::icon("folder"));
            connect(action, &QPushButton::clicked, this, [this] { chooseFolder(FolderTarget::backups); });
            choice = action;
        }
        cards->addWidget(makeCard(QStringLiteral("clock.arrow.circlepath"), t("Une sauvegarde chaque jour"),
                                  t("Le catalogue est copié chaque jour, sur votre ordinateur par défaut ; choisissez "
                                    "plutôt un disque externe ou un dossier du dossier cloud. Vos fichiers 3D restent à "
                                    "sauvegarder vous-même."),
                                  choice, detail));
        break;
    }
    case Page::firstLibrary:
        cards->addWidget(makeCard(QStringLiteral("books.vertical"), t("Une bibliothèque pour vos modèles"),
                                  t("Choisissez le dossier où vous rangez vos fichiers 3D : Ovrane le parcourt, "
                                    "sous-dossiers compris, et range ses modèles dans une nouvelle bibliothèque. Les "
                                    "fichiers restent à leur place.")));
        // The box is made again at each rebuild, which is how the running, done and failed states
        // reach the screen.
        cards->addWidget(makeImportBox());
        cards->addWidget(makeCard(QStringLiteral("plus.circle"), t("Plus tard, à tout moment"),
                                  t("Le bouton + du catalogue importe des fichiers ou un dossier, et Bibliothèques en crée "
                                    "de nouvelles.")));
        break;
    case Page::livret: {
        auto* read = button(t("Lire le livret"), QStringLiteral("welcome.livret"), nullptr);
        read->setIcon(Symbols::icon("book.pages"));
        // The callback is optional and is tested at the click: without it, the button is still
        // shown but does nothing.
        connect(read, &QPushButton::clicked, this, [this] {
            if (m_inputs.openLivret)
                m_inputs.openLivret();
        });
        cards->addWidget(makeCard(QStringLiteral("book.pages"), t("Un livret pour tout découvrir"),
                                  t("Le livret explique pas à pas le catalogue, les fiches, les bibliothèques, le cloud, "
                                    "les sauvegardes et les raccourcis. Vous le retrouverez à tout moment dans le menu Aide "
                                    "et dans les Réglages, volet Général."),
                                  read));
        cards->addWidget(makeCard(QStringLiteral("arrow.uturn.backward.circle"), t("Revoir cet accueil"),
                                  t("Revoir l'accueil, dans les Réglages, le rouvre quand vous voulez.")));
        break;
    }
    }
    layout->addLayout(cards);
    layout->addStretch(1);
    // The old page goes later: the button whose click rebuilt the page is still in its handler.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    // setWidget deletes at once a widget still in place, which is why the old page is taken out
    // first.
    m_scroll->setWidget(content);
    // The dots and buttons depend on the current page, so they are renewed with it.
    rebuildNavigation();
}

void OnboardingView::rebuildNavigation()
{
    // Empties the bar two levels deep: the dots are a direct widget, while the buttons sit in the
    // nested centring layout. Widgets go later, since the click that led here may come from one of
    // them; the layout items can go at once.
    while (QLayoutItem* item = m_navigationLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        else if (item->layout()) {
            while (QLayoutItem* inner = item->layout()->takeAt(0)) {
                if (inner->widget())
                    inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    const QList<Page> pages = visiblePages();
    // The position is counted among the visible pages, so the dots and the first and last tests
    // remain right when the library page is left out.
    const int position = static_cast<int>(pages.indexOf(m_page));
    auto* indicator = new PageIndicator(position, static_cast<int>(pages.size()), m_navigation);
    m_navigationLayout->addWidget(indicator, 0, Qt::AlignHCenter);

    const bool isFirst = position == 0;
    const bool isLast = position == pages.size() - 1;
    QPushButton* previous = nullptr;
    if (!isFirst) {
        previous = button(AppResources::text("Précédent"), QStringLiteral("welcome.previous"), m_navigation);
        previous->setMinimumWidth(88);
        connect(previous, &QPushButton::clicked, this, [this] { move(-1); });
    }
    QPushButton* skip = nullptr;
    QPushButton* primary;
    // Skipping and starting both end the welcome through this one handler, which does nothing when
    // the host gave no callback.
    auto finish = [this] {
        if (m_inputs.finish)
            m_inputs.finish();
    };
    // The last page has a single way forward that also finishes, so it has no skip button, and
    // with it goes the Escape shortcut. Both finishing buttons carry the same object name,
    // "welcome.continue", and one of them exists on each page.
    if (isLast) {
        primary = button(AppResources::text("Commencer"), QStringLiteral("welcome.continue"), m_navigation);
        primary->setMinimumWidth(120);
        connect(primary, &QPushButton::clicked, this, finish);
    } else {
        skip = button(AppResources::text("Passer"), QStringLiteral("welcome.continue"), m_navigation);
        skip->setShortcut(QKeySequence(Qt::Key_Escape));
        connect(skip, &QPushButton::clicked, this, finish);
        primary = button(AppResources::text("Suivant"), QStringLiteral("welcome.next"), m_navigation);
        primary->setMinimumWidth(88);
        connect(primary, &QPushButton::clicked, this, [this] { move(+1); });
    }
    // The default role only answers Return inside a dialog; the shortcuts below cover other
    // windows.
    primary->setDefault(true);
    // Return moves on, unless a text field has the focus (Return there is the field's).
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Return and the keypad's Enter are distinct keys in Qt, so each needs its own shortcut.
        // As children of the main button, they disappear with it at the next rebuild.
        auto* shortcut = new QShortcut(QKeySequence(key), primary);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, primary, [primary] {
            if (!qobject_cast<QLineEdit*>(QApplication::focusWidget()))
                primary->click();
        });
    }

    // A row when it fits the width, else a column of full-width buttons, the main one first.
    int rowWidth = 0;
    // Each button present counts for the larger of its hint and its minimum width, plus 12 for
    // spacing. Widths of 88, 70 and 88 give 100 + 82 + 100 = 282.
    for (QPushButton* b : {previous, skip, primary})
        if (b)
            rowWidth += b->sizeHint().expandedTo(b->minimumSize()).width() + 12;
    // The 48 added covers the bar's left and right margins of 24. In the same example the row
    // needs 330, so a view 320 wide gets the column and one 330 wide gets the row. A width of zero
    // also gets the row.
    m_rowWidth = rowWidth + 48;
    m_compactNavigation = width() > 0 && width() < m_rowWidth;
    auto* buttons = new QWidget(m_navigation);
    buttons->setMaximumWidth(560);
    // The buttons never hold the window wider: past the row's width they make a column.
    buttons->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (!m_compactNavigation) {
        auto* row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        if (previous)
            row->addWidget(previous);
        // The stretch pushes the skip and main buttons to the right edge, leaving the previous
        // button alone on the left.
        row->addStretch(1);
        if (skip)
            row->addWidget(skip);
        row->addWidget(primary);
    } else {
        auto* column = new QVBoxLayout(buttons);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(primary);
        if (skip)
            column->addWidget(skip);
        if (previous)
            column->addWidget(previous);
    }
    // Qt hides a widget when its parent changes, so the buttons are shown explicitly after being
    // moved into their container.
    for (QPushButton* b : {previous, skip, primary})
        if (b)
            b->setParent(buttons), b->show();
    // Centred, at most 560 wide: the stretches on either side share what is left.
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(buttons, 100);
    centre->addStretch(1);
    m_navigationLayout->addLayout(centre);
}

void OnboardingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses the limit, not at every step of a resize, which would
    // keep replacing the buttons. The rebuild sets the compact flag from the same comparison, so
    // the next event on the same side of the limit does nothing.
    if ((width() < m_rowWidth) != m_compactNavigation)
        rebuildNavigation();
}
