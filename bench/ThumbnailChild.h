#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

// What the thumbnail benchmarks' one-image children share: each is a headless program making
// one image, timed whole process against the peer's --output.
namespace ThumbnailChild {

// Before the application object: Qt's off-screen platform (unless one was chosen), which still
// draws through the display's OpenGL but loads none of the windowing system's input methods,
// cursors and themes.
inline void useHeadlessPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Writes the PNG bytes and closes the file, then ends the process at once with success: what
// a one-image program leaves (the renderer's thread and context, the pools) goes with it,
// unwound by nobody. Returns 3 when the image could not be written.
inline int writeAndEnd(const QByteArray& png, const QString& path)
{
    QFile output(path);
    if (!output.open(QIODevice::WriteOnly) || output.write(png) != png.size())
        return 3;
    output.close();
    if (output.error() != QFileDevice::NoError)
        return 3;
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace ThumbnailChild
