/*
 * Builds the bar in its constructor: an icon, a title over a smaller detail line, and two buttons,
 * all in one row. What happens later is signal wiring. The choose button opens the importer's
 * folder dialog, and dismissed() goes out on OK or once the importer reports a stored folder. The
 * bar neither hides itself nor opens the settings: whoever shows it acts on dismissed() and
 * settingsRequested().
 */
#include "Views/BackupDestinationNotice.h"

#include "Resources/CoreResources.h"
#include "Views/BackupFolderImporter.h"
#include "Views/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

BackupDestinationNotice::BackupDestinationNotice(BackupDestinationStore& destination, QWidget* parent)
    : QFrame(parent), m_importer(new BackupFolderImporter(destination, this))
{
    setObjectName(QStringLiteral("ovrane.backup.notice"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    setAccessibleName(CoreResources::text("Vos sauvegardes quotidiennes sont rangées sur cet ordinateur."));

    auto* row = new QHBoxLayout(this);
    row->setSpacing(8);
    const int horizontal = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    row->setContentsMargins(horizontal, 8, horizontal, 8);

    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_LargeIconSize);
    icon->setPixmap(Symbols::icon("clock.arrow.circlepath").pixmap(size, size));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(CoreResources::text("Vos sauvegardes quotidiennes sont rangées sur cet ordinateur."), this);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    // "rubrique Sauvegardes" leads there.
    const QString sentence = CoreResources::text("Un dossier dans le dossier cloud ou un disque externe protège aussi d'une panne ou "
                                                 "d'une perte. Ce choix se modifie dans les réglages, rubrique Sauvegardes.");
    // The link is made by finding this phrase inside the sentence, so both texts must hold exactly
    // the same wording. Both are escaped before the search, which keeps them matching if the
    // phrase ever holds a character such as & or <. Without a match the sentence still shows, but
    // with no link.
    const QString place = CoreResources::text("rubrique Sauvegardes");
    auto* detail = new QLabel(sentence.toHtmlEscaped().replace(place.toHtmlEscaped(),
                                                               QStringLiteral("<a href=\"settings:backups\">%1</a>").arg(place.toHtmlEscaped())),
                              this);
    detail->setTextFormat(Qt::RichText);
    detail->setAccessibleName(sentence);
    detail->setWordWrap(true);
    // QLabel does not open links by itself by default, so the href is only a marker and following
    // it does no more than emit this signal.
    connect(detail, &QLabel::linkActivated, this, &BackupDestinationNotice::settingsRequested);
    m_settingsLink = detail;
    detail->setForegroundRole(QPalette::PlaceholderText);
    QFont small = detail->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    detail->setFont(small);
    texts->addWidget(title);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    row->addSpacing(8);

    auto* choose = new QPushButton(CoreResources::text("Choisir un dossier…"), this);
    choose->setObjectName(QStringLiteral("ovrane.backup.notice.choose-folder"));
    auto* ok = new QPushButton(CoreResources::text("OK"), this);
    ok->setObjectName(QStringLiteral("ovrane.backup.notice.dismiss"));
    ok->setDefault(true);
    row->addWidget(choose, 0, Qt::AlignVCenter);
    row->addWidget(ok, 0, Qt::AlignVCenter);

    connect(choose, &QPushButton::clicked, m_importer, &BackupFolderImporter::present);
    connect(ok, &QPushButton::clicked, this, &BackupDestinationNotice::dismissed);
    // A cancelled dialog or a refused folder emits no chosen(), so no dismissed() follows.
    connect(m_importer, &BackupFolderImporter::chosen, this, &BackupDestinationNotice::dismissed);
}
