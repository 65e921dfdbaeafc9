// The mirror between two real stores sharing one cloud folder directly (no sync client): the
// merge rules, the journal's faults (a gap, a cut segment, strangers' files, a full disk, a
// killed write) and the stops that keep a damaged folder from reading as deletions.
#include "MirrorTestSupport.h"

#include "Files/AtomicFileWriter.h"
#include "Store/FilamentSpool.h"
#include "Store/PrintProject.h"
#include "Store/PrintProjectItem.h"
#include "Sync/CloudSyncMonitor.h"
#include "Sync/SyncDescriptions.h"
#include "Sync/SyncNames.h"
#include "Sync/SyncSegment.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QThread>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <limits>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Both computers are built on the path of the same temporary folder, so cloudDir has to stay
// declared before them: members are constructed in order of declaration and destroyed in reverse,
// which also keeps the folder on disk until both computers are gone. The two machine names differ,
// so that neither data folder looks like a copy of the other.
struct TwoComputers {
    QTemporaryDir cloudDir;
    Computer a{cloudDir.path(), QStringLiteral("machine-a")};
    Computer b{cloudDir.path(), QStringLiteral("machine-b")};

    // The path ends with the engine's current device identifier. Ask for it again after anything
    // that may give the computer a new identity, because a path kept from before would still point
    // at the old journal.
    QString journalOf(Computer& computer) const
    {
        return cloudDir.path() + QStringLiteral("/Ovrane/catalogue/journal/") + computer.engine->device();
    }
    // A's segments, oldest first, after it wrote one object per segment.
    QStringList segmentsOfAFor(const QStringList& names)
    {
        // Saving and pushing inside the loop gives each name a segment of its own. With one save
        // for all of them the names would share a segment, and the tests that remove or cut a
        // single one could not tell which object should be missing.
        for (const QString& name : names) {
            a.addObject(name);
            a.save();
            a.push();
        }
        const QDir journal(journalOf(a));
        QStringList paths;
        // Sorting by name gives the order of writing only because segment names sort in the order
        // of their sequence numbers. The list also holds segments that were in the journal before
        // this call, so callers count from the end: size() - 2 is the second of three names.
        for (const QString& segment : journal.entryList(QDir::Files, QDir::Name))
            paths.append(journal.filePath(segment));
        return paths;
    }
    // Both computers join, A's catalogue first.
    void join()
    {
        // B's setUp() must come second, so that it finds A's catalogue and joins it instead of
        // starting one. The tests read A's objects in B straight after join(), with no pull of B
        // in between; the last pull is for A, which has not yet seen what B brought.
        a.setUp();
        b.setUp();
        a.pull();
    }
    void exchange()
    {
        // Both push before either pulls, so each computer's changes are made and sent without
        // knowledge of the other's. A push followed by a pull on one side first would turn the
        // concurrent case into a plain sequence of edits.
        a.push();
        b.push();
        a.pull();
        b.pull();
        // An edit that won against a deletion travels again.
        a.push();
        b.push();
        a.pull();
        b.pull();
    }
};

// Every record of a catalogue as text, links named by their target's first text field, the
// bookmarks (which stay on their computer) left out: catalogues built by different roads
// compare equal.
QStringList contentsOf(Computer& computer)
{
    // Record pointers and row keys differ from one store to the next, so a link is written as its
    // target's entity name and first string attribute, such as "Object3D:Benchy" if the name is
    // that attribute. No target gives "-". A target without a string attribute gives only its
    // entity name, so two of those cannot be told apart here.
    auto label = [](Record* record) {
        if (!record)
            return QStringLiteral("-");
        const EntityDescription& entity = record->entity();
        for (int i = 0; i < entity.propertyCount(); ++i)
            if (!entity.property(i).isRelationship && entity.property(i).attribute.type == AttributeType::string)
                return entity.name + QLatin1Char(':') + record->value(i).toString();
        return entity.name;
    };
    QStringList lines;
    for (const EntityDescription& entity : computer.container->schema().entities()) {
        auto records = computer.main().fetchRecords(entity.name);
        EXPECT_TRUE(records.hasValue());
        for (Record* record : records.value()) {
            QStringList fields;
            for (int i = 0; i < entity.propertyCount(); ++i) {
                const PropertyDescription& property = entity.property(i);
                // The suffix leaves out the first letter on purpose of matching both spellings,
                // "bookmarkData" alone and "BookmarkData" after a prefix. Without this skip, two
                // computers that agree on everything shared would still compare as different.
                if (property.name.endsWith(QLatin1String("ookmarkData")))
                    continue;
                QString text;
                // A to-many link is compared as a set: the labels are sorted, so the order in
                // which a store returns the targets does not matter. A target linked twice would
                // still appear twice.
                if (property.isRelationship && property.relationship.toMany) {
                    QStringList targets;
                    for (Record* target : record->relatedRecords(i))
                        targets.append(label(target));
                    targets.sort();
                    text = targets.join(QLatin1Char('|'));
                } else if (property.isRelationship) {
                    text = label(record->relatedRecord(i));
                } else if (property.attribute.type == AttributeType::stringList) {
                    // Unlike the to-many links, a list of strings keeps its stored order. Two
                    // catalogues holding the same tags in a different order therefore compare as
                    // different.
                    text = record->value(i).toStringList().join(QLatin1Char('|'));
                } else if (property.attribute.type == AttributeType::data) {
                    // Base64 keeps bytes that are not valid text apart from each other; turning
                    // them straight into a string could make two different images look equal.
                    text = QString::fromLatin1(record->value(i).toByteArray().toBase64());
                } else {
                    text = record->value(i).toString();
                }
                fields.append(property.name + QLatin1Char('=') + text);
            }
            lines.append(entity.name + QLatin1Char(' ') + fields.join(QStringLiteral(", ")));
        }
    }
    // Sorting whole lines removes the order of fetching from the comparison. Repeated lines are
    // kept, so a record that was applied twice makes the result differ from a catalogue that holds
    // it once.
    lines.sort();
    return lines;
}

} // namespace

// The catalogue is filled and saved before either engine is set up. What B shows after join()
// therefore proves that setUp() sends records that existed before the mirror did, with their
// links, and not only changes made while it runs.
TEST(MirrorEngine, ACatalogueAndItsEditsReachTheOtherComputer)
{
    TwoComputers pair;
    Object3D* benchy = pair.a.addObject(QStringLiteral("Benchy"));
    benchy->setTags({QStringLiteral("bateau")});
    benchy->setBookmarkData(QByteArray("bookmark of this computer"));
    benchy->setThumbnailData(QByteArray("png bytes"));
    auto* library = new Library(QStringLiteral("Bateaux"), QStringLiteral("folder"));
    pair.a.main().insert(library);
    library->setObjects({benchy});
    auto* print = new PrintRecord(QStringLiteral("Mk4"), 5, QStringLiteral("PLA"), QDateTime::currentDateTimeUtc(), 12.5, 42);
    pair.a.main().insert(print);
    print->setObject3D(benchy);
    pair.a.save();
    pair.join();

    Object3D* copy = pair.b.object(QStringLiteral("Benchy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->tags(), QStringList{QStringLiteral("bateau")});
    EXPECT_EQ(copy->thumbnailData(), QByteArray("png bytes"));
    EXPECT_FALSE(copy->bookmarkData()); // a file bookmark stays on its computer
    ASSERT_EQ(copy->libraries().size(), 1);
    EXPECT_EQ(copy->libraries().first()->name(), QStringLiteral("Bateaux"));
    ASSERT_EQ(copy->printRecords().size(), 1);
    EXPECT_EQ(copy->printRecords().first()->durationMinutes(), 42);
    EXPECT_DOUBLE_EQ(copy->printRecords().first()->gramsUsed(), 12.5);

    // A rename costs one small segment.
    benchy->setName(QStringLiteral("Benchy 2"));
    pair.a.save();
    pair.a.push();
    const QDir journal(pair.journalOf(pair.a));
    const QFileInfoList segments = journal.entryInfoList(QDir::Files, QDir::Name);
    ASSERT_FALSE(segments.isEmpty());
    // Name order puts the newest segment last, so this measures the one the rename has just
    // produced and not the larger ones that carried the catalogue.
    EXPECT_LT(segments.last().size(), 1024);
    const MirrorEngine::ImportOutcome outcome = pair.b.pull();
    EXPECT_FALSE(outcome.fault);
    EXPECT_EQ(pair.b.objectNames(), QStringList{QStringLiteral("Benchy 2")});
}

TEST(MirrorEngine, ConcurrentChangesMergeTheSameWayOnBothComputers)
{
    // One scenario: both actions run before any exchange, then both computers must show the same
    // result. `names` is the sorted list of objects left and `tags` the sorted tags of the first
    // one; an empty `names` means the object is gone, and the tags are then not looked at.
    struct Case {
        const char* name;
        std::function<void(TwoComputers&)> onA;
        std::function<void(TwoComputers&)> onB; // made after A's, so B's clock is later
        QStringList names;
        QStringList tags;
    };
    // These helpers find their object by the name "Cube", so a rename has to be the last step a
    // computer takes in a case. Each one saves at once, which is what makes A's change older than
    // B's.
    auto rename = [](Computer& c, const char* to) {
        c.object(QStringLiteral("Cube"))->setName(QString::fromUtf8(to));
        c.save();
    };
    auto remove = [](Computer& c) {
        c.main().deleteRecord(c.object(QStringLiteral("Cube")));
        c.save();
    };
    auto tag = [](Computer& c, const char* tag) {
        Object3D* cube = c.object(QStringLiteral("Cube"));
        // The whole list is set again with one more element, as an application would do it. The
        // merge therefore has to work out from the list what was added; taking the later list
        // whole would lose the other computer's tag.
        cube->setTags(cube->tags() << QString::fromUtf8(tag));
        c.save();
    };
    // Two cases show why order decides. If A deletes and B then renames, "Cube B" remains with its
    // tag "gris"; if A renames and B then deletes, nothing remains. In the last case B's list
    // reads "gris", "bleu", yet only "bleu" is new there, so A's removal of "gris" holds and the
    // result is "bleu".
    const Case cases[] = {
        {"the later field edit wins", [&](TwoComputers& p) { rename(p.a, "Cube A"); }, [&](TwoComputers& p) { rename(p.b, "Cube B"); },
         {QStringLiteral("Cube B")}, {QStringLiteral("gris")}},
        {"an edit newer than the deletion keeps the object", [&](TwoComputers& p) { remove(p.a); },
         [&](TwoComputers& p) { rename(p.b, "Cube B"); }, {QStringLiteral("Cube B")}, {QStringLiteral("gris")}},
        {"a deletion newer than the edit removes it", [&](TwoComputers& p) { rename(p.a, "Cube A"); },
         [&](TwoComputers& p) { remove(p.b); }, {}, {}},
        {"tags added on both are both kept", [&](TwoComputers& p) { tag(p.a, "rouge"); }, [&](TwoComputers& p) { tag(p.b, "bleu"); },
         {QStringLiteral("Cube")}, {QStringLiteral("bleu"), QStringLiteral("rouge")}},
        {"a tag removed on one and another added on the other", [&](TwoComputers& p) {
             p.a.object(QStringLiteral("Cube"))->setTags({});
             p.a.save();
         },
         [&](TwoComputers& p) { tag(p.b, "bleu"); }, {QStringLiteral("Cube")}, {QStringLiteral("bleu")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoComputers pair;
        pair.a.addObject(QStringLiteral("Cube"))->setTags({QStringLiteral("gris")});
        pair.a.save();
        pair.join();
        // The case is recognised by words in its name, so changing that name would drop this step.
        // Traced: "gris" is cleared on both and exchanged, then A adds "rouge" and B adds "bleu",
        // which leaves exactly those two. Without the exchange the removals would still be part of
        // the concurrent changes under test.
        if (QString::fromUtf8(c.name).contains(QLatin1String("tags added"))) {
            // keep "gris" out of the expectation: both remove it first
            for (Computer* computer : {&pair.a, &pair.b}) {
                computer->object(QStringLiteral("Cube"))->setTags({});
                computer->save();
            }
            pair.exchange();
        }
        c.onA(pair);
        c.onB(pair);
        pair.exchange();
        for (Computer* computer : {&pair.a, &pair.b}) {
            EXPECT_EQ(computer->objectNames(), c.names);
            if (!c.names.isEmpty()) {
                QStringList tags = computer->object(c.names.first())->tags();
                // The merge rule under test is which tags survive, not their order, so the list is
                // sorted before it is compared with the expectation.
                tags.sort();
                EXPECT_EQ(tags, c.tags);
            }
        }
    }
}

// A goes from {Un} to {} and B, later, from {Un} to {Un, Deux}. If the later list won as a whole,
// both would end with two members; merged by element, A's removal and B's addition both hold and
// only "Deux" is left.
TEST(MirrorEngine, LibraryMembershipsMergeElementByElement)
{
    TwoComputers pair;
    Object3D* one = pair.a.addObject(QStringLiteral("Un"));
    pair.a.addObject(QStringLiteral("Deux"));
    auto* library = new Library(QStringLiteral("L"), QStringLiteral("folder"));
    pair.a.main().insert(library);
    library->setObjects({one});
    pair.a.save();
    pair.join();

    // A takes "Un" out while B puts "Deux" in.
    pair.a.all<Library>().first()->setObjects({});
    pair.a.save();
    Library* onB = pair.b.all<Library>().first();
    onB->setObjects(onB->objects() << pair.b.object(QStringLiteral("Deux")));
    pair.b.save();
    pair.exchange();
    for (Computer* computer : {&pair.a, &pair.b}) {
        const QList<Object3D*> members = computer->all<Library>().first()->objects();
        ASSERT_EQ(members.size(), 1);
        EXPECT_EQ(members.first()->name(), QStringLiteral("Deux"));
    }
}

TEST(MirrorEngine, AMissingOrUnfinishedSegmentStopsThatComputerUntilItArrives)
{
    TwoComputers pair;
    pair.join();
    const QStringList segments = pair.segmentsOfAFor({QStringLiteral("Un"), QStringLiteral("Deux"), QStringLiteral("Trois")});
    // At least three, not exactly three, because joining may already have put segments in A's
    // journal. The last two are always those of "Deux" and "Trois", so counting from the end is
    // right in either case.
    ASSERT_GE(segments.size(), 3);
    const QString second = segments.at(segments.size() - 2);
    const QString third = segments.last();
    // The intact bytes are kept so that each later step can put a segment back exactly as its
    // writer made it, which is what a late arrival looks like to B.
    const QByteArray secondBytes = TestSupport::readFile(second);
    const QByteArray thirdBytes = TestSupport::readFile(third);

    // A gap: the third is there before the second.
    ASSERT_TRUE(QFile::remove(second));
    MirrorEngine::ImportOutcome outcome = pair.b.pull();
    // B applies what comes before the gap and stops there: "Un" is in, while "Trois" is not,
    // although its file is present. Segments must be applied in sequence, since a later one may
    // rest on what an earlier one said.
    ASSERT_TRUE(outcome.fault);
    EXPECT_EQ(outcome.fault->kind, SyncError::Kind::journalGap);
    EXPECT_TRUE(outcome.fault->isTransient());
    EXPECT_EQ(pair.b.objectNames(), QStringList{QStringLiteral("Un")});

    // The late segment arrives, but the last one is cut short (still being copied).
    TestSupport::writeFile(second, secondBytes);
    TestSupport::writeFile(third, thirdBytes.left(thirdBytes.size() / 2));
    outcome = pair.b.pull();
    ASSERT_TRUE(outcome.fault);
    // A cut segment is treated as still being copied, a different fault from damage. What precedes
    // it is not held back: "Deux" has been put back and is applied in the same pull that reports
    // the fault.
    EXPECT_EQ(outcome.fault->kind, SyncError::Kind::segmentArriving);
    EXPECT_EQ(pair.b.objectNames(), (QStringList{QStringLiteral("Deux"), QStringLiteral("Un")}));

    // A whole segment whose bytes do not match its trailer is not applied either.
    QByteArray damaged = thirdBytes;
    // One letter changes and the length stays the same, so the segment looks complete and only the
    // check of its bytes can catch it. This relies on the object's name standing as plain text in
    // the segment.
    damaged[damaged.indexOf("Trois")] = 't';
    TestSupport::writeFile(third, damaged);
    outcome = pair.b.pull();
    ASSERT_TRUE(outcome.fault);
    EXPECT_EQ(outcome.fault->kind, SyncError::Kind::segmentUnreadable);

    TestSupport::writeFile(third, thirdBytes);
    outcome = pair.b.pull();
    EXPECT_FALSE(outcome.fault);
    EXPECT_EQ(pair.b.objectNames(), (QStringList{QStringLiteral("Deux"), QStringLiteral("Trois"), QStringLiteral("Un")}));
}

TEST(MirrorEngine, AGapItsWriterNeverHealsIsSaidAsLostNotAsOnItsWay)
{
    struct Case {
        const char* name;
        qint64 writerWentOn; // how much later A's description says it last worked
        qint64 stoodBound;   // how long a gap may stand by B's clock
        bool lost;
    };
    constexpr qint64 day = 24LL * 60 * 60 * 1000;
    // The three rows separate the two ways a gap becomes lost. Eleven minutes (660000 ms) of
    // further work by A is enough even with a bound of a day, while one minute (60000 ms) is not.
    // With a bound of 0 the gap is lost at the second sight, although A's description has not
    // moved.
    const Case cases[] = {
        {"A went on working for long after, without healing it", 11 * 60 * 1000, day, true},
        {"A went on only for a moment", 60 * 1000, day, false},
        {"A said nothing more, but the gap stood past the bound", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoComputers pair;
        pair.join();
        // The bound is given when the engine is built, so B's engine is replaced by one on the
        // same container, cloud folder, state file and machine name. Keeping those four the same
        // lets B go on as the device it was; a new engine has to be set up before it can pull.
        MirrorEngine::Options options;
        options.cloudFolder = pair.b.cloud;
        options.statePath = pair.b.data.filePath(QStringLiteral("default.sync"));
        options.machine = pair.b.machine;
        options.gapStoodMilliseconds = c.stoodBound;
        pair.b.engine = std::make_unique<MirrorEngine>(*pair.b.container, options);
        pair.b.setUp();
        const QStringList segments = pair.segmentsOfAFor({QStringLiteral("Un"), QStringLiteral("Deux"), QStringLiteral("Trois")});
        ASSERT_TRUE(QFile::remove(segments.at(segments.size() - 2))); // lost, and A never heals
        // First seen: on its way, whatever the bounds.
        MirrorEngine::ImportOutcome outcome = pair.b.pull();
        ASSERT_TRUE(outcome.fault);
        EXPECT_EQ(outcome.fault->kind, SyncError::Kind::journalGap);

        const QString description = pair.cloudDir.path() + QStringLiteral("/Ovrane/catalogue/") + MirrorFolder::descriptionOf(pair.a.engine->device());
        SyncDescriptions::Device writer = SyncDescriptions::readDevice(TestSupport::readFile(description)).value();
        // Only the time of last work moves; the rest of A's description is written back as it was
        // read. To B this looks like a writer that is alive and has had time to heal its journal,
        // but did not.
        writer.updated += c.writerWentOn;
        TestSupport::writeFile(description, SyncDescriptions::write(writer));
        outcome = pair.b.pull();
        ASSERT_TRUE(outcome.fault);
        EXPECT_EQ(outcome.fault->kind, c.lost ? SyncError::Kind::journalLost : SyncError::Kind::journalGap);
        EXPECT_EQ(outcome.fault->isTransient(), !c.lost);
        // The text shown to the user has to follow the kind of fault. It may promise that the
        // import will resume ("reprendra") only while the gap can still close by itself.
        const QString explanation = CloudSyncMonitor::mirrorFailureExplanation(*outcome.fault, QStringLiteral("import"));
        EXPECT_EQ(explanation.contains(QStringLiteral("reprendra")), !c.lost) << explanation.toStdString();
        // Even a lost journal does not stop the engine, in contrast to a reset or newer catalogue.
        // B keeps running with what it had, and "Trois" stays out, so that a later snapshot can
        // still bring it up to date.
        EXPECT_TRUE(pair.b.engine->isRunning());
        EXPECT_EQ(pair.b.objectNames(), QStringList{QStringLiteral("Un")});
        if (!c.lost)
            continue;
        // A snapshot covering the gap still heals it (A updated at last).
        pair.a.setUp();
        // The fault called lost is not final: a pull that finds the snapshot A has just written
        // takes "Deux" and "Trois" from it and reports no fault.
        EXPECT_FALSE(pair.b.pull().fault);
        EXPECT_EQ(pair.b.objectNames(), (QStringList{QStringLiteral("Deux"), QStringLiteral("Trois"), QStringLiteral("Un")}));
    }
}

TEST(MirrorEngine, ConflictCopiesAndForeignFilesAreNeverRead)
{
    TwoComputers pair;
    pair.join();
    pair.a.addObject(QStringLiteral("Vrai"));
    pair.a.save();
    pair.a.push();
    const QDir journal(pair.journalOf(pair.a));
    const QString last = journal.entryList(QDir::Files, QDir::Name).last();
    // A sync client's second copy of a segment, with other contents, and a stranger's file.
    SyncSegment::Contents forged;
    // The forged segment has the same device and sequence as the real one and is written in the
    // proper format, so its contents give no reason to refuse it. Only the file name tells it
    // apart; were it read, "Faux" would show up in B's catalogue.
    forged.device = pair.a.engine->device();
    forged.sequence = SyncNames::segmentSequence(last).value();
    SyncEntry entry;
    entry.entity = QStringLiteral("Object3D");
    entry.identifier = QStringLiteral("forged");
    entry.clock = 1;
    entry.fields.insert(QStringLiteral("name"), QStringLiteral("Faux"));
    forged.entries.append(entry);
    // chopped(4) takes off ".seg", so that the conflict mark stands between the number and the
    // extension. The name still begins and ends like a segment's, which is the case a loose
    // pattern for names would let through.
    TestSupport::writeFile(journal.filePath(last.chopped(4) + QStringLiteral(".sync-conflict-20261217-101010-ABCDEFG.seg")),
                           SyncSegment::write(forged));
    TestSupport::writeFile(journal.filePath(QStringLiteral("notes.txt")), "hello");
    TestSupport::writeFile(pair.cloudDir.filePath(QStringLiteral("Ovrane/catalogue/journal/README")), "hello");

    const MirrorEngine::ImportOutcome outcome = pair.b.pull();
    EXPECT_FALSE(outcome.fault);
    EXPECT_EQ(pair.b.objectNames(), QStringList{QStringLiteral("Vrai")});
    EXPECT_EQ(SyncNames::classify(last.chopped(4) + QStringLiteral(".sync-conflict-20261217-101010-ABCDEFG.seg")),
              SyncNames::Stranger::conflictCopy);
    EXPECT_EQ(SyncNames::classify(QStringLiteral("notes.txt")), SyncNames::Stranger::foreign);
}

TEST(MirrorEngine, AWriteKilledHalfWayLeavesTheJournalReadable)
{
    TwoComputers pair;
    pair.join();
    const QString journal = pair.journalOf(pair.a);
    const QString target = journal + QLatin1Char('/') + SyncNames::segmentName(50);
    // The writer runs in a process of its own because only a process can be killed half way
    // without ending the test. The child must leave through _exit or the signal: returning from
    // here would run the destructors of the fixtures and remove the temporary folders that the
    // parent still uses.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A writer that never finishes, killed while its bytes go out.
        AtomicFileWriter writer;
        if (!writer.open(target))
            _exit(1);
        // The child writes 64 KiB at a time without end and never finishes the file, so the kill
        // is sure to fall during the writing. The number 50 given to the target is well past the
        // segments this short journal holds, so it collides with none of them.
        const QByteArray chunk(1 << 16, 'x');
        for (;;)
            (void)writer.write(chunk.constData(), size_t(chunk.size()));
    }
    // Waits for the temporary file to appear, at most 500 times 2 ms, about a second in all.
    // QDir::Hidden is needed because that file's name starts with a dot; without it the list would
    // stay empty and the wait would run to its limit.
    for (int i = 0; i < 500 && QDir(journal).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".0000")).isEmpty(); ++i)
        usleep(2000);
    usleep(20000);
    kill(child, SIGKILL);
    // Waiting for the child makes sure it is gone before the folder is examined. Until then it
    // could still be writing, and it would remain as a zombie process afterwards.
    waitpid(child, nullptr, 0);
    // The bytes went to a temporary name, so no half segment stands under the final one. B's pull
    // must pass over the leftover without a fault, before A has had any chance to clear it.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(pair.b.pull().fault);

    // The next start clears the leftover; the journal goes on.
    pair.a.restartEngine();
    pair.a.setUp();
    EXPECT_TRUE(QDir(journal).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".0000")).isEmpty());
    pair.a.addObject(QStringLiteral("Après"));
    pair.a.save();
    pair.a.push();
    EXPECT_FALSE(pair.b.pull().fault);
    EXPECT_EQ(pair.b.objectNames(), QStringList{QStringLiteral("Après")});
}

TEST(MirrorEngine, AFullDiskKeepsTheChangesForTheNextFlush)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a small disk needs a tmpfs mount";
    QTemporaryDir mountPoint;
    // Mounting needs root and may be refused even then, as in a container, so both conditions skip
    // the test instead of failing it. A disk of 256 KiB can be filled at once without touching the
    // real one.
    if (mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    {
        // The inner block ends before umount() so that both computers are destroyed and their
        // files closed by then. A file system with open files is busy and would refuse to be
        // unmounted.
        Computer a(mountPoint.path(), QStringLiteral("machine-a"));
        Computer b(mountPoint.path(), QStringLiteral("machine-b"));
        a.setUp();
        b.setUp();
        const QString filler = mountPoint.filePath(QStringLiteral("filler"));
        {
            QFile fill(filler);
            ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
            const QByteArray chunk(4096, 'f');
            // flush() is part of the condition because QFile buffers its writes: write() can
            // accept a chunk that the disk then refuses. The loop ends at the first short write or
            // failed flush, when no room for another 4096 bytes is left.
            while (fill.write(chunk) == chunk.size() && fill.flush()) {
            }
        }
        a.addObject(QStringLiteral("Plein"));
        a.save();
        auto flushed = a.engine->flush();
        // A failed flush has to name its cause and keep the change pending. After the filler is
        // removed, the push sends "Plein" without another save, so nothing but the pending export
        // can have carried it.
        ASSERT_FALSE(flushed.hasValue());
        EXPECT_EQ(flushed.error().kind, SyncError::Kind::diskFull);
        EXPECT_TRUE(a.engine->hasPendingExport());
        QFile::remove(filler);
        a.push();
        EXPECT_FALSE(b.pull().fault);
        EXPECT_EQ(b.objectNames(), QStringList{QStringLiteral("Plein")});
    }
    umount(QFile::encodeName(mountPoint.path()).constData());
}

TEST(MirrorEngine, ALargeDeletionWaitsForAProtectiveCopy)
{
    TwoComputers pair;
    for (int i = 0; i < 30; ++i)
        pair.a.addObject(QStringLiteral("Objet %1").arg(i));
    pair.a.save();
    pair.join();
    ASSERT_EQ(pair.b.objectNames().size(), 30);
    for (Object3D* object : pair.a.all<Object3D>())
        pair.a.main().deleteRecord(object);
    pair.a.save();
    pair.a.push();

    int copies = 0;
    // The counter is raised before it is compared: the first call gives 1 > 1, false, and the
    // second 2 > 1, true. The callback thus refuses once and then agrees.
    pair.b.protectiveCopy = [&] { return ++copies > 1; }; // the first copy fails
    MirrorEngine::ImportOutcome outcome = pair.b.pull();
    ASSERT_TRUE(outcome.fault);
    EXPECT_EQ(pair.b.objectNames().size(), 30);
    // The refused deletion was neither applied nor skipped: B kept its 30 objects, and the next
    // pull meets the same segment and asks for a copy again. Two calls in all show that the copy
    // is requested once for each attempt and not once for each object.
    outcome = pair.b.pull();
    EXPECT_FALSE(outcome.fault);
    EXPECT_EQ(copies, 2);
    EXPECT_TRUE(pair.b.objectNames().isEmpty());
}

TEST(MirrorEngine, ANewerOrVanishedCatalogueStopsTheMirrorInsteadOfDeleting)
{
    struct Case {
        const char* name;
        // Changes the shared folder after both computers have joined and B has sent a segment of
        // its own. Each kind of damage must then give the fault named in `kind` at B's next pull.
        std::function<void(TwoComputers&)> damage;
        SyncError::Kind kind;
    };
    const Case cases[] = {
        {"a newer format", [](TwoComputers& p) {
             const QString path = p.cloudDir.filePath(QStringLiteral("Ovrane/catalogue/format.json"));
             QByteArray bytes = TestSupport::readFile(path);
             // The replacement matches the text of the format file exactly, spacing included. If
             // the way that file is written changes, this must change with it, or the file would
             // stay at format 1 and the case would test nothing.
             bytes.replace("\"format\": 1", "\"format\": 2");
             TestSupport::writeFile(path, bytes);
         },
         SyncError::Kind::newerFormat},
        {"the folder emptied", [](TwoComputers& p) { QDir(p.cloudDir.filePath(QStringLiteral("Ovrane"))).removeRecursively(); },
         SyncError::Kind::journalReset},
        {"our own journal gone", [](TwoComputers& p) { QDir(p.journalOf(p.b)).removeRecursively(); },
         SyncError::Kind::journalReset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoComputers pair;
        pair.a.addObject(QStringLiteral("Gardé"));
        pair.a.save();
        pair.join();
        // B needs an object of its own that has reached its journal: the case that removes that
        // journal is only meaningful once there is something in it to miss.
        pair.b.addObject(QStringLiteral("De B"));
        pair.b.save();
        pair.b.push();
        c.damage(pair);
        const MirrorEngine::ImportOutcome outcome = pair.b.pull();
        ASSERT_TRUE(outcome.fault);
        EXPECT_EQ(outcome.fault->kind, c.kind);
        // These faults stop the engine, unlike a gap in another computer's journal. Files that are
        // absent must not be read as deletions, so both objects are still there, the one received
        // from A as well as B's own.
        EXPECT_FALSE(pair.b.engine->isRunning());
        EXPECT_EQ(pair.b.objectNames(), (QStringList{QStringLiteral("De B"), QStringLiteral("Gardé")}));
    }
}

TEST(MirrorEngine, ANewComputerJoinsFromTheSnapshotAfterPruning)
{
    TwoComputers pair;
    for (int i = 0; i < 5; ++i) {
        pair.a.addObject(QStringLiteral("Objet %1").arg(i));
        pair.a.save();
    }
    pair.a.setUp();
    // The rename is made after the first setUp(), so it goes into a later segment than the objects
    // themselves. Pruning can then remove the segment that introduced them while the newest one
    // stays.
    pair.a.object(QStringLiteral("Objet 0"))->setName(QStringLiteral("Renommé"));
    pair.a.save();
    pair.a.push();
    ASSERT_TRUE(pair.a.engine->writeSnapshot().hasValue());
    pair.a.engine->prune();
    EXPECT_EQ(QDir(pair.journalOf(pair.a)).entryList(QDir::Files).size(), 1); // the newest stays

    pair.b.setUp();
    QStringList expected{QStringLiteral("Objet 1"), QStringLiteral("Objet 2"), QStringLiteral("Objet 3"),
                         QStringLiteral("Objet 4"), QStringLiteral("Renommé")};
    // Only one segment was left when B joined, so the objects that it does not mention can only
    // have come from the snapshot. "Objet 0" must appear under its new name alone, not a second
    // time under the old one.
    EXPECT_EQ(pair.b.objectNames(), expected);
    // And later edits follow through the journal.
    pair.a.object(QStringLiteral("Objet 1"))->setName(QStringLiteral("Un"));
    pair.a.save();
    pair.a.push();
    EXPECT_FALSE(pair.b.pull().fault);
    // Index 0 is "Objet 1", the object renamed above. "Un" sorts after "Renommé", so the list has
    // to be sorted again before it matches the order in which objectNames() gives the names.
    expected.replace(0, QStringLiteral("Un"));
    expected.sort();
    EXPECT_EQ(pair.b.objectNames(), expected);
}

TEST(MirrorEngine, ACopiedDataFolderTakesANewIdentity)
{
    QTemporaryDir cloud;
    Computer a(cloud.path(), QStringLiteral("machine-a"));
    a.addObject(QStringLiteral("Copié"));
    a.save();
    a.setUp();
    const QString first = a.engine->device();
    // The same data folder, now on another computer.
    a.machine = QStringLiteral("machine-b");
    // The data folder, with its state file, stays and only the machine name differs, which is how
    // a copy made by hand looks. Restarting rebuilds the engine so that it meets the old state
    // under the new name.
    a.restartEngine();
    a.setUp();
    EXPECT_NE(a.engine->device(), first);
    EXPECT_TRUE(SyncNames::isDeviceIdentifier(a.engine->device()));
    // The journal written under the first identifier is still in the folder and now belongs to
    // another device. Reading it must recognise the object already held, or "Copié" would appear
    // twice.
    EXPECT_EQ(a.objectNames(), QStringList{QStringLiteral("Copié")}); // nothing applied twice
}

TEST(MirrorEngine, AFirstJoinFromASnapshotBuildsWhatTheJournalBuilds)
{
    // A catalogue with every kind of link, where some records name others the folder lists
    // after them (a print record before its spool).
    QTemporaryDir cloud;
    Computer a(cloud.path(), QStringLiteral("machine-a"));
    Object3D* benchy = a.addObject(QStringLiteral("Benchy"));
    benchy->setTags({QStringLiteral("bateau"), QStringLiteral("PLA")});
    benchy->setThumbnailData(QByteArray("png bytes"));
    benchy->setBookmarkData(QByteArray("bookmark of this computer"));
    Object3D* dragon = a.addObject(QStringLiteral("Dragon"));
    dragon->setAiTags({QStringLiteral("dragon")});
    auto* library = new Library(QStringLiteral("Bateaux"), QStringLiteral("folder"));
    a.main().insert(library);
    library->setObjects({benchy, dragon});
    auto* spool = new FilamentSpool(QStringLiteral("Bobine rouge"), QStringLiteral("PETG"), 1.27, 1.75, 25, QStringLiteral("EUR"), 800);
    a.main().insert(spool);
    auto* print = new PrintRecord(QStringLiteral("Mk4"), 5, QStringLiteral("PETG"), QDateTime::currentDateTimeUtc(), 12.5, 42);
    a.main().insert(print);
    print->setObject3D(benchy);
    print->setSpool(spool);
    a.main().insert(new Tag(QStringLiteral("Bois"), QStringLiteral("#A2845E")));
    auto* project = new PrintProject(QStringLiteral("Flotte"), QStringLiteral("trois coques"));
    a.main().insert(project);
    auto* item = new PrintProjectItem(3, 1);
    a.main().insert(item);
    item->setObject3D(benchy);
    item->setProject(project);
    a.save();
    a.setUp();

    // One computer takes it entry by entry from the journal, one from the journal on the bulk
    // road, the other from a snapshot in one go; all end with the source's catalogue.
    Computer fromJournal(cloud.path(), QStringLiteral("machine-c"));
    // The largest int is a length no run reaches, so this computer never takes the bulk road,
    // while the limit of 1 further down sends every run along it. The two extremes make the same
    // journal pass through both ways of applying it.
    fromJournal.takeRunsInBulkFrom(std::numeric_limits<int>::max());
    fromJournal.setUp();
    Computer fromJournalInBulk(cloud.path(), QStringLiteral("machine-e"));
    fromJournalInBulk.takeRunsInBulkFrom(1);
    fromJournalInBulk.setUp();
    ASSERT_TRUE(a.engine->writeSnapshot().hasValue());
    // The two computers that read the journal have joined by now. The order matters: pruning
    // earlier would take away the segments they are meant to read, and pruning without the
    // snapshot would leave the last computer nothing to start from.
    a.engine->prune();
    Computer fromSnapshot(cloud.path(), QStringLiteral("machine-b"));
    fromSnapshot.setUp();
    // The source is kept as text at this moment because the catalogue changes below. It serves
    // again once "Maison" has been added and deleted, to show that the detour left no other trace.
    const QStringList source = contentsOf(a);
    EXPECT_EQ(contentsOf(fromJournal), source);
    EXPECT_EQ(contentsOf(fromJournalInBulk), source);
    EXPECT_EQ(contentsOf(fromSnapshot), source);
    // A computer with records of its own takes the snapshot too: its own object stays, and
    // the spool and library it holds as the same objects (restored on both) are A's, linked
    // from the print record and to the objects the snapshot brings.
    Computer withOwn(cloud.path(), QStringLiteral("machine-d"));
    withOwn.addObject(QStringLiteral("Maison"));
    // The spool differs from A's in name, material and weight, and shares only its identifier.
    // That is what makes the two the same object: after joining there is one spool, with A's
    // values, and not two.
    auto* ownSpool = new FilamentSpool(QStringLiteral("Bobine"), QStringLiteral("PLA"), 1.24, 1.75, 20, QStringLiteral("EUR"), 1000);
    withOwn.main().insert(ownSpool);
    ownSpool->setSpoolIdentifier(spool->spoolIdentifier());
    auto* ownLibrary = new Library(QStringLiteral("Bateaux"), QStringLiteral("folder"));
    withOwn.main().insert(ownLibrary);
    ownLibrary->setLibraryIdentifier(library->libraryIdentifier());
    withOwn.save();
    withOwn.setUp();
    EXPECT_EQ(withOwn.all<FilamentSpool>().size(), 1);
    EXPECT_EQ(withOwn.all<Library>().size(), 1);
    // The library had no objects on this computer, so both members came with the snapshot and were
    // attached to the library that was already there.
    EXPECT_EQ(withOwn.all<Library>().first()->objects().size(), 2);
    EXPECT_EQ(withOwn.objectNames(), (QStringList{QStringLiteral("Benchy"), QStringLiteral("Dragon"), QStringLiteral("Maison")}));
    EXPECT_FALSE(a.pull().fault);
    EXPECT_EQ(contentsOf(withOwn), contentsOf(a));
    EXPECT_TRUE(contentsOf(a).join(QLatin1Char('\n')).contains(QStringLiteral("Maison")));
    // Deleting "Maison" on A takes the catalogue back to what `source` recorded. The computer that
    // created the object must accept its deletion from another one and then match that earlier
    // text line for line.
    a.main().deleteRecord(a.object(QStringLiteral("Maison")));
    a.save();
    a.push();
    EXPECT_FALSE(withOwn.pull().fault);
    EXPECT_EQ(contentsOf(withOwn), source);
    // Equal texts show that the catalogues agree; this also pins down the value they agree on. The
    // print record must point at the spool "Bobine rouge", even where it was listed before the
    // spool or a spool named "Bobine" was there first.
    for (Computer* computer : {&fromJournal, &fromJournalInBulk, &fromSnapshot, &withOwn}) {
        const QList<PrintRecord*> prints = computer->all<PrintRecord>();
        ASSERT_EQ(prints.size(), 1);
        ASSERT_NE(prints.first()->spool(), nullptr);
        EXPECT_EQ(prints.first()->spool()->name(), QStringLiteral("Bobine rouge"));
    }

    // The versions and elements each kept are the source's: later edits land the same way on
    // both, and an edit of the snapshot's computer wins over the older value on the others.
    benchy->setName(QStringLiteral("Benchy 2"));
    // The tags go from {bateau, PLA} to {PLA, coque}: one leaves, one stays and one arrives, so a
    // computer that had lost track of single elements would end with a different set. The library
    // gives up one of its two members in the same save.
    benchy->setTags({QStringLiteral("PLA"), QStringLiteral("coque")});
    library->setObjects({dragon});
    a.save();
    a.push();
    EXPECT_FALSE(fromJournal.pull().fault);
    EXPECT_FALSE(fromJournalInBulk.pull().fault);
    EXPECT_FALSE(fromSnapshot.pull().fault);
    // The edit comes from the computer that never read the early segments. Its change wins
    // elsewhere only if the versions it took from the snapshot agree with those the others built
    // from the journal.
    fromSnapshot.object(QStringLiteral("Dragon"))->setNotes(QStringLiteral("vu sur B"));
    fromSnapshot.save();
    fromSnapshot.push();
    EXPECT_FALSE(a.pull().fault);
    EXPECT_FALSE(fromJournal.pull().fault);
    EXPECT_FALSE(fromJournalInBulk.pull().fault);
    const QStringList edited = contentsOf(a);
    EXPECT_TRUE(edited.join(QLatin1Char('\n')).contains(QStringLiteral("notes=vu sur B")));
    EXPECT_EQ(contentsOf(fromJournal), edited);
    EXPECT_EQ(contentsOf(fromJournalInBulk), edited);
    EXPECT_EQ(contentsOf(fromSnapshot), edited);
}

TEST(MirrorEngine, AJoiningComputerTakesALongJournalInAFewTransactions)
{
    // A's catalogue is sent in two segments, then one object is edited and another deleted:
    // segments that list an object again or delete one end the run taken in bulk.
    QTemporaryDir cloud;
    Computer a(cloud.path(), QStringLiteral("machine-a"));
    auto* library = new Library(QStringLiteral("Tout"), QStringLiteral("folder"));
    a.main().insert(library);
    QList<Object3D*> objects;
    // The size is chosen to make the two roads differ clearly: 2000 objects, 4000 tags and 2000
    // library memberships come to 8000, far more than one small batch.
    for (int i = 0; i < 2000; ++i) {
        Object3D* object = a.addObject(QStringLiteral("Pièce %1").arg(i));
        object->setTags({QStringLiteral("PLA"), QStringLiteral("Support")});
        objects.append(object);
    }
    library->setObjects(objects);
    a.save();
    a.setUp();
    objects.first()->setNotes(QStringLiteral("retouchée"));
    a.save();
    a.push();
    a.main().deleteRecord(objects.last());
    a.save();
    a.push();
    // Four segments: two for the catalogue, one for the note and one for the deletion. The batch
    // counts below rest on this layout, so it is checked before any other computer joins and adds
    // a journal.
    ASSERT_EQ(QDir(cloud.path() + QStringLiteral("/Ovrane/catalogue/journal/") + a.engine->device()).entryList(QDir::Files).size(), 4);

    // B holds an object of its own; C takes every segment entry by entry.
    Computer b(cloud.path(), QStringLiteral("machine-b"));
    b.addObject(QStringLiteral("Maison"));
    b.save();
    b.setUp();
    Computer c(cloud.path(), QStringLiteral("machine-c"));
    c.takeRunsInBulkFrom(std::numeric_limits<int>::max());
    c.setUp();
    // The run of two segments (8000 entries) in two transactions, each edit in one.
    EXPECT_LE(b.savedBatches, 4);
    // Taking 8000 entries in at least 80 saves means about a hundred at a time. The lower bound
    // shows that C really took the slow road; without it the two computers might have done the
    // same thing and the comparison would prove nothing.
    EXPECT_GE(c.savedBatches, 80);
    // A's 2000 objects less the deleted one, plus B's own "Maison", make 2000 again.
    EXPECT_EQ(b.all<Object3D>().size(), 2000);
    // B has sent "Maison" while joining, and neither A nor C has seen it yet. Both have to pull
    // before the three catalogues can be compared.
    EXPECT_FALSE(a.pull().fault);
    EXPECT_FALSE(c.pull().fault);
    EXPECT_EQ(contentsOf(b), contentsOf(a));
    EXPECT_EQ(contentsOf(c), contentsOf(a));
    ASSERT_NE(b.object(QStringLiteral("Pièce 0")), nullptr);
    EXPECT_EQ(b.object(QStringLiteral("Pièce 0"))->notes(), QStringLiteral("retouchée"));
    EXPECT_EQ(b.all<Library>().first()->objects().size(), 1999);

    // B sends only its own object: nothing it received goes back to the folder.
    const QDir journalOfB(cloud.path() + QStringLiteral("/Ovrane/catalogue/journal/") + b.engine->device());
    // One segment with one entry is the proof that applying received changes does not count as
    // editing them. Otherwise each computer that joins would send the whole catalogue back, and
    // the others would take it in again.
    ASSERT_EQ(journalOfB.entryList(QDir::Files).size(), 1);
    QFile segment(journalOfB.filePath(journalOfB.entryList(QDir::Files).first()));
    ASSERT_TRUE(segment.open(QIODevice::ReadOnly));
    const std::optional<SyncSegment::Contents> sent = SyncSegment::read(segment.readAll()).contents;
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->entries.size(), 1);
}

TEST(MirrorEngine, ADeletionMeetsAnEditOrAViewAndBothComputersConverge)
{
    // A deletes an object while B does something to the same one. `kept` tells whether B's act
    // counts as an edit, which outlives the older deletion, or as a mere view, which does not.
    struct Case {
        const char* name;
        std::function<void(Object3D*)> onB; // after A deleted the object, before the exchange
        bool kept;
    };
    // Viewing an object stores measures that any computer can work out again from the file. They
    // change the record, but they must not bring back what someone deleted; a new name or tag
    // does.
    const Case cases[] = {
        {"renamed", [](Object3D* cube) { cube->setName(QStringLiteral("Cube B")); }, true},
        {"tagged", [](Object3D* cube) { cube->setTags(cube->tags() << QStringLiteral("bleu")); }, true},
        {"only viewed: the preview measured its mesh", [](Object3D* cube) {
             cube->setMeshVolumeMM3(1000);
             cube->setMeshWidthMM(10);
             cube->setMeshFingerprint(QStringLiteral("abc"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoComputers pair;
        Object3D* cube = pair.a.addObject(QStringLiteral("Cube"));
        cube->setFileURL(QUrl::fromLocalFile(QStringLiteral("/modeles/cube.stl")));
        cube->setTags({QStringLiteral("gris")});
        cube->setThumbnailData(QByteArray("png of a cube"));
        auto* library = new Library(QStringLiteral("Formes"), QStringLiteral("folder"));
        pair.a.main().insert(library);
        library->setObjects({cube});
        auto* print = new PrintRecord(QStringLiteral("Mk4"), 4, QStringLiteral("PLA"), QDateTime::currentDateTimeUtc(), 3, 20);
        pair.a.main().insert(print);
        print->setObject3D(cube);
        pair.a.save();
        pair.join();
        // The identifier is read now because `cube` is A's own record and is deleted just below;
        // the pointer must not be used after that.
        const QString identifier = cube->searchIdentifier();

        pair.a.main().deleteRecord(pair.a.object(QStringLiteral("Cube")));
        pair.a.save();
        c.onB(pair.b.object(QStringLiteral("Cube")));
        // Saved after A's deletion, so B's change has the later clock. Made in the other order,
        // the deletion would be the newer of the two and would win in every case.
        pair.b.save();
        pair.exchange();

        EXPECT_EQ(contentsOf(pair.a), contentsOf(pair.b));
        for (Computer* computer : {&pair.a, &pair.b}) {
            const QList<Object3D*> objects = computer->all<Object3D>();
            ASSERT_EQ(objects.size(), c.kept ? 1 : 0);
            if (!c.kept)
                continue;
            // A has already dropped the object, so it must come back there whole and not as the
            // one field B changed. The identifier, file, thumbnail, first tag, library and print
            // record were all part of A's deletion or its links, and each has to be found again on
            // both computers.
            Object3D* back = objects.first();
            EXPECT_EQ(back->searchIdentifier(), identifier);
            EXPECT_EQ(back->fileExtension(), QStringLiteral("stl"));
            EXPECT_EQ(back->fileURL(), QUrl::fromLocalFile(QStringLiteral("/modeles/cube.stl")));
            EXPECT_EQ(back->thumbnailData(), QByteArray("png of a cube"));
            // Only the presence of "gris" is checked because the tagged case also brings "bleu",
            // while the renamed one does not.
            EXPECT_TRUE(back->tags().contains(QStringLiteral("gris")));
            ASSERT_EQ(back->libraries().size(), 1);
            EXPECT_EQ(back->libraries().first()->name(), QStringLiteral("Formes"));
            ASSERT_EQ(back->printRecords().size(), 1);
            EXPECT_EQ(back->printRecords().first()->durationMinutes(), 20);
        }
    }
}

namespace {

// What a sync client does with two folders started apart: every file of `from` goes to `to`,
// replacing files of the same name (the format file among them).
QString catalogueOf(const QString& cloud)
{
    // The identifier in the format file tells which catalogue a folder holds. value() takes for
    // granted that the file is there and readable, so call this only on a folder where an engine
    // has been set up.
    const QByteArray bytes = TestSupport::readFile(cloud + QStringLiteral("/Ovrane/catalogue/format.json"));
    return SyncDescriptions::readFormat(bytes).value().catalogue;
}

} // namespace

TEST(MirrorEngine, TwoCataloguesStartedAtOnceResolveToOne)
{
    // The two starting contents decide the winner. A catalogue without records gives way to one
    // that has some; if that does not decide it, the older stays. The winner gives only the
    // identity of the shared catalogue, since the records of both sides must survive.
    struct Case {
        const char* name;
        QStringList onA; // A starts first: its catalogue is the older
        QStringList onB;
        bool aWins;
    };
    const Case cases[] = {
        {"both with records: the older wins", {QStringLiteral("De A")}, {QStringLiteral("De B")}, true},
        {"the older is empty: the one with records wins", {}, {QStringLiteral("De B")}, false},
        {"the newer is empty", {QStringLiteral("De A")}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir shared;
        QTemporaryDir apart; // B's folder before its sync client has brought A's files
        Computer a(shared.path(), QStringLiteral("machine-a"));
        Computer b(apart.path(), QStringLiteral("machine-b"));
        int copies = 0;
        for (Computer* computer : {&a, &b}) {
            // Raising the counter first makes the result always true, so the copy is never refused
            // and `copies` simply counts how often either computer asked for one.
            computer->protectiveCopy = [&copies] { return ++copies > 0; };
            for (const QString& name : computer == &a ? c.onA : c.onB)
                computer->addObject(name);
            computer->save();
            computer->setUp();
            // Puts a few milliseconds between the two starts. The rule that the older catalogue
            // wins compares creation times, and two equal ones would leave it nothing to decide
            // by.
            QThread::msleep(5);
        }
        const QString catalogueA = catalogueOf(shared.path());
        const QString catalogueB = catalogueOf(apart.path());
        ASSERT_NE(catalogueA, catalogueB);
        // The sync client meets both folders and keeps B's format file.
        carry(apart.path(), shared.path());
        // B keeps its data and its state and is pointed at the shared folder, as if its files had
        // always been there. The engine is rebuilt because the one in place was made for the other
        // path.
        b.cloud = shared.path();
        b.restartEngine();

        EXPECT_FALSE(a.pull().fault);
        b.setUp();
        for (int round = 0; round < 2; ++round) {
            for (Computer* computer : {&a, &b}) {
                computer->push();
                EXPECT_FALSE(computer->pull().fault);
            }
        }
        // The shared folder held B's format file after the carry, so where A wins, this identifier
        // has to have been put back by the engines.
        EXPECT_EQ(catalogueOf(shared.path()), c.aWins ? catalogueA : catalogueB);
        // Nothing may be lost whichever catalogue wins: both computers must end with the names
        // from A and from B together, for example "De A" and "De B".
        QStringList all = c.onA + c.onB;
        all.sort();
        EXPECT_EQ(a.objectNames(), all);
        EXPECT_EQ(b.objectNames(), all);
        EXPECT_TRUE(a.engine->isRunning());
        EXPECT_TRUE(b.engine->isRunning());
        // The computer whose catalogue joined the other took a copy first and says so.
        Computer& joiner = c.aWins ? b : a;
        const QList<MirrorNotice> told = joiner.engine->takeNotices();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().kind, MirrorNotice::Kind::joinedOtherCatalogue);
        EXPECT_FALSE(told.first().description().isEmpty());
        EXPECT_EQ(copies, 1);
        // A finds its folder under another catalogue's name and keeps its own, which it also
        // reports. This is checked only where A wins, the situation in which its format file had
        // been replaced.
        if (c.aWins) {
            const QList<MirrorNotice> kept = a.engine->takeNotices();
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(kept.first().kind, MirrorNotice::Kind::keptThisCatalogue);
        }
    }
}

TEST(MirrorEngine, WhatWasSavedLeavesWhateverHappensBeforeTheFlush)
{
    struct Case {
        const char* name;
        // Between A's save and its next start: the engine goes without flushing.
        std::function<void(TwoComputers&)> meanwhile;
    };
    const QString away = QStringLiteral("/Ovrane-away");
    const Case cases[] = {
        {"killed in the second after the save", [](TwoComputers&) {}},
        {"saved while the folder was missing at launch", [&](TwoComputers& p) {
             // Renaming the folder stands for a cloud drive that is not mounted yet. Setting up
             // and flushing must both fail, so the second object exists only in A's store when the
             // session ends and the folder returns.
             ASSERT_TRUE(QDir().rename(p.cloudDir.filePath(QStringLiteral("Ovrane")), p.cloudDir.path() + away));
             p.a.restartEngine();
             EXPECT_FALSE(p.a.engine->setUp().hasValue());
             p.a.addObject(QStringLiteral("Hors ligne"));
             p.a.save();
             EXPECT_FALSE(p.a.engine->flush().hasValue());
             p.a.restartEngine(); // quit
             ASSERT_TRUE(QDir().rename(p.cloudDir.path() + away, p.cloudDir.filePath(QStringLiteral("Ovrane"))));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoComputers pair;
        pair.join();
        pair.a.addObject(QStringLiteral("Juste avant"));
        pair.a.save();
        c.meanwhile(pair);
        pair.a.restartEngine(); // what one session remembered is gone
        pair.a.setUp();
        // The test never pushes after the save. What B finds here can only have been sent by A's
        // setUp(), from what the store and its state kept across the restart.
        EXPECT_FALSE(pair.b.pull().fault);
        QStringList expected{QStringLiteral("Juste avant")};
        // Comparing with a std::string compares the characters; two char pointers would compare
        // addresses. "Hors ligne" sorts before "Juste avant", so putting it first keeps the
        // expected list in order.
        if (c.name != std::string("killed in the second after the save"))
            expected.prepend(QStringLiteral("Hors ligne"));
        EXPECT_EQ(pair.b.objectNames(), expected);
        // Sent once: the next start sends nothing again.
        const QStringList segments = QDir(pair.journalOf(pair.a)).entryList(QDir::Files);
        // One more start with nothing new saved must leave the same files in the journal, or each
        // launch would send the last changes again.
        pair.a.restartEngine();
        pair.a.setUp();
        EXPECT_EQ(QDir(pair.journalOf(pair.a)).entryList(QDir::Files), segments);
    }
}

TEST(MirrorEngine, AReplacedStoreSendsNothingTheOldOneLeftUnsent)
{
    // A deletes an object and is killed before the flush; its store is then replaced by a new
    // one (started afresh after a quarantine), whose first object has the same row key.
    TwoComputers pair;
    // This object reaches B before the trouble starts. B can then show later whether a deletion
    // arrived that should not have.
    pair.a.addObject(QStringLiteral("Ancienne"));
    pair.a.save();
    pair.join();
    ASSERT_EQ(pair.b.objectNames(), QStringList{QStringLiteral("Ancienne")});
    pair.a.main().deleteRecord(pair.a.object(QStringLiteral("Ancienne")));
    pair.a.save();
    // The engine goes before the container because it is built on a reference to it. The deletion
    // has been saved but not pushed, so it is still waiting when the old store disappears.
    pair.a.engine.reset();
    const QString store = pair.a.data.filePath(QStringLiteral("default.store"));
    pair.a.container.reset();
    // The empty suffix is the store itself; the other two are the write-ahead log and shared
    // memory that SQLite keeps beside it. All three have to go, since an old log must not be left
    // next to a new database. The mirror's state file stays.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(store + suffix);
    auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(store));
    ASSERT_TRUE(opened.hasValue());
    pair.a.container = std::move(*opened);
    pair.a.addObject(QStringLiteral("Nouvelle"));
    pair.a.save();
    pair.a.restartEngine();
    pair.a.setUp();
    pair.a.push();
    EXPECT_FALSE(pair.b.pull().fault);
    // The old store's deletion named a row that is another object in the new one.
    const QStringList both{QStringLiteral("Ancienne"), QStringLiteral("Nouvelle")};
    // "Ancienne" is still on B, so the old deletion was not sent, and it returns to A from the
    // folder. "Nouvelle" is there too, so the deletion was not taken for one of the new object
    // either.
    EXPECT_EQ(pair.b.objectNames(), both);
    EXPECT_EQ(pair.a.objectNames(), both);
}

TEST(MirrorEngine, SnapshotsFollowTheJournalsLengthAcrossSessions)
{
    QTemporaryDir cloud;
    Computer a(cloud.path(), QStringLiteral("machine-a"));
    // Stands for one session: a new engine on the same container and state file, told to write a
    // snapshot every `segments` segments. Whatever the earlier engine counted in memory is gone.
    auto startWithSnapshotsEvery = [&](int segments) {
        MirrorEngine::Options options;
        options.cloudFolder = cloud.path();
        options.statePath = a.data.filePath(QStringLiteral("default.sync"));
        options.machine = a.machine;
        options.snapshotEverySegments = segments;
        a.engine = std::make_unique<MirrorEngine>(*a.container, options);
        a.setUp();
    };
    const QString snapshots = cloud.filePath(QStringLiteral("Ovrane/catalogue/snapshots"));
    // Sessions of two saves each: never two hundred in one, yet the journal grows.
    for (int session = 0; session < 3; ++session) {
        // Each session pushes twice, below the limit of four, so an engine counting only its own
        // segments would never write a snapshot. The limit can be met only by a length that
        // carries over from one session to the next.
        startWithSnapshotsEvery(4);
        for (int save = 0; save < 2; ++save) {
            a.addObject(QStringLiteral("Objet %1-%2").arg(session).arg(save));
            a.save();
            a.push();
        }
    }
    // Six pushes pass the limit of four once and not twice, hence a single snapshot. If it falls
    // at the fourth segment, pruning leaves that one and the two pushed after it, which is where
    // the bound of three comes from.
    EXPECT_EQ(QDir(snapshots).entryList(QDir::Files).size(), 1);
    // Alone in the folder, the journal is pruned down to its newest segment.
    EXPECT_LE(QDir(cloud.filePath(QStringLiteral("Ovrane/catalogue/journal/")) + a.engine->device()).entryList(QDir::Files).size(), 3);
}

TEST(MirrorEngine, ASegmentLostOrDamagedForGoodIsHealedFromTheWritersSnapshot)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the damage needs nothing but the path; the
        // lambdas below capture nothing and convert to it.
        void (*damage)(const QString& segment);
        SyncError::Kind stuck; // what the reader meets before the writer heals it
    };
    const Case cases[] = {
        {"deleted from the writer's journal too", [](const QString& segment) { QFile::remove(segment); }, SyncError::Kind::journalGap},
        {"cut short under its final name", [](const QString& segment) {
             const QByteArray bytes = TestSupport::readFile(segment);
             TestSupport::writeFile(segment, bytes.left(bytes.size() / 2));
         },
         SyncError::Kind::segmentArriving},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoComputers pair;
        pair.join();
        const QStringList segments = pair.segmentsOfAFor({QStringLiteral("Un"), QStringLiteral("Deux"), QStringLiteral("Trois")});
        // The segment of "Deux" is damaged and the one of "Trois" stays whole behind it. B is
        // therefore stuck with a good segment that it may not apply yet.
        c.damage(segments.at(segments.size() - 2));
        MirrorEngine::ImportOutcome outcome = pair.b.pull();
        ASSERT_TRUE(outcome.fault);
        EXPECT_EQ(outcome.fault->kind, c.stuck);

        // The writer finds its journal damaged at its next start (or scan) and writes a
        // snapshot covering it; the reader takes what it missed from there.
        pair.a.restartEngine();
        // Setting up again is where A compares its journal with what it has written. Exactly one
        // notice is expected, so that the user hears of the repair once.
        pair.a.setUp();
        const QList<MirrorNotice> told = pair.a.engine->takeNotices();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().kind, MirrorNotice::Kind::journalRewritten);
        // The damaged segment itself is not restored; B passes it with the help of the snapshot.
        // It must then be able to follow the journal again, as the fourth object shows.
        outcome = pair.b.pull();
        EXPECT_FALSE(outcome.fault);
        EXPECT_EQ(pair.b.objectNames(), (QStringList{QStringLiteral("Deux"), QStringLiteral("Trois"), QStringLiteral("Un")}));
        // And the journal goes on.
        pair.a.addObject(QStringLiteral("Quatre"));
        pair.a.save();
        pair.a.push();
        EXPECT_FALSE(pair.b.pull().fault);
        EXPECT_EQ(pair.b.objectNames().size(), 4);
    }
}

TEST(MirrorEngine, DescriptionsWrittenBeforeTheirOptionalMembersStillRead)
{
    // As an older version writes them: no start time, no catalogue per computer.
    const auto format = SyncDescriptions::readFormat(R"({"format": 1, "catalogue": "0123456789abcdef0123456789abcdef"})");
    ASSERT_TRUE(format);
    // A missing start time reads as 0 instead of making the file unreadable. A folder written
    // without that member can therefore still be opened.
    EXPECT_EQ(format->created, 0);
    const auto device = SyncDescriptions::readDevice(
        R"({"device": "0123456789abcdef0123456789abcdef", "lastSequence": "3", "cursors": {}, "updated": "5"})");
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->catalogue.isEmpty());
    // And what this version writes comes back whole.
    const SyncDescriptions::Format written{1, QStringLiteral("0123456789abcdef0123456789abcdef"), 1765990000000};
    // The number is too large for 32 bits, so the round trip also shows that the time is neither
    // cut nor rounded on its way through the text.
    EXPECT_EQ(SyncDescriptions::readFormat(SyncDescriptions::write(written))->created, written.created);
    SyncDescriptions::Device described = *device;
    described.catalogue = QStringLiteral("fedcba9876543210fedcba9876543210");
    EXPECT_EQ(SyncDescriptions::readDevice(SyncDescriptions::write(described))->catalogue, described.catalogue);
    // Absent and malformed are different things. Without "created" the description is accepted,
    // but with a bare number there it is refused as a whole and not read as if the member were
    // missing.
    EXPECT_FALSE(SyncDescriptions::readFormat(R"({"format": 1, "catalogue": "0123456789abcdef0123456789abcdef", "created": 5})"));
}
