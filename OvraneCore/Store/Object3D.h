#pragma once

#include "Formats/ModelFileFormat.h"
#include "Persistence/Record.h"
#include "Printing/PrintGeometry.h"
#include "Store/Object3DFileAccess.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

struct MeshInspection;
class Library;
class PrintProjectItem;
class PrintRecord;

// The catalogue's record of one model file: where it lies and how to reach it again, what the
// user wrote about it, what the application derived from it (thumbnail, labels, summary,
// mesh measures) and its links to print records, libraries and print-project items.
class Object3D : public Record {
    Q_OBJECT

public:
    static constexpr const char* entityName = "Object3D";

    enum class Property {
        name,
        fileURL,
        fileExtension,
        fileSize,
        creationDate,
        fileCreationDate,
        fileModificationDate,
        notes,
        sourceFolderName,
        bookmarkData,
        thumbnailData,
        printerName,
        material,
        source,
        license,
        isFavorite,
        printRecords,
        libraries,
        searchIdentifier,
        aiTags,
        tags,
        aiSummary,
        rating,
        printQualityRating,
        printScaleRatio,
        isMissing,
        meshFingerprint,
        meshFingerprintVersion,
        shapeDescriptor,
        meshGeometryVersion,
        meshWidthMM,
        meshDepthMM,
        meshHeightMM,
        meshVolumeMM3,
        meshSurfaceAreaMM2,
        meshOverhangAreaMM2,
        meshBoundaryEdgeCount,
        meshNonManifoldEdgeCount,
        meshOutwardOrientation,
        projectItems,
        originalFileURL,
        isStoredOnCloud,
        cloudBookmarkData
    };

    // A new record, in no context yet: every property at its default, then the arguments and
    // the creation date (read again now). Values are stored as given.
    Object3D(const QString& name, const std::optional<QUrl>& fileURL, const QString& fileExtension, qint64 fileSize,
             const QString& sourceFolderName, const std::optional<QByteArray>& bookmarkData,
             const std::optional<QDateTime>& fileCreationDate, const std::optional<QDateTime>& fileModificationDate);

    // The store's constructor of a record it materialises.
    explicit Object3D(MaterialiseTag tag);

    // The schema metadata table: one entry per property in declaration order, defaults evaluated now.
    static std::vector<PropertyMetadata> schemaMetadata();

    QString name() const;
    void setName(const QString& value);
    std::optional<QUrl> fileURL() const;
    void setFileURL(const std::optional<QUrl>& value);
    QString fileExtension() const;
    void setFileExtension(const QString& value);
    qint64 fileSize() const;
    void setFileSize(qint64 value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    std::optional<QDateTime> fileCreationDate() const;
    void setFileCreationDate(const std::optional<QDateTime>& value);
    std::optional<QDateTime> fileModificationDate() const;
    void setFileModificationDate(const std::optional<QDateTime>& value);
    QString notes() const;
    void setNotes(const QString& value);
    QString sourceFolderName() const;
    void setSourceFolderName(const QString& value);
    std::optional<QByteArray> bookmarkData() const;
    void setBookmarkData(const std::optional<QByteArray>& value);
    std::optional<QByteArray> thumbnailData() const;
    void setThumbnailData(const std::optional<QByteArray>& value);
    QString printerName() const;
    void setPrinterName(const QString& value);
    QString material() const;
    void setMaterial(const QString& value);
    QString source() const;
    void setSource(const QString& value);
    QString license() const;
    void setLicense(const QString& value);
    bool isFavorite() const;
    void setIsFavorite(bool value);
    QList<PrintRecord*> printRecords() const;
    void setPrintRecords(const QList<PrintRecord*>& value);
    QList<Library*> libraries() const;
    void setLibraries(const QList<Library*>& value);
    QString searchIdentifier() const;
    void setSearchIdentifier(const QString& value);
    QStringList aiTags() const;
    void setAiTags(const QStringList& value);
    QStringList tags() const;
    void setTags(const QStringList& value);
    QString aiSummary() const;
    void setAiSummary(const QString& value);
    // The object's rating and the quality of its prints, in stars: none (0) to five. The scale
    // every place that shows, sets or reads a rating keeps to.
    static constexpr qint64 lowestRating = 0;
    static constexpr qint64 highestRating = 5;
    // A value brought within the scale.
    static qint64 clampedRating(qint64 value);

    qint64 rating() const;
    void setRating(qint64 value);
    qint64 printQualityRating() const;
    void setPrintQualityRating(qint64 value);
    QString printScaleRatio() const;
    void setPrintScaleRatio(const QString& value);
    bool isMissing() const;
    void setIsMissing(bool value);
    QString meshFingerprint() const;
    void setMeshFingerprint(const QString& value);
    qint64 meshFingerprintVersion() const;
    void setMeshFingerprintVersion(qint64 value);
    std::optional<QByteArray> shapeDescriptor() const;
    void setShapeDescriptor(const std::optional<QByteArray>& value);
    qint64 meshGeometryVersion() const;
    void setMeshGeometryVersion(qint64 value);
    double meshWidthMM() const;
    void setMeshWidthMM(double value);
    double meshDepthMM() const;
    void setMeshDepthMM(double value);
    double meshHeightMM() const;
    void setMeshHeightMM(double value);
    double meshVolumeMM3() const;
    void setMeshVolumeMM3(double value);
    double meshSurfaceAreaMM2() const;
    void setMeshSurfaceAreaMM2(double value);
    double meshOverhangAreaMM2() const;
    void setMeshOverhangAreaMM2(double value);
    std::optional<qint64> meshBoundaryEdgeCount() const;
    void setMeshBoundaryEdgeCount(const std::optional<qint64>& value);
    std::optional<qint64> meshNonManifoldEdgeCount() const;
    void setMeshNonManifoldEdgeCount(const std::optional<qint64>& value);
    std::optional<bool> meshOutwardOrientation() const;
    void setMeshOutwardOrientation(const std::optional<bool>& value);
    QList<PrintProjectItem*> projectItems() const;
    void setProjectItems(const QList<PrintProjectItem*>& value);
    std::optional<QUrl> originalFileURL() const;
    void setOriginalFileURL(const std::optional<QUrl>& value);
    bool isStoredOnCloud() const;
    void setIsStoredOnCloud(bool value);
    std::optional<QByteArray> cloudBookmarkData() const;
    void setCloudBookmarkData(const std::optional<QByteArray>& value);

    // The mesh measures of the file's last inspection, stored so the catalogue can show sizes
    // and print readiness without reading the file again. None of these save the context.

    // The only value of meshGeometryVersion under which measures are stored (0: none stored).
    static constexpr qint64 currentMeshGeometryVersion = 1;
    // The stored measures as a print geometry; none unless meshGeometryVersion is current.
    std::optional<PrintGeometry> storedPrintGeometry() const;
    // Stores an inspection's measures. An inspection without topology keeps the stored
    // topology when its measures match the stored ones (same mesh), and clears it otherwise.
    void applyMeshInspection(const MeshInspection& inspection);
    // Whether the stored width, depth, height, volume and surface area are those of the
    // inspection, each within a relative 0.001 (the overhang area is not compared).
    bool meshMetricsMatch(const MeshInspection& inspection) const;
    // Forgets every stored measure (version and sizes to 0, topology to none).
    void clearMeshMetrics();
    // Forgets the stored edge counts and orientation only.
    void clearMeshTopology();

    // Reaching the file. These read the record's properties through its observed getters.
    using FileAccess = Object3DFileAccess;

    // The format named by the extension (lower-cased); `other` when none is.
    ModelFileFormat fileFormat() const;
    // The bookmark to use: the cloud folder's bookmark of an object stored there, when it has
    // one; otherwise the record's own bookmark.
    std::optional<QByteArray> activeBookmarkData() const;
    // The file URL and the active bookmark, with no refresh function.
    FileAccess fileAccess() const;
    // Whether the file lies in the user's cloud folder although the catalogue did not move it
    // there: false for an object the catalogue stored there, none without a file URL.
    std::optional<bool> isAlreadyInCloudFolder() const;
    // The same against a given cloud folder (empty: none chosen).
    std::optional<bool> isAlreadyInCloudFolder(const QString& cloudFolder) const;

    // Runs work(url) on the file reached through the active bookmark (never refreshed,
    // staleness ignored; the file URL when the bookmark does not resolve); none without a
    // file URL.
    template <class Work>
    auto withFileURL(Work&& work) const
    {
        return fileAccess().withAccess(std::forward<Work>(work));
    }
};
