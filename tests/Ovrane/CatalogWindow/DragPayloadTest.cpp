// What a drag of catalogue objects carries, and a drop of it on a library row.

#include "CatalogWindowFixture.h"

#include "CatalogWindow/DraggedObjectIDs.h"

#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QWidget>

namespace {

// A, B, C, D in a library "Boîte" holding A; the additions a drop asks for are recorded.
struct DragFixture : WindowStateFixture {
    QList<Object3D*> objects;
    Library* box = nullptr;
    QStringList calls;

    DragFixture()
    {
        objects = addLettered();
        box = addLibrary(QStringLiteral("Boîte"), {objects[0]});
        saveAndReload();
    }
    void select(std::initializer_list<int> positions) { selectAt(objects, positions); }
    void addObjects(const QList<Object3D*>& list, Library* library)
    {
        calls << QStringLiteral("add %1 to %2").arg(names(list).join(QLatin1Char(',')), library->name());
    }
};

} // namespace

TEST(DragPayload, CarriesTheActionTargetsInNameOrderUnderItsOwnTypeOnly)
{
    DragFixture f;
    f.select({2, 0});
    // One of several selected objects: the whole selection, by name.
    const DraggedObjectIDs selection = DraggedObjectIDs::forDrag(*f.state, f.objects[2]);
    EXPECT_EQ(selection.ids, (QList{f.objects[0]->persistentModelID(), f.objects[2]->persistentModelID()}));
    // An object outside the selection: that object alone.
    EXPECT_EQ(DraggedObjectIDs::forDrag(*f.state, f.objects[3]).ids, QList{f.objects[3]->persistentModelID()});

    const QByteArray json = selection.toJson();
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(root.keys(), QStringList{"ids"});
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_EQ(root.value("ids").toArray().first().toString(), f.objects[0]->persistentModelID().toText());

    const std::unique_ptr<QMimeData> data = selection.toMimeData();
    EXPECT_EQ(data->formats(), QStringList{QString::fromLatin1(DraggedObjectIDs::mimeType)});
    EXPECT_FALSE(data->hasUrls() || data->hasText());
    EXPECT_EQ(DraggedObjectIDs::fromMimeData(data.get())->ids, selection.ids);
}

TEST(DragPayload, MalformedPayloadsDoNotDecode)
{
    for (const char* json : {"", "[]", "{}", R"({"objects":[]})", R"({"ids":"x"})", R"({"ids":[1]})",
                             R"({"ids":["not an identifier"]})"})
        EXPECT_FALSE(DraggedObjectIDs::fromJson(json)) << json;
    EXPECT_TRUE(DraggedObjectIDs::fromJson(R"({"ids":[]})"));
    QMimeData text;
    text.setText(QStringLiteral(R"({"ids":[]})"));
    EXPECT_FALSE(DraggedObjectIDs::fromMimeData(&text));
}

namespace {

// A library row as the sidebar makes it: it takes the payload and nothing else.
class LibraryRow : public QWidget {
public:
    LibraryRow(DragFixture& f, Library* library) : m_f(f), m_library(library) { setAcceptDrops(true); }
    bool accepted = false;

protected:
    void dropEvent(QDropEvent* event) override
    {
        const auto payload = DraggedObjectIDs::fromMimeData(event->mimeData());
        accepted = payload && DroppedObjects::addToLibrary(*payload, m_library, *m_f.state, 
                                                          [this](const QList<Object3D*>& list, Library* library) {
                                                              m_f.addObjects(list, library);
                                                          });
        if (accepted)
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    DragFixture& m_f;
    Library* m_library;
};

} // namespace

TEST(DragPayload, DropOnALibraryRowAddsWhatResolves)
{
    DragFixture f;
    LibraryRow row(f, f.box);
    const auto drop = [&](const DraggedObjectIDs& payload) {
        const std::unique_ptr<QMimeData> data = payload.toMimeData();
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        row.accepted = false;
        // Straight to the widget: the application delivers drops only during a real drag.
        static_cast<QObject&>(row).event(&event);
        return row.accepted && event.isAccepted();
    };
    PersistentIdentifier unknown = f.objects[0]->persistentModelID();
    unknown.primaryKey = 999999;

    EXPECT_FALSE(drop({}));
    EXPECT_FALSE(drop({{unknown}}));
    EXPECT_TRUE(f.calls.isEmpty());
    // Unknown identifiers are skipped, a repeated one counts once.
    const DraggedObjectIDs mixed{{unknown, f.objects[2]->persistentModelID(), f.objects[1]->persistentModelID(),
                                  f.objects[2]->persistentModelID()}};
    EXPECT_EQ(mixed.resolve(f.state->snapshot().objectsByID()).size(), 2);
    EXPECT_TRUE(drop(mixed));
    EXPECT_EQ(f.calls, QStringList{"add C,B to Boîte"});
}
