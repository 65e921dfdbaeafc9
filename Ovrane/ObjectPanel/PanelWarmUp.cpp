/*
 * Builds sample widgets and paints them into throwaway images, so that fonts, icons and style
 * drawing are used once before real content needs them. A zero-delay timer drives the work: each
 * turn handles one index, then schedules the next. The index runs first through the built-in
 * pieces, then through the pages the host registered, and becomes -1 when both are exhausted.
 * Pages therefore have to be added before that point to be painted.
 */
#include "ObjectPanel/PanelWarmUp.h"

#include "Views/DetailsSection.h"
#include "Store/Object3D.h"
#include "Views/Symbols.h"
#include "Widgets/ActionButton.h"
#include "Widgets/StarRatingView.h"
#include "Widgets/TagsFieldView.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

PanelWarmUp::PanelWarmUp(QWidget& host) : QObject(&host), m_host(&host) {}

void PanelWarmUp::start()
{
    // The flag is not reset when the work ends, so a second call can neither run two timer chains
    // side by side nor restart a finished pass.
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, this, &PanelWarmUp::step);
}

QWidget* PanelWarmUp::makePiece(int index, QWidget* parent)
{
    // Texts of the lengths and scripts the tabs show (accented letters, digits, units).
    const QString sample = QStringLiteral("Géométrie 3D — 12,3 mm × 45,6 mm · 1,2 Mo");
    // The cases must stay numbered 0 to pieceCount - 1. With a seventh case and pieceCount still
    // 6, index 6 would make a piece and index 7 would map to page 1, so page 0 would be skipped.
    switch (index) {
    case 0: {
        auto* section = new DetailsSection(sample, parent);
        section->addValueRow(QStringLiteral("Taille"), sample);
        section->addValueRow(QStringLiteral("État"), sample, DetailsSection::ValueStyle::warning);
        QLabel* caption = DetailsSection::plainLabel(sample, section);
        DetailsSection::applyCaptionFont(caption);
        DetailsSection::applySecondaryStyle(caption);
        // The cast relies on DetailsSection using a form layout; the same holds for the progress
        // bar row of the next piece.
        static_cast<QFormLayout*>(section->layout())->addRow(caption);
        section->addTextRow(sample, true);
        return section;
    }
    case 1: {
        auto* section = new DetailsSection(QString(), parent);
        section->setFlat(true);
        section->addBadgeRow("checkmark.seal.fill", sample, true);
        section->addBadgeRow("icloud.fill", sample);
        auto* progress = new QProgressBar(section);
        progress->setRange(0, 1);
        progress->setValue(0);
        progress->setTextVisible(false);
        static_cast<QFormLayout*>(section->layout())->addRow(progress);
        return section;
    }
    case 2: {
        auto* piece = new QWidget(parent);
        auto* layout = new QVBoxLayout(piece);
        for (const char* symbol : {"folder", "arrow.up.forward.app", "arrow.triangle.2.circlepath"}) {
            layout->addWidget(new ActionButton(Symbols::icon(symbol), sample, piece));
        }
        auto* menu = new QToolButton(piece);
        menu->setIcon(Symbols::icon("folder.badge.plus"));
        menu->setText(sample);
        menu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        menu->setPopupMode(QToolButton::InstantPopup);
        auto* entries = new QMenu(menu);
        entries->addAction(sample);
        menu->setMenu(entries);
        layout->addWidget(menu);
        return piece;
    }
    case 3: {
        auto* piece = new QWidget(parent);
        auto* layout = new QHBoxLayout(piece);
        for (const char* symbol : {"doc", "link", "printer", "triangle"}) {
            auto* tab = new QToolButton(piece);
            tab->setCheckable(true);
            tab->setAutoRaise(true);
            tab->setIcon(Symbols::icon(symbol));
            // Only "doc" starts with a d, so one tab is painted checked and the other three
            // unchecked.
            tab->setChecked(symbol[0] == 'd');
            layout->addWidget(tab);
        }
        return piece;
    }
    case 4: {
        auto* piece = new QWidget(parent);
        auto* layout = new QVBoxLayout(piece);
        layout->addWidget(new QLineEdit(sample, piece));
        auto* notes = new QPlainTextEdit(sample, piece);
        notes->setMinimumHeight(80);
        layout->addWidget(notes);
        auto* check = new QCheckBox(sample, piece);
        check->setChecked(true);
        layout->addWidget(check);
        return piece;
    }
    case 5: {
        auto* piece = new QWidget(parent);
        auto* layout = new QVBoxLayout(piece);
        auto* stars = new StarRatingView(int(Object3D::highestRating), sample, piece);
        stars->setRating(3);
        layout->addWidget(stars);
        auto* tags = new TagsFieldView(piece);
        tags->setTags({sample});
        tags->setSuggestions({sample});
        layout->addWidget(tags);
        return piece;
    }
    default:
        // A null piece tells step() to turn to the host's pages.
        return nullptr;
    }
}

void PanelWarmUp::render(QWidget& widget)
{
    // A widget that was never shown has had neither its style polish nor its layout pass, so both
    // are forced here; otherwise the children would be painted at unset positions.
    widget.ensurePolished();
    if (widget.layout())
        widget.layout()->activate();
    const qreal ratio = m_host->devicePixelRatioF();
    // The image is sized in device pixels: a 300 by 80 widget at ratio 2 needs 600 by 160. An
    // empty size gives a null image, and nothing is painted.
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

void PanelWarmUp::step()
{
    // Stops the chain when the host has been destroyed, or when the work is already finished.
    if (!m_host || m_next < 0)
        return;
    if (QWidget* piece = makePiece(m_next, m_host)) {
        piece->setAttribute(Qt::WA_DontShowOnScreen);
        piece->ensurePolished();
        piece->resize(m_host->width() > 0 ? m_host->width() : 300, piece->sizeHint().height());
        render(*piece);
        delete piece;
    } else if (m_next - pieceCount < m_pages.size()) {
        // The host's own pages not yet shown (the tab bar, the scroll area), at the host's size.
        if (QWidget* page = m_pages[m_next - pieceCount]) {
            // A visible page is left alone, since resizing it would disturb what the user sees. A
            // page destroyed meanwhile reads as null and is skipped, while the index still
            // advances.
            if (!page->isVisible()) {
                page->resize(m_host->size());
                render(*page);
            }
        }
    } else {
        // With two pages, indexes 6 and 7 paint them and index 8 ends here. No further timer is
        // set, and isDone() becomes true.
        m_next = -1;
        return;
    }
    ++m_next;
    QTimer::singleShot(0, this, &PanelWarmUp::step);
}
