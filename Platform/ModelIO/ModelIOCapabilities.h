#pragma once

#include <QString>
#include <QStringList>

// What the model importer and exporter handle, as one fixed table: the answers never depend
// on the installed importer library, so the conversions offered to the user are the same on
// every machine. Extensions are given without the dot and compared without regard to case.
//
// Imported: COLLADA, OBJ, PLY, STL, OFF and 3DS through the importer library; USDZ packages
// and USD files whose layer is ASCII through our own reader. Not imported: Alembic and
// binary USD (no reader on this platform), FBX, and glTF, GLB and 3MF, which have readers
// of their own outside this layer.
// Exported: binary STL, OBJ (with its material library) and binary PLY.
namespace ModelIOCapabilities {

bool canImportFileExtension(const QString& extension);
bool canExportFileExtension(const QString& extension);

QStringList importableExtensions();
QStringList exportableExtensions();

} // namespace ModelIOCapabilities
