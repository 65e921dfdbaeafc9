#pragma once

// A real catalogue store with its state (the catalogue tests' fixture), and the catalogue
// window's widgets built on it, shown under Xvfb.

#include "../Catalog/CatalogFixture.h"

#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogGridView.h"
#include "CatalogWindow/CatalogItemDelegate.h"
#include "CatalogWindow/CatalogItemModel.h"
#include "Defaults/UserDefaults.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

// The state gets the defaults imports need, in a suite of the tests' own, emptied first.
struct WindowStateFixture : CatalogFixture {
    UserDefaults defaults{QStringLiteral("fr.ovrane.tests.catalogwindow")};

    WindowStateFixture()
    {
        defaults.clear();
        state = std::make_unique<LibraryViewModel>(
            context(), *insights, LibraryViewModel::Services{&searchIndex, nullptr, &deviceFiles, &undoManager, &defaults});
    }
};

inline bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// `over` laid on `under` at `alpha`.
inline QColor blend(const QColor& under, const QColor& over, double alpha)
{
    return QColor::fromRgbF(under.redF() * (1 - alpha) + over.redF() * alpha,
                            under.greenF() * (1 - alpha) + over.greenF() * alpha,
                            under.blueF() * (1 - alpha) + over.blueF() * alpha);
}

struct GridFixture : WindowStateFixture {
    struct Opened {
        QString name;
        CatalogGridView::OpenMode mode;
    };
    std::vector<Opened> opened;
    int importFolderCalls = 0;
    int importFilesCalls = 0;
    std::unique_ptr<CatalogGridView> grid;


    // `count` objects named "Objet 01"… saved and listed, and the grid shown at `size`.
    void show(int count, QSize size = QSize(700, 500))
    {
        for (int index = 1; index <= count; ++index)
            add(QStringLiteral("Objet %1").arg(index, 2, 10, QLatin1Char('0')));
        saveAndReload();
        showGrid(size);
    }

    void showGrid(QSize size = QSize(700, 500))
    {
        grid = std::make_unique<CatalogGridView>(*state);
        grid->setOffersImport(true);
        QObject::connect(grid.get(), &CatalogGridView::openObjectRequested, grid.get(),
                         [this](Object3D* object, CatalogGridView::OpenMode mode) { opened.push_back({object->name(), mode}); });
        QObject::connect(grid.get(), &CatalogGridView::importFolderRequested, grid.get(), [this] { ++importFolderCalls; });
        QObject::connect(grid.get(), &CatalogGridView::importFilesRequested, grid.get(), [this] { ++importFilesCalls; });
        grid->resize(size);
        grid->show();
        grid->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        settle();
    }

    // Lets the model refresh and the view lay out.
    void settle()
    {
        QCoreApplication::processEvents();
        grid->model().refresh();
        grid->updateItemGeometry();
        grid->itemsView()->doItemsLayout();
        QCoreApplication::processEvents();
    }

    Object3D* visible(int row) const { return grid->model().object(row); }
    QPoint centre(int row) const { return grid->itemsView()->visualRect(grid->model().index(row)).center(); }
    QRect rect(int row) const { return grid->itemsView()->visualRect(grid->model().index(row)); }

    // A left press at a row with the given time stamp and modifiers, then its release.
    void click(int row, quint64 timestamp, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* viewport = grid->itemsView()->viewport();
        const QPointF at = centre(row);
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        press.setTimestamp(timestamp);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            modifiers);
        release.setTimestamp(timestamp + 1);
        QApplication::sendEvent(viewport, &release);
    }

    QStringList selectedNames() const { return names(state->selection().selectedObjects()); }

    // The grid as drawn, and where a point of the items' viewport lies in it.
    QImage grab() const { return grid->grab().toImage(); }
    QPoint inGrab(QPoint viewportPoint) const { return grid->itemsView()->viewport()->mapTo(grid.get(), viewportPoint); }
    QColor pixel(const QImage& image, QPoint viewportPoint) const
    {
        const QPoint at = inGrab(viewportPoint) * image.devicePixelRatio();
        return image.pixelColor(at);
    }
};
