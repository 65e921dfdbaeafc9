// The settings panes that list the catalogue, on a store of 100,000 objects (two or three tags
// each, from 1,000 tags) and 500 libraries:
//  - the tags pane, from being shown to its 1,000 rows drawn: the usage read off the GUI
//    thread, the reconcile and the rows;
//  - the library pane, from being shown to its 500 rows with their object counts;
//  - for each, the longest time the GUI thread went without turning its event loop while the
//    pane loaded (a 1 ms timer's largest gap);
//  - the peer: counting the tag uses with plain SQLite, reading the tags column of every row
//    (what the usage read needs at the least).
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Settings/LibraryPane.h"
#include "Settings/LibrarySettingsState.h"
#include "Settings/SettingsList.h"
#include "Settings/TagsPane.h"
#include "Settings/TagsSettingsState.h"
#include "Store/CatalogSchema.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/Tag.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include "EventLoopStall.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>

namespace {

constexpr int objectCount = 100000;
constexpr int tagCount = 1000;
constexpr int libraryCount = 500;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString storePath() { return folder().filePath(QStringLiteral("settings.store")); }

std::unique_ptr<ModelContainer> openStore()
{
    auto container = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(storePath()));
    if (!container)
        qFatal("cannot open the store: %s", qPrintable(container.error().message));
    return std::move(*container);
}

void ensureStore()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    auto container = openStore();
    ModelContext& context = container->mainContext();
    std::mt19937 random(23);
    QStringList tags;
    for (int t = 0; t < tagCount; ++t) {
        tags.append(QStringLiteral("Étiquette %1").arg(t));
        context.insert(new Tag(tags.last(), QStringLiteral("#34C759")));
    }
    QList<Library*> libraries;
    for (int l = 0; l < libraryCount; ++l) {
        libraries.append(new Library(QStringLiteral("Bibliothèque %1").arg(l), QStringLiteral("books.vertical.fill")));
        context.insert(libraries.last());
    }
    std::vector<QList<Object3D*>> members(libraryCount);
    for (int i = 0; i < objectCount; ++i) {
        auto* object = new Object3D(QStringLiteral("Pièce %1").arg(i), std::nullopt, QStringLiteral("stl"), 1000 + i,
                                    QStringLiteral("Modèles"), std::nullopt, std::nullopt, std::nullopt);
        QStringList own{tags[int(random() % tagCount)], tags[int(random() % tagCount)]};
        if (i % 2)
            own.append(tags[int(random() % tagCount)].toUpper()); // another case of a known tag
        object->setTags(own);
        context.insert(object);
        members[size_t(random() % libraryCount)].append(object);
    }
    for (int l = 0; l < libraryCount; ++l)
        libraries[l]->setObjects(members[size_t(l)]);
    if (!context.save())
        qFatal("cannot save the catalogue");
}

void BM_TagsPaneShown(benchmark::State& state)
{
    ensureStore();
    auto container = openStore();
    qint64 stall = 0;
    for (auto _ : state) {
        TagsSettingsState tags(CatalogueEditing{&container->mainContext(), {}, {}, {}});
        TagsPane pane(tags);
        bool loaded = false;
        QObject::connect(&tags, &TagsSettingsState::loaded, [&] { loaded = true; });
        pane.paneShown();
        stall = std::max(stall, longestStall([&] {
            return loaded && pane.list()->rowCount() == tagCount;
        }));
    }
    state.counters["longestStallMs"] = double(stall);
}

void BM_LibraryPaneShown(benchmark::State& state)
{
    ensureStore();
    auto container = openStore();
    qint64 stall = 0;
    for (auto _ : state) {
        LibrarySettingsState libraries(CatalogueEditing{&container->mainContext(), {}, {}, {}});
        LibraryPane pane(libraries);
        bool loaded = false;
        QObject::connect(&libraries, &LibrarySettingsState::loaded, [&] { loaded = true; });
        pane.paneShown();
        stall = std::max(stall, longestStall([&] {
            return loaded && pane.list()->rowCount() == libraryCount;
        }));
    }
    state.counters["longestStallMs"] = double(stall);
}

// The peer: every row's tags column read and counted by lower-cased name with plain SQLite.
void BM_PlainSqliteTagUses(benchmark::State& state)
{
    ensureStore();
    sqlite3* db = nullptr;
    sqlite3_open_v2(storePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT _pk, tags FROM \"Object3D\"", -1, &statement, nullptr);
        QHash<QString, int> uses;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
            const QJsonArray names = QJsonDocument::fromJson(QByteArray(text, sqlite3_column_bytes(statement, 1))).array();
            for (const auto& name : names)
                ++uses[name.toString().toLower()];
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(uses);
    }
    sqlite3_close(db);
}

} // namespace

BENCHMARK(BM_TagsPaneShown)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryPaneShown)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSqliteTagUses)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
