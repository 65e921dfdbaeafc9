// The element scanner on small documents: the events and attribute values it hands out, and
// the first fault of documents that are not well-formed XML, with its position.
#include "Xml/XmlScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The events of a whole scan as text: "+name[attr=value,...]" and "-name", then the end or
// the error kind.
std::string events(std::string_view document, int maxDepth = XmlScanner::defaultMaxDepth)
{
    XmlScanner scanner(document, maxDepth);
    std::string out;
    for (;;) {
        switch (scanner.next()) {
        case XmlScanner::Token::startElement:
            out += "+" + std::string(scanner.name());
            if (!scanner.attributes().empty()) {
                out += "[";
                // The comma is decided by address, so this needs attributes() to hand out the same
                // storage on each call. Two attributes give "x=1,y=2", with nothing after the
                // last.
                for (const XmlAttribute& a : scanner.attributes())
                    out += std::string(a.name) + "=" + std::string(a.value) + (&a == &scanner.attributes().back() ? "" : ",");
                out += "]";
            }
            // Every event ends in a space, so "end" or "error" can be appended directly and
            // expectations can be put together as "+a " + error(...).
            out += " ";
            break;
        case XmlScanner::Token::endElement:
            out += "-" + std::string(scanner.name()) + " ";
            break;
        case XmlScanner::Token::endOfDocument:
            // A finished scan has to stay finished: one more call must give the same token again.
            // The invalid case below asks the same of a failed scan.
            EXPECT_EQ(scanner.next(), XmlScanner::Token::endOfDocument);
            return out + "end";
        case XmlScanner::Token::invalid:
            EXPECT_EQ(scanner.next(), XmlScanner::Token::invalid);
            // The kind is written as its number, converted just as in error() below, so both sides
            // still agree if the enumerators are reordered.
            return out + "error " + std::to_string(int(scanner.error()->kind));
        }
    }
}

// The text with which events() ends when a scan fails, without the events before it; a case that
// expects some puts them in front.
std::string error(XmlScanError::Kind kind)
{
    return "error " + std::to_string(int(kind));
}

} // namespace

TEST(XmlScanner, ElementsAndAttributesOfWellFormedDocuments)
{
    // Documents are std::string because one of them holds zero bytes: the little-endian UTF-16
    // case passes its length, 10 (a two-byte mark and four two-byte characters), as a plain
    // literal would stop at the first zero. In the case with references, "\r\n" gives one space
    // and the tab another, hence the two spaces before "y".
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"(<?xml version="1.0" encoding="UTF-8"?><a x="1" y='2'/>)", "+a[x=1,y=2] -a end"},
        // Text, comments, processing instructions and CDATA are skipped.
        {"<!-- avant --><a>texte <!-- c --><?pi data?><b>t &amp; &#x41;&#66;</b><![CDATA[<x>&nope;]]></a>\n<?fin?>\n",
         "+a +b -b -a end"},
        // References replaced, line ends and tabs made spaces ("\r\n" is one line end).
        {"<a v=\"x&lt;&#65;&#x42;&quot;&apos;\r\n\ty\" w='\"' />", "+a[v=x<AB\"'  y,w=\"] -a end"},
        {"\xEF\xBB\xBF<m:a p:b=\"1\"><m:c/></m:a>", "+m:a[p:b=1] +m:c -m:c -m:a end"},
        {"<\xC3\xA9t\xC3\xA9 a=\"\xC3\xBC\"/>", "+\xC3\xA9t\xC3\xA9[a=\xC3\xBC] -\xC3\xA9t\xC3\xA9 end"},
        // Another encoding, declared or marked, is read as UTF-8.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xE9\"/>", "+a[v=\xC3\xA9] -a end"},
        {std::string("\xFF\xFE<\0a\0/\0>\0", 10), "+a -a end"},
        {"<a  b = \"1\"\n></a >", "+a[b=1] -a end"},
    };
    for (const auto& [document, expected] : cases)
        EXPECT_EQ(events(document), expected) << document;
}

TEST(XmlScanner, FirstFaultEndsTheScan)
{
    using Kind = XmlScanError::Kind;
    // What comes before the fault is still handed out: "<a></b>" gives "+a " and then the error. A
    // fault inside a start tag suppresses that element's own event, so the repeated attribute b
    // yields no "+a". The DOCTYPE is refused as it is met, before the root element, so the entity
    // it declares is never reached.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", error(Kind::noRootElement)},
        {"  \n", error(Kind::noRootElement)},
        {"<a><b>", "+a +b " + error(Kind::unexpectedEnd)},
        {"<a b=\"1", error(Kind::unexpectedEnd)},
        {"<a></b>", "+a " + error(Kind::mismatchedTag)},
        {"<a/><b/>", "+a -a " + error(Kind::malformed)},
        {"texte<a/>", error(Kind::malformed)},
        {"<a/>texte", "+a -a " + error(Kind::malformed)},
        {"<a b='1' b='2'/>", error(Kind::malformed)},
        {"<a b='1'c='2'/>", error(Kind::malformed)},
        {"<a b=1/>", error(Kind::malformed)},
        {"<a b='<'/>", error(Kind::malformed)},
        {"<a / >", error(Kind::malformed)},
        {"< a/>", error(Kind::malformed)},
        {"<a>&eacute;</a>", "+a " + error(Kind::undeclaredEntity)},
        {"<a b='&amp'/>", error(Kind::malformed)},
        {"<a>&#0;</a>", "+a " + error(Kind::invalidCharacter)},
        {"<a>&#x110000;</a>", "+a " + error(Kind::invalidCharacter)},
        {"<a>\x01</a>", "+a " + error(Kind::invalidCharacter)},
        {"<a b='\x01'/>", error(Kind::invalidCharacter)},
        {"<a>\xC3\x28</a>", "+a " + error(Kind::invalidCharacter)},
        {"<a>\xED\xA0\x80</a>", "+a " + error(Kind::invalidCharacter)}, // a surrogate
        {"<a b='\xC0\xAF'/>", error(Kind::invalidCharacter)},           // overlong
        {"<a><!-- a -- b --></a>", "+a " + error(Kind::malformed)},
        {"<a>]]></a>", "+a " + error(Kind::malformed)},
        {"<![CDATA[x]]><a/>", error(Kind::malformed)},
        {" <?xml version=\"1.0\"?><a/>", error(Kind::malformed)},
        {"<?xml encoding=\"UTF-8\"?><a/>", error(Kind::malformed)},
        {"<?xml version=\"1.0\" encoding=\"EBCDIC-XYZ\"?><a/>", error(Kind::unsupportedEncoding)},
        {"<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>", error(Kind::documentType)},
        {"<a><!-- sans fin", "+a " + error(Kind::unexpectedEnd)},
        {"<a><?pi sans fin", "+a " + error(Kind::unexpectedEnd)},
    };
    for (const auto& [document, expected] : cases)
        EXPECT_EQ(events(document), expected) << document;

    // The limit counts open elements and is inclusive: c is the third and passes at 3, while in
    // the next check d would be the fourth and the error takes the place of its start event.
    EXPECT_EQ(events("<a><b><c/></b></a>", 3), "+a +b +c -c -b -a end");
    EXPECT_EQ(events("<a><b><c><d/></c></b></a>", 3), "+a +b +c " + error(Kind::tooDeep));
}

TEST(XmlScanner, ErrorsSayWhere)
{
    XmlScanner scanner("<a>\n  <b></c></a>");
    // Only an invalid token ends this loop, so the document must hold a fault. Here "+a" and "+b"
    // come first, then the end tag that does not match.
    while (scanner.next() != XmlScanner::Token::invalid) {
    }
    ASSERT_TRUE(scanner.error());
    EXPECT_EQ(scanner.error()->line, 2);
    // Columns count from 1: on the second line two spaces and "<b>" fill 1 to 5, "</" fills 6 and
    // 7, and the mismatched name "c" stands at 8.
    EXPECT_EQ(scanner.error()->column, 8);
    EXPECT_TRUE(scanner.error()->description().startsWith(QStringLiteral("Ligne 2, colonne 8 : ")));
    // After the error the offset is the length of the whole document (3 + 1 + 2 + 3 + 4 + 4 = 17),
    // not the place of the fault, which is byte 11.
    EXPECT_EQ(scanner.offset(), 17u);
}

TEST(XmlScanner, AttributeLookupAndValuesOfLongRuns)
{
    // Values longer than the sixteen-byte steps, with the special byte at each position.
    for (std::size_t at = 0; at < 40; ++at) {
        std::string value(40, 'v');
        value[at] = '&';
        // The raw value grows to 44 bytes but reads as 40 characters again. With at = 39 the
        // insertion is at the very end of the string, which insert allows.
        value.insert(at + 1, "amp;");
        // The length of z varies with at, which moves its closing quote through the same
        // positions.
        const std::string document = "<a k=\"" + value + "\" z='" + std::string(at, 'w') + "'/>";
        XmlScanner scanner(document);
        ASSERT_EQ(scanner.next(), XmlScanner::Token::startElement);
        std::string expected(40, 'v');
        expected[at] = '&';
        EXPECT_EQ(scanner.attribute("k"), expected);
        // At 0 this is an attribute that is present but empty, which must differ from the nullopt
        // of an absent one.
        EXPECT_EQ(scanner.attribute("z"), std::string(at, 'w'));
        EXPECT_EQ(scanner.attribute("absent"), std::nullopt);
    }
}

TEST(XmlScanner, ContentFragments)
{
    // Like events(), but for content without a single root, and leaving attributes out.
    const auto fragment = [](std::string_view content, int maxDepth = 4) {
        XmlScanner scanner(content, XmlScanner::Fragment::content, maxDepth);
        std::string out;
        for (;;) {
            const auto token = scanner.next();
            if (token == XmlScanner::Token::startElement)
                out += "+" + std::string(scanner.name()) + " ";
            else if (token == XmlScanner::Token::endElement)
                out += "-" + std::string(scanner.name()) + " ";
            else
                return out + (token == XmlScanner::Token::endOfDocument ? "end" : error(scanner.error()->kind));
        }
    };
    using Kind = XmlScanError::Kind;
    // Several elements with text and CDATA between them, and nothing at all.
    EXPECT_EQ(fragment("\n<a/> texte &amp; <b><c/></b><![CDATA[x]]>"), "+a -a +b +c -c -b end");
    // As a whole document the same empty text is a noRootElement error.
    EXPECT_EQ(fragment(""), "end");
    // Elements must close within the fragment, which cannot close what encloses it.
    EXPECT_EQ(fragment("<a>"), "+a " + error(Kind::unexpectedEnd));
    // No element is open at this point, so the end tag has nothing to match and is an error rather
    // than the end of the fragment.
    EXPECT_EQ(fragment("<a/></mesh>"), "+a -a " + error(Kind::mismatchedTag));
    EXPECT_EQ(fragment("<?xml version=\"1.0\"?><a/>"), error(Kind::malformed));
    // Depth is counted from the fragment's own top level: a is 1, b is 2 and c goes over the
    // limit.
    EXPECT_EQ(fragment("<a><b><c/></b></a>", 2), "+a +b " + error(Kind::tooDeep));
}
