/*
 * Checks the JSON document that describes a backup, in both directions. One sample manifest, with
 * a fully filled object and a nearly bare one, is encoded, compared as text and decoded again.
 * Hand-written documents then show what the reader refuses and what it replaces with a default.
 * The border runs between damage to the envelope or to required identifiers, which fails the whole
 * document, and damage to optional values, which costs only those values.
 */
#include "Backup/BackupManifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The body is pasted just before the closing brace, so it must be empty or start with a comma.
// Both arguments go in with one arg call, so a percent sign inside the body is not taken for a
// placeholder.
QByteArray document(const QString& body)
{
    return QStringLiteral(R"({"format":"%1","formatVersion":1%2})").arg(BackupManifest::currentFormat, body).toUtf8();
}

BackupManifest sample()
{
    BackupManifest::ObjectRecord full;
    full.searchIdentifier = QStringLiteral("A");
    full.name = QStringLiteral("Pièce");
    full.creationDate = QDateTime(QDate(2025, 3, 14), QTime(8, 30, 5, 750), Qt::UTC);
    full.fileModificationDate = full.creationDate;
    full.tags = {QStringLiteral("PLA")};
    full.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/u/a b.stl"));
    // The length is given explicitly, and the last byte is not valid UTF-8, so the data survives
    // only if it is encoded for the text and not copied into it.
    full.bookmarkData = QByteArray("\x01\x02\xff", 3);
    full.thumbnail = BlobDigest::of("png");
    full.printRecords = {{QStringLiteral("P"), 4, QStringLiteral("F"), full.creationDate, 12.5, 30, QStringLiteral("S1")},
                         {QStringLiteral("Q"), 3, QString(), full.creationDate, 0, 0, std::nullopt}};
    BackupManifest::ObjectRecord bare;
    bare.searchIdentifier = QStringLiteral("B");
    bare.creationDate = full.creationDate;
    // Both objects share one image, which makes the thumbnail count and the number of distinct
    // digests differ.
    bare.thumbnail = full.thumbnail;
    BackupManifest::PrintProjectRecord project{QStringLiteral("P1"), QStringLiteral("Projet"), QString(), full.creationDate,
                                               {{QStringLiteral("A"), 2, 1, full.creationDate}}};
    return BackupManifest(full.creationDate, BackupReason::beforeImport, QStringLiteral("1.2"), {full, bare},
                          {{QStringLiteral("L"), QStringLiteral("Lib"), QStringLiteral("star"), full.creationDate, {QStringLiteral("A")}}},
                          {{QStringLiteral("PLA"), QStringLiteral("#FF0000")}},
                          {{QStringLiteral("PR"), QStringLiteral("Prusa"), full.creationDate, 0.6, 0.3, 250, 210, 220, 80, 200, true}},
                          {{QStringLiteral("S1"), QStringLiteral("Rouge"), QStringLiteral("PETG"), 1.27, 1.75, 25, QStringLiteral("EUR"),
                            750, full.creationDate, false}},
                          {project});
}

} // namespace

TEST(BackupManifest, WritesSortedPrettyDocumentAndReadsItBack)
{
    const BackupManifest manifest = sample();
    // The three twos are the objects, the prints and the objects with a thumbnail; the other five
    // kinds have one record each.
    EXPECT_EQ(manifest.counts, (BackupManifest::Counts{2, 1, 1, 2, 2, 1, 1, 1}));
    // Digests form a set, so the shared image is named once here although it counts twice above.
    EXPECT_EQ(manifest.thumbnailDigests().size(), 1);
    auto bytes = manifest.encoded();
    ASSERT_TRUE(bytes.hasValue());
    const QString text = QString::fromUtf8(*bytes);
    // Unlike the file name, the document keeps the milliseconds.
    EXPECT_TRUE(text.contains(QLatin1String("\"createdAt\": \"2025-03-14T08:30:05.750Z\"")));
    EXPECT_FALSE(text.contains(QLatin1String("null")));
    // Optional keys of the bare record and the spool-less print are left out.
    EXPECT_EQ(text.count(QLatin1String("\"fileURL\"")), 1);
    // One match is the print that used the spool, the other is the spool's own record.
    EXPECT_EQ(text.count(QLatin1String("\"spoolIdentifier\": \"S1\"")), 2);
    EXPECT_EQ(text.count(QLatin1String("\"fileCreationDate\"")), 0);
    EXPECT_FALSE(text.contains(QLatin1String("infillDensity")));
    // Keys appear in sorted order in the envelope.
    EXPECT_LT(text.indexOf(QLatin1String("\"appVersion\"")), text.indexOf(QLatin1String("\"counts\"")));
    EXPECT_LT(text.indexOf(QLatin1String("\"counts\"")), text.indexOf(QLatin1String("\"createdAt\"")));
    EXPECT_LT(text.indexOf(QLatin1String("\"printerProfiles\"")), text.indexOf(QLatin1String("\"projects\"")));
    EXPECT_TRUE(text.contains(QLatin1String("\n    ")));

    auto decoded = BackupManifest::decode(*bytes);
    ASSERT_TRUE(decoded.hasValue());
    EXPECT_EQ(decoded->objects, manifest.objects);
    EXPECT_EQ(decoded->libraries, manifest.libraries);
    EXPECT_EQ(decoded->tags, manifest.tags);
    EXPECT_EQ(decoded->printerProfiles, manifest.printerProfiles);
    EXPECT_EQ(decoded->spools, manifest.spools);
    EXPECT_EQ(decoded->projects, manifest.projects);
    EXPECT_EQ(decoded->counts, manifest.counts);
    EXPECT_EQ(decoded->reason, BackupReason::beforeImport);
}

// The objects, written one by one so that a cancelled encoding stops between two of them,
// give the text the whole document would: the same bytes as Qt's writer gives the parsed text.
// A cancelled encoding gives nothing.
TEST(BackupManifest, ObjectsWrittenOneByOneGiveTheWholeDocumentsTextAndACancelledEncodingNothing)
{
    // The separators differ in these cases: an empty array, a single object without a comma, and a
    // long run.
    for (int objects : {0, 1, 300}) {
        BackupManifest manifest = sample();
        const auto model = manifest.objects;
        manifest.objects.clear();
        for (int i = 0; i < objects; ++i) {
            manifest.objects.append(model[i % model.size()]);
            // The model alternates between the full and the bare object, and the added index keeps
            // the identifiers distinct: A0, B1, A2 and so on.
            manifest.objects.last().searchIdentifier += QString::number(i);
        }
        auto bytes = manifest.encoded();
        ASSERT_TRUE(bytes.hasValue());
        const QJsonDocument parsed = QJsonDocument::fromJson(*bytes);
        ASSERT_TRUE(parsed.isObject()) << objects;
        EXPECT_EQ(parsed.toJson(QJsonDocument::Indented), *bytes) << objects;
        EXPECT_EQ(parsed.object().value(QLatin1String("objects")).toArray().size(), objects);
        EXPECT_EQ(BackupManifest::decode(*bytes)->objects, manifest.objects);
    }
    CancellationSource cancel;
    // Cancelled before the encoding starts, so it has to stop on its first look at the source.
    cancel.cancel();
    auto cancelled = sample().encoded(cancel);
    ASSERT_FALSE(cancelled.hasValue());
    EXPECT_TRUE(cancelled.error().isCancellation());
}

TEST(BackupManifest, NonFiniteNumberFailsTheEncoding)
{
    BackupManifest manifest = sample();
    // JSON has no NaN, and Qt would write it as null without complaint. The encoding must fail
    // instead and name the field, or the value would be lost silently.
    manifest.objects[0].printRecords[0].gramsUsed = std::nan("");
    auto bytes = manifest.encoded();
    ASSERT_FALSE(bytes.hasValue());
    EXPECT_EQ(bytes.error().key, QStringLiteral("gramsUsed"));
}

TEST(BackupManifest, ReadingChecksTheEnvelopeInOrder)
{
    const QString format = BackupManifest::currentFormat;
    // The order shows where two problems meet. A missing format wins over a valid version, and a
    // version of 2 is reported as such although its object lacks an identifier, so a newer layout
    // is never called unreadable. Broken JSON, a top-level array, a list of the wrong type and a
    // missing or non-text identifier all count as unreadable.
    const struct {
        QByteArray bytes;
        BackupError expected;
    } cases[] = {
        {"{}", BackupError::notABackup()},
        {R"({"formatVersion":1,"objects":[]})", BackupError::notABackup()},
        {QStringLiteral(R"({"format":"%1","formatVersion":2,"objects":[{}]})").arg(format).toUtf8(), BackupError::futureFormat(2, 1)},
        {"[]", BackupError::unreadable()},
        {"{\"format\":", BackupError::unreadable()},
        {"not json", BackupError::unreadable()},
        {document(QStringLiteral(R"(,"objects":[{"name":"x"}])")), BackupError::unreadable()},
        {document(QStringLiteral(R"(,"tags":{})")), BackupError::unreadable()},
        {document(QStringLiteral(R"(,"libraries":[{"libraryIdentifier":3}])")), BackupError::unreadable()},
    };
    for (const auto& c : cases) {
        auto decoded = BackupManifest::decode(c.bytes);
        ASSERT_FALSE(decoded.hasValue()) << c.bytes.constData();
        EXPECT_EQ(decoded.error(), c.expected) << c.bytes.constData();
    }
    auto noVersion = BackupManifest::decode(QStringLiteral(R"({"format":"%1"})").arg(format).toUtf8());
    ASSERT_TRUE(noVersion.hasValue());
    // A missing version reads as 0, which is not above 1 and is therefore accepted.
    EXPECT_EQ(noVersion->formatVersion, 0);
}

TEST(BackupManifest, ReadsLenientlyWithTheTableDefaults)
{
    auto decoded = BackupManifest::decode(document(QStringLiteral(
        R"(,"reason":"Manual","createdAt":"2025-03-14T08:30:05Z","counts":{},
        "objects":[{"searchIdentifier":"A","name":null,"thumbnail":"%1","fileURL":"::","bookmarkData":"@@","tags":["a",3],
                    "printRecords":[{}]},
                   {"searchIdentifier":"B","thumbnail":"abc","creationDate":"hier"}],
        "spools":[{"name":"sans identifiant"}],
        "projects":[{"projectIdentifier":"P","items":[{"quantity":2}]}])")
                                                           .arg(QString(64, QLatin1Char('A')))));
    ASSERT_TRUE(decoded.hasValue());
    // The reason is matched here without regard to case, while the parser of file names refuses
    // Manual.
    EXPECT_EQ(decoded->reason, BackupReason::manual);
    EXPECT_EQ(decoded->createdAt, QDateTime(QDate(2025, 3, 14), QTime(8, 30, 5), Qt::UTC));
    // An empty counts object is taken as it stands and gives zeros, although the document holds
    // two objects. Only a document without the key has its counts worked out, as the last part of
    // this test shows.
    EXPECT_EQ(decoded->counts, BackupManifest::Counts{});
    const auto& a = decoded->objects[0];
    EXPECT_TRUE(a.name.isEmpty());
    // The digest has the right length but upper-case letters, so it is dropped and the object
    // stays.
    EXPECT_FALSE(a.thumbnail);
    EXPECT_FALSE(a.fileURL);
    EXPECT_FALSE(a.bookmarkData);
    // One entry that is not text discards the whole list, including the valid tag before it.
    EXPECT_TRUE(a.tags.isEmpty());
    ASSERT_EQ(a.printRecords.size(), 1);
    // An empty print record is kept and filled with defaults: a rating of 3 and a date in the
    // distant past.
    EXPECT_EQ(a.printRecords[0].qualityRating, 3);
    EXPECT_EQ(a.printRecords[0].date, BackupManifest::distantPast());
    EXPECT_FALSE(decoded->objects[1].thumbnail);
    // An unreadable creation date becomes the time of reading, unlike the print date above. The
    // five seconds leave room for a slow run.
    EXPECT_LE(qAbs(decoded->objects[1].creationDate.secsTo(QDateTime::currentDateTimeUtc())), 5);
    // A spool without an identifier is skipped, whereas an object without one makes the whole
    // document unreadable.
    EXPECT_TRUE(decoded->spools.isEmpty());
    ASSERT_EQ(decoded->projects.size(), 1);
    // The item names no object, so it is dropped while its project stays.
    EXPECT_TRUE(decoded->projects[0].items.isEmpty());

    auto recomputed = BackupManifest::decode(document(QStringLiteral(R"(,"objects":[{"searchIdentifier":"A","thumbnail":"%1"}])")
                                                          .arg(BlobDigest::of("x").value)));
    ASSERT_TRUE(recomputed.hasValue());
    EXPECT_EQ(recomputed->counts.objects, 1);
    EXPECT_EQ(recomputed->counts.thumbnails, 1);
}

TEST(BackupManifest, BlobDigestValidity)
{
    // Exactly 64 characters from 0-9 and a-f are accepted; one fewer, one more, an upper-case
    // letter or a g is refused.
    EXPECT_TRUE(BlobDigest::fromText(QString(64, QLatin1Char('f'))));
    EXPECT_FALSE(BlobDigest::fromText(QString(63, QLatin1Char('f'))));
    EXPECT_FALSE(BlobDigest::fromText(QString(65, QLatin1Char('f'))));
    EXPECT_FALSE(BlobDigest::fromText(QString(64, QLatin1Char('F'))));
    EXPECT_FALSE(BlobDigest::fromText(QString(63, QLatin1Char('0')) + QLatin1Char('g')));
    EXPECT_EQ(BlobDigest::of(QByteArray()).value, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(BackupManifest, ErrorTexts)
{
    // The messages are compared word for word because they are shown to the user, so a change of
    // wording has to be made here too.
    EXPECT_EQ(BackupError::notABackup().description(), QStringLiteral("Ce fichier n'est pas une sauvegarde de Ovrane."));
    EXPECT_EQ(BackupError::futureFormat(2, 1).description(),
              QStringLiteral("Cette sauvegarde vient d'une version plus récente de Ovrane. Mettez l'app à jour pour la restaurer."));
    // Callers tell a cancelled job from a real failure by this flag, so an unreadable file must
    // not set it.
    EXPECT_FALSE(BackupError::unreadable().isCancellation());
}
