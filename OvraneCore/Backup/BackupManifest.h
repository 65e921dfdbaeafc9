#pragma once

#include "Store/Library.h"
#include "Store/PrintRecord.h"
#include "Store/Tag.h"
#include "Backup/BackupError.h"
#include "Backup/BackupReason.h"
#include "Backup/BlobDigest.h"
#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One backup of the catalogue as a JSON document: the objects with their print records, the
// libraries, tags, printer profiles, spools and print projects. Model files are not copied
// (records keep their locations and bookmarks) and thumbnails are named by the digest of their
// blob. Written with sorted keys, pretty-printed, absent optional keys left out; read leniently
// (unknown keys ignored, null as absent, a bad value takes its default) except for the
// envelope checks and the required keys of the main lists.
struct BackupManifest {
    struct Counts {
        qint64 objects = 0;
        qint64 libraries = 0;
        qint64 tags = 0;
        qint64 printRecords = 0;
        qint64 thumbnails = 0;
        qint64 printerProfiles = 0;
        qint64 spools = 0;
        qint64 projects = 0;
        bool operator==(const Counts&) const = default;
    };

    struct PrintRecordRecord {
        QString printerName;
        qint64 qualityRating = PrintRecord::defaultQuality;
        QString filamentName;
        QDateTime date;
        double gramsUsed = 0;
        qint64 durationMinutes = 0;
        std::optional<QString> spoolIdentifier;
        bool operator==(const PrintRecordRecord&) const = default;
    };

    struct ObjectRecord {
        QString searchIdentifier;
        QString name;
        QString fileExtension;
        qint64 fileSize = 0;
        QDateTime creationDate;
        std::optional<QDateTime> fileCreationDate;
        std::optional<QDateTime> fileModificationDate;
        QString notes;
        QString sourceFolderName;
        QString printerName;
        QString material;
        QString source;
        QString license;
        bool isFavorite = false;
        QStringList tags;
        QStringList aiTags;
        QString aiSummary;
        qint64 rating = 0;
        qint64 printQualityRating = 0;
        QString printScaleRatio;
        bool isMissing = false;
        std::optional<QUrl> fileURL;
        std::optional<QUrl> originalFileURL;
        bool isStoredOnCloud = false;
        std::optional<QByteArray> bookmarkData;
        std::optional<QByteArray> cloudBookmarkData;
        std::optional<BlobDigest> thumbnail;
        QList<PrintRecordRecord> printRecords;
        QString meshFingerprint;
        qint64 meshFingerprintVersion = 0;
        bool operator==(const ObjectRecord&) const = default;
    };

    struct LibraryRecord {
        QString libraryIdentifier;
        QString name;
        QString iconName = QString::fromLatin1(Library::defaultIconName);
        QDateTime creationDate;
        QStringList objectIdentifiers;
        bool operator==(const LibraryRecord&) const = default;
    };

    struct TagRecord {
        QString name;
        QString colorHex = QString::fromLatin1(Tag::defaultColorHex);
        bool operator==(const TagRecord&) const = default;
    };

    struct PrinterProfileRecord {
        QString profileIdentifier;
        QString name;
        QDateTime creationDate;
        double nozzleDiameter = 0.4;
        double layerHeight = 0.2;
        double bedWidth = 220;
        double bedDepth = 220;
        double bedHeight = 250;
        double printSpeed = 60;
        double travelSpeed = 150;
        bool isDefault = false;
        bool operator==(const PrinterProfileRecord&) const = default;
    };

    struct FilamentSpoolRecord {
        QString spoolIdentifier;
        QString name;
        QString materialName = QStringLiteral("PLA");
        double densityGCm3 = 1.24;
        double filamentDiameter = 1.75;
        double pricePerKilogram = 0;
        QString priceCurrencyCode;
        double netGrams = 1000;
        QDateTime openedDate;
        bool isArchived = false;
        bool operator==(const FilamentSpoolRecord&) const = default;
    };

    struct PrintProjectRecord {
        struct ItemRecord {
            QString objectIdentifier;
            qint64 quantity = 1;
            qint64 printedCount = 0;
            QDateTime addedDate;
            bool operator==(const ItemRecord&) const = default;
        };
        QString projectIdentifier;
        QString name;
        QString notes;
        QDateTime creationDate;
        QList<ItemRecord> items;
        bool operator==(const PrintProjectRecord&) const = default;
    };

    // Why an encoding failed: a number that JSON cannot hold.
    struct EncodingError {
        QString key;
        bool cancelled = false;
        QString description() const;
        bool isCancellation() const { return cancelled; }
    };

    static const QString currentFormat;
    static constexpr qint64 currentFormatVersion = 1;
    // A manifest is read whole: larger files are refused as unreadable.
    static constexpr qint64 maximumFileSize = qint64(1) << 30;

    QString format = currentFormat;
    qint64 formatVersion = currentFormatVersion;
    QDateTime createdAt;
    BackupReason reason = BackupReason::manual;
    QString appVersion;
    Counts counts;
    QList<ObjectRecord> objects;
    QList<LibraryRecord> libraries;
    QList<TagRecord> tags;
    QList<PrinterProfileRecord> printerProfiles;
    QList<FilamentSpoolRecord> spools;
    QList<PrintProjectRecord> projects;

    BackupManifest() = default;
    // The envelope of the current format with counts by the counting rule.
    BackupManifest(const QDateTime& createdAt, BackupReason reason, const QString& appVersion,
                   QList<ObjectRecord> objects, QList<LibraryRecord> libraries, QList<TagRecord> tags,
                   QList<PrinterProfileRecord> printerProfiles, QList<FilamentSpoolRecord> spools,
                   QList<PrintProjectRecord> projects);

    // Totals of the lists: print records summed over the objects, thumbnails = records with one.
    Counts computedCounts() const;
    // The digests named by the object records, each once.
    QSet<BlobDigest> thumbnailDigests() const;

    // The manifest's text. A cancelled encoding stops between two objects and gives nothing.
    Result<QByteArray, EncodingError> encoded(const CancellationToken& cancel = CancellationToken::none()) const;
    static Result<BackupManifest, BackupError> decode(QByteArrayView bytes);
    // Reads a manifest file whole (refused above maximumFileSize) and decodes it; a file that
    // cannot be read is `unreadable`.
    static Result<BackupManifest, BackupError> read(const QString& path);

    // The date form of the format, UTC with milliseconds: 2025-03-14T08:30:05.750Z. An invalid
    // date is written as the distant past.
    static QString dateText(const QDateTime& date);
    // That form, or the same without fraction; nil otherwise.
    static std::optional<QDateTime> parseDate(const QString& text);
    // The first instant of year 1, the default of an unreadable date without another default.
    static QDateTime distantPast();
};

static_assert(UserFacingError<BackupManifest::EncodingError>);
