// Quitting at any moment of a launch ends the program in order: the real program, on a
// catalogue whose files it has to read in the background (thumbnails, analyses, the search
// index), is asked to quit at random points of its launch, many times: through SIGTERM and
// SIGINT, through the Quit command's shortcut and through the last window's close button (both
// sent to its window on the X display, as a window manager and a keyboard would); every run ends
// with exit code 0.
#include "App/QuitSignals.h"
#include "Bookmarks/Bookmark.h"
#include "Defaults/UserDefaults.h"
#include "Persistence/ModelContext.h"
#include "Store/Object3D.h"
#include "Store/OvraneDataController.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>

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
        OvraneDataController controller({QDir(data()).filePath(QStringLiteral("Ovrane")), &defaults, std::nullopt});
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

// The X display the tests run on, seen as a window manager and a keyboard see it: finds the
// program's window, asks it to close, types a shortcut into it.
class XDisplay {
public:
    XDisplay() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_pidAtom = atom("_NET_WM_PID");
        m_protocolsAtom = atom("WM_PROTOCOLS");
        m_deleteAtom = atom("WM_DELETE_WINDOW");
    }
    ~XDisplay() { xcb_disconnect(m_connection); }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool usable() const { return !xcb_connection_has_error(m_connection); }

    // The largest shown top-level window of the process, or 0.
    xcb_window_t shownWindowOf(qint64 pid)
    {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr), &std::free);
        if (!tree)
            return 0;
        xcb_window_t found = 0;
        int largest = 0;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t window = children[i];
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr), &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect)
                continue;
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
                xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
                &std::free);
            if (!property || xcb_get_property_value_length(property.get()) != 4
                || *static_cast<const quint32*>(xcb_get_property_value(property.get())) != quint32(pid))
                continue;
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &std::free);
            if (geometry && geometry->width * geometry->height > largest) {
                largest = geometry->width * geometry->height;
                found = window;
            }
        }
        return found;
    }

    // What a window manager sends when the user clicks the window's close button.
    void askToClose(xcb_window_t window)
    {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = m_protocolsAtom;
        message.data.data32[0] = m_deleteAtom;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }

    // Gives the window the keyboard and presses Ctrl with the key of `symbol` in it.
    void pressControlAnd(xcb_window_t window, quint32 symbol)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        QTest::qWait(200); // the window takes the focus before the key arrives
        const xcb_keycode_t code = keycodeOf(symbol);
        for (const quint8 type : {quint8(XCB_KEY_PRESS), quint8(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t key;
            std::memset(&key, 0, sizeof key);
            key.response_type = type;
            key.detail = code;
            key.time = XCB_CURRENT_TIME;
            key.root = m_root;
            key.event = window;
            key.child = XCB_NONE;
            key.state = XCB_MOD_MASK_CONTROL;
            key.same_screen = 1;
            xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char*>(&key));
        }
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_keycode_t keycodeOf(quint32 symbol)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
            xcb_get_keyboard_mapping_reply(m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, quint8(count)), nullptr),
            &std::free);
        if (!mapping)
            return 0;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int perCode = mapping->keysyms_per_keycode;
        for (int code = 0; code < count; ++code)
            for (int level = 0; level < perCode; ++level)
                if (symbols[code * perCode + level] == symbol)
                    return xcb_keycode_t(setup->min_keycode + code);
        return 0;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    xcb_atom_t m_protocolsAtom = XCB_ATOM_NONE;
    xcb_atom_t m_deleteAtom = XCB_ATOM_NONE;
};

void expectOrderlyEnd(QProcess& process)
{
    ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(30000));
    const QByteArray errors = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("terminate called")) << errors.toStdString();
}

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
        QElapsedTimer started;
        started.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QuitSignals::areTakenBy(process.processId()); }, 10000));
        QTest::qWait(int(std::max<qint64>(0, delay - started.elapsed())));
        ::kill(process.processId(), signal);
        expectOrderlyEnd(process);
    }
}

// The Quit command (its shortcut, Ctrl+Q) and the last window's close button, at random points
// after the window shows, while the thumbnails, analyses and the index are still at work.
TEST(QuitAtAnyMoment, TheQuitCommandAndTheLastWindowEndInOrder)
{
    Home home;
    XDisplay display;
    if (!display.usable())
        GTEST_SKIP() << "needs an X display";
    // The program on the X display itself (this folder's tests run off screen).
    QProcessEnvironment environment = home.environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QRandomGenerator random(20261218);
    for (int run = 0; run < 8; ++run) {
        const bool byShortcut = run % 2 == 0;
        const int delay = int(random.bounded(1500));
        SCOPED_TRACE("run " + std::to_string(run) + (byShortcut ? ", Ctrl+Q" : ", close button") + " after "
                     + std::to_string(delay) + " ms");
        QProcess process;
        process.setProgram(QStringLiteral(OVRANE_EXECUTABLE));
        process.setProcessEnvironment(environment);
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
        xcb_window_t window = 0;
        QElapsedTimer waiting;
        waiting.start();
        while (!window && waiting.elapsed() < 20000 && process.state() == QProcess::Running) {
            QTest::qWait(20);
            window = display.shownWindowOf(process.processId());
        }
        ASSERT_NE(window, 0u) << process.readAllStandardError().toStdString();
        QTest::qWait(delay);
        if (byShortcut) {
            // A window of a test running beside this one on the shared display can take the
            // focus between ours and the key: the key is typed again until the program goes.
            for (int attempt = 0; attempt < 5 && process.state() != QProcess::NotRunning; ++attempt) {
                display.pressControlAnd(window, 'q');
                process.waitForFinished(3000);
            }
        } else {
            display.askToClose(window);
        }
        expectOrderlyEnd(process);
    }
}
