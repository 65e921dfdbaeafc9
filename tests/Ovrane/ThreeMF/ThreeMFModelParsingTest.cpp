// One model part parsed into objects, meshes, colours, components and items.
#include "ThreeMF/ThreeMFModelParser.h"

#include "ThreeMFTestPackages.h"

#include <gtest/gtest.h>

using Kind = ThreeMFDecoderError::Kind;
using Parser = ThreeMFModelParser;

namespace {

// Each call makes a budget of its own, so vertices counted for one document do not reduce what the
// next may use. A refused parse records a failure with the error's description and returns null
// without ending the test, so callers assert the pointer before using it.
std::unique_ptr<Parser> parsed(const QByteArray& xml, std::int64_t maxVertices = 1000, std::int64_t maxTriangles = 1000)
{
    auto result = Parser::parse(xml, std::make_shared<ThreeMFGeometryBudget>(maxVertices, maxTriangles));
    EXPECT_TRUE(result) << result.error().description().toStdString();
    return result ? std::move(*result) : nullptr;
}

// The reference points into what the document holds, so the document must outlive it. The id has
// to name an object kept as a mesh: std::get throws when the variant holds components instead.
const ThreeMFMesh& meshOf(const Parser& document, const char* id)
{
    const auto* object = document.object(QString::fromLatin1(id));
    EXPECT_NE(object, nullptr);
    return std::get<ThreeMFMesh>(*object);
}

} // namespace

TEST(ThreeMFModelParsing, UnitsColoursAndTransforms)
{
    // Scales convert to millimetres, so an inch is 25.4 and a micron 0.001. "Inch" with a capital
    // still gives 25.4, so unit names match whatever their case.
    const std::vector<std::pair<const char*, float>> units{{"micron", 0.001f}, {"centimeter", 10}, {"meter", 1000},
                                                           {"Inch", 25.4f},    {"foot", 304.8f},  {"MilliMeter", 1},
                                                           {"mm", 1}};
    for (const auto& [unit, scale] : units)
        EXPECT_FLOAT_EQ(Parser::unitScale(std::string_view(unit)), scale) << unit;
    // A model without a unit attribute is taken to be in millimetres.
    EXPECT_EQ(Parser::unitScale(std::nullopt), 1);

    const auto color = [](const char* text) { return Parser::parseDisplayColor(std::string_view(text)); };
    // The last two digits are alpha: 80 is 128 in decimal, giving 128/255, about 0.502.
    EXPECT_EQ(color("#FF000080"), (ThreeMFColor{1, 0, 0, 128.0 / 255}));
    // Whitespace around the value and lower-case digits are accepted, and six digits mean an
    // opaque colour.
    EXPECT_EQ(color(" #ff0000\n"), (ThreeMFColor{1, 0, 0, 1}));
    // The value needs its hash and exactly six or eight hexadecimal digits. "#-F0000" has the
    // right length, but its sign would slip through a general number parser that accepts negative
    // values.
    for (const char* bad : {"FF0000", "#FFF", "#GG0000", "#FF00000", "#-F0000", ""})
        EXPECT_FALSE(color(bad)) << bad;

    const auto transform = [](const char* text) { return Parser::parseTransform(std::string_view(text)); };
    // The twelve numbers are four groups of three; the last group is the translation and lands in
    // column 3.
    const SceneMatrix moved = transform("1 0 0 0 1 0 0 0 1 10 20 30");
    EXPECT_EQ(moved.column(3).x, 10);
    EXPECT_EQ(moved.column(3).z, 30);
    // Words that are not numbers are skipped before counting: thirteen words here still give
    // twelve numbers, so the translation stays 10, 20, 30.
    EXPECT_EQ(transform("1 0 0 0 1 0 0 0 1 10 word 20 30"), moved);
    // Eleven or thirteen numbers make the whole transform the identity; nothing is padded, cut off
    // or partly applied.
    EXPECT_EQ(transform("1 0 0 0 1 0 0 0 1 10 20"), SceneMatrix::identity());
    EXPECT_EQ(transform("1 0 0 0 1 0 0 0 1 10 20 30 40"), SceneMatrix::identity());
    // Columns: the first three numbers are the image of the x axis.
    const SceneMatrix swapped = transform("0 1 0 1 0 0 0 0 1 0 0 0");
    // The x axis maps to (0, 1, 0), so the point (2, 0, 0) becomes (0, 2, 0).
    EXPECT_EQ(swapped.transformPoint({2, 0, 0}).y, 2);
}

TEST(ThreeMFModelParsing, VerticesTrianglesAndColourGroups)
{
    // The base entries are numbered 0 to 3: red, the same red with explicit alpha, an unreadable
    // colour and blue. Of the seven triangles, the one with index 9 and the one with index -1 are
    // dropped, which leaves five. A triangle without pid uses the object's group 5, and one
    // without p1 also uses its pindex 0.
    const QByteArray xml = ThreeMFTestPackages::model(
        R"(<basematerials id="5"><base name="red" displaycolor="#FF0000"/><base name="red2" displaycolor="#ff0000FF"/>
              <base name="bad" displaycolor="red"/><base name="blue" displaycolor="#0000FF"/></basematerials>)"
            + ThreeMFTestPackages::meshObject(1,
                R"(<vertex x="0" y="0" z="0"/><vertex x="nope" y="0" z="0"/><vertex x="1" y="0" z="0"/>
                   <vertex x="0" y="1" z="0"/><vertex x="1" y="1" z="0"/>)",
                R"(<triangle v1="0" v2="1" v3="2"/>
                   <triangle v1="0" v2="1" v3="3" pid="5" p1="3"/>
                   <triangle v1="1" v2="2" v3="3" p1="1"/>
                   <triangle v1="0" v2="1" v3="9"/>
                   <triangle v1="0" v2="-1" v3="2"/>
                   <triangle v1="1" v2="2" v3="3" p1="2"/>
                   <triangle v1="1" v2="2" v3="3" p1="7"/>)",
                R"(pid="5" pindex="0" name="Pièce")"),
        R"(<item objectid="1"/>)");
    const auto document = parsed(xml);
    ASSERT_TRUE(document);
    const ThreeMFMesh& mesh = meshOf(*document, "1");
    EXPECT_EQ(mesh.name, QStringLiteral("Pièce"));
    // The unparsable vertex is dropped, so indices use the file's numbering of the others.
    ASSERT_EQ(mesh.positions.size(), 4u);
    // This is the third vertex of the file, moved up to index 1 because the second was dropped.
    EXPECT_EQ(mesh.positions[1], (std::array<float, 3>{1, 0, 0}));
    // Groups by first appearance: red (default pindex 0, and entry 1 of equal colour), blue,
    // none (the unparsable colour and the index past the end).
    ASSERT_EQ(mesh.materialGroups.size(), 3u);
    // Ranges count triangles, not indices, and exclude their end: 0 to 2 covers the first two
    // triangles, which are the first six values of indices. Entries 0 and 1 share this group
    // because groups are made by colour, not by entry number.
    EXPECT_EQ(mesh.materialGroups[0], (ThreeMFMaterialGroup{ThreeMFColor{1, 0, 0, 1}, 0, 2}));
    EXPECT_EQ(mesh.materialGroups[1], (ThreeMFMaterialGroup{ThreeMFColor{0, 0, 1, 1}, 2, 3}));
    EXPECT_EQ(mesh.materialGroups[2], (ThreeMFMaterialGroup{std::nullopt, 3, 5}));
    // Triangles are moved so that each group is contiguous, and keep file order inside a group.
    // The red triangle 1, 2, 3 stood third in the file, yet comes before the blue 0, 1, 3 here.
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 3, 0, 1, 3, 1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(document->meshObjectIDs(), std::vector<QString>{QStringLiteral("1")});
    ASSERT_EQ(document->buildItems().size(), 1u);
}

TEST(ThreeMFModelParsing, ObjectsComponentsAndItems)
{
    // Object 2 mixes a local component, one in another part and one without an objectid. Object 3
    // has both a mesh and components, but its triangle asks for vertex 4 when there is a single
    // vertex. Object 4 is empty, and object 6 carries a prefix on its element name.
    const QByteArray xml = ThreeMFTestPackages::model(
        ThreeMFTestPackages::triangleObject(1)
            + R"(<object id="2"><components><component objectid="1" transform="1 0 0 0 1 0 0 0 1 5 0 0"/>
                 <component p:path="/3D/other.model" objectid="3"/><component transform="1 0 0 0 1 0 0 0 1 1 1 1"/></components></object>
                 <object id="3"><mesh><vertices><vertex x="0" y="0" z="0"/></vertices><triangles><triangle v1="0" v2="0" v3="4"/></triangles></mesh>
                 <components><component objectid="1"/></components></object>
                 <object id="4"/>
                 <m:object id="6"/>)"
            + ThreeMFTestPackages::triangleObject(5),
        R"(<item objectid="2" transform="1 0 0 0 1 0 0 0 1 0 0 1"/><item/><item objectid="3" p:path="/3D/x.model"/>)");
    const auto document = parsed(xml);
    ASSERT_TRUE(document);
    // The object must have been kept as components, since std::get throws on a mesh.
    const auto& components = std::get<std::vector<Parser::Component>>(*document->object(QStringLiteral("2")));
    ASSERT_EQ(components.size(), 2u); // the component without objectid is ignored
    EXPECT_EQ(components[0].objectID, QStringLiteral("1"));
    EXPECT_EQ(components[0].transform.column(3).x, 5);
    EXPECT_EQ(components[1].path, QStringLiteral("/3D/other.model"));
    // A mesh whose triangles are all invalid keeps its components.
    EXPECT_TRUE(std::holds_alternative<std::vector<Parser::Component>>(*document->object(QStringLiteral("3"))));
    // An object with neither a usable mesh nor components is not stored, so looking it up gives
    // null just as for an unknown id.
    EXPECT_EQ(document->object(QStringLiteral("4")), nullptr);
    EXPECT_EQ(document->object(QStringLiteral("6")), nullptr); // prefixed elements are not recognised
    // Ids come in document order. Object 3 is absent because it was kept as components, although
    // its XML contains a mesh element.
    EXPECT_EQ(document->meshObjectIDs(), (std::vector<QString>{QStringLiteral("1"), QStringLiteral("5")}));
    // The item without an objectid is dropped, so the third item of the text is at index 1.
    ASSERT_EQ(document->buildItems().size(), 2u);
    EXPECT_EQ(document->buildItems()[1].path, QStringLiteral("/3D/x.model"));
    EXPECT_EQ(meshOf(*document, "5").name, QStringLiteral("Objet 5"));
}

TEST(ThreeMFModelParsing, BudgetAndMalformedXML)
{
    // Ten readable vertices are followed by an eleventh that cannot be parsed. It brings the count
    // to 11 while just 10 would be kept, which shows whether the budget counts what is read or
    // what is stored.
    QByteArray vertices;
    for (int i = 0; i < 11; ++i)
        vertices += i == 10 ? R"(<vertex x="bad"/>)" : R"(<vertex x="0" y="0" z="0"/>)";
    const QByteArray xml = ThreeMFTestPackages::model(ThreeMFTestPackages::meshObject(1, vertices, R"(<triangle v1="0" v2="1" v3="2"/>)"), "");
    // The 11th vertex is refused even though it would have been dropped.
    auto refused = Parser::parse(xml, std::make_shared<ThreeMFGeometryBudget>(10, 10));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::modelTooLarge);
    // The limit is inclusive: 11 vertices fit a budget of 11.
    EXPECT_TRUE(Parser::parse(xml, std::make_shared<ThreeMFGeometryBudget>(11, 10)));

    // The budget is shared: a second part over the rest of it aborts too.
    auto shared = std::make_shared<ThreeMFGeometryBudget>(15, 10);
    EXPECT_TRUE(Parser::parse(xml, shared));
    EXPECT_FALSE(Parser::parse(xml, shared));

    // Components and build items count too: references cost far more memory than their text.
    const QByteArray references = ThreeMFTestPackages::model(
        ThreeMFTestPackages::triangleObject(1) + R"(<object id="2"><components><component objectid="1"/><component objectid="1"/></components></object>)",
        R"(<item objectid="2"/><item objectid="2"/>)");
    // The third argument limits references. Two components and two items make 4, which passes at 4
    // and is refused at 3.
    EXPECT_TRUE(Parser::parse(references, std::make_shared<ThreeMFGeometryBudget>(10, 10, 4)));
    auto tooMany = Parser::parse(references, std::make_shared<ThreeMFGeometryBudget>(10, 10, 3));
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error().kind, Kind::modelTooLarge);

    // These are a mismatched end tag, text with no element, and an attribute given twice. XML
    // forbids all three, so the kind is parsingFailed and not a limit error.
    for (const QByteArray& bad : {QByteArray("<model><resources></model>"), QByteArray("not xml"), QByteArray("<a b='1' b='2'/>")}) {
        auto failed = Parser::parse(bad, std::make_shared<ThreeMFGeometryBudget>(10, 10));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind, Kind::parsingFailed);
        EXPECT_FALSE(failed.error().message.isEmpty());
    }
}

namespace {

// A part large enough for its meshes to be read on several threads: objects with colours
// (default and per triangle, two property groups), components and items, numbers in several
// spellings, invalid vertices and triangles. extra goes inside the third object's mesh.
QByteArray largePart(const QByteArray& extra = {}, const QByteArray& laterResources = {})
{
    // The three colours differ in their red and alpha values (1 and 1, 0 and 1, 0 and about 0.5),
    // which is what summary prints of a colour.
    QByteArray resources = R"(<basematerials id="5"><base displaycolor="#FF0000"/><base displaycolor="#00FF00"/></basematerials>
<basematerials id="6"><base displaycolor="#0000FF80"/></basematerials>)";
    for (int object = 1; object <= 12; ++object) {
        QByteArray vertices, triangles;
        // Adding the object number to x makes the meshes differ, so results stored under the wrong
        // object would show in the summary. The numbers mix negative, decimal, whole and exponent
        // forms.
        for (int i = 0; i < 700; ++i)
            vertices += "<vertex x=\"" + QByteArray::number(i * 0.25 + object) + "\" y=\"-" + QByteArray::number(i % 7)
                + ".125\" z=\"" + (i % 50 == 0 ? QByteArray("1e-3") : QByteArray::number(i)) + "\"/>\n";
        // The unreadable vertex comes last, so dropping it leaves the indices 0 to 699 unchanged.
        vertices += R"(<vertex x="bad" y="0" z="0"/>)";
        // Of 698 triangles, the 8 whose number is a multiple of 97 (0 to 679) point at vertex 9999
        // and are dropped, leaving 690. Every fifth triangle names group 6 itself; of the others,
        // every third selects entry 1 without naming a group.
        for (int i = 0; i + 2 < 700; ++i)
            triangles += "<triangle v1=\"" + QByteArray::number(i) + "\" v2=\"" + QByteArray::number(i + 1) + "\" v3=\""
                + QByteArray::number(i % 97 == 0 ? 9999 : i + 2) + "\""
                + (i % 5 == 0 ? QByteArray(" pid=\"6\" p1=\"0\"") : i % 3 == 0 ? QByteArray(" p1=\"1\"") : QByteArray())
                + "/>\n";
        if (object == 3)
            triangles += extra;
        // Odd objects have a default colour and even ones have none, so both ways of resolving a
        // triangle's colour occur.
        resources += ThreeMFTestPackages::meshObject(object, vertices, triangles, object % 2 ? R"(pid="5" pindex="0")" : "");
    }
    // The components object has to be there under id 20, because summary reads it without
    // checking.
    resources += R"(<object id="20"><components><component objectid="1"/><component objectid="2" transform="1 0 0 0 1 0 0 0 1 5 5 5"/></components></object>)";
    return ThreeMFTestPackages::model(resources + laterResources, R"(<item objectid="20"/><item objectid="4"/>)");
}

// Everything a parsed part hands on, as comparable text.
std::string summary(const Parser& document)
{
    std::string out;
    for (const QString& id : document.meshObjectIDs()) {
        const auto& mesh = std::get<ThreeMFMesh>(*document.object(id));
        out += id.toStdString() + " " + mesh.name.toStdString() + " v" + std::to_string(mesh.positions.size());
        for (const auto& p : mesh.positions)
            out += " " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
        for (const std::uint32_t i : mesh.indices)
            out += " " + std::to_string(i);
        // Group ranges are printed beside the reordered indices, so a change in the order of
        // groups shows even when the same triangles are present.
        for (const ThreeMFMaterialGroup& group : mesh.materialGroups)
            out += " [" + std::to_string(group.firstTriangle) + "," + std::to_string(group.endTriangle) + ","
                + (group.color ? std::to_string(group.color->red) + std::to_string(group.color->alpha) : "none") + "]";
        out += "\n";
    }
    const auto& components = std::get<std::vector<Parser::Component>>(*document.object(QStringLiteral("20")));
    for (const auto& component : components)
        out += component.objectID.toStdString() + "@" + std::to_string(component.transform.column(3).x) + " ";
    for (const auto& item : document.buildItems())
        out += "item " + item.objectID.toStdString();
    return out;
}

} // namespace

TEST(ThreeMFModelParsing, LargePartsReadOnSeveralThreadsAsInOnePass)
{
    const QByteArray plain = largePart();
    // The comparison means something only if the part is big enough to be split; a smaller one
    // might be read in one pass on both sides.
    ASSERT_GT(plain.size(), 256 * 1024);
    const auto threaded = parsed(plain, 100'000, 100'000);
    ASSERT_TRUE(threaded);
    EXPECT_EQ(threaded->meshObjectIDs().size(), 12u);
    // A comment in a mesh makes the part read in one pass; the outcome must not differ.
    const auto onePass = parsed(largePart("<!-- un commentaire -->"), 100'000, 100'000);
    ASSERT_TRUE(onePass);
    EXPECT_EQ(summary(*threaded), summary(*onePass));
    // Materials redefined after the meshes: each object keeps the colours it saw, as in one pass.
    const auto redefined = parsed(largePart({}, R"(<basematerials id="5"><base displaycolor="#FFFFFF"/></basematerials>)"),
                                  100'000, 100'000);
    ASSERT_TRUE(redefined);
    EXPECT_EQ(summary(*threaded), summary(*redefined));

    // Faults inside a mesh are those of the one-pass reading.
    for (const QByteArray& fault : {QByteArray(R"(<triangle v1="0" v1="1"/>)"), QByteArray("<triangle></triangles>"),
                                    QByteArray("<component objectid=\"1\"/>")}) {
        auto inMesh = Parser::parse(largePart(fault), std::make_shared<ThreeMFGeometryBudget>(100'000, 100'000));
        // The comment before the fault forces the one-pass reading of otherwise equal text.
        auto oneShot = Parser::parse(largePart("<!-- -->" + fault), std::make_shared<ThreeMFGeometryBudget>(100'000, 100'000));
        ASSERT_EQ(bool(inMesh), bool(oneShot)) << fault.constData();
        if (!inMesh) {
            EXPECT_EQ(inMesh.error().kind, oneShot.error().kind);
        }
    }
    // The shared budget stops every thread, and is left as one pass leaves it.
    auto budget = std::make_shared<ThreeMFGeometryBudget>(5'000, 100'000);
    auto refused = Parser::parse(plain, budget);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::modelTooLarge);
    EXPECT_TRUE(budget->isExhausted());

    // The request is cancelled before parsing starts, and the budget is ample, so cancellation
    // alone can end the parse.
    CancellationSource cancelled;
    cancelled.cancel();
    auto stopped = Parser::parse(plain, std::make_shared<ThreeMFGeometryBudget>(100'000, 100'000), cancelled);
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(stopped.error().isCancellation());
}

namespace {

// A part with one mesh of about 270 kB: a later property group first met halfway through the
// triangles, invalid vertices and triangles, and text placed before the vertices, between the
// lists and at the end of the triangles.
constexpr int count = 3'000;

QByteArray partWithOneLargeMesh(const QByteArray& head, const QByteArray& middle, const QByteArray& tail)
{
    // Both lists are built on the first call and reused, since only the text around them changes
    // between cases.
    static const QByteArray vertices = [] {
        QByteArray out;
        // Every 500th vertex has an unreadable z, so 6 of the 3000 are dropped, spread over the
        // list. Each later vertex shifts down, so a piece cannot know its final numbering without
        // the drops before it.
        for (int i = 0; i < count; ++i)
            out += "<vertex x=\"" + QByteArray::number(i * 0.25) + "\" y=\"-" + QByteArray::number(i % 7) + ".125\" z=\""
                + (i % 500 == 0 ? QByteArray("nope") : QByteArray::number(i % 1000)) + "\"/>\n";
        return out;
    }();
    static const QByteArray triangles = [] {
        QByteArray out;
        // Triangles 0, 997, 1994 and 2991 point past the end. With 2994 vertices kept, the last
        // six, 2992 to 2997, do too, so 2988 of 2998 remain. Group 7 first appears at triangle
        // 1505, so a piece that starts later meets colours in a different order from the whole
        // list.
        for (int i = 0; i + 2 < count; ++i)
            out += "<triangle v1=\"" + QByteArray::number(i) + "\" v2=\"" + QByteArray::number(i + 1) + "\" v3=\""
                + QByteArray::number(i % 997 == 0 ? count + 5 : i + 2) + "\""
                + (i % 5 == 0 ? QByteArray(i > count / 2 ? " pid=\"7\" p1=\"0\"" : " pid=\"6\" p1=\"0\"")
                              : i % 3 == 0 ? QByteArray(" p1=\"1\"") : QByteArray())
                + "/>\n";
        return out;
    }();
    const QByteArray resources = R"(<basematerials id="5"><base displaycolor="#FF0000"/><base displaycolor="#00FF00"/></basematerials>
<basematerials id="6"><base displaycolor="#0000FF80"/></basematerials><basematerials id="7"><base displaycolor="#123456"/></basematerials>
<object id="3" type="model" pid="5" pindex="0"><mesh>)" + head + "<vertices>\n" + vertices + "</vertices>" + middle
        + "<triangles>\n" + triangles + tail + R"(</triangles></mesh></object>
<object id="20"><components><component objectid="3"/></components></object>)";
    return ThreeMFTestPackages::model(resources, R"(<item objectid="20"/>)");
}

} // namespace

// A large mesh is read in pieces on several threads (pieces of 4 kB here); what comes out (or
// the fault) is what one pass gives, whatever lies in the mesh outside its lists or inside them.
TEST(ThreeMFModelParsing, ALargeMeshReadInPiecesAsInOnePass)
{
    struct Case {
        QByteArray head, middle, tail;
    };
    // The cases are, in order: nothing extra, a vertex outside its list, a triangle outside its
    // list, unknown elements including a triangle nested in one, a repeated attribute, a
    // mismatched end tag, a misplaced component, an empty vertex list before the real one, and a
    // triangle list closed and reopened.
    const Case cases[] = {
        {},
        {R"(<vertex x="9" y="9" z="9"/>)", {}, {}},
        {{}, R"(<triangle v1="0" v2="1" v3="2"/>)", {}},
        {"<extra a=\"1\"><nested/></extra>", "<other/>", "<g><triangle v1=\"2\" v2=\"1\" v3=\"0\"/></g>"},
        {{}, {}, R"(<triangle v1="0" v1="1"/>)"},
        {{}, {}, "<triangle></triangles>"},
        {{}, {}, "<component objectid=\"1\"/>"},
        {"<vertices/>", {}, {}},
        {{}, {}, "</triangles><triangles>"},
    };
    for (const Case& c : cases) {
        // Names the three inserted texts in any failure below, since the cases share the same
        // assertions.
        SCOPED_TRACE(c.head.toStdString() + "|" + c.middle.toStdString() + "|" + c.tail.toStdString());
        const QByteArray xml = partWithOneLargeMesh(c.head, c.middle, c.tail);
        auto threaded = Parser::parse(xml, std::make_shared<ThreeMFGeometryBudget>(1'000'000, 1'000'000),
                                      CancellationToken::none(), 0, 4096);
        // The largest possible size threshold keeps this reading in one pass, whereas 0 above lets
        // even this single mesh be split.
        auto onePass = Parser::parse(xml, std::make_shared<ThreeMFGeometryBudget>(1'000'000, 1'000'000),
                                     CancellationToken::none(), std::numeric_limits<std::size_t>::max());
        // Both must succeed or both fail before either value is used; a shared failure has no mesh
        // to compare, hence the continue below.
        ASSERT_EQ(bool(threaded), bool(onePass));
        if (!onePass) {
            EXPECT_EQ(threaded.error().kind, onePass.error().kind);
            continue;
        }
        const ThreeMFMesh &mesh = meshOf(**threaded, "3"), &expected = meshOf(**onePass, "3");
        // Comparing inside one expression keeps a failure from printing thousands of values.
        EXPECT_TRUE(mesh.positions == expected.positions && mesh.indices == expected.indices
                    && mesh.materialGroups == expected.materialGroups);
        // Agreement alone would also hold if both readings were wrong in the same way, so the
        // plain case is checked against known numbers: 3000 less 6 vertices, and at least the red,
        // green and half-transparent groups.
        if (c.head.isEmpty() && c.middle.isEmpty() && c.tail.isEmpty()) {
            EXPECT_EQ(mesh.positions.size(), std::size_t(count - count / 500));
            EXPECT_GE(mesh.materialGroups.size(), 3u);
        }
    }
}
