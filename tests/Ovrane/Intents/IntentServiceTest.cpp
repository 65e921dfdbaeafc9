// The intents in process, over a real store file and real model files: what each answers, the
// record rules they share with the windows, and what they do when a save fails.
#include "ImportExport/ImportManager.h"
#include "Intents/IntentNames.h"
#include "Intents/IntentQuestions.h"
#include "Intents/IntentService.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Search/SearchTerms.h"
#include "Store/CatalogSchema.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

namespace Name = IntentNames;
namespace Key = IntentNames::Parameter;
using Status = IntentReply::Status;

// One small ASCII STL solid of four facets, enough for an import to make an object of it. The
// tests write these same bytes under several names, so the objects differ by file and not by
// content: Vis.stl and Écrou.stl count as two.
const char tetrahedron[] = "solid t\n"
                           "facet normal 0 0 -1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
                           "facet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 0 0 1\nvertex 1 0 0\nendloop\nendfacet\n"
                           "facet normal -1 0 0\nouter loop\nvertex 0 0 0\nvertex 0 1 0\nvertex 0 0 1\nendloop\nendfacet\n"
                           "facet normal 1 1 1\nouter loop\nvertex 1 0 0\nvertex 0 0 1\nvertex 0 1 0\nendloop\nendfacet\n"
                           "endsolid t\n";

// What one request got back, as `ask` gathered it. `reply` stays empty when no final reply came
// within the wait, which is why `importModels` asserts it before reading its status.
struct Answer {
    QList<IntentReply> notes; // progress, in order
    std::optional<IntentReply> reply;
};

// A service over a store of its own. `service` is declared after the container, the file access
// and the defaults it points to: members are destroyed in reverse order, so it goes before them,
// and the container goes before the folder its store lies in.
struct ServiceFixture {
    QTemporaryDir dir;
    // Kept apart from `dir`, which holds the store file and is the parent given for conversions,
    // so that importing this folder meets just the files a test wrote there.
    QTemporaryDir models;
    std::unique_ptr<ModelContainer> container;
    DeviceFileAccess files{std::nullopt};
    UserDefaults defaults{QStringLiteral("ovrane-test-intent-service")};
    std::unique_ptr<IntentService> service;
    QStringList places;

    ServiceFixture()
    {
        // Cleared here and again in the destructor, because each fixture opens the defaults under
        // the same name: the formats the import test enables must not reach the next test.
        defaults.clear();
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(storePath()));
        if (!opened) {
            // A constructor cannot use the ASSERT_ macros, so the failure is recorded and the
            // constructor left by hand, with `container` and `service` still null.
            ADD_FAILURE() << opened.error().description().toStdString();
            return;
        }
        container = std::move(*opened);
        IntentService::Environment environment;
        environment.context = &context();
        environment.deviceFiles = &files;
        environment.defaults = &defaults;
        // Stands in for the window: it notes the place asked for and reports success. It captures
        // `this`, so the fixture has to stay where it was built for as long as the service lives.
        environment.showWindow = [this](const QString& place) {
            places.append(place);
            return true;
        };
        environment.conversionsParent = dir.path();
        service = std::make_unique<IntentService>(std::move(environment));
    }
    ~ServiceFixture() { defaults.clear(); }

    QString storePath() const { return dir.filePath(QStringLiteral("default.store")); }
    ModelContext& context() { return container->mainContext(); }

    // Hands the service one request and turns the event loop until the final reply has come, for
    // 30 s at most, so an intent may answer at once or many turns later. What is returned is a
    // copy: a note or reply coming after that is not in it.
    Answer ask(const char* intent, const QVariantMap& parameters = {})
    {
        IntentRequest request;
        request.intent = QLatin1String(intent);
        request.parameters = parameters;
        // Shared with the callback, which the service may keep longer than this call: after a
        // timeout, a late reply still has somewhere to be written.
        auto answer = std::make_shared<Answer>();
        service->handle(request, [answer](const IntentReply& reply) {
            if (reply.isFinal()) {
                // The order each intent has to keep: any number of progress notes, then one final
                // reply. A second final reply fails here, a note after the final one fails below.
                EXPECT_FALSE(answer->reply) << "a second reply";
                answer->reply = reply;
            } else {
                EXPECT_FALSE(answer->reply) << "a progress note after the reply";
                answer->notes.append(reply);
            }
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer->reply.has_value(); }, 30000)) << intent;
        return *answer;
    }

    // One model file per name in the models folder, imported.
    void importModels(const QStringList& names)
    {
        for (const QString& name : names)
            TestSupport::writeFile(models.filePath(name), tetrahedron);
        // The import takes the folder as a whole, so the names given are imported by one request,
        // not one each.
        const Answer imported = ask(Name::importFolder, {{Key::folder, models.path()}});
        // An ASSERT_ in a helper leaves the helper and not the test, which goes on after the call;
        // a test that needs the object checks for it itself.
        ASSERT_TRUE(imported.reply);
        ASSERT_EQ(imported.reply->status, Status::done) << imported.reply->message.toStdString();
    }

    // The first object of that name, or null when there is none or the fetch fails. It comes from
    // the context the service also works in, so a pointer kept by a test shows the service's later
    // edits.
    Object3D* object(const QString& name)
    {
        auto objects = context().fetch(FetchDescriptor<Object3D>());
        if (objects)
            for (Object3D* object : *objects)
                if (object->name() == name)
                    return object;
        return nullptr;
    }

    // A failed fetch reads as an empty list, just as a store without libraries does.
    QList<Library*> libraries()
    {
        auto fetched = context().fetch(FetchDescriptor<Library>());
        return fetched ? *fetched : QList<Library*>{};
    }
};

} // namespace

TEST(IntentService, AnImportSaysWhatWasWrongWithItsFolderAndHowFarItWent)
{
    ServiceFixture f;
    const Answer nowhere = f.ask(Name::importFolder, {{Key::folder, f.dir.filePath(QStringLiteral("nulle-part"))}});
    EXPECT_EQ(nowhere.reply->status, Status::failed);
    EXPECT_TRUE(nowhere.reply->message.contains(QStringLiteral("n'existe pas"))) << nowhere.reply->message.toStdString();
    TestSupport::writeFile(f.dir.filePath(QStringLiteral("Vis.stl")), tetrahedron);
    // The path exists this time but names a file, which gets a message of its own rather than the
    // one for a missing folder.
    const Answer file = f.ask(Name::importFolder, {{Key::folder, f.dir.filePath(QStringLiteral("Vis.stl"))}});
    EXPECT_EQ(file.reply->status, Status::failed);
    EXPECT_TRUE(file.reply->message.contains(QStringLiteral("n'est pas un dossier"))) << file.reply->message.toStdString();

    TestSupport::writeFile(f.models.filePath(QStringLiteral("Vis.stl")), tetrahedron);
    const Answer one = f.ask(Name::importFolder, {{Key::folder, f.models.path()}});
    ASSERT_EQ(one.reply->status, Status::done) << one.reply->message.toStdString();
    EXPECT_EQ(one.reply->value.toInteger(), 1);
    EXPECT_EQ(one.reply->message, QStringLiteral("1 objet importé dans Ovrane."));
    // It said that it started before it ended.
    ASSERT_FALSE(one.notes.isEmpty());
    EXPECT_TRUE(one.notes.first().message.contains(QStringLiteral("commencé"))) << one.notes.first().message.toStdString();
    // The same folder again: Vis.stl is already in the catalogue, so nothing is added. Zero takes
    // the plural in this message, one takes the singular.
    const Answer none = f.ask(Name::importFolder, {{Key::folder, f.models.path()}});
    EXPECT_EQ(none.reply->message, QStringLiteral("0 objets importés dans Ovrane."));

    // What it passed over is named, one line per reason, after what it imported.
    ImportManager::setEnabledExtensions({QStringLiteral("stl")}, f.defaults);
    // The only file of this round to become an object: its format is the one left enabled, and
    // Vis.stl beside it was imported before.
    TestSupport::writeFile(f.models.filePath(QStringLiteral("Écrou.stl")), tetrahedron);
    TestSupport::writeFile(f.models.filePath(QStringLiteral("Pièce.ply")), "ply\n");
    TestSupport::writeFile(f.models.filePath(QStringLiteral("sous/Forme.off")), "OFF\n0 0 0\n");
    TestSupport::writeFile(f.models.filePath(QStringLiteral("Lisez-moi.txt")), "rien\n"); // no model: not named
    // A link to a target that does not exist. Its extension is an enabled one, so it is reported
    // as unreadable and not under either of the format reasons.
    ASSERT_EQ(::symlink("/nulle-part/cassé.stl", QFile::encodeName(f.models.filePath(QStringLiteral("Cassé.stl"))).constData()), 0);
    const Answer mixed = f.ask(Name::importFolder, {{Key::folder, f.models.path()}});
    ASSERT_EQ(mixed.reply->status, Status::done) << mixed.reply->message.toStdString();
    // The whole message is compared, so the order of the lines counts as well: imported,
    // unreadable, format switched off, format not read. A file in a subfolder is named by its path
    // from the imported folder.
    EXPECT_EQ(mixed.reply->message.split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("1 objet importé dans Ovrane."),
                           QStringLiteral("1 fichier(s) n'ont pas pu être lus et ont été ignorés (permissions, liens rompus ou "
                                          "volume indisponible). Fichiers : « Cassé.stl »."),
                           QStringLiteral("1 fichier(s) d'un format désactivé dans Réglages › Général › Formats importés n'ont "
                                          "pas été importés : « Pièce.ply »."),
                           QStringLiteral("1 fichier(s) d'un format qu'Ovrane ne lit pas n'ont pas été importés : « sous/Forme.off ».")}));
}

TEST(IntentService, AnEditWhoseSaveFailsIsTakenBackAndSaidSo)
{
    ServiceFixture f;
    f.importModels({QStringLiteral("Vis.stl")});
    Object3D* screw = f.object(QStringLiteral("Vis"));
    ASSERT_TRUE(screw);
    const QString id = screw->searchIdentifier();
    // The disk refuses every write from now on.
    TestSupport::runSql(f.storePath(), "CREATE TRIGGER refuseObjects BEFORE UPDATE ON \"Object3D\" BEGIN SELECT RAISE(ABORT, 'disque plein'); END;"
                                       "CREATE TRIGGER refuseLibraries BEFORE INSERT ON \"Library\" BEGIN SELECT RAISE(ABORT, 'disque plein'); END;"
                                       "CREATE TRIGGER refusePrints BEFORE INSERT ON \"PrintRecord\" BEGIN SELECT RAISE(ABORT, 'disque plein'); END;");
    // One edit for each trigger: the favourite updates an Object3D row, the library inserts a
    // Library row and the print inserts a PrintRecord row.
    const std::pair<const char*, QVariantMap> edits[] = {
        {Name::favorite, {{Key::target, id}}},
        {Name::createLibrary, {{Key::name, QStringLiteral("Visserie")}}},
        {Name::addPrint, {{Key::target, id}, {Key::printerName, QStringLiteral("MK4")}, {Key::filamentName, QStringLiteral("PLA")}}},
    };
    for (const auto& [intent, parameters] : edits) {
        const Answer refused = f.ask(intent, parameters);
        EXPECT_EQ(refused.reply->status, Status::failed) << intent;
        EXPECT_TRUE(refused.reply->message.contains(QStringLiteral("Rien n'a été modifié."))) << refused.reply->message.toStdString();
        // Nothing is left behind for a later save to write after all.
        EXPECT_FALSE(f.context().hasChanges()) << intent;
    }
    // With the triggers gone a save can succeed again. If a refused edit were still pending, this
    // save would write it, and the checks below would find it.
    TestSupport::runSql(f.storePath(), "DROP TRIGGER refuseObjects; DROP TRIGGER refuseLibraries; DROP TRIGGER refusePrints;");
    ASSERT_TRUE(f.context().save());
    // A second context reads what the store holds, where the main one could answer from the
    // objects it already has in memory.
    auto fresh = f.container->makeContext();
    ASSERT_TRUE(fresh);
    auto stored = (*fresh)->fetch(FetchDescriptor<Object3D>());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1);
    EXPECT_FALSE(stored->first()->isFavorite());
    EXPECT_TRUE(stored->first()->printRecords().isEmpty());
    EXPECT_TRUE((*fresh)->fetch(FetchDescriptor<Library>())->isEmpty());
}

TEST(IntentService, LibrariesAndPrintsFollowTheCataloguesRules)
{
    ServiceFixture f;
    const Answer made = f.ask(Name::createLibrary, {{Key::name, QStringLiteral("  Visserie  ")}});
    EXPECT_EQ(made.reply->message, QStringLiteral("Bibliothèque « Visserie » créée."));
    const Answer blank = f.ask(Name::createLibrary, {{Key::name, QStringLiteral("   ")}});
    EXPECT_EQ(blank.reply->message, QStringLiteral("Le nom de la bibliothèque ne peut pas être vide."));
    // Still one library: the blank name added none, and the first name was stored without the
    // spaces around it.
    ASSERT_EQ(f.libraries().size(), 1);
    EXPECT_EQ(f.libraries().first()->name(), QStringLiteral("Visserie"));
    EXPECT_EQ(f.libraries().first()->iconName(), QString::fromLatin1(Library::defaultIconName));

    // A quality outside the scale is brought within it, and the answer says so.
    f.importModels({QStringLiteral("Vis.stl")});
    const QString id = f.object(QStringLiteral("Vis"))->searchIdentifier();
    // 9 is above the scale of 1 to 5, so 5 is stored; the value returned carries the 5, while the
    // message names both numbers.
    const Answer high = f.ask(Name::addPrint, {{Key::target, id}, {Key::printerName, QStringLiteral("MK4")},
                                               {Key::filamentName, QStringLiteral("PLA")}, {Key::qualityRating, qint64(9)}});
    ASSERT_EQ(high.reply->status, Status::done);
    EXPECT_EQ(high.reply->value.toObject().value(QLatin1String("qualityRating")).toInteger(), 5);
    EXPECT_EQ(high.reply->message, QStringLiteral("Impression ajoutée à Vis. La qualité 9 a été ramenée à 5 (de 1 à 5)."));
    const Answer usual = f.ask(Name::addPrint, {{Key::target, id}, {Key::printerName, QStringLiteral("MK4")}, {Key::filamentName, QStringLiteral("PLA")}});
    EXPECT_EQ(usual.reply->message, QStringLiteral("Impression ajoutée à Vis."));
}

TEST(IntentService, ARelinkKeepsTheObjectsFormatAndSaysWhenTheFileIsMissing)
{
    ServiceFixture f;
    f.importModels({QStringLiteral("Vis.stl")});
    Object3D* screw = f.object(QStringLiteral("Vis"));
    const QString id = screw->searchIdentifier();
    // The file exists, so what refuses it can only be its format: the object is an STL one and
    // this is a GLB.
    TestSupport::writeFile(f.models.filePath(QStringLiteral("Duck.glb")), "glTF");
    const Answer other = f.ask(Name::relink, {{Key::target, id}, {Key::file, f.models.filePath(QStringLiteral("Duck.glb"))}});
    EXPECT_EQ(other.reply->status, Status::failed);
    EXPECT_EQ(other.reply->message, QStringLiteral("Ce fichier n'est pas au format de l'objet : choisissez un fichier STL."));
    // The reverse case: the right extension, but no file at that path.
    const QString gone = f.models.filePath(QStringLiteral("Parti.stl"));
    const Answer missing = f.ask(Name::relink, {{Key::target, id}, {Key::file, gone}});
    EXPECT_EQ(missing.reply->message, QStringLiteral("Le fichier « %1 » est introuvable.").arg(gone));
    // Neither refusal left a trace on the object: its name and its format are those of the import.
    EXPECT_EQ(screw->name(), QStringLiteral("Vis"));
    EXPECT_EQ(screw->fileFormat(), ModelFileFormat::stl);

    // The window's repair goes through the same rule.
    EXPECT_EQ(ImportManager::relink(*screw, f.models.filePath(QStringLiteral("Duck.glb")), f.files).error().kind,
              ImportExportError::Kind::wrongFormat);
    TestSupport::writeFile(f.models.filePath(QStringLiteral("Vis déplacée.STL")), tetrahedron);
    // Accepted under another file name and with the extension in capitals, as the format is still
    // STL.
    const Answer moved = f.ask(Name::relink, {{Key::target, id}, {Key::file, f.models.filePath(QStringLiteral("Vis déplacée.STL"))}});
    EXPECT_EQ(moved.reply->status, Status::done) << moved.reply->message.toStdString();
}

TEST(IntentService, MissingFilesAreToldAsTheCheckGoesAndNoneIsSaid)
{
    ServiceFixture f;
    f.importModels({QStringLiteral("Vis.stl"), QStringLiteral("Écrou.stl")});
    // With nothing missing the array is empty and a sentence says so; with something missing,
    // further down, the array speaks and the message is empty. The progress notes come even when
    // nothing is found.
    const Answer none = f.ask(Name::missingFiles);
    ASSERT_EQ(none.reply->status, Status::done);
    EXPECT_EQ(none.reply->value.toArray().size(), 0);
    EXPECT_EQ(none.reply->message, QStringLiteral("Aucun fichier manquant."));
    EXPECT_FALSE(none.notes.isEmpty());

    // Only the file goes: its object stays in the catalogue, which is what the check has to
    // notice.
    ASSERT_TRUE(QFile::remove(f.models.filePath(QStringLiteral("Écrou.stl"))));
    const Answer one = f.ask(Name::missingFiles);
    ASSERT_EQ(one.reply->status, Status::done);
    ASSERT_EQ(one.reply->value.toArray().size(), 1);
    const QJsonObject nut = one.reply->value.toArray().first().toObject();
    EXPECT_EQ(nut.value(QLatin1String("name")).toString(), QStringLiteral("Écrou"));
    EXPECT_TRUE(nut.value(QLatin1String("isMissing")).toBool());
    EXPECT_TRUE(one.reply->message.isEmpty());
    EXPECT_TRUE(f.files.isMissing(*f.object(QStringLiteral("Écrou"))));
    EXPECT_FALSE(f.files.isMissing(*f.object(QStringLiteral("Vis"))));
}

TEST(IntentService, SearchesAreBoundedAtTheEntryAndAnEmptyOneSaysSo)
{
    ServiceFixture f;
    // Filled by a loop that runs up to and including the maximum, so it holds one word more than a
    // search may have.
    QStringList many;
    for (qsizetype i = 0; i <= SearchTerms::maximumCount; ++i)
        many.append(QStringLiteral("mot"));
    // Two ways to be over the bound by one: too many words, each short, and a single word one
    // character too long.
    for (const QString& query : {many.join(QLatin1Char(' ')), QString(SearchTerms::maximumLength + 1, QChar(u'é'))}) {
        const Answer refused = f.ask(Name::search, {{Key::query, query}});
        EXPECT_EQ(refused.reply->status, Status::usage);
        EXPECT_TRUE(refused.reply->message.contains(QStringLiteral("trop longue"))) << refused.reply->message.toStdString();
    }
    // The bounds themselves are allowed: the greatest number of words, each of the greatest
    // length, still fits.
    EXPECT_TRUE(SearchTerms::fit(QStringList(SearchTerms::maximumCount, QString(SearchTerms::maximumLength, QLatin1Char('a')))));
}

TEST(IntentService, AMissingParameterIsAnsweredWithTheCommandLinesQuestion)
{
    ServiceFixture f;
    // Each intent is asked with no parameters at all, and the key beside it is the one its
    // question must be about: a print is asked for its object, whatever else it lacks.
    const std::pair<const char*, const char*> cases[] = {
        {Name::open, Key::target}, {Name::convert, Key::target}, {Name::addPrint, Key::target},
        {Name::search, Key::query}, {Name::createLibrary, Key::name}, {Name::importFolder, Key::folder},
    };
    for (const auto& [intent, key] : cases) {
        const Answer asked = f.ask(intent);
        EXPECT_EQ(asked.reply->status, Status::usage) << intent;
        EXPECT_EQ(asked.reply->message, QString::fromUtf8(IntentQuestions::of(intent, key))) << intent;
    }
    // The window comes forward without a place too.
    EXPECT_EQ(f.ask(Name::showWindow).reply->status, Status::done);
    // One entry, the empty place of the request just made. The `open` asked without a target above
    // therefore did not bring the window forward.
    EXPECT_EQ(f.places, QStringList{QString()});
}
