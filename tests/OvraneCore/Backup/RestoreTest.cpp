/*
 * Builds manifests by hand in memory, restores them into the fixture's catalogue through
 * BackupStore, and compares the returned summary and the live records with what was asked for. The
 * first test starts from an empty catalogue, the second from one that already holds matching
 * records, and the third looks at which file locations are let through. The restored state builds
 * up within a test, since the helper saves the context after each restore and a later restore
 * meets what the earlier one added.
 */
#include "Backup/BackupStore.h"

#include "BackupFixture.h"
#include "TestSupport.h"

#include <QDir>

namespace {

BackupManifest::ObjectRecord objectRecord(const QString& identifier)
{
    BackupManifest::ObjectRecord r;
    r.searchIdentifier = identifier;
    r.name = identifier;
    r.creationDate = BackupFixture::utc(2024, 1, 1);
    return r;
}

// The store sits in an optional because it can only be opened in the constructor body, where a
// failure can be reported as a test failure.
struct RestoreFixture : BackupFixture {
    std::optional<BackupStore> store;
    RestoreFixture()
    {
        auto opened = BackupStore::open(backups());
        EXPECT_TRUE(opened.hasValue());
        store.emplace(std::move(*opened));
    }
    // Saves after restoring, so a second call in the same test runs against saved records. On an
    // error it returns an empty summary, which lets the caller's count checks fail instead of
    // reading a value that is not there.
    BackupRestoreSummary restore(const BackupManifest& manifest)
    {
        auto summary = store->restore(manifest, context());
        EXPECT_TRUE(summary.hasValue());
        EXPECT_TRUE(context().save().hasValue());
        return summary ? *summary : BackupRestoreSummary{};
    }
    template <class T>
    QList<T*> all()
    {
        return context().fetch<T>().value();
    }
};

} // namespace

TEST(BackupRestore, EmptyCatalogueGetsEverythingAndASecondRestoreAddsNothing)
{
    RestoreFixture f;
    const QString model = f.folder.path() + QStringLiteral("/model.stl");
    TestSupport::writeFile(model, "solid");
    auto digest = f.store->thumbnails().put(QByteArray("png"));
    ASSERT_TRUE(digest.hasValue());

    BackupManifest m;
    auto a = objectRecord(QStringLiteral("A"));
    a.fileURL = QUrl::fromLocalFile(model);
    // The manifest says missing although model.stl was just written. The restored object must come
    // out as not missing, so the state follows the disk and not the recorded flag.
    a.isMissing = true;
    a.thumbnail = *digest;
    a.tags = {QStringLiteral("PLA")};
    // The two entries differ only in the last field: "S" is a spool of this manifest, "nope" is
    // not. An unknown spool does not cost the print record, so both are added.
    a.printRecords = {{QStringLiteral("P"), 5, QStringLiteral("F"), BackupFixture::utc(2024, 2, 1), 10, 60, QStringLiteral("S")},
                      {QStringLiteral("P"), 5, QStringLiteral("F"), BackupFixture::utc(2024, 2, 1), 10, 60, QStringLiteral("nope")}};
    auto b = objectRecord(QStringLiteral("B"));
    b.fileURL = QUrl::fromLocalFile(f.folder.path() + QStringLiteral("/gone.stl"));
    // No blob was stored under this digest, which gives the one missing thumbnail. B is still
    // added.
    b.thumbnail = BlobDigest::of("absent");
    m.objects = {a, b, objectRecord(QStringLiteral("A"))};
    m.spools = {{QStringLiteral("S"), QStringLiteral("Rouge"), QStringLiteral("PLA"), 1.24, 1.75, 0, QString(), 1000, BackupFixture::utc(2024, 1, 1), false}};
    // Tag names compare without outer spaces or case, so " pla " and "PLA" are one tag, and the
    // blank name is dropped: three entries, one tag added.
    m.tags = {{QStringLiteral(" pla "), QStringLiteral("#111111")}, {QStringLiteral("PLA"), QStringLiteral("#222222")}, {QStringLiteral("  "), QString()}};
    // "X" matches no object in the manifest or the catalogue, so it is skipped here and in the
    // project below, where only the item for B remains.
    m.libraries = {{QStringLiteral("L"), QStringLiteral("Lib"), QStringLiteral("star"), BackupFixture::utc(2024, 1, 1),
                    {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("X")}}};
    m.projects = {{QStringLiteral("P"), QStringLiteral("Projet"), QString(), BackupFixture::utc(2024, 1, 1),
                   {{QStringLiteral("B"), 2, 0, BackupFixture::utc(2024, 1, 2)}, {QStringLiteral("X"), 1, 0, BackupFixture::utc(2024, 1, 2)}}}};

    const BackupRestoreSummary first = f.restore(m);
    EXPECT_EQ(first.objectsAdded, 2);
    EXPECT_EQ(first.objectsAlreadyPresent, 1);
    // This is B, whose gone.stl does not exist on disk.
    EXPECT_EQ(first.objectsToRelink, 1);
    EXPECT_EQ(first.spoolsAdded, 1);
    EXPECT_EQ(first.tagsAdded, 1);
    EXPECT_EQ(first.printRecordsAdded, 2); // identical entries of one record are both added
    EXPECT_EQ(first.membershipsAdded, 2);  // "A" listed twice gives one membership
    EXPECT_EQ(first.thumbnailsRestored, 1);
    EXPECT_EQ(first.thumbnailsMissing, 1);
    EXPECT_EQ(first.projectItemsAdded, 1);
    EXPECT_EQ(first.message(), QStringLiteral("Sauvegarde restaurée. Objets ajoutés : 2 ; bibliothèques ajoutées : 1 ; "
                                              "tags ajoutés : 1 ; impressions ajoutées : 2.\n"
                                              "Objets dont le fichier est à relier : 1.\nVignettes introuvables : 1."));
    Object3D* restoredA = nullptr;
    for (Object3D* o : f.all<Object3D>())
        if (o->searchIdentifier() == QLatin1String("A"))
            restoredA = o;
    ASSERT_TRUE(restoredA);
    EXPECT_FALSE(restoredA->isMissing());
    EXPECT_EQ(restoredA->thumbnailData(), QByteArray("png"));
    EXPECT_EQ(restoredA->printRecords().size(), 2);
    EXPECT_EQ(f.all<Library>().first()->objects().size(), 2);

    const BackupRestoreSummary second = f.restore(m);
    // Counts manifest records, not distinct objects: A, B and the repeated A each find their
    // object.
    EXPECT_EQ(second.objectsAlreadyPresent, 3);
    EXPECT_EQ(second.message(),
              QStringLiteral("Rien ne manquait : votre catalogue contient déjà tout ce que cette sauvegarde contient."));
}

TEST(BackupRestore, ExistingRecordsOnlyGainWhatTheyLack)
{
    RestoreFixture f;
    Object3D* object = f.addObject(QStringLiteral("A"), QByteArray("mine"));
    object->setTags({QStringLiteral("PLA")});
    // The catalogue's print is 400 ms past noon; the manifest lists one at noon and one 600 ms
    // past. Just one is added, so the other is matched to this print, although its last two
    // numbers differ (9, 9 against 1, 1).
    auto* print = new PrintRecord(QStringLiteral("P"), 3, QStringLiteral("F"), QDateTime(QDate(2024, 1, 1), QTime(12, 0, 0, 400), Qt::UTC), 1, 1);
    f.context().insert(print);
    print->setObject3D(object);
    auto* profile = new PrinterProfile(QStringLiteral("Mine"), 0.4, 0.2, 220, 220, 250, 60, 150, 15, 2, true);
    f.context().insert(profile);
    f.save();

    BackupManifest m;
    auto r = objectRecord(QStringLiteral("A"));
    r.name = QStringLiteral("Autre nom");
    r.tags = {QStringLiteral(" pla"), QStringLiteral("Support")};
    r.thumbnail = BlobDigest::of("other");
    r.meshFingerprint = QStringLiteral("fp");
    r.meshFingerprintVersion = 2;
    r.printRecords = {{QStringLiteral("P"), 3, QStringLiteral("F"), QDateTime(QDate(2024, 1, 1), QTime(12, 0, 0), Qt::UTC), 9, 9, std::nullopt},
                      {QStringLiteral("P"), 3, QStringLiteral("F"), QDateTime(QDate(2024, 1, 1), QTime(12, 0, 0, 600), Qt::UTC), 9, 9, std::nullopt}};
    m.objects = {r};
    // This profile is marked default in the manifest, and so is "Mine" in the catalogue. After the
    // restore a single default must be left.
    m.printerProfiles = {{QStringLiteral("X"), QStringLiteral("Autre"), BackupFixture::utc(2024, 1, 1), 0.4, 0.2, 220, 220, 250, 60, 150, true}};
    const BackupRestoreSummary s = f.restore(m);
    EXPECT_EQ(s.printRecordsAdded, 1);
    EXPECT_EQ(s.thumbnailsMissing, 0); // an object with a thumbnail reads no blob
    // The name the object already had wins over "Autre nom"; only empty places and absent tags are
    // filled.
    EXPECT_EQ(object->name(), QStringLiteral("Objet A"));
    EXPECT_EQ(object->tags(), (QStringList{QStringLiteral("PLA"), QStringLiteral("Support")}));
    EXPECT_EQ(object->meshFingerprint(), QStringLiteral("fp"));
    int defaults = 0;
    for (PrinterProfile* p : f.all<PrinterProfile>())
        defaults += p->isDefault() ? 1 : 0;
    EXPECT_EQ(defaults, 1);
    // One object counts once, though it gained both a tag and a fingerprint.
    EXPECT_EQ(s.objectsCompleted, 1);
    EXPECT_TRUE(s.message().endsWith(QString::fromUtf8("\nObjets complétés (tags, vignette ou empreinte) : 1.")));

    // A restore whose only change is a tag on an object already there says so.
    auto tagged = objectRecord(QStringLiteral("A"));
    // "Support" is already there, so "Jouet" is the only gain and goes to the end of the list.
    tagged.tags = {QStringLiteral("Support"), QStringLiteral("Jouet")};
    BackupManifest onlyTag;
    onlyTag.objects = {tagged};
    const BackupRestoreSummary t = f.restore(onlyTag);
    EXPECT_EQ(object->tags(), (QStringList{QStringLiteral("PLA"), QStringLiteral("Support"), QStringLiteral("Jouet")}));
    EXPECT_EQ(t.message(), QString::fromUtf8("Sauvegarde restaurée. Objets ajoutés : 0 ; bibliothèques ajoutées : 0 ; "
                                             "tags ajoutés : 0 ; impressions ajoutées : 0.\n"
                                             "Objets complétés (tags, vignette ou empreinte) : 1."));
    EXPECT_TRUE(f.restore(onlyTag).message().startsWith(QStringLiteral("Rien ne manquait")));
}

TEST(BackupRestore, OnlyAbsoluteNormalisedFileURLsAreRestored)
{
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"file:///home/u/a.stl", true},       {"file:///home/u/../../etc/passwd", false}, {"https://x/a.stl", false},
        {"file://server/share/a.stl", false}, {"file:///home//u/a.stl", false},            {"file:relative.stl", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupStore::acceptedFileURL(QUrl(QString::fromLatin1(c.url))).has_value(), c.accepted) << c.url;

    RestoreFixture f;
    BackupManifest m;
    auto r = objectRecord(QStringLiteral("A"));
    // A refused location does not refuse the record: the object is restored with no location and
    // marked missing.
    r.fileURL = QUrl(QStringLiteral("file:///tmp/../etc/passwd"));
    r.originalFileURL = QUrl(QStringLiteral("smb://host/x"));
    m.objects = {r};
    f.restore(m);
    Object3D* object = f.all<Object3D>().first();
    EXPECT_FALSE(object->fileURL());
    EXPECT_FALSE(object->originalFileURL());
    EXPECT_TRUE(object->isMissing());
}
