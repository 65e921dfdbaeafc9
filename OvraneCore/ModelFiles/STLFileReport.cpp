/*
 * Gives each encoding a fixed identifier and a display title, of which only the binary title is
 * looked up.
 */
#include "ModelFiles/STLFileReport.h"

#include "Resources/CoreResources.h"

QString STLFileReport::rawValue(Encoding encoding)
{
    return encoding == Encoding::binary ? QStringLiteral("binary") : QStringLiteral("ascii");
}

QString STLFileReport::title(Encoding encoding)
{
    return encoding == Encoding::binary ? CoreResources::text("Binaire") : QStringLiteral("ASCII");
}
