/*
 * Checks how the XML of a 3MF model part becomes a unit, two counts and a list of cleaned metadata
 * entries. Each test hands the text straight to the reader, with no package around it, and the
 * tests look inside the optional result only once it is known to hold something. Input that is not
 * well-formed gives no result at all, not a partial one.
 */
#include "Formats/ThreeMFModelReader.h"

#include <gtest/gtest.h>

TEST(ThreeMFModelReader, CountsAndCleansMetadata)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<model unit="inch" xml:lang="fr" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02" xmlns:p="urn:p">
  <metadata name="Title">Support &amp; clip</metadata>
  <metadata name="Description">&lt;p&gt;Premier&lt;br/&gt;ligne&lt;/p&gt;&lt;ul&gt;&lt;LI&gt;un&lt;/li&gt;&lt;li&gt;deux&lt;/li&gt;&lt;/ul&gt;&amp;amp;lt;b&amp;amp;gt;gras&amp;amp;lt;/b&amp;amp;gt;</metadata>
  <metadata name="Title">Second</metadata>
  <metadata>sans nom</metadata>
  <metadata name="Blank">   &lt;span&gt; &lt;/span&gt;  </metadata>
  <metadata name="Cdata"><![CDATA[caché]]></metadata>
  <metadata name="Mixed">visible <![CDATA[caché]]>aussi</metadata>
  <resources>
    <object id="1" type="model"><mesh/></object>
    <p:object id="2"/>
    <object id="3"/>
  </resources>
  <build><item objectid="1"/><item objectid="3"/></build>
  <item/>
</model>)";
    const auto info = ThreeMFModelReader::read(xml);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->unit, "inch");
    // The prefixed p:object is not counted, which leaves 2 of the 3. Items count wherever they
    // stand, so the one after the build element makes 3.
    EXPECT_EQ(info->objectCount, 2);
    EXPECT_EQ(info->buildItemCount, 3);
    // Seven metadata elements give five entries: Blank is empty once its tags and spaces are gone,
    // and Cdata holds nothing but a CDATA section, whose text is skipped.
    ASSERT_EQ(info->metadata.size(), 5u);
    EXPECT_EQ(info->metadata[0], (ThreeMFDetailEntry{"Title-0", "Title", "Support & clip"}));
    // The b tag around "gras" is escaped three times over: XML parsing undoes one level, and two
    // more must go before it can be stripped.
    EXPECT_EQ(info->metadata[1].value, QString::fromUtf8("Premier\nligne\n\n• un\n• deux\ngras"));
    EXPECT_EQ(info->metadata[2].id, "Title-2");
    EXPECT_EQ(info->metadata[3].label, QString::fromUtf8("Métadonnée"));
    EXPECT_EQ(info->metadata[4].value, "visible aussi");
}

TEST(ThreeMFModelReader, DefaultsAndRefusals)
{
    const auto plain = ThreeMFModelReader::read("<model><object/></model>");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->unit, "millimeter");
    EXPECT_EQ(plain->objectCount, 1);
    EXPECT_EQ(ThreeMFModelReader::read(R"(<model unit="furlong"/>)")->unit, "furlong");

    // The metadata element is complete here, but the unclosed object still discards everything
    // read before it.
    EXPECT_FALSE(ThreeMFModelReader::read(R"(<model><metadata name="a">texte</metadata><object>)"));
    EXPECT_FALSE(ThreeMFModelReader::read("<model><a></b></model>"));
    EXPECT_FALSE(ThreeMFModelReader::read(""));
    // External entities are never loaded; an undeclared entity is an error.
    EXPECT_FALSE(ThreeMFModelReader::read(R"(<model><metadata name="a">&undefined;</metadata></model>)"));
    const auto external = ThreeMFModelReader::read(R"(<?xml version="1.0"?>
<!DOCTYPE model [<!ENTITY ext SYSTEM "file:///etc/hostname">]>
<model><metadata name="a">x&ext;y</metadata></model>)");
    // Both outcomes pass, a refusal or a text with the reference dropped; the content of the named
    // file must not appear.
    if (external) {
        ASSERT_EQ(external->metadata.size(), 1u);
        EXPECT_EQ(external->metadata[0].value, "xy");
    }
}

TEST(ThreeMFModelReader, NestedMetadataTakesOver)
{
    // The inner start tag replaces the entry being read, so "a" and "c" are lost and outer leaves
    // no entry.
    const auto info = ThreeMFModelReader::read(
        R"(<model><metadata name="outer">a<metadata name="inner">b</metadata>c</metadata></model>)");
    ASSERT_TRUE(info);
    ASSERT_EQ(info->metadata.size(), 1u);
    EXPECT_EQ(info->metadata[0], (ThreeMFDetailEntry{"inner-0", "inner", "b"}));
}
