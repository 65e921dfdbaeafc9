#include "Resources/Translation.h"

#include "TestSupport.h"

#include <QAbstractFileIconProvider>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>

// Qt's own dialogs and key names speak French once its translation is installed (the set-up
// installs the distribution's package of Qt translations).
TEST(Translation, QtsOwnTextsTurnFrench)
{
    ASSERT_TRUE(Translation::installQtTranslations(QLocale(QLocale::French, QLocale::France)));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Voir dans :"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_Down).toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Bas"));
    // The type column of a file dialog: a folder is a "Dossier", not a "Folder".
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QDir::tempPath())), QStringLiteral("Dossier"));
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QStringLiteral("/"))), QStringLiteral("Lecteur"));
}
