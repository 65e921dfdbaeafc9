// ovrane-preview: the stand-alone preview of one STL or 3MF file.
//   ovrane-preview FILE               a window with the model and its inspector
//   ovrane-preview --analyze FILE     the analysis as JSON on standard output, no window
//   ovrane-preview --png OUTPUT FILE  the window's first frame of the model, written as PNG
#include "Analysis/AnalysisJson.h"
#include "Import/ModelImportError.h"
#include "Inspector/InspectorPreviewView.h"
#include "Preview/ModelImporter.h"
#include "Preview/PreviewViewController.h"
#include "Preview/PreviewWindow.h"
#include "Scene/ModelSceneView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace OvraneQuickLook;

namespace {

int usage()
{
    std::fputs("usage: ovrane-preview FILE | --analyze FILE | --png OUTPUT FILE\n", stderr);
    return 2;
}

int analyze(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[2]);
    try {
        const ImportedModel model = ModelImporter::importModel(path, {}, false);
        const QByteArray json = AnalysisJson::toJson(model.analysis);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        return 0;
    } catch (const ModelImportError& error) {
        std::fprintf(stderr, "%s\n", error.errorDescription().toUtf8().constData());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--analyze") == 0)
        return analyze(argc, argv);
    const bool png = argc == 4 && qstrcmp(argv[1], "--png") == 0;
    if (!png && (argc != 2 || argv[1][0] == '-'))
        return usage();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ovrane-preview"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ovrane"));
    PreviewWindow window;
    const QString path = QString::fromLocal8Bit(argv[png ? 3 : 1]);
    if (png) {
        const QString output = QString::fromLocal8Bit(argv[2]);
        QObject::connect(&window, &PreviewWindow::previewFinished, &app, [&app, &window, output](bool succeeded) {
            if (!succeeded) {
                std::fprintf(stderr, "%s\n", window.errorText().toUtf8().constData());
                QCoreApplication::exit(1);
                return;
            }
            ModelSceneView* view = window.controller()->hostingView()->sceneView();
            if (!view) {
                std::fputs("no OpenGL on this display\n", stderr);
                QCoreApplication::exit(1);
                return;
            }
            view->grabNextModelFrame([output](const QImage& frame) {
                const bool saved = frame.save(output, "PNG");
                if (!saved) {
                    std::fprintf(stderr, "could not write %s (%dx%d)\n", qPrintable(output), frame.width(), frame.height());
                    QCoreApplication::exit(1);
                    return;
                }
                // The picture is written and closed: nothing is left to do, so the process ends
                // here rather than tearing down the GL view, the window and the model one by one.
                std::fflush(nullptr);
                std::_Exit(0);
            });
        });
    }
    // The read starts first, so the file is read while the window is being shown.
    window.open(path);
    window.show();
    return app.exec();
}
