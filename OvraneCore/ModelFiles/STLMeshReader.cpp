#include "ModelFiles/STLMeshReader.h"

#include "Files/MappedFile.h"
#include "Geometry/MeshInspector.h"
#include "Geometry/ModelLoadingLimits.h"
#include "Memory/LargeBuffer.h"
#include "Text/NumberText.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace STLMeshReader {

namespace {

constexpr std::size_t headerSize = 80;
constexpr std::size_t recordSize = 50;
constexpr std::int64_t pollPeriod = 65'536;
constexpr std::size_t floatsPerTriangle = 9;
constexpr std::size_t maximumFloats = std::size_t(ModelLoadingLimits::maximumTriangleCount) * floatsPerTriangle;

std::string_view textOf(std::span<const std::byte> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool isSevenBit(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 127; });
}

bool isSpaceOrNewline(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Records are handled in blocks that stay in cache: their corners are gathered in a small
// buffer and appended to the vertices (whose room is reserved) in one copy, so that the large
// buffer is written once, with no zeroing pass before it.
constexpr std::size_t blockRecordCount = 1024;
// The file is read a few blocks at a time: fewer calls, still well within the cache.
constexpr std::size_t readRecordCount = 4 * blockRecordCount;

void appendCorners(const std::byte* records, std::size_t count, Vertices& vertices)
{
    float corners[blockRecordCount * floatsPerTriangle];
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(blockRecordCount, count - done);
        const std::byte* record = records + done * recordSize + 12;
        for (std::size_t i = 0; i < n; ++i, record += recordSize)
            std::memcpy(corners + i * floatsPerTriangle, record, 36);
        vertices.insert(vertices.end(), corners, corners + n * floatsPerTriangle);
        done += n;
    }
}

// Whether records first up to last hold a multiple of the poll period.
bool isPollDue(std::uint64_t first, std::uint64_t last) { return first == 0 || (last - 1) / pollPeriod > (first - 1) / pollPeriod; }

} // namespace

Reading binaryVertices(std::span<const std::byte> bytes, bool requiresExactSize, const CancellationToken& cancellation)
{
    if (bytes.size() < headerSize + 4)
        return std::optional<Vertices>{};
    std::uint32_t declared;
    std::memcpy(&declared, bytes.data() + headerSize, 4);
    if (requiresExactSize && (declared == 0 || bytes.size() != headerSize + 4 + recordSize * std::uint64_t(declared)))
        return std::optional<Vertices>{};
    const std::uint64_t present = (bytes.size() - headerSize - 4) / recordSize;
    const std::uint64_t n = std::min<std::uint64_t>(declared, present);
    if (n == 0)
        return std::optional<Vertices>{};
    if (std::int64_t(n) > ModelLoadingLimits::maximumTriangleCount)
        return fail(SceneLoadingError::tooLarge());
    Vertices vertices;
    LargeBuffer::reserve(vertices, n * floatsPerTriangle);
    const std::byte* records = bytes.data() + headerSize + 4;
    for (std::uint64_t first = 0; first < n; first += blockRecordCount) {
        const std::uint64_t last = std::min<std::uint64_t>(first + blockRecordCount, n);
        if (isPollDue(first, last) && cancellation.isCancelled())
            return fail(SceneLoadingError::cancelled());
        appendCorners(records + first * recordSize, std::size_t(last - first), vertices);
    }
    return std::optional<Vertices>(std::move(vertices));
}

Reading asciiVertices(std::span<const std::byte> bytes, const CancellationToken& cancellation)
{
    const std::string_view text = textOf(bytes);
    std::string_view prefix = text.substr(0, 512);
    if (!isSevenBit(prefix))
        return std::optional<Vertices>{};
    while (!prefix.empty() && isSpaceOrNewline(prefix.front()))
        prefix.remove_prefix(1);
    if (prefix.size() < 5)
        return std::optional<Vertices>{};
    for (std::size_t i = 0; i < 5; ++i)
        if (char(std::tolower(static_cast<unsigned char>(prefix[i]))) != "solid"[i])
            return std::optional<Vertices>{};

    Vertices output;
    // Room for the usual 20 bytes of text or more per coordinate. The room left unwritten at the
    // end is never touched, so it takes no resident memory and is not shrunk away (that would copy it all).
    LargeBuffer::reserve(output, std::min(text.size() / 20, maximumFloats));
    float facet[floatsPerTriangle];
    std::size_t facetSize = 0;
    std::int64_t lineNumber = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const char* start = text.data() + position;
        const void* feed = std::memchr(start, '\n', text.size() - position);
        const std::size_t end = feed ? std::size_t(static_cast<const char*>(feed) - text.data()) : text.size();
        std::string_view line(start, end - position);
        position = end + 1;
        if (++lineNumber % pollPeriod == 0 && cancellation.isCancelled())
            return fail(SceneLoadingError::cancelled());

        std::size_t skip = 0;
        while (skip < line.size() && (line[skip] == ' ' || line[skip] == '\t'))
            ++skip;
        const std::string_view rest = line.substr(skip);
        if (rest.starts_with("vertex")) {
            // Tokens at spaces, tabs and carriage returns; the first is the keyword.
            std::string_view tokens[4];
            int count = 0;
            std::size_t i = 0;
            while (i < rest.size() && count < 4) {
                while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\r'))
                    ++i;
                const std::size_t from = i;
                while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t' && rest[i] != '\r')
                    ++i;
                if (i > from)
                    tokens[count++] = rest.substr(from, i - from);
            }
            if (count < 4)
                continue;
            float xyz[3];
            bool valid = true;
            for (int k = 0; k < 3 && valid; ++k)
                valid = NumberText::parseFloat(tokens[k + 1], xyz[k]) == tokens[k + 1].size();
            if (!valid)
                continue;
            if (facetSize >= floatsPerTriangle)
                facetSize = 0;
            std::copy(xyz, xyz + 3, facet + facetSize);
            facetSize += 3;
        } else if (rest.starts_with("endfacet")) {
            if (facetSize == floatsPerTriangle) {
                if (output.size() + floatsPerTriangle > maximumFloats)
                    return fail(SceneLoadingError::tooLarge());
                output.insert(output.end(), facet, facet + floatsPerTriangle);
            }
            facetSize = 0;
        }
    }
    if (output.empty())
        return std::optional<Vertices>{};
    return std::optional<Vertices>(std::move(output));
}

Result<std::pair<STLFileReport::Encoding, Vertices>, SceneLoadingError> readVertices(std::span<const std::byte> bytes,
                                                                                    const CancellationToken& cancellation)
{
    using Encoding = STLFileReport::Encoding;
    struct Attempt {
        Encoding encoding;
        int kind; // 0 strict binary, 1 ASCII, 2 lenient binary
    };
    for (const Attempt attempt : {Attempt{Encoding::binary, 0}, Attempt{Encoding::ascii, 1}, Attempt{Encoding::binary, 2}}) {
        Reading reading = attempt.kind == 1 ? asciiVertices(bytes, cancellation)
                                            : binaryVertices(bytes, attempt.kind == 0, cancellation);
        if (!reading)
            return fail(reading.error());
        if (reading.value())
            return std::pair{attempt.encoding, std::move(*reading.value())};
    }
    return fail(SceneLoadingError::unreadable(QStringLiteral("STL")));
}

std::shared_ptr<SceneGeometry> makeGeometry(Vertices&& vertices)
{
    const std::size_t vectorCount = vertices.size() / 3;
    const std::size_t triangleCount = vertices.size() / floatsPerTriangle;
    auto source = GeometrySource::make(GeometrySource::Semantic::vertex, GeometryBuffer::adopt(std::move(vertices)),
                                       std::int64_t(vectorCount), 3, true, 4, 0, 12);
    return std::make_shared<SceneGeometry>(std::vector{std::move(source)},
                                           std::vector{GeometryElement::makeSequentialTriangles(std::int64_t(triangleCount))});
}

namespace {

struct LoadedFile {
    STLFileReport::Encoding encoding;
    std::shared_ptr<SceneNode> node;
    QByteArray prefix; // the file's first 512 bytes: its header or its first line
};

constexpr std::size_t prefixSize = 512;

class Descriptor {
public:
    explicit Descriptor(const QString& path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

    // Reads exactly size bytes at offset, or fails.
    bool readAt(std::uint64_t offset, void* buffer, std::size_t size) const
    {
        auto* out = static_cast<char*>(buffer);
        while (size > 0) {
            const ssize_t n = ::pread(m_fd, out, size, off_t(offset));
            if (n <= 0)
                return false;
            out += n;
            offset += std::uint64_t(n);
            size -= std::size_t(n);
        }
        return true;
    }

private:
    int m_fd;
};

// A file of the exact size of its declared binary records (the strict reading, which comes
// first) is read in blocks into a buffer in cache rather than mapped: the bytes are copied
// once by the system and once into the vertices, with no page of the file faulted in.
// None when the file is not such a file; it is then read from its mapping.
std::optional<Result<LoadedFile, SceneLoadingError>> loadExactBinary(const QString& path, const CancellationToken& cancellation)
{
    Descriptor file(path);
    struct stat status;
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const auto size = std::uint64_t(status.st_size);
    if (size < headerSize + 4)
        return std::nullopt;
    QByteArray prefix(qsizetype(std::min<std::uint64_t>(size, prefixSize)), Qt::Uninitialized);
    if (!file.readAt(0, prefix.data(), std::size_t(prefix.size())))
        return std::nullopt;
    std::uint32_t declared;
    std::memcpy(&declared, prefix.constData() + headerSize, 4);
    if (declared == 0 || size != headerSize + 4 + recordSize * std::uint64_t(declared))
        return std::nullopt;
    if (std::int64_t(declared) > ModelLoadingLimits::maximumTriangleCount)
        return fail(SceneLoadingError::tooLarge());
    Vertices vertices;
    LargeBuffer::reserve(vertices, std::size_t(declared) * floatsPerTriangle);
    std::vector<std::byte> block(readRecordCount * recordSize);
    for (std::uint64_t first = 0; first < declared; first += readRecordCount) {
        const std::uint64_t last = std::min<std::uint64_t>(first + readRecordCount, declared);
        if (isPollDue(first, last) && cancellation.isCancelled())
            return fail(SceneLoadingError::cancelled());
        if (!file.readAt(headerSize + 4 + first * recordSize, block.data(), std::size_t(last - first) * recordSize))
            return std::nullopt; // changed under us: the mapped reading decides
        appendCorners(block.data(), std::size_t(last - first), vertices);
    }
    return LoadedFile{STLFileReport::Encoding::binary, SceneNode::make(makeGeometry(std::move(vertices))), std::move(prefix)};
}

Result<LoadedFile, SceneLoadingError> load(const QString& path, const CancellationToken& cancellation)
{
    if (auto size = ModelLoadingLimits::checkFileSize(path, ModelLoadingLimits::maximumFileSize, QStringLiteral("STL")); !size)
        return fail(size.error());
    if (auto exact = loadExactBinary(path, cancellation))
        return std::move(*exact);
    auto file = MappedFile::open(path, std::uint64_t(ModelLoadingLimits::maximumFileSize));
    if (!file) {
        if (file.error().kind == FileError::Kind::tooLarge)
            return fail(SceneLoadingError::tooLarge());
        return fail(SceneLoadingError::unreadable(QStringLiteral("STL")));
    }
    auto read = readVertices(file->bytes(), cancellation);
    if (!read)
        return fail(read.error());
    auto node = SceneNode::make(makeGeometry(std::move(read->second)));
    const auto bytes = file->bytes().first(std::min(file->size(), prefixSize));
    return LoadedFile{read->first, std::move(node), QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))};
}

} // namespace

Result<std::shared_ptr<SceneNode>, SceneLoadingError> loadNode(const QString& path, const CancellationToken& cancellation)
{
    auto loaded = load(path, cancellation);
    if (!loaded)
        return fail(loaded.error());
    return std::move(loaded->node);
}

Result<STLFileReport, SceneLoadingError> report(const QString& path, const CancellationToken& cancellation)
{
    auto loaded = load(path, cancellation);
    if (!loaded)
        return fail(loaded.error());
    auto inspection = MeshInspector::inspect(*loaded->node, MeshInspector::withTopology, cancellation);
    if (!inspection)
        return fail(SceneLoadingError::cancelled());
    STLFileReport result;
    result.encoding = loaded->encoding;
    result.inspection = std::move(inspection.value());
    const auto bytes = std::as_bytes(std::span(loaded->prefix.constData(), std::size_t(loaded->prefix.size())));
    if (result.encoding == STLFileReport::Encoding::binary)
        result.header = headerText(bytes.first(std::min(bytes.size(), headerSize)));
    else
        result.solidName = solidName(bytes);
    return result;
}

std::optional<QString> headerText(std::span<const std::byte> header)
{
    QByteArray kept;
    kept.reserve(qsizetype(header.size()));
    for (const std::byte b : header.first(std::min(header.size(), headerSize))) {
        const auto c = std::to_integer<unsigned char>(b);
        if (c == 0)
            break;
        if (c >= 32 && c != 127)
            kept.append(char(c));
    }
    const QString text = QString::fromUtf8(kept).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> solidName(std::span<const std::byte> bytes)
{
    const std::string_view prefix = textOf(bytes).substr(0, 512);
    if (!isSevenBit(prefix))
        return std::nullopt;
    std::size_t start = 0;
    auto isLineBreak = [](char c) { return c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (start < prefix.size() && isLineBreak(prefix[start]))
        ++start;
    std::size_t end = start;
    while (end < prefix.size() && !isLineBreak(prefix[end]))
        ++end;
    if (end == start)
        return std::nullopt;
    const QString line = QString::fromLatin1(prefix.data() + start, qsizetype(end - start));
    QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.first().toLower() != QLatin1String("solid"))
        return std::nullopt;
    words.removeFirst();
    const QString name = words.join(QLatin1Char(' '));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace STLMeshReader
