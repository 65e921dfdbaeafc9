/*
 * Checks what the details views show for PLY, OBJ, USDZ, COLLADA and glTF models, how sizes and
 * measures are written, and how rows hold values that are too long. The format tests fill a plain
 * details record, build the view from it and compare the flattened text that shown() reads from
 * its labels. They run under a French default locale set by their fixture, because the views are
 * given none. The DetailsText tests pass their locale explicitly and need no fixture.
 */
#include "Views/DAEDetailsSections.h"
#include "Views/DetailsSection.h"
#include "Views/DetailsText.h"
#include "Views/FormatDetailsSections.h"
#include "Views/GLTFDetailsSections.h"
#include "Views/OBJDetailsSections.h"
#include "Views/PLYDetailsSections.h"
#include "Views/USDZDetailsSections.h"

#include "Style/StatusColor.h"
#include "TestSupport.h"

#include <QFormLayout>
#include <QLabel>
#include <QTest>
#include <QLocale>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Every section as "Title: text | text | ...", from the labels in layout order.
QStringList shown(QWidget& view)
{
    // Showing and grabbing the view forces its layout and a real paint, so each format test also
    // proves that the view can be drawn.
    view.resize(400, 600);
    view.show();
    const QPixmap rendered = view.grab();
    EXPECT_FALSE(rendered.isNull());
    QStringList result;
    for (DetailsSection* section : view.findChildren<DetailsSection*>()) {
        QStringList texts;
        // Empty labels are skipped, so a section without any text comes out as its title and a
        // colon, as in "COLLADA: ".
        for (QLabel* label : section->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts.append(label->text());
        result.append(section->title() + QStringLiteral(": ") + texts.join(QStringLiteral(" | ")));
    }
    return result;
}

// The default locale belongs to the whole process. It is put back to the C locale after each test,
// not to whatever was set before.
class FrenchLocale : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// This is the narrow no-break space U+202F. An expected text typed with an ordinary space would
// not match: 12345 reads "12", this character, "345".
const QString nbsp = QString(QChar(0x202F)); // the French grouping separator

} // namespace

using FormatDetailsSectionsTest = FrenchLocale;

TEST_F(FormatDetailsSectionsTest, PLY)
{
    PLYDetails details;
    details.encoding = "ascii";
    details.version = "1.0";
    details.comments = {"<b>pas du gras</b>", "<b>pas du gras</b>"};
    // The "red" property is what brings the "Couleurs par sommet" row. The face element has no
    // properties, so only its name and count appear.
    details.elements = {PLYDetails::Element("vertex", 12345, {"x", "y", "z", "red"}), PLYDetails::Element("face", 6)};
    // Goes through the general view, which has to pick the PLY sections from the wrapped record;
    // the bare case below builds them directly.
    FormatDetailsSections view{FormatDetails(details)};
    EXPECT_EQ(shown(view), (QStringList{
                               "PLY: Encodage | ascii | Version du format | 1.0 | Couleurs par sommet",
                               QString::fromUtf8("Éléments: vertex | x, y, z, red | 12") + nbsp + "345 | face | 6",
                               "Commentaires: <b>pas du gras</b> | <b>pas du gras</b>",
                           }));
    // Texts from the file are never interpreted as markup.
    for (QLabel* label : view.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // Without a version or comments, that row and that section disappear, while the elements
    // section stays with its title alone.
    PLYDetails bare;
    bare.encoding = "binary_little_endian";
    PLYDetailsSections bareView(bare);
    EXPECT_EQ(shown(bareView), (QStringList{"PLY: Encodage | binary_little_endian", QString::fromUtf8("Éléments: ")}));
}

TEST_F(FormatDetailsSectionsTest, OBJ)
{
    OBJDetails details;
    details.vertexCount = 1500;
    details.groupNames = {"a", "b"};
    details.materialNames = {"rouge"};
    details.materialLibraries = {"cube.mtl"};
    // The comments are filled in on purpose: the exact list below has no section for them, so
    // showing them would fail the test.
    details.comments = {"jamais montré"};
    OBJDetailsSections view(details);
    EXPECT_EQ(shown(view), (QStringList{
                               "OBJ: Sommets | 1" + nbsp + "500 | Faces | 0",
                               QString::fromUtf8("Découpage: Groupes | a, b"),
                               QString::fromUtf8("Matériaux: rouge | cube.mtl"),
                           }));
    // These three counts were zero above and had no row, unlike the faces, which are shown even at
    // 0. Once set, each must appear.
    details.normalCount = 2;
    details.textureCoordinateCount = 3;
    details.polygonFaceCount = 4;
    // The same view is filled a second time. first() takes the first section found, so an old
    // section left in place would be read instead of the new one.
    view.setDetails(details);
    EXPECT_TRUE(shown(view).first().contains(QString::fromUtf8(
        "Faces à plus de trois sommets | 4 | Normales | 2 | Coordonnées de texture | 3")));
}

TEST_F(FormatDetailsSectionsTest, USDZ)
{
    // The total is 1 500 000 + 999 = 1 500 999 bytes, written "1,5 Mo". The layer counts towards
    // that total but not among the textures.
    USDZDetailsSections view(USDZDetails({{"0#model.usdc", "model.usdc", 1'500'000}, {"1#a.png", "a.png", 999}}));
    EXPECT_EQ(shown(view), (QStringList{
                               "USDZ: Couche racine | model.usdc | Textures | 1 | Taille totale | 1,5 Mo",
                               "Contenu du paquet: model.usdc | 1,5 Mo | a.png | 999 o",
                           }));
    // With no layer in the package the "Couche racine" row is left out instead of being shown
    // empty.
    USDZDetailsSections noLayer(USDZDetails({{"0#a.png", "a.png", 2'000}}));
    EXPECT_EQ(shown(noLayer).first(), "USDZ: Textures | 1 | Taille totale | 2 ko");
}

TEST_F(FormatDetailsSectionsTest, COLLADA)
{
    DAEDetails details;
    details.unitName = "centimeter";
    details.unitMeters = 0.01;
    details.upAxis = "Z_UP";
    details.created = "2020-01-02T03:04:05Z";
    details.geometryCount = 3;
    DAEDetailsSections view(details);
    EXPECT_EQ(shown(view), (QStringList{
                               QString::fromUtf8("COLLADA: Unité | centimeter (0,01 m) | Axe vertical | Z_UP"),
                               QString::fromUtf8("Provenance: Créé le | 2020-01-02T03:04:05Z"),
                               QString::fromUtf8("Contenu: Géométries | 3 | Matériaux | 0 | Images | 0"),
                           }));
    DAEDetailsSections empty{DAEDetails{}};
    EXPECT_EQ(shown(empty).first(), "COLLADA: ");
    // Without a size in metres the unit is its name alone, with no brackets after it.
    DAEDetails nameOnly;
    nameOnly.unitName = "inch";
    DAEDetailsSections nameView(nameOnly);
    EXPECT_EQ(shown(nameView).first(), QString::fromUtf8("COLLADA: Unité | inch"));
}

TEST_F(FormatDetailsSectionsTest, GLTF)
{
    GLTFDetails details;
    details.isBinary = true;
    // An empty version still gets its row, whose blank value shown() skips, while an empty
    // generator gets none. Below, a version left unset gives no row.
    details.version = "";
    details.generator = "";
    details.bufferByteCount = 3072;
    details.nodeCount = 2;
    details.animationCount = 1;
    // The view merges both lists: KHR_a is only used and so optional, KHR_b is in both but listed
    // once as required, and KHR_c is listed although it is missing from the used ones.
    details.extensionsUsed = {"KHR_a", "KHR_b"};
    details.extensionsRequired = {"KHR_c", "KHR_b"};
    GLTFDetailsSections view(details);
    EXPECT_EQ(shown(view), (QStringList{
                               "GLB: Version du format | Taille des tampons | 3 ko",
                               QString::fromUtf8("Contenu: Scènes | 0 | Nœuds | 2 | Maillages | 0 | Matériaux | 0 | "
                                                 "Images | 0 | Animations | 1"),
                               "Extensions: KHR_a | Facultative | KHR_b | Requise | KHR_c | Requise",
                           }));
    const QColor warning = StatusColor(StatusColor::Role::warning).resolve();
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if (label->text() == "Requise") {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), warning);
        }
    }

    GLTFDetails text;
    text.generator = "Exporteur";
    GLTFDetailsSections textView(text);
    EXPECT_EQ(shown(textView).first(), "glTF: Produit par | Exporteur | Taille des tampons | 0 o");
    // With no extensions their section is dropped, which leaves the general one and the contents.
    EXPECT_EQ(shown(textView).size(), 2);
}

TEST(DetailsText, ByteCountsInTheLocalesUnits)
{
    const QLocale french(QLocale::French, QLocale::France);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Units go up by 1000, not 1024, with no decimals for kilobytes, up to one for megabytes and
    // two for gigabytes. 999 999 bytes would round to 1000 ko, so it moves up to "1 Mo".
    const struct {
        std::int64_t bytes;
        const char* french;
        const char* english;
    } rows[] = {
        {0, "0 o", "0 bytes"},          {1, "1 o", "1 byte"},           {999, "999 o", "999 bytes"},
        {1000, "1 ko", "1 KB"},         {1499, "1 ko", "1 KB"},         {999'999, "1 Mo", "1 MB"},
        {1'048'576, "1 Mo", "1 MB"},    {1'500'000, "1,5 Mo", "1.5 MB"}, {2'340'000'000, "2,34 Go", "2.34 GB"},
        {4'294'967'295, "4,29 Go", "4.29 GB"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DetailsText::byteCount(row.bytes, french), QString::fromUtf8(row.french)) << row.bytes;
        EXPECT_EQ(DetailsText::byteCount(row.bytes, english), QString::fromUtf8(row.english)) << row.bytes;
    }
    EXPECT_EQ(DetailsText::count(1234567, english), "1,234,567");
    EXPECT_EQ(DetailsText::decimal(0.0254, french), "0,0254");
}

// Measures of a mesh: 0 to 1 fraction digits from one unit up; a tiny model keeps two
// significant digits (in mm² and mm³ below 1 cm² and 1 cm³) instead of reading "0".
TEST(DetailsText, SmallMeasuresKeepTheirSignificantDigits)
{
    const QLocale french(QLocale::French, QLocale::France);
    // At 250 the units part: 1 cm² is 100 mm², so the area becomes 2,5 cm², but 1 cm³ is 1000 mm³,
    // so the volume stays in mm³. Below one, 0.0426 keeps two digits as 0,043 and 0.999 rounds up
    // to 1.
    const struct {
        double value;
        const char* length;
        const char* area;
        const char* volume;
    } rows[] = {
        {0, "0 mm", "0 cm²", "0 cm³"},
        {12.345, "12,3 mm", "12,3 mm²", "12,3 mm³"},
        {0.2, "0,2 mm", "0,2 mm²", "0,2 mm³"},
        {0.0426, "0,043 mm", "0,043 mm²", "0,043 mm³"},
        {0.999, "1 mm", "1 mm²", "1 mm³"},
        {50, "50 mm", "50 mm²", "50 mm³"},
        {250, "250 mm", "2,5 cm²", "250 mm³"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DetailsText::length(row.value, french), QString::fromUtf8(row.length)) << row.value;
        EXPECT_EQ(DetailsText::area(row.value, french), QString::fromUtf8(row.area)) << row.value;
        EXPECT_EQ(DetailsText::volume(row.value, french), QString::fromUtf8(row.volume)) << row.value;
    }
    // The sign is dropped: -1234.5 mm³ is written as 1.2345 cm³, rounded to one decimal.
    EXPECT_EQ(DetailsText::volume(-1234.5, french), QString::fromUtf8("1,2 cm³"));
}

// Values far longer than the row (a model read as 10^40 mm) wrap or are cut at the row's
// edge: no value runs over its label, the section's edge or the next row.
TEST(DetailsSection, LongValuesStayInsideTheirRows)
{
    DetailsSection section(QStringLiteral("Géométrie"));
    // One long number with no space to wrap at; the text below it has spaces, so both ways of
    // fitting a row are tried.
    const QString huge = QStringLiteral("10000000000000000000000000000000000000000,00 mm");
    const QString words = QStringLiteral("1e40 × 1e40 × 1e40 mm, largeur × profondeur × hauteur, lues dans le fichier");
    QList<QLabel*> values;
    for (const QString& label : {QStringLiteral("Largeur"), QStringLiteral("Profondeur"), QStringLiteral("Hauteur")})
        values << section.addValueRow(label, huge);
    values << section.addValueRow(QStringLiteral("Dimensions"), words);
    // heightForWidth() is -1 when a widget's height does not depend on its width, hence the fixed
    // height to fall back on.
    section.resize(300, section.heightForWidth(300) > 0 ? section.heightForWidth(300) : 400);
    section.show();
    // The rows get their final geometry only once the window is laid out, so the test stops here
    // if it never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section, TestSupport::eventWaitMilliseconds));
    // Starts as a null rectangle, which intersects nothing, so the first row passes; each later
    // row is compared with the one just before it.
    QRect previous;
    for (QLabel* value : values) {
        const QRect shown = value->geometry();
        EXPECT_LE(shown.right(), section.width()) << value->text().toStdString();
        EXPECT_GE(shown.left(), 0);
        EXPECT_FALSE(shown.intersects(previous)) << value->text().toStdString();
        // A value that is cut at the edge can still be read in full from its tooltip.
        EXPECT_EQ(value->toolTip(), value->text());
        previous = shown;
    }
}
