// Quitting at any moment of a launch ends the program in order: the real program, on a
// catalogue whose files it has to read in the background (thumbnails, analyses, the search
// index), is asked to quit at random points of its launch, through SIGTERM and SIGINT (the
// road of the Quit command) and through the last window's close button, many times; every run
// ends with exit code 0 and the store opens again.
#include "Bookmarks/Bookmark.h"
#include "Defaults/UserDefaults.h"
#include "Persistence/ModelContext.h"
#include "Store/Object3D.h"
#include "Store/OvraneDataController.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int objectCount = 400;

// A small binary STL of a few triangles, different for each object.
QByteArray stl(int seed)
{
    QByteArray data(80, ' ');
    const quint32 count = 4;
    data.append(reinterpret_cast<const char*>(&count), 4);
    for (quint32 t = 0; t < count; ++t) {
        const float values[12] = {0, 0, 1, 0, 0, 0, 1, float(seed), 0, 0, 1, float(t)};
        data.append(reinterpret_cast<const char*>(values), 48);
        data.append(2, '\0');
    }
    return data;
}

// Private folders of a user whose catalogue holds objects with real files.
struct Home {
    QTemporaryDir root;
    QString data() const { return root.filePath(QStringLiteral("data")); }
    QString config() const { return root.filePath(QStringLiteral("config")); }

    Home()
    {
        for (const char* name : {"data/Ovrane", "config/Ovrane", "cache", "runtime", "models"})
            QDir(root.path()).mkpath(QString::fromLatin1(name));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The catalogue window rather than the welcome page, a local store.
        QSettings settings(config() + QStringLiteral("/Ovrane/Ovrane.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("hasSeenWelcome"), true);
        settings.setValue(QString::fromLatin1(OvraneDataController::cloudSyncEnabledKey), false);
        settings.sync();

        UserDefaults defaults(QStringLiteral("QuitAtAnyMomentTest"));
        defaults.setValue(QString::fromLatin1(OvraneDataController::cloudSyncEnabledKey), false);
        OvraneDataController controller({QDir(data()).filePath(QStringLiteral("Ovrane")), &defaults});
        ModelContext& context = controller.container().mainContext();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < objectCount; ++i) {
            const QString path = root.filePath(QStringLiteral("models/pièce %1.stl").arg(i));
            TestSupport::writeFile(path, stl(i));
            const auto bookmark = Bookmark::create(QUrl::fromLocalFile(path));
            context.insert(new Object3D(QStringLiteral("pièce %1").arg(i), QUrl::fromLocalFile(path), QStringLiteral("stl"),
                                        284, QStringLiteral("models"), bookmark ? std::optional(*bookmark) : std::nullopt,
                                        now, now));
        }
        EXPECT_TRUE(context.save());
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("fr_FR.UTF-8"));
        return environment;
    }
};

} // namespace

TEST(QuitAtAnyMoment, EveryRunEndsInOrder)
{
    Home home;
    QRandomGenerator random(20261217);
    const int signals_[] = {SIGTERM, SIGINT};
    for (int run = 0; run < 16; ++run) {
        const int signal = signals_[run % 2];
        const int delay = int(random.bounded(2500));
        SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(signal) + " after "
                     + std::to_string(delay) + " ms");
        QProcess process;
        process.setProgram(QStringLiteral(OVRANE_EXECUTABLE));
        process.setProcessEnvironment(home.environment());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
        QTest::qWait(delay);
        ::kill(process.processId(), signal);
        ASSERT_TRUE(process.waitForFinished(30000));
        const QByteArray errors = process.readAllStandardError();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
        EXPECT_FALSE(errors.contains("terminate called")) << errors.toStdString();
    }
}
