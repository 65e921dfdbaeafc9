#include "ModelIO/ModelImporter.h"

#include "Files/MappedFile.h"
#include "ModelIO/ImportWorker.h"
#include "ModelIO/AssimpSceneConversion.h"
#include "ModelIO/ModelIOCapabilities.h"
#include "ModelIO/UsdPackageReader.h"
#include "ModelIO/UsdaReader.h"

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>
#include <unordered_map>
#include <new>
#include <string_view>

namespace {

// Lets the library stop a long read when the caller cancels.
class CancellationProgress final : public Assimp::ProgressHandler {
public:
    explicit CancellationProgress(CancellationToken token) : m_token(std::move(token)) {}
    bool Update(float) override { return !m_token.isCancelled(); }

private:
    CancellationToken m_token;
};

enum class Reader { library, usdPackage, usdLayer, none };

Reader readerFor(const QString& extension)
{
    const QString lower = extension.toLower();
    if (!ModelIOCapabilities::canImportFileExtension(lower))
        return Reader::none;
    if (lower == QLatin1String("usdz"))
        return Reader::usdPackage;
    if (lower == QLatin1String("usda") || lower == QLatin1String("usd"))
        return Reader::usdLayer;
    return Reader::library;
}

ModelIOError error(ModelIOError::Kind kind, const QString& path, const QString& detail = {})
{
    return {kind, path, detail};
}

void configure(Assimp::Importer& importer, const CancellationToken& cancellation)
{
    // The file's own up axis stays: nothing is rotated to make y point up.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
    // Nodes are named by their names, not their identifiers.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_USE_COLLADA_NAMES, true);
    // A file without meshes stays without geometry: no stand-in mesh drawn from its bones.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    importer.SetProgressHandler(new CancellationProgress(cancellation));
}

// The importer library's PLY reader loops for ever on a header that never ends: a PLY file
// goes to it only when it starts with "ply" and its header line "end_header" comes within
// the first mebibyte (as the header reader of the format details requires too).
bool hasCompletePLYHeader(std::span<const std::byte> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 1 << 20));
    if (text.substr(0, 3) != "ply" || text.size() < 4 || (text[3] != '\n' && text[3] != '\r'))
        return false;
    for (std::size_t at = text.find("end_header"); at != std::string_view::npos; at = text.find("end_header", at + 1)) {
        const bool lineStart = at > 0 && (text[at - 1] == '\n' || text[at - 1] == '\r');
        const std::size_t end = at + 10;
        if (lineStart && end < text.size() && (text[end] == '\n' || text[end] == '\r'))
            return true;
    }
    return false;
}

// The importer library's COLLADA reader loops for ever on a character that is no part of a
// number inside a list of numbers (<p>, <vcount>, <v>, <h>, <int_array>, <float_array>): a
// COLLADA file goes to it only when those lists hold nothing but digits, signs, points,
// exponents and white space.
bool hasNumericColladaLists(std::span<const std::byte> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto isNameCharacter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        std::size_t end = ++at;
        while (end < text.size() && isNameCharacter(text[end]))
            ++end;
        const std::string_view name = text.substr(at, end - at);
        const bool integers = name == "p" || name == "vcount" || name == "v" || name == "h" || name == "int_array";
        if (!integers && name != "float_array")
            continue;
        const std::size_t close = text.find('>', end);
        if (close == std::string_view::npos)
            return true; // the reader refuses the unfinished tag itself
        if (text[close - 1] == '/')
            continue;
        const std::size_t stop = std::min(text.find('<', close + 1), text.size());
        for (std::size_t i = close + 1; i < stop; ++i) {
            const char c = text[i];
            const bool allowed = (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '-' ||
                                 c == '+' || (!integers && (c == '.' || c == 'e' || c == 'E'));
            if (!allowed)
                return false;
        }
        at = stop;
    }
    return true;
}

// The value of the attribute `name` inside the tag text `tag` (between '<' and '>'), or nothing.
std::optional<std::string_view> attributeValue(std::string_view tag, std::string_view name)
{
    for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        const bool startsWord = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
        std::size_t i = at + name.size();
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
            ++i;
        if (!startsWord || i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
            ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
            return std::nullopt;
        const std::size_t end = tag.find(tag[i], i + 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        return tag.substr(i + 1, end - i - 1);
    }
    return std::nullopt;
}

// The unsigned number an attribute holds; nothing when it is absent, and `invalid` when it holds
// anything else than digits.
constexpr std::uint64_t invalidCount = std::numeric_limits<std::uint64_t>::max();
std::optional<std::uint64_t> countAttribute(std::string_view tag, std::string_view name)
{
    const auto text = attributeValue(tag, name);
    if (!text)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, failure] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (failure != std::errc() || end != text->data() + text->size())
        return invalidCount;
    return value;
}

// The importer library's COLLADA reader takes an accessor's count, stride and offset at their
// word and reads its source array at every place they name, past the end of the array when
// they name more values than it holds (different garbage at each run, or a crash). A COLLADA
// file goes to it only when every accessor that names an array of the document asks for no
// more values than that array's declared count; the reader itself refuses an array whose text
// holds fewer values than its count.
bool hasAccessorsWithinTheirArrays(std::span<const std::byte> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto tagNamed = [&](std::size_t at, std::string_view& tagName) -> std::string_view {
        std::size_t end = at + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        tagName = text.substr(at + 1, end - at - 1);
        const std::size_t close = text.find('>', end);
        return text.substr(end, (close == std::string_view::npos ? text.size() : close) - end);
    };
    std::unordered_map<std::string_view, std::uint64_t> arrayCounts;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        std::string_view name;
        const std::string_view tag = tagNamed(at, name);
        if (name.size() < 6 || name.substr(name.size() - 6) != "_array")
            continue;
        const auto id = attributeValue(tag, "id");
        const auto count = countAttribute(tag, "count");
        if (id && count)
            arrayCounts[*id] = *count;
    }
    for (std::size_t at = text.find("<accessor"); at != std::string_view::npos; at = text.find("<accessor", at + 1)) {
        std::string_view name;
        const std::string_view tag = tagNamed(at, name);
        if (name != "accessor")
            continue;
        const auto source = attributeValue(tag, "source");
        if (!source || source->empty() || source->front() != '#')
            continue; // an array outside the document: the reader resolves none
        const auto array = arrayCounts.find(source->substr(1));
        if (array == arrayCounts.end())
            continue; // no such array: the reader refuses the accessor itself
        const std::uint64_t count = countAttribute(tag, "count").value_or(0);
        const std::uint64_t stride = countAttribute(tag, "stride").value_or(1);
        const std::uint64_t offset = countAttribute(tag, "offset").value_or(0);
        if (count == invalidCount || stride == invalidCount || offset == invalidCount || array->second == invalidCount)
            return false;
        if (count == 0)
            continue;
        // offset + count × stride ≤ the array's count, without overflow.
        if (offset > array->second || (stride != 0 && count > (array->second - offset) / stride))
            return false;
    }
    return true;
}

// The importer library's OFF reader allocates for the counts the header declares before it
// reads a vertex: an OFF file goes to it only when those counts can fit in the file, every
// vertex taking at least three numbers and their separators ("0 0 0\n") and every face at
// least its corner count and a separator. Counts that are not whole numbers ("1$", "4e9") are
// refused: the reader takes what digits they start with, so junk after them cannot hide a count.
bool hasOFFCountsThatFit(std::span<const std::byte> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t at = 0;
    const auto nextToken = [&]() -> std::string_view {
        for (;;) {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
                ++at;
            if (at >= text.size() || text[at] != '#')
                break;
            at = std::min(text.find('\n', at), text.size());
        }
        const std::size_t start = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])) && text[at] != '#')
            ++at;
        return text.substr(start, at - start);
    };
    std::string_view token = nextToken();
    // The keyword, with the prefixes of its variants (COFF, NOFF, STOFF, 4OFF…).
    if (token.size() >= 3) {
        const std::string_view tail = token.substr(token.size() - 3);
        if ((tail[0] == 'O' || tail[0] == 'o') && (tail[1] == 'F' || tail[1] == 'f') && (tail[2] == 'F' || tail[2] == 'f'))
            token = nextToken();
    }
    std::uint64_t counts[2] = {};
    for (std::uint64_t& count : counts) {
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), count);
        if (error != std::errc() || end != token.data() + token.size())
            return false;
        token = nextToken();
    }
    const std::uint64_t room = text.size() - std::min(at, text.size()) + 2;
    return counts[0] <= room / 6 && counts[1] <= room / 2 && counts[0] * 6 + counts[1] * 2 <= room;
}

bool isPLY(const QString& extension) { return extension.compare(QLatin1String("ply"), Qt::CaseInsensitive) == 0; }

bool isCollada(const QString& extension) { return extension.compare(QLatin1String("dae"), Qt::CaseInsensitive) == 0; }

bool isOFF(const QString& extension) { return extension.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0; }

// Whether the bytes pass the checks that keep the library's readers from never returning or
// allocating without end; made before a worker starts, so such a file costs no process.
bool passesReaderChecks(std::span<const std::byte> bytes, const QString& extension)
{
    if (isPLY(extension))
        return hasCompletePLYHeader(bytes);
    if (isCollada(extension))
        return hasNumericColladaLists(bytes) && hasAccessorsWithinTheirArrays(bytes);
    if (isOFF(extension))
        return hasOFFCountsThatFit(bytes);
    return true;
}

// The checks of a file on disk, for the formats that have some.
bool passesReaderChecks(const QString& path, const QString& extension, std::uint64_t maximumByteCount)
{
    if (!isPLY(extension) && !isCollada(extension) && !isOFF(extension))
        return true;
    const auto file = MappedFile::open(path, maximumByteCount);
    return file && passesReaderChecks(file->bytes(), extension);
}

// The read is followed by the validation on its own, and only a valid scene is triangulated:
// run together, the triangulation meets faces the validation would refuse (faces without
// indices, which stop the process on one of the library's assertions).
const aiScene* validatedAndTriangulated(Assimp::Importer& importer, const aiScene* scene, const CancellationToken& cancellation)
{
    if (!scene || AssimpSceneConversion::isPointCloud(*scene))
        return scene; // points alone: nothing to validate as faces, nothing to triangulate
    scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
    if (!scene || cancellation.isCancelled())
        return scene;
    return importer.ApplyPostProcessing(aiProcess_Triangulate);
}

// The scene of a finished library read, checked against the limits and converted.
Result<ModelAsset, ModelIOError> finish(const aiScene* scene, Assimp::Importer& importer, const QString& path,
                                        const QString& extension, const ModelImporter::Options& options)
{
    if (options.cancellation.isCancelled())
        return fail(error(ModelIOError::Kind::cancelled, path));
    // An incomplete scene is one without meshes: a scene without geometry, not a failure.
    if (!scene || !scene->mRootNode)
        return fail(error(ModelIOError::Kind::unreadable, path));
    if (AssimpSceneConversion::triangleCount(*scene) > options.maximumTriangleCount)
        return fail(error(ModelIOError::Kind::tooLarge, path));
    auto asset = AssimpSceneConversion::makeAsset(*scene, options.cancellation);
    importer.FreeScene();
    if (!asset)
        return fail(error(asset.error().kind, path));
    // The COLLADA reader puts the document's unit on the root (the visual scene, which has no
    // transform of its own): the model keeps the units it was written in.
    if (extension.compare(QLatin1String("dae"), Qt::CaseInsensitive) == 0)
        asset->root->setTransform(SceneMatrix::identity());
    return asset;
}

Result<ModelAsset, ModelIOError> readWithLibrary(const QString& path, const QString& extension,
                                                 const ModelImporter::Options& options)
{
    if (options.cancellation.isCancelled())
        return fail(error(ModelIOError::Kind::cancelled, path));
    try {
        Assimp::Importer importer;
        configure(importer, options.cancellation);
        const aiScene* scene = importer.ReadFile(QFile::encodeName(path).toStdString(), 0);
        return finish(validatedAndTriangulated(importer, scene, options.cancellation), importer, path, extension, options);
    } catch (const std::bad_alloc&) {
        return fail(error(ModelIOError::Kind::tooLarge, path));
    } catch (...) {
        return fail(error(ModelIOError::Kind::unreadable, path));
    }
}

// The library's reading of a file, in a worker process, once the file passed the checks.
Result<ModelAsset, ModelIOError> readInWorker(const QString& path, const QString& extension,
                                              const ModelImporter::Options& options)
{
    if (options.cancellation.isCancelled())
        return fail(error(ModelIOError::Kind::cancelled, path));
    if (!passesReaderChecks(path, extension, options.maximumByteCount))
        return fail(error(ModelIOError::Kind::unreadable, path));
    return ImportWorker::importFile(path, options);
}

Result<ModelAsset, ModelIOError> readUsdLayer(std::span<const std::byte> bytes, const QString& path,
                                              const ModelImporter::Options& options)
{
    return UsdaReader::readLayer(bytes, path, options);
}

} // namespace

Result<ModelAsset, ModelIOError> ModelImporter::importFile(const QString& path, const Options& options)
{
    const QString extension = QFileInfo(path).suffix();
    switch (readerFor(extension)) {
    case Reader::none:
        return fail(error(ModelIOError::Kind::unsupportedFormat, path, extension));
    case Reader::library:
        return readInWorker(path, extension, options);
    case Reader::usdPackage: {
        if (options.cancellation.isCancelled())
            return fail(error(ModelIOError::Kind::cancelled, path));
        auto layer = UsdPackageReader::rootLayer(path, options.maximumByteCount);
        if (!layer)
            return fail(layer.error());
        const auto bytes = std::as_bytes(std::span(layer->constData(), std::size_t(layer->size())));
        return readUsdLayer(bytes, path, options);
    }
    case Reader::usdLayer: {
        if (options.cancellation.isCancelled())
            return fail(error(ModelIOError::Kind::cancelled, path));
        auto file = MappedFile::open(path, options.maximumByteCount);
        if (!file)
            return fail(error(file.error().kind == FileError::Kind::tooLarge ? ModelIOError::Kind::tooLarge
                                                                              : ModelIOError::Kind::unreadable,
                              path));
        return readUsdLayer(file->bytes(), path, options);
    }
    }
    return fail(error(ModelIOError::Kind::unsupportedFormat, path, extension));
}

Result<ModelAsset, ModelIOError> ModelImporter::importData(std::span<const std::byte> bytes, const QString& extension,
                                                           const Options& options)
{
    switch (readerFor(extension)) {
    case Reader::library: {
        if (bytes.empty() || !passesReaderChecks(bytes, extension))
            return fail(error(ModelIOError::Kind::unreadable, {}));
        // The worker reads files: the bytes go to one of their own, with nothing beside it.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("model.") + extension.toLower());
        QFile file(path);
        if (!folder.isValid() || !file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
            return fail(error(ModelIOError::Kind::unreadable, {}));
        file.close();
        auto asset = ImportWorker::importFile(path, options);
        if (asset)
            return asset;
        ModelIOError failure = asset.error();
        failure.path.clear();
        return fail(failure);
    }
    case Reader::usdLayer:
        if (bytes.size() > options.maximumByteCount)
            return fail(error(ModelIOError::Kind::tooLarge, {}));
        return readUsdLayer(bytes, {}, options);
    case Reader::usdPackage: // packages are read from their file
    case Reader::none:
        break;
    }
    return fail(error(ModelIOError::Kind::unsupportedFormat, {}, extension));
}

bool ModelImporter::passesReaderChecks(std::span<const std::byte> bytes, const QString& extension)
{
    return ::passesReaderChecks(bytes, extension);
}

Result<ModelAsset, ModelIOError> ModelImporter::importFileInThisProcess(const QString& path, const Options& options)
{
    return readWithLibrary(path, QFileInfo(path).suffix(), options);
}
