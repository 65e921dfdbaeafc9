// The catalogue window's feedback: the error alert and what a cell tells assistive technology.

#include "CatalogWindowFixture.h"

#include "Messages/ErrorAlert.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// Sends an error through the window state into a message box and follows its removal when the
// button is pressed, then reads a cell's accessible texts straight from the grid model's roles.
// The struct is the error handed to the status: a text to show and an answer that it is not a
// cancellation.
struct FailedSave {
    QString description() const { return QStringLiteral("Impossible d'enregistrer le catalogue."); }
    bool isCancellation() const { return false; }
};

} // namespace

TEST(ErrorAlert, ShowsTheDescriptionAndClosingClearsTheError)
{
    WindowStateFixture f;
    QWidget window;
    window.show();
    ErrorAlert::attach(&window, *f.state);
    f.state->status().setLastError(FailedSave{});
    auto* box = window.findChild<QMessageBox*>("error.alert");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Impossible d'enregistrer le catalogue.");
    EXPECT_TRUE(box->informativeText().isEmpty());
    ASSERT_EQ(box->buttons().size(), 1);
    QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
    EXPECT_FALSE(f.state->status().lastError());
}

TEST(CatalogItems, AccessibleTextAndIdentifierOfACell)
{
    GridFixture f;
    f.show(2);
    const QModelIndex first = f.grid->model().index(0);
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), "Objet 01, STL");
    EXPECT_EQ(first.data(Qt::AccessibleDescriptionRole).toString(), "catalog.cell.Objet 01.stl");
    // The same index is read again: the label is worked out from the current selection, while the
    // description stays a fixed identifier.
    f.state->selection().selectOnly(f.visible(0));
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), "Objet 01, STL, sélectionné");
}
