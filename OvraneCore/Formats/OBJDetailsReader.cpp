/*
 * Walks an OBJ file's bytes line by line, trims each line, cuts it at its first space into a
 * keyword and a rest, and counts or lists by keyword. Lines stay views into the caller's buffer; a
 * string is built only when a text enters a list. One Encoding serves the whole file, so its UTF-8
 * check runs at most once, and only when a non-ASCII byte needs it. The name lists write through
 * references straight into the record that is returned.
 */
#include "Formats/OBJDetailsReader.h"

#include "Formats/TextScan.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace OBJDetailsReader {
namespace {

using namespace std::string_view_literals;

// One of the five name lists. The raw bytes of each listed text are kept beside it, so a
// repeated name is recognised without decoding it again (decoding is one-to-one for both
// UTF-8 and ISO 8859-1, so equal bytes mean equal texts).
struct NameList {
    // Bound to a list inside the record being filled, so that record must outlive this object.
    // `raw` grows in step with it: entry i of both stands for the same text.
    QStringList& names;
    std::vector<std::string> raw{};

    void appendUnique(std::string_view text, const TextScan::Encoding& encoding)
    {
        // The limit is tested before the search for duplicates, so a full list costs nothing more
        // per line, and a new text is compared with at most 19 earlier ones.
        if (text.empty() || raw.size() >= std::size_t(maxListedNames))
            return;
        for (const std::string& existing : raw)
            if (existing == text)
                return;
        raw.emplace_back(text);
        names.append(TextScan::decode(text, encoding));
    }
};

bool isAsciiWhiteSpace(char c)
{
    // The range from tab to carriage return takes in the line feed, so the '\r' left by CRLF line
    // ends is trimmed too.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Pieces of a face line's rest separated by spaces, empty pieces dropped.
int pieceCount(std::string_view rest, int enough)
{
    int count = 0;
    bool inPiece = false;
    for (const char c : rest) {
        if (c == ' ') {
            inPiece = false;
        } else if (!inPiece) {
            inPiece = true;
            // A piece is counted at its first byte and the scan stops at `enough`, so a face with
            // hundreds of corners costs no more than one with four. The result is therefore capped
            // at `enough`.
            if (++count >= enough)
                break;
        }
    }
    return count;
}

} // namespace

std::optional<OBJDetails> read(QByteArrayView content)
{
    if (content.size() > maxByteCount)
        return std::nullopt;
    const TextScan::Encoding encoding(std::string_view(content.data(), std::size_t(content.size())));
    OBJDetails details;
    NameList objects{details.objectNames};
    NameList groups{details.groupNames};
    NameList materials{details.materialNames};
    NameList libraries{details.materialLibraries};
    NameList comments{details.comments};

    const char* p = content.data();
    const char* const end = p + content.size();
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        // A last line without a line feed runs to the end of the content.
        if (!lineEnd)
            lineEnd = end;
        std::string_view line(p, std::size_t(lineEnd - p));
        p = lineEnd + 1;

        // Trimming: ASCII white space on the fast path; a non-ASCII byte at either end
        // takes the Unicode-aware road (a no-break space, a line separator...).
        while (!line.empty() && isAsciiWhiteSpace(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && isAsciiWhiteSpace(line.back()))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (static_cast<unsigned char>(line.front()) >= 0x80 || static_cast<unsigned char>(line.back()) >= 0x80) {
            // This can empty a line the ASCII loops left standing, such as one holding only
            // no-break spaces, hence the second test.
            line = TextScan::trimmed(line, encoding);
            if (line.empty())
                continue;
        }

        // Only the first space cuts, so names keep their inner spaces: "usemtl Red Plastic" gives
        // "usemtl" and "Red Plastic". Without a space the whole line is the keyword and the rest
        // is empty, which appendUnique ignores.
        const std::size_t space = line.find(' ');
        const std::string_view keyword = line.substr(0, space);
        const std::string_view rest =
            space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        // Sorting by keyword length first lets other keywords drop out without a string
        // comparison.
        switch (keyword.size()) {
        case 1:
            switch (keyword.front()) {
            case 'v':
                ++details.vertexCount;
                break;
            case 'f':
                ++details.faceCount;
                // "f 1 2 3 4" raises both face counters, "f 1 2 3" only the first.
                if (pieceCount(TextScan::trimmedHorizontal(rest, encoding), 4) >= 4)
                    ++details.polygonFaceCount;
                break;
            case 'o':
                objects.appendUnique(TextScan::trimmedHorizontal(rest, encoding), encoding);
                break;
            case 'g':
                groups.appendUnique(TextScan::trimmedHorizontal(rest, encoding), encoding);
                break;
            case '#':
                comments.appendUnique(TextScan::trimmedHorizontal(rest, encoding), encoding);
                break;
            }
            break;
        case 2:
            if (keyword == "vt"sv)
                ++details.textureCoordinateCount;
            else if (keyword == "vn"sv)
                ++details.normalCount;
            break;
        case 6:
            if (keyword == "usemtl"sv)
                materials.appendUnique(TextScan::trimmedHorizontal(rest, encoding), encoding);
            else if (keyword == "mtllib"sv)
                libraries.appendUnique(TextScan::trimmedHorizontal(rest, encoding), encoding);
            break;
        }
    }
    if (details.vertexCount < 1 && details.faceCount < 1)
        return std::nullopt;
    return details;
}

} // namespace OBJDetailsReader
