#include "Zip/ZipArchive.h"

#include "Resources/PlatformResources.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>
#include <utility>

QString ZipArchive::Error::description() const
{
    const QString name = QFileInfo(path).fileName();
    switch (kind) {
    case Kind::notReadable:
        return PlatformResources::text("Le fichier « %1 » ne peut pas être lu.").arg(name);
    case Kind::notAnArchive:
        return PlatformResources::text("Le fichier « %1 » n’est pas une archive ZIP valide.").arg(name);
    case Kind::tooManyEntries:
        return PlatformResources::text("L’archive « %1 » contient trop de fichiers.").arg(name);
    case Kind::entryMissing:
        return PlatformResources::text("L’archive « %1 » ne contient pas « %2 ».").arg(name, entry);
    case Kind::entryTooLarge:
        return PlatformResources::text("Le fichier « %2 » de l’archive « %1 » est trop volumineux.").arg(name, entry);
    case Kind::damaged:
        break;
    }
    return PlatformResources::text("L’archive « %1 » est endommagée.").arg(name);
}

ZipArchive::ZipArchive(zip* archive, QString path, std::vector<Entry> entries)
    : m_archive(archive), m_path(std::move(path)), m_entries(std::move(entries))
{
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : m_archive(std::exchange(other.m_archive, nullptr)), m_path(std::move(other.m_path)),
      m_entries(std::move(other.m_entries))
{
}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept
{
    if (this != &other) {
        if (m_archive)
            zip_discard(m_archive);
        m_archive = std::exchange(other.m_archive, nullptr);
        m_path = std::move(other.m_path);
        m_entries = std::move(other.m_entries);
    }
    return *this;
}

ZipArchive::~ZipArchive()
{
    if (m_archive)
        zip_discard(m_archive);
}

Result<ZipArchive, ZipArchive::Error> ZipArchive::open(const QString& path, std::uint64_t maxEntries)
{
    int errorCode = 0;
    zip* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &errorCode);
    if (!archive) {
        const bool unreadable = errorCode == ZIP_ER_OPEN || errorCode == ZIP_ER_READ || errorCode == ZIP_ER_NOENT;
        return fail(Error{unreadable ? Error::Kind::notReadable : Error::Kind::notAnArchive, path, {}});
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || std::uint64_t(count) > maxEntries) {
        zip_discard(archive);
        return fail(Error{count < 0 ? Error::Kind::damaged : Error::Kind::tooManyEntries, path, {}});
    }
    std::vector<Entry> entries;
    entries.reserve(std::size_t(count));
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            zip_discard(archive);
            return fail(Error{Error::Kind::damaged, path, {}});
        }
        const std::uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        entries.push_back({QString::fromUtf8(stat.name), size, i});
    }
    return ZipArchive(archive, path, std::move(entries));
}

QStringList ZipArchive::entryNames() const
{
    QStringList names;
    names.reserve(qsizetype(m_entries.size()));
    for (const Entry& entry : m_entries)
        names.append(entry.name);
    return names;
}

std::optional<ZipArchive::Entry> ZipArchive::entry(const QString& name) const
{
    for (const Entry& candidate : m_entries)
        if (candidate.name == name)
            return candidate;
    return std::nullopt;
}

Result<QByteArray, ZipArchive::Error> ZipArchive::read(const Entry& entry, std::uint64_t maxBytes) const
{
    if (entry.uncompressedSize > maxBytes)
        return fail(Error{Error::Kind::entryTooLarge, m_path, entry.name});
    const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(m_archive, entry.index, 0), &zip_fclose);
    if (!file)
        return fail(Error{Error::Kind::damaged, m_path, entry.name});
    QByteArray data;
    data.reserve(qsizetype(entry.uncompressedSize));
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk, sizeof chunk);
        if (got < 0)
            return fail(Error{Error::Kind::damaged, m_path, entry.name});
        if (got == 0)
            break;
        // The declared size may lie: the limit holds on what is actually inflated.
        if (std::uint64_t(data.size()) + std::uint64_t(got) > maxBytes)
            return fail(Error{Error::Kind::entryTooLarge, m_path, entry.name});
        data.append(chunk, qsizetype(got));
    }
    if (std::uint64_t(data.size()) != entry.uncompressedSize)
        return fail(Error{Error::Kind::damaged, m_path, entry.name});
    return data;
}
