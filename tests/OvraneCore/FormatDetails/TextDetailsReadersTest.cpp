/*
 * Checks the details read from three text-based formats, COLLADA, OBJ and PLY, and the
 * FormatDetails entry point that picks a reader by format. Each reader takes the raw bytes and
 * returns either details or nothing. The inputs pack many odd lines into one text, so the expected
 * counts also show what is left out. Fields that can be absent are optional, which keeps "not
 * stated" apart from zero or empty. Size limits are tested at the exact byte and one past it.
 */
#include "Formats/DAEDetailsReader.h"
#include "Formats/FormatDetails.h"
#include "Formats/OBJDetailsReader.h"
#include "Formats/PLYDetailsReader.h"

#include <gtest/gtest.h>

// ---- COLLADA

TEST(DAEDetailsReader, InchUnitZUpAndProvenance)
{
    // The traps are a value spread over lines, a tag broken before its attribute, elements without
    // an id, nested animations and names that merely contain "geometry".
    const QByteArray text = R"(<?xml version="1.0"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset>
    <contributor><author>Léa</author><authoring_tool>Modeleur 2.3</authoring_tool></contributor>
    <created>2021-03-04T05:06:07Z</created>
    <unit meter="0.0254" name="inch"/>
    <up_axis>
      Z_UP  </up_axis>
  </asset>
  <library_geometries>
    <geometry id="a"></geometry><geometry></geometry><geometry name="c"/>
    <geometry
       id="d"/>
    <instance_geometry url="#a"/>
  </library_geometries>
  <library_materials><material id="m"/></library_materials>
  <library_animations><animation id="x"><animation id="y"/></animation></library_animations>
</COLLADA>)";
    const auto details = DAEDetailsReader::read(text);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->version, "1.4.1");
    EXPECT_EQ(details->unitName, "inch");
    EXPECT_EQ(details->unitMeters, 0.0254);
    EXPECT_EQ(details->upAxis, "Z_UP");
    EXPECT_EQ(details->author, QString::fromUtf8("Léa"));
    EXPECT_EQ(details->authoringTool, "Modeleur 2.3");
    EXPECT_EQ(details->created, "2021-03-04T05:06:07Z");
    // Four geometry tags open in the text but 3 count; the library and instance tags, whose names
    // only contain the word, add nothing.
    EXPECT_EQ(details->geometryCount, 3);
    EXPECT_EQ(details->materialCount, 1);
    EXPECT_EQ(details->imageCount, 0);
    // The nested animation counts as well as the one around it.
    EXPECT_EQ(details->animationCount, 2);
}

TEST(DAEDetailsReader, FieldsAbsentOrRefused)
{
    // The root name is matched with its case; without it there are no details at all.
    EXPECT_FALSE(DAEDetailsReader::read("<collada version=\"1.4.1\"></collada>"));
    // A root tag inside a comment is enough to be accepted, so this is a search in text and not an
    // XML parse. The fields stay strict: a meter with a leading space and an up_axis tag with an
    // attribute both count as absent.
    const auto inComment = DAEDetailsReader::read("<!-- <COLLADA --><unit meter=\" 1\"/><up_axis a=\"b\">Y_UP</up_axis>");
    ASSERT_TRUE(inComment);
    EXPECT_FALSE(inComment->version);
    EXPECT_FALSE(inComment->unitName);
    EXPECT_FALSE(inComment->unitMeters);
    EXPECT_FALSE(inComment->upAxis);

    // The root is never closed, yet the text is read. Blank or empty element text gives an absent
    // field, not an empty string.
    const auto meterOnly = DAEDetailsReader::read("<COLLADA><unit meter=\"1\"/><up_axis>  </up_axis><author></author>");
    ASSERT_TRUE(meterOnly);
    EXPECT_EQ(meterOnly->unitMeters, 1.0);
    EXPECT_FALSE(meterOnly->unitName);
    EXPECT_FALSE(meterOnly->upAxis);
    EXPECT_FALSE(meterOnly->author);
    // The whole attribute has to be a plain finite decimal number, so a trailing space or an
    // unfinished exponent voids it. Only the meter is lost; the name beside it is kept.
    for (const char* meter : {"nan", "inf", "1e", "0x10", "1 "}) {
        const auto odd = DAEDetailsReader::read(QByteArray("<COLLADA><unit name=\"u\" meter=\"") + meter + "\"/>");
        ASSERT_TRUE(odd);
        EXPECT_FALSE(odd->unitMeters) << meter;
        EXPECT_EQ(odd->unitName, "u");
    }

    // Latin-1 bytes are taken one character each.
    const auto latin1 = DAEDetailsReader::read("<COLLADA><author>Andr\xE9</author>");
    ASSERT_TRUE(latin1);
    EXPECT_EQ(latin1->author, QString::fromUtf8("André"));
}

// ---- OBJ

TEST(OBJDetailsReader, CountsKeywordsAndFaces)
{
    // Nearly each line tests a rule: indentation, tabs, upper-case keywords, runs of spaces,
    // repeated or empty comments, and keywords that are not counted.
    const QByteArray text = "# Exporté\r\n"
                            "mtllib a.mtl  b.mtl\r\n"
                            "o Cube\r\n"
                            "   v 0 0 0\r\n"
                            "v 1 0 0\r\nv\t1 1 0\r\nv 0 1 0\r\n"
                            "vt 0 0\r\nvn 0 0 1\r\nVN 0 0 1\r\n"
                            "g left right\r\n"
                            "usemtl rouge\r\nUSEMTL bleu\r\n"
                            "f 1 2 3\r\n"
                            "f 1/1/1   2/1/1 3/1/1  4/1/1\r\n"
                            "f \t 1 2 3\r\n"
                            "#\r\n# Exporté\r\n#no space\r\n"
                            "s off\r\nl 1 2\r\n";
    const auto details = OBJDetailsReader::read(text);
    ASSERT_TRUE(details);
    // Four lines start with v; the indented one counts and the one followed by a tab does not,
    // hence 3.
    EXPECT_EQ(details->vertexCount, 3); // a tab after the keyword is no separator
    EXPECT_EQ(details->textureCoordinateCount, 1);
    // Keywords are matched with their case, so VN adds no normal and USEMTL below no material.
    EXPECT_EQ(details->normalCount, 1);
    EXPECT_EQ(details->faceCount, 3);
    // Only the face with four corners is a polygon here. The extra spaces and the tab between
    // corners do not count as corners.
    EXPECT_EQ(details->polygonFaceCount, 1);
    EXPECT_EQ(details->objectNames, QStringList{"Cube"});
    // The rest of the line is one name, inner spaces included; the two libraries below likewise
    // stay one string with its double space.
    EXPECT_EQ(details->groupNames, QStringList{"left right"});
    EXPECT_EQ(details->materialNames, QStringList{"rouge"});
    EXPECT_EQ(details->materialLibraries, QStringList{"a.mtl  b.mtl"});
    // The repeated comment is kept once; the bare # and the one without a space after it are
    // dropped.
    EXPECT_EQ(details->comments, QStringList{QString::fromUtf8("Exporté")});

    QByteArray lf = text;
    lf.replace("\r\n", "\n");
    // Line endings must not leak into names or counts, so the same text with bare line feeds gives
    // equal details.
    EXPECT_EQ(OBJDetailsReader::read(lf), details);
}

TEST(OBJDetailsReader, KeepsTheFirstTwentyDistinctNames)
{
    QByteArray text = "v 0 0 0\n";
    // 25 distinct names against a limit of 20: group0 to group19 stay, the later ones are dropped
    // without failing the read.
    for (int i = 0; i < 25; ++i)
        text += "g group" + QByteArray::number(i) + "\n";
    // A name already kept; it must neither be added again nor move to the end.
    text += "g group3\n";
    const auto details = OBJDetailsReader::read(text);
    ASSERT_TRUE(details);
    ASSERT_EQ(details->groupNames.size(), 20);
    EXPECT_EQ(details->groupNames.first(), "group0");
    EXPECT_EQ(details->groupNames.last(), "group19");
}

TEST(OBJDetailsReader, NeedsAVertexOrAFace)
{
    // Texture coordinates and normals alone do not make a model, so nothing is returned.
    EXPECT_FALSE(OBJDetailsReader::read("vt 0 0\nvn 0 0 1\n"));
    EXPECT_FALSE(OBJDetailsReader::read(""));
    // The last line counts even without a line end.
    const auto vertices = OBJDetailsReader::read("v 1 2 3");
    ASSERT_TRUE(vertices);
    EXPECT_EQ(vertices->faceCount, 0);
}

TEST(OBJDetailsReader, Windows1252NamesReadAsLatin1)
{
    // The byte EA followed by a plain letter is not valid UTF-8, so the text falls back to one
    // character per byte, where EA is ê.
    const auto details = OBJDetailsReader::read("v 0 0 0\ng T\xEAte\xA0\n");
    ASSERT_TRUE(details);
    // The no-break space at the end of the line is trimmed as white space.
    EXPECT_EQ(details->groupNames, QStringList{QString::fromUtf8("Tête")});

    // Œ does not exist in Latin-1, so getting it back shows that valid UTF-8 is decoded as such.
    // The ideographic space U+3000 is trimmed too.
    const auto utf8 = OBJDetailsReader::read(QString::fromUtf8("v 0 0 0\ng Tête\u3000\no Œuf\n").toUtf8());
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->groupNames, QStringList{QString::fromUtf8("Tête")});
    EXPECT_EQ(utf8->objectNames, QStringList{QString::fromUtf8("Œuf")});
}

TEST(FormatDetails, ContentOverTheLoaderCapIsNeverRead)
{
    // One byte over the cap. The replacements overwrite exactly as many bytes as they insert, 8
    // and then 9, so the size stays put and the start is valid content for its format.
    QByteArray big(FormatDetails::maxFileByteCount + 1, ' ');
    big.replace(0, 8, "v 0 0 0\n");
    EXPECT_FALSE(FormatDetails::read(ModelFileFormat::obj, big));
    // The readers apply the cap themselves, so calling one directly does not get around it.
    EXPECT_FALSE(OBJDetailsReader::read(big));
    big.replace(0, 9, "<COLLADA>");
    EXPECT_FALSE(DAEDetailsReader::read(big));
    // Now exactly at the cap, which is still accepted.
    big.chop(1);
    EXPECT_TRUE(DAEDetailsReader::read(big));
}

TEST(FormatDetails, FormatsWithoutDetailsAndEquality)
{
    // Valid OBJ text throughout, so the refusals come from the format passed in and not from the
    // content.
    const QByteArray obj = "v 0 0 0\n";
    for (const ModelFileFormat format :
         {ModelFileFormat::stl, ModelFileFormat::fbx, ModelFileFormat::abc, ModelFileFormat::threeMF, ModelFileFormat::other})
        EXPECT_FALSE(FormatDetails::read(format, obj)) << format.rawValue().toStdString();
    const auto first = FormatDetails::read(ModelFileFormat::obj, obj);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind(), FormatDetails::Case::obj);
    EXPECT_EQ(first, FormatDetails::read(ModelFileFormat::obj, obj));
    // Details of different formats are unequal, whatever their fields hold.
    const FormatDetails ply{PLYDetails{}};
    EXPECT_NE(*first, ply);
}

// ---- PLY

TEST(PLYDetailsReader, ReadsTheHeader)
{
    // Besides a normal header this holds a property before any element, an empty comment, counts
    // that are not plain integers and a second vertex element.
    const QByteArray header = "ply\r\n"
                              "format binary_little_endian 1.0\r\n"
                              "comment  made   by hand\r\n"
                              "property float stray\r\n"
                              "element vertex 8\r\n"
                              "property float x\r\nproperty float y\r\nproperty float z\r\n"
                              "property float nx\r\nproperty float ny\r\nproperty float nz\r\n"
                              "property uchar red\r\nproperty uchar green\r\nproperty uchar blue\r\n"
                              "obj_info scanner 3\r\n"
                              "comment\r\n"
                              "element face 6\r\n"
                              "property list uchar int vertex_indices\r\n"
                              "element edge abc\r\n"
                              "element other 1e3\r\n"
                              "element vertex 99\r\n"
                              "end_header\r\n";
    // The four bytes after end_header stand for binary data; they must not disturb the header.
    const auto details = PLYDetailsReader::read(header + QByteArray("\x01\x02\x03\x00", 4));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->encoding, "binary_little_endian");
    EXPECT_EQ(details->version, "1.0");
    // Runs of spaces shrink to one, obj_info lines join the comments in file order, and the empty
    // comment is skipped.
    EXPECT_EQ(details->comments, (QStringList{"made by hand", "scanner 3"}));
    // The repeated vertex element is kept, and so are the two with unusable counts, which read as
    // 0. The stray property belongs to no element and is lost.
    ASSERT_EQ(details->elements.size(), 5u);
    EXPECT_EQ(details->elements[0].properties, (QStringList{"x", "y", "z", "nx", "ny", "nz", "red", "green", "blue"}));
    EXPECT_EQ(details->elements[1].properties, QStringList{"vertex_indices"});
    EXPECT_EQ(details->elements[1].id, "face");
    EXPECT_EQ(details->elements[2].count, 0);
    EXPECT_EQ(details->elements[3].count, 0);
    // The first vertex element decides: 8, not 99 and not the sum.
    EXPECT_EQ(details->vertexCount(), 8);
    EXPECT_EQ(details->faceCount(), 6);
    EXPECT_TRUE(details->hasVertexColors());
    EXPECT_TRUE(details->hasVertexNormals());

    QByteArray lf = header;
    lf.replace("\r\n", "\n");
    EXPECT_EQ(PLYDetailsReader::read(lf), details);
}

TEST(PLYDetailsReader, AsciiWithAlphaOnly)
{
    const auto details = PLYDetailsReader::read("ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n"
                                                "property float y\nproperty float z\nproperty uchar alpha\n"
                                                "end_header\n0 0 0 255\n");
    ASSERT_TRUE(details);
    EXPECT_EQ(details->encoding, "ascii");
    // An alpha property alone is enough to count as vertex colours.
    EXPECT_TRUE(details->hasVertexColors());
    EXPECT_FALSE(details->hasVertexNormals());
    // Without a face element the count is absent, not 0.
    EXPECT_FALSE(details->faceCount());
}

TEST(PLYDetailsReader, Refusals)
{
    // The first line must be exactly "ply", in lower case and with nothing before it. The format
    // line is required too, with both its encoding and its version.
    EXPECT_FALSE(PLYDetailsReader::read("PLY\nformat ascii 1.0\nend_header\n"));
    EXPECT_FALSE(PLYDetailsReader::read("\nply\nformat ascii 1.0\nend_header\n"));
    EXPECT_FALSE(PLYDetailsReader::read("ply\nelement vertex 3\nend_header\n"));
    EXPECT_FALSE(PLYDetailsReader::read("ply\nformat ascii\nend_header\n"));
    // A header that never ends within the first MiB.
    QByteArray endless = "ply\nformat ascii 1.0\n";
    // The loop ends at or past the limit, so the end_header appended afterwards lies outside the
    // part that is searched.
    while (endless.size() < PLYDetailsReader::maxHeaderByteCount)
        endless += "comment padding padding padding padding\n";
    EXPECT_FALSE(PLYDetailsReader::read(endless + "end_header\n"));
    QByteArray exact = "ply\nformat ascii 1.0\n";
    // The 10 bytes reserved are the length of "end_header", which therefore ends on the last byte
    // allowed. It is accepted there without a line end.
    exact += QByteArray(PLYDetailsReader::maxHeaderByteCount - exact.size() - 10, '\n') + "end_header";
    EXPECT_TRUE(PLYDetailsReader::read(exact));
    // Same length, but the last word becomes "end_headex", so the refusal comes from the missing
    // end and not from the size.
    EXPECT_FALSE(PLYDetailsReader::read(exact.chopped(1) + "x"));
}
