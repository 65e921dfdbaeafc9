#include "ObjectPanel/SourceTab.h"

#include "Printing/ObjectFieldBindings.h"
#include "Resources/AppResources.h"
#include "Store/Object3D.h"
#include "Views/DetailsSection.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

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
    origin->addValueRow(text("Dossier source"), object.sourceFolderName());
    if (const auto url = object.fileURL()) {
        m_fullPath = url->isLocalFile() ? url->toLocalFile() : url->path();
        m_path = DetailsSection::plainLabel(m_fullPath, origin);
        m_path->setObjectName(QStringLiteral("inspector.path"));
        m_path->setToolTip(m_fullPath);
        m_path->setWordWrap(false);
        m_path->setMinimumWidth(40);
        m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        DetailsSection::applySecondaryStyle(m_path);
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

void SourceTab::elidePath()
{
    if (!m_path)
        return;
    const int width = std::max(m_path->width(), 40);
    m_path->setText(m_path->fontMetrics().elidedText(m_fullPath, Qt::ElideMiddle, width));
}
