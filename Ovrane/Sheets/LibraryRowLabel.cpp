/*
 * Lays out an icon, a library's name and its object count in a row; both values are read once at
 * construction, so the sheets make new labels when the libraries change.
 */
#include "Sheets/LibraryRowLabel.h"

#include "Store/Library.h"
#include "Views/Symbols.h"

#include <QBoxLayout>
#include <QLabel>

LibraryRowLabel::LibraryRowLabel(const Library& library, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(Symbols::icon("rectangle.stack").pixmap(16, 16));
    layout->addWidget(symbol);
    auto* name = new QLabel(library.name(), this);
    // Without this, a name that looks like HTML would be rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name, 1);
    auto* badge = new QLabel(QString::number(objectCount(library)), this);
    badge->setObjectName(QStringLiteral("badge"));
    badge->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(badge);
}

int LibraryRowLabel::objectCount(const Library& library)
{
    return static_cast<int>(library.objects().size());
}
