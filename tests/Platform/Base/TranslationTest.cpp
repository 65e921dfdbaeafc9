#include "Resources/Translation.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QKeySequence>

// Qt's own dialogs and key names speak French once its translation is installed (the set-up
// installs the distribution's package of Qt translations).
TEST(Translation, QtsOwnTextsTurnFrench)
{
    ASSERT_TRUE(Translation::installQtTranslations(QLocale(QLocale::French, QLocale::France)));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Voir dans :"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_Down).toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Bas"));
}
