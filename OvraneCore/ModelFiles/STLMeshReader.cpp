#include "ModelFiles/STLMeshReader.h"

#include "Concurrency/ParallelFor.h"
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
#include <atomic>
#include <cstring>
#include <string_view>
#include <utility>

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

// The records are copied in parts of this many, in parallel: each part's corners go straight to
// their place in the vertices, which are sized first (and not zeroed: see LargeBuffer).
constexpr std::size_t partRecordCount = 65'536;
// The file is read a few thousand records at a time: fewer calls, still well within the cache.
constexpr std::size_t readRecordCount = 4096;

void copyCorners(const std::byte* records, std::size_t count, float* corners)
{
    const std::byte* record = records + 12;
    for (std::size_t i = 0; i < count; ++i, record += recordSize)
        std::memcpy(corners + i * floatsPerTriangle, record, 36);
}

// Whether records first up to last hold a multiple of the poll period.
bool isPollDue(std::uint64_t first, std::uint64_t last) { return first == 0 || (last - 1) / pollPeriod > (first - 1) / pollPeriod; }

enum class PartEnd { read, cancelled, tooLarge, failed };

// Runs copy(first, last, worker) for the parts of n records on several threads, polling the
// cancellation as each part starts; how the parts ended (the first that did not end well).
template <class Copy>
PartEnd copyInParts(std::uint64_t n, const CancellationToken& cancellation, Copy&& copy)
{
    const auto partCount = std::size_t((n + partRecordCount - 1) / partRecordCount);
    std::atomic<int> end{int(PartEnd::read)};
    ParallelFor::run(partCount, [&](std::size_t part, std::size_t worker) {
        if (end.load(std::memory_order_relaxed) != int(PartEnd::read))
            return;
        const std::uint64_t first = part * partRecordCount, last = std::min<std::uint64_t>(first + partRecordCount, n);
        if (isPollDue(first, last) && cancellation.isCancelled()) {
            end.store(int(PartEnd::cancelled), std::memory_order_relaxed);
            return;
        }
        if (!copy(first, last, worker))
            end.store(int(PartEnd::failed), std::memory_order_relaxed);
    });
    return PartEnd(end.load());
}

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
    vertices.resize(n * floatsPerTriangle);
    const std::byte* records = bytes.data() + headerSize + 4;
    const PartEnd end = copyInParts(n, cancellation, [&](std::uint64_t first, std::uint64_t last, std::size_t) {
        copyCorners(records + first * recordSize, std::size_t(last - first), vertices.data() + first * floatsPerTriangle);
        return true;
    });
    if (end == PartEnd::cancelled)
        return fail(SceneLoadingError::cancelled());
    return std::optional<Vertices>(std::move(vertices));
}

namespace {

// A part of an ASCII file is at least this large: smaller parts cost more in threads and
// copies than their reading in parallel saves.
constexpr std::size_t asciiPartBytes = std::size_t(4) << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isTokenSeparator(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The line's text after its leading spaces and tabs.
std::string_view indentedText(std::string_view line)
{
    std::size_t skip = 0;
    while (skip < line.size() && isBlank(line[skip]))
        ++skip;
    return line.substr(skip);
}

// Where the lines of text that follow from (a line start) first include an "endfacet" line:
// the start of the line after it, or text.size() when there is none before limit.
std::size_t afterNextEndFacet(std::string_view text, std::size_t from, std::size_t limit)
{
    while (from < limit) {
        const void* feed = std::memchr(text.data() + from, '\n', text.size() - from);
        const std::size_t end = feed ? std::size_t(static_cast<const char*>(feed) - text.data()) : text.size();
        if (indentedText(text.substr(from, end - from)).starts_with("endfacet"))
            return std::min(end + 1, text.size());
        from = end + 1;
    }
    return text.size();
}

// Cuts text into at most partLimit parts of about partBytes (at least), each ending just after
// an "endfacet" line: no facet is open where a part starts, so each reads on its own exactly as
// the whole text read in one pass would. The cuts, text.size() last.
std::vector<std::size_t> cutsAfterFacets(std::string_view text, std::size_t partBytes, std::size_t partLimit)
{
    partBytes = std::max(partBytes, text.size() / partLimit + 1); // the parts cover the text evenly
    std::vector<std::size_t> cuts;
    std::size_t position = 0;
    while (position < text.size() && cuts.size() + 1 < partLimit) {
        std::size_t nominal = position + partBytes;
        if (nominal >= text.size())
            break;
        const void* feed = std::memchr(text.data() + nominal, '\n', text.size() - nominal);
        if (!feed)
            break;
        position = afterNextEndFacet(text, std::size_t(static_cast<const char*>(feed) - text.data()) + 1, text.size());
        if (position >= text.size())
            break;
        cuts.push_back(position);
    }
    cuts.push_back(text.size());
    return cuts;
}

// Reads the facets of lines that start with no facet open, appending three corners for each
// "endfacet" that closes exactly three valid vertex lines.
PartEnd readFacets(std::string_view text, Vertices& output, const CancellationToken& cancellation)
{
    float facet[floatsPerTriangle];
    std::size_t facetSize = 0;
    std::int64_t lineNumber = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    auto nextLine = [end](const char* from) {
        const void* feed = std::memchr(from, '\n', std::size_t(end - from));
        return feed ? static_cast<const char*>(feed) + 1 : end;
    };
    auto isTokenEnd = [end](const char* at) { return at == end || isTokenSeparator(*at) || *at == '\n'; };
    while (p < end) {
        if (++lineNumber % pollPeriod == 0 && cancellation.isCancelled())
            return PartEnd::cancelled;
        while (p < end && isBlank(*p))
            ++p;
        const auto left = std::size_t(end - p);
        if (left >= 6 && std::memcmp(p, "vertex", 6) == 0) {
            // Tokens at spaces, tabs and carriage returns, within the line; the first is the
            // keyword, the next three must each be a whole number. Each is read where it starts:
            // a number never takes in a separator, so it is whole when a separator, the line's
            // end or the text's end follows it.
            const char* q = p + 6;
            while (!isTokenEnd(q))
                ++q;
            float xyz[3];
            int k = 0;
            for (; k < 3; ++k) {
                while (q < end && isTokenSeparator(*q))
                    ++q;
                if (isTokenEnd(q))
                    break;
                const std::size_t read = NumberText::parseFloat(std::string_view(q, std::size_t(end - q)), xyz[k]);
                if (read == 0 || !isTokenEnd(q + read))
                    break;
                q += read;
            }
            p = nextLine(q);
            if (k < 3)
                continue;
            if (facetSize >= floatsPerTriangle)
                facetSize = 0;
            std::copy(xyz, xyz + 3, facet + facetSize);
            facetSize += 3;
            continue;
        }
        if (left >= 8 && std::memcmp(p, "endfacet", 8) == 0) {
            if (facetSize == floatsPerTriangle) {
                if (output.size() + floatsPerTriangle > maximumFloats)
                    return PartEnd::tooLarge;
                output.insert(output.end(), facet, facet + floatsPerTriangle);
            }
            facetSize = 0;
        }
        p = nextLine(p);
    }
    return PartEnd::read;
}

// The most corner coordinates a text of the given size can hold: a facet takes three vertex
// lines of 13 bytes at least ("vertex 0 0 0\n") and an "endfacet" of 8, so at most 9 floats
// per 47 bytes. Room reserved to this bound is never outgrown (no copy while reading), and
// what stays unwritten is address space only (LargeBuffer::map).
std::size_t floatBound(std::size_t bytes) { return std::min(bytes / 5 + floatsPerTriangle, maximumFloats + floatsPerTriangle); }

} // namespace

Reading asciiVertices(std::span<const std::byte> bytes, const CancellationToken& cancellation)
{
    return asciiVertices(bytes, asciiPartBytes, cancellation);
}

Reading asciiVertices(std::span<const std::byte> bytes, std::size_t partBytes, const CancellationToken& cancellation)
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

    // Parts are read in parallel, each into vertices of its own; the first part's vertices have
    // room for the whole text's, so the others are appended to them without moving them.
    const std::vector<std::size_t> cuts = cutsAfterFacets(text, std::max<std::size_t>(partBytes, 1),
                                                          4 * ParallelFor::hardwareWorkerCount());
    std::vector<Vertices> parts(cuts.size());
    std::vector<PartEnd> ends(cuts.size(), PartEnd::read);
    ParallelFor::run(cuts.size(), [&](std::size_t part, std::size_t) {
        const std::size_t from = part == 0 ? 0 : cuts[part - 1];
        const std::string_view partText = text.substr(from, cuts[part] - from);
        LargeBuffer::reserve(parts[part], floatBound(part == 0 ? text.size() : partText.size()));
        ends[part] = readFacets(partText, parts[part], cancellation);
    });
    if (std::find(ends.begin(), ends.end(), PartEnd::cancelled) != ends.end())
        return fail(SceneLoadingError::cancelled());
    std::size_t total = 0;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        total += parts[part].size();
        if (ends[part] == PartEnd::tooLarge || total > maximumFloats)
            return fail(SceneLoadingError::tooLarge());
    }
    if (total == 0)
        return std::optional<Vertices>{};
    // The other parts are copied after the first's corners, side by side.
    std::vector<std::size_t> offsets(parts.size(), parts.front().size());
    for (std::size_t part = 1; part + 1 < parts.size(); ++part)
        offsets[part + 1] = offsets[part] + parts[part].size();
    Vertices output = std::move(parts.front());
    output.resize(total);
    ParallelFor::run(parts.size() - 1, [&](std::size_t part, std::size_t) {
        std::copy(parts[part + 1].begin(), parts[part + 1].end(), output.begin() + std::ptrdiff_t(offsets[part + 1]));
    });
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
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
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
// first): its descriptor, record count and first bytes. None when the file is not such a file
// (it is then read from its mapping); tooLarge above the triangle limit.
struct ExactBinaryFile {
    Descriptor file;
    std::uint32_t declared;
    QByteArray prefix;
};

std::optional<Result<ExactBinaryFile, SceneLoadingError>> openExactBinary(const QString& path)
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
    return ExactBinaryFile{std::move(file), declared, std::move(prefix)};
}

// Reads records first up to last of such a file in blocks into a buffer in cache, handing each
// block to use(records, count): the bytes are copied once by the system, with no page of the
// file faulted in. False when a read fails (the file changed under us).
template <class Use>
bool readRecords(const ExactBinaryFile& exact, std::uint64_t first, std::uint64_t last, std::vector<std::byte>& block, Use&& use)
{
    block.resize(readRecordCount * recordSize);
    for (std::uint64_t from = first; from < last; from += readRecordCount) {
        const std::size_t count = std::size_t(std::min<std::uint64_t>(readRecordCount, last - from));
        if (!exact.file.readAt(headerSize + 4 + from * recordSize, block.data(), count * recordSize))
            return false;
        use(block.data(), count, from);
    }
    return true;
}

// Such a file's corners, read in blocks. None when the file is not such a file or changed under
// us: the mapped reading decides.
std::optional<Result<LoadedFile, SceneLoadingError>> loadExactBinary(const QString& path, const CancellationToken& cancellation)
{
    auto opened = openExactBinary(path);
    if (!opened)
        return std::nullopt;
    if (!*opened)
        return fail(opened->error());
    ExactBinaryFile& exact = opened->value();
    Vertices vertices;
    vertices.resize(std::size_t(exact.declared) * floatsPerTriangle);
    std::vector<std::vector<std::byte>> blocks(ParallelFor::hardwareWorkerCount()); // one per worker
    const PartEnd end = copyInParts(exact.declared, cancellation, [&](std::uint64_t first, std::uint64_t last, std::size_t worker) {
        return readRecords(exact, first, last, blocks[worker], [&](const std::byte* records, std::size_t count, std::uint64_t from) {
            copyCorners(records, count, vertices.data() + from * floatsPerTriangle);
        });
    });
    if (end == PartEnd::cancelled)
        return fail(SceneLoadingError::cancelled());
    if (end == PartEnd::failed)
        return std::nullopt;
    return LoadedFile{STLFileReport::Encoding::binary, SceneNode::make(makeGeometry(std::move(vertices))), std::move(exact.prefix)};
}

// The report of such a file, its records read in blocks straight into the inspection: its
// corners are never held. None when the file is not such a file or the inspection needs the
// node (see MeshInspector::inspectRead).
std::optional<Result<STLFileReport, SceneLoadingError>> reportExactBinary(const QString& path, const CancellationToken& cancellation)
{
    auto opened = openExactBinary(path);
    if (!opened)
        return std::nullopt;
    if (!*opened)
        return fail(opened->error());
    const ExactBinaryFile& exact = opened->value();
    std::vector<std::vector<std::byte>> blocks(ParallelFor::hardwareWorkerCount()); // one per worker
    const auto inspection = MeshInspector::inspectRead(
        exact.declared,
        [&](std::int64_t first, std::int64_t last, std::size_t worker, const MeshInspector::TriangleTake& take) {
            return readRecords(exact, std::uint64_t(first), std::uint64_t(last), blocks[worker],
                               [&](const std::byte* records, std::size_t count, std::uint64_t) { take(records + 12, count, recordSize); });
        },
        cancellation);
    if (!inspection)
        return fail(SceneLoadingError::cancelled());
    if (!*inspection)
        return std::nullopt;
    STLFileReport result;
    result.encoding = STLFileReport::Encoding::binary;
    result.inspection = std::move(**inspection);
    const auto bytes = std::as_bytes(std::span(exact.prefix.constData(), std::size_t(exact.prefix.size())));
    result.header = headerText(bytes.first(std::min(bytes.size(), headerSize)));
    return result;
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
    if (auto size = ModelLoadingLimits::checkFileSize(path, ModelLoadingLimits::maximumFileSize, QStringLiteral("STL")); !size)
        return fail(size.error());
    if (auto read = reportExactBinary(path, cancellation))
        return std::move(*read);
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
