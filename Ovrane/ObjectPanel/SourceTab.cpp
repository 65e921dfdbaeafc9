/*
 * Shows an object's origin and lets the user edit its source and licence. The full path is kept
 * apart from the label's text, and each resize of the tab or of the label computes a fresh
 * shortened form from it. The two fields are filled once from the object, then write back through
 * the shared field bindings as the user types, as long as the object still exists.
 */
#include "ObjectPanel/SourceTab.h"

#include "ImportExport/ExampleLibrarySeeder.h"
#include "Printing/ObjectFieldBindings.h"
#include "Resources/AppResources.h"
#include "Store/Object3D.h"
#include "Views/DetailsSection.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using AppResources::text;

} // namespace

SourceTab::SourceTab(Object3D& object, LibraryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), m_object(&object), m_viewModel(viewModel),
      m_source(new QLineEdit(this)), m_license(new QLineEdit(this))
{
    setObjectName(QStringLiteral("inspector.sourceTab"));
    auto* layout = new QVBoxLayout(this);
    auto* origin = new DetailsSection(text("Origine"), this);
    origin->addValueRow(text("Dossier source"), ExampleLibrarySeeder::shownSourceFolderName(object));
    if (const auto url = object.fileURL()) {
        // A URL that is not a local file has no local form, so its path part is shown instead. An
        // object with no URL gets no path row, and m_path stays null.
        m_fullPath = url->isLocalFile() ? url->toLocalFile() : url->path();
        m_path = DetailsSection::plainLabel(m_fullPath, origin);
        m_path->setObjectName(QStringLiteral("inspector.path"));
        m_path->setToolTip(m_fullPath);
        m_path->setWordWrap(false);
        m_path->setMinimumWidth(40);
        // The label's text must not count in the row's width: a long path would otherwise widen
        // the tab, and shortening it would change the very width it was fitted to.
        m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        DetailsSection::applySecondaryStyle(m_path);
        m_path->installEventFilter(this); // shortened again at each width the row gives it
        static_cast<QFormLayout*>(origin->layout())->addRow(DetailsSection::plainLabel(text("Chemin"), origin), m_path);
    }
    layout->addWidget(origin);

    auto* provenance = new DetailsSection(text("Provenance"), this);
    auto* form = static_cast<QFormLayout*>(provenance->layout());
    m_source->setObjectName(QStringLiteral("inspector.source"));
    m_source->setPlaceholderText(QStringLiteral("https://…"));
    m_source->setText(object.source());
    form->addRow(text("Source (site, URL…)"), m_source);
    m_license->setObjectName(QStringLiteral("inspector.license"));
    m_license->setPlaceholderText(QStringLiteral("CC BY 4.0"));
    m_license->setText(object.license());
    form->addRow(text("Licence"), m_license);
    layout->addWidget(provenance);
    layout->addStretch();

    // textEdited fires for the user's typing only, so filling a field from code does not write to
    // the object. The guarded pointer drops edits made after the object is gone.
    connect(m_source, &QLineEdit::textEdited, this, [this](const QString& value) {
        if (m_object)
            ObjectFieldBindings::writeText(m_viewModel, *m_object, &Object3D::setSource, value);
    });
    connect(m_license, &QLineEdit::textEdited, this, [this](const QString& value) {
        if (m_object)
            ObjectFieldBindings::writeText(m_viewModel, *m_object, &Object3D::setLicense, value);
    });
}

void SourceTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elidePath();
}

bool SourceTab::eventFilter(QObject* watched, QEvent* event)
{
    // The row's layout sets the label's width after the tab's own resize: the label's width is
    // the one to fit.
    if (watched == m_path && event->type() == QEvent::Resize)
        elidePath();
    // The event still goes on to the label, which needs its own resize handling.
    return QWidget::eventFilter(watched, event);
}

void SourceTab::elidePath()
{
    if (!m_path)
        return;
    // The floor of 40 matches the label's minimum width, for calls made before the row has been
    // laid out.
    const int width = std::max(m_path->width(), 40);
    // Starting from the full path rather than the current text lets folders come back when the row
    // widens.
    m_path->setText(elidedPath(m_fullPath, m_path->fontMetrics(), width));
}

QString SourceTab::elidedPath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const QChar separator = QLatin1Char('/');
    const QString ellipsis = QString(QChar(0x2026));
    const QStringList parts = path.split(separator); // an absolute path starts with an empty part
    // With fewer than three parts there is no middle to remove, so the loop does not run and
    // characters are elided instead.
    const qsizetype count = parts.size();
    // Fewer and fewer folders of the middle, the beginning and the end kept as even as can be.
    for (qsizetype removed = 1; removed <= count - 2; ++removed) {
        // For "/home/maker/prints/modeles/support.stl" there are 6 parts, the first one empty.
        // Removing 1 keeps 5, with 2 on the right and 3 on the left:
        // "/home/maker/…/modeles/support.stl". Removing 4 keeps one on each side:
        // "/…/support.stl". The right side has at least one part, so the file name stays.
        const qsizetype kept = count - removed;
        const qsizetype right = std::max<qsizetype>(1, kept / 2);
        const qsizetype left = kept - right;
        const QString shown = QStringList(parts.mid(0, left)).join(separator) + separator + ellipsis + separator
            + QStringList(parts.mid(count - right)).join(separator);
        if (metrics.horizontalAdvance(shown) <= width)
            return shown;
    }
    // Not even the file name fits beside the ellipsis: the characters of the middle go.
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}
