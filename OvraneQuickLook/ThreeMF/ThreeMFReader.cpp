/*
 * Turns the bytes of a 3MF package into one mesh with its metadata and the names of its
 * configuration entries. readThreeMF opens the archive, picks the main model part and lets
 * ThreeMFBuildResolver place the objects; the resolver calls parseModel for each part it loads.
 * parseModel alternates between Qt's streaming XML reader and MeshElementScanner over the same
 * bytes, and both feed one delegate. The unit and transform helpers serve that delegate and the
 * resolver.
 */
#include "ThreeMF/ThreeMFReader.h"

#include "ThreeMF/MeshElementScanner.h"

#include "Import/ModelImportError.h"
#include "ThreeMF/ThreeMFBuildResolver.h"
#include "ThreeMF/ThreeMFXMLDelegate.h"
#include "Zip/ZIPArchive.h"

#include <QCoreApplication>
#include <QLocale>
#include <QXmlStreamReader>

#include <algorithm>

namespace OvraneQuickLook::ThreeMFReader {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("OvraneQuickLook", text);
}

// Case and accents folded, so "Métadonnées" and "METADATA" compare alike.
QString folded(const QString& text)
{
    // Decomposition splits "é" into "e" and a combining accent, which the category test below then
    // drops.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            result.append(c.toLower());
    return result;
}

} // namespace

// Case is ignored, and an unknown unit counts as millimetres, just like an absent one.
float unitScale(const std::optional<QString>& unit)
{
    if (!unit)
        return 1;
    const QString value = unit->toLower();
    if (value == QLatin1String("micron"))
        return 0.001f;
    if (value == QLatin1String("centimeter"))
        return 10;
    if (value == QLatin1String("meter"))
        return 1000;
    if (value == QLatin1String("inch"))
        return 25.4f;
    if (value == QLatin1String("foot"))
        return 304.8f;
    return 1;
}

// Exact float comparison works here because unitScale returns these same literals. A scale
// computed in another way could miss them and be labelled as millimetres.
QString unitLabel(float scale)
{
    if (scale == 0.001f)
        return tr("micron");
    if (scale == 10.0f)
        return tr("centimètre");
    if (scale == 1000.0f)
        return tr("mètre");
    if (scale == 25.4f)
        return tr("pouce");
    if (scale == 304.8f)
        return tr("pied");
    return tr("millimètre");
}

Matrix4 parseTransform(std::optional<QStringView> text)
{
    if (!text)
        return {};
    float numbers[12];
    int count = 0;
    const QStringView all = *text;
    qsizetype i = 0;
    while (i < all.size()) {
        while (i < all.size() && all[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < all.size() && !all[i].isSpace())
            ++i;
        if (i == start)
            break;
        // A token that is no number is passed over without being counted; a thirteenth number
        // makes the whole transform the identity.
        if (const auto value = parseFloat(all.mid(start, i - start))) {
            if (count == 12)
                return {};
            numbers[count++] = *value;
        }
    }
    if (count != 12)
        return {};
    Matrix4 result;
    // The text holds four rows of three numbers. Each row becomes a column here, completed with 0,
    // 0, 0 and 1, so the last three numbers land in m[12] to m[14] as the translation.
    result.m = {numbers[0], numbers[1], numbers[2], 0, numbers[3], numbers[4],  numbers[5],  0,
                numbers[6], numbers[7], numbers[8], 0, numbers[9], numbers[10], numbers[11], 1};
    return result;
}

// The whole entry path is searched, so a folder named "Metadata" makes each entry in it match.
bool looksLikeConfiguration(const QString& name)
{
    const QString key = folded(name);
    return key.contains(QLatin1String("metadata")) || key.contains(QLatin1String("config"));
}

std::unique_ptr<ThreeMFXMLDelegate> parseModel(const QByteArray& bytes, ThreeMFParseBudget& budget)
{
    using MeshElementScanner::List;
    auto delegate = std::make_unique<ThreeMFXMLDelegate>(budget);
    QXmlStreamReader reader;
    // Names are matched as written, prefix included, so a prefix that was never declared does not
    // fail the parse.
    reader.setNamespaceProcessing(false);
    // The reader is given the document up to the end of each vertex or triangle list's start
    // tag; when it stops right there, in that list, the scanner reads the list's plain elements
    // and the reader goes on from where the scanner stopped.
    const std::string_view document(bytes.constData(), size_t(bytes.size()));
    size_t fed = 0;
    bool stopped = false;
    while (!stopped) {
        const size_t cut = MeshElementScanner::nextListStart(document, fed);
        // The array only points into bytes, without a copy, so bytes must stay alive and unchanged
        // while the reader is in use.
        reader.addData(QByteArray::fromRawData(document.data() + fed, qsizetype(cut - fed)));
        fed = cut;
        std::optional<List> openList;
        while (!stopped) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            // Invalid means either a real error or that the data fed so far has run out; the test
            // after this loop tells them apart.
            if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
                break;
            // Cleared at each token, so it stays set only if a list's start tag was the last token
            // before the data ran out. A self-closed list clears it through its end tag, and a
            // "<vertices>" inside a comment does not set it.
            openList.reset();
            switch (token) {
            case QXmlStreamReader::StartElement:
                stopped = !delegate->startElement(reader.qualifiedName(), reader.attributes());
                if (reader.qualifiedName() == QLatin1StringView("vertices"))
                    openList = List::vertices;
                else if (reader.qualifiedName() == QLatin1StringView("triangles"))
                    openList = List::triangles;
                break;
            case QXmlStreamReader::EndElement:
                delegate->endElement(reader.qualifiedName());
                break;
            case QXmlStreamReader::Characters:
                delegate->characters(reader.text());
                break;
            default:
                break;
            }
        }
        // A premature end is the one error the reader recovers from once more data is added. When
        // the whole document has been fed, it is a real error and is reported below.
        if (stopped || reader.error() != QXmlStreamReader::PrematureEndOfDocumentError || fed == document.size())
            break;
        if (openList) {
            const MeshElementScanner::Result scanned = MeshElementScanner::scan(document, fed, *openList, *delegate);
            fed = scanned.offset;
            stopped = scanned.stopped;
        }
    }
    // The delegate signals a stop only by answering false, so the reason is looked up here. Both
    // checks come before the reader's own error, which after a stop may say no more than that the
    // document broke off.
    if (isCancelled(budget.cancellation))
        throw ModelImportError::cancelled();
    if (budget.isExhausted)
        throw ModelImportError::tooLarge();
    if (reader.hasError()) {
        const QString description = reader.errorString();
        throw ModelImportError::invalidFile(description.isEmpty() ? QStringLiteral("XML 3MF invalide") : description);
    }
    return delegate;
}

MeshData readThreeMF(std::span<const uint8_t> data, const ThreeMFReadLimits& limits, const CancellationFlag& cancellation)
{
    const ZIPArchive archive(data, limits);
    const QStringList names = archive.entryNames();

    QStringList models;
    for (const QString& name : names)
        if (name.toLower().endsWith(QLatin1String(".model")))
            models.append(name);
    if (models.isEmpty())
        throw ModelImportError::archive(QStringLiteral("fichier .model absent"));
    // Sorted so that the fallback main part, the first name, does not depend on the order of
    // entries in the archive.
    std::sort(models.begin(), models.end());
    QString mainPath = models.first();
    for (const QString& name : models)
        if (name.toLower() == QLatin1String("3d/3dmodel.model")) {
            mainPath = name;
            break;
        }

    ThreeMFBuildResolver resolver(archive, models, limits, cancellation);
    resolver.resolve(mainPath);
    // Both lists are needed: vertices without triangles count as no geometry.
    if (resolver.vertices.empty() || resolver.triangles.empty())
        throw ModelImportError::missingGeometry();

    MeshData mesh;
    mesh.vertices = std::move(resolver.vertices);
    mesh.triangles = std::move(resolver.triangles);
    mesh.format = QStringLiteral("3MF");
    mesh.metadata = std::move(resolver.metadata);
    // Added after the move, which would otherwise replace the map and lose this entry.
    mesh.metadata.insert(tr("Éléments du paquet"), QLocale().toString(static_cast<qlonglong>(names.size())));
    for (const QString& name : names)
        if (looksLikeConfiguration(name))
            mesh.configurationFiles.append(name);
    std::sort(mesh.configurationFiles.begin(), mesh.configurationFiles.end());
    return mesh;
}

} // namespace OvraneQuickLook::ThreeMFReader
