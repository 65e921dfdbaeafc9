// Draws the print tab with a record and an analysed cube, for a person to look at
// (OVRANE_PRINT_TAB_PNG names the picture) and for a coverage probe of the history row.
#include "AppStateFixture.h"

#include "Geometry/MeshInspection.h"
#include "Insights/ObjectInsight.h"
#include "Printing/IdentificationSections.h"
#include "Printing/PrintTab.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"
#include "TestSupport.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(PrintTabLook, DrawsTheProfileTheEstimateAndTheHistory)
{
    AppStateFixture fixture;
    auto* model = new Object3D(QStringLiteral("Support"), std::nullopt, QStringLiteral("stl"), 10, QStringLiteral("Dossier"),
                               std::nullopt, std::nullopt, std::nullopt);
    fixture.context().insert(model);
    auto* record = new PrintRecord(QStringLiteral("Prusa MK4"), 4, QStringLiteral("PLA gris"), QDateTime::currentDateTime(), 0, 0);
    fixture.context().insert(record);
    model->setPrintRecords({record});
    ASSERT_TRUE(fixture.context().save());
    fixture.state->snapshot().reloadAll();
    // The figures describe one closed cube of side 20: 12 triangles, an area of 6 x 20 x 20 = 2400
    // and a volume of 20 x 20 x 20 = 8000. They are stored before the tab is given the object, so
    // no real mesh has to be analysed.
    MeshInspection inspection;
    inspection.triangleCount = 12;
    inspection.dimensions = {20, 20, 20};
    inspection.surfaceAreaMM2 = 2400;
    inspection.signedVolumeMM3 = 8000;
    inspection.topology = MeshTopology{};
    fixture.insights->insight(*model)->setMeshAnalysis(inspection);

    PrintTab tab(*fixture.state, [] {});
    tab.setObject(model);
    tab.resize(340, 760);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab, TestSupport::eventWaitMilliseconds));
    // Gives the event loop time for posted layout and paint work before the picture is taken.
    QTest::qWait(50);
    const QImage picture = tab.grab().toImage();
    // Without the variable the picture is not written, and the checks below run all the same.
    if (const QByteArray path = qgetenv("OVRANE_PRINT_TAB_PNG"); !path.isEmpty())
        picture.save(QString::fromLocal8Bit(path));
    auto* row = tab.findChild<QPushButton*>(QStringLiteral("inspector.print.record"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isVisible());
    EXPECT_GE(row->height(), 30); // two lines of text fit
    // The row's text is drawn: some pixels in it differ from its background.
    const QRect area(row->mapTo(&tab, QPoint(0, 0)), row->size());
    // One pixel in from the row's corner is taken as its plain background.
    const QRgb background = picture.pixel(area.topLeft() + QPoint(1, 1));
    int ink = 0;
    // QRect's bottom() and right() lie inside the rectangle, hence the inclusive bounds.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += picture.pixel(x, y) != background;
    EXPECT_GT(ink, 100);
}

// Draws the two sections on their own, with tags and a summary set before the object is handed
// over, so that the first layout already holds the text.
TEST(PrintTabLook, DrawsTheIdentificationAndDescriptionSections)
{
    AppStateFixture fixture;
    auto* model = new Object3D(QStringLiteral("Support"), std::nullopt, QStringLiteral("stl"), 10, QStringLiteral("Dossier"),
                               std::nullopt, std::nullopt, std::nullopt);
    fixture.context().insert(model);
    model->setAiTags({QStringLiteral("cube"), QStringLiteral("objet symétrique")});
    model->setAiSummary(QStringLiteral("« Support » : fichier STL, à imprimer en PLA."));
    IdentificationSections sections(*fixture.state, {});
    sections.setObject(model);
    sections.resize(340, 330);
    sections.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sections, TestSupport::eventWaitMilliseconds));
    const QImage picture = sections.grab().toImage();
    // As in the test above, the picture is written on request and does not affect the checks.
    if (const QByteArray path = qgetenv("OVRANE_IDENTIFICATION_PNG"); !path.isEmpty())
        picture.save(QString::fromLocal8Bit(path));
    EXPECT_TRUE(sections.descriptionEditor()->isVisible());
    EXPECT_GE(sections.descriptionEditor()->height(), 72);
}
