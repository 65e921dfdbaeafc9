#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

// The open panels of the catalogue window and of its sidebar: free-standing (the window stays
// usable while one is open), built afresh at each opening, Qt's own dialog so they look and
// behave alike on every desktop. Their completion is the caller's signal connection.
namespace OpenPanels {

// One folder, under a short title; `message`, when given, says under the panel's fields what
// is done with it (a sentence is no window title: a window manager cuts it).
QFileDialog* folder(QWidget* parent, const QString& prompt, const QString& title, const QString& message = {});
// One or more model files of the enabled formats.
QFileDialog* files(QWidget* parent, const QString& prompt, const QSet<QString>& enabledExtensions);
// The name filter of the files panel: the enabled extensions, in the formats' order, each in
// lower and upper case (file names on Linux are case-sensitive).
QStringList fileNameFilters(const QSet<QString>& enabledExtensions);

} // namespace OpenPanels
