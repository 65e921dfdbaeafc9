/*
 * Builds 3MF packages in memory, byte by byte, so a test can also make entries whose headers
 * disagree with their data. model() and the object helpers produce XML, package() puts it beside
 * the fixed parts, and zip() lays out the archive. The fixture points TMPDIR at a read-only folder
 * while a test runs and afterwards checks that the folder is still empty.
 */
#include "ThreeMFTestPackages.h"

#include <QDir>
#include <QFile>

#include <zlib.h>

#include <gtest/gtest.h>

namespace ThreeMFTestPackages {
namespace {

// ZIP numbers are little-endian: 0x0102 is written as 02 01.
void put16(QByteArray& out, std::uint32_t v)
{
    out.append(char(v & 255)).append(char((v >> 8) & 255));
}

// Low half first, so 0x04034B50 comes out as 50 4B 03 04, the "PK" mark of a local header.
void put32(QByteArray& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

QByteArray rawDeflate(const QByteArray& data)
{
    z_stream stream{};
    // Negative window bits make zlib write a bare deflate stream without its own header and
    // checksum, which is the form ZIP method 8 holds.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the largest possible result, so a single call with Z_FINISH has room to
    // complete; the array is then cut to the bytes written.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

QByteArray zip(const std::vector<Entry>& entries)
{
    QByteArray body;
    QByteArray directory;
    for (const Entry& entry : entries) {
        const QByteArray stored = entry.deflate ? rawDeflate(entry.data) : entry.data;
        // A given method changes only the number in the headers; whether the bytes are compressed
        // still follows entry.deflate.
        const std::uint16_t method = entry.method.value_or(entry.deflate ? 8 : 0);
        // The checksum covers the uncompressed data, as the format asks, and is not affected by a
        // declared size.
        const auto crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), uInt(entry.data.size())));
        // Replaces the uncompressed size in both headers, while the compressed size stays that of
        // the stored bytes.
        const std::uint32_t size = entry.declaredSize.value_or(std::uint32_t(entry.data.size()));
        // Taken before the local header is appended, because the directory entry must point at
        // that header's first byte.
        const auto offset = std::uint32_t(body.size());

        put32(body, 0x04034B50);
        put16(body, 20);
        put16(body, entry.flags);
        put16(body, method);
        put32(body, 0); // time and date
        put32(body, crc);
        put32(body, std::uint32_t(stored.size()));
        put32(body, size);
        put16(body, std::uint32_t(entry.name.size()));
        put16(body, 0);
        body.append(entry.name).append(stored);

        put32(directory, 0x02014B50);
        // The high byte names the system that made the entry, the low byte the format version:
        // host 3 gives 0x0314.
        put16(directory, std::uint32_t(entry.host) << 8 | 20);
        put16(directory, 20);
        put16(directory, entry.flags);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, std::uint32_t(stored.size()));
        put32(directory, size);
        put16(directory, std::uint32_t(entry.name.size()));
        put16(directory, 0); // extra
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        // Unix permissions and file type sit in the upper half of the external attributes: mode
        // 0100644 (0x81A4) becomes 0x81A40000.
        put32(directory, entry.mode << 16);
        put32(directory, offset);
        directory.append(entry.name);
    }
    QByteArray out = body + directory;
    // The end record closes the archive. The directory starts where the body ends, so the body's
    // size is its offset. With no entries the archive is this record alone, 22 bytes long.
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint32_t(entries.size()));
    put16(out, std::uint32_t(entries.size()));
    put32(out, std::uint32_t(directory.size()));
    put32(out, std::uint32_t(body.size()));
    put16(out, 0);
    return out;
}

// The path is returned even when opening failed; the test is then already marked as failed.
QString write(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// The arguments go into the XML unescaped, so a test can pass whole elements or deliberately
// broken markup.
QByteArray model(const QByteArray& resources, const QByteArray& build, const QByteArray& unit)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<model unit=")" + unit + R"(" xml:lang="en-US" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"
 xmlns:p="http://schemas.microsoft.com/3dmanufacturing/production/2015/06">
<resources>)" + resources + "</resources>\n<build>" + build + "</build>\n</model>\n";
}

QByteArray meshObject(int id, const QByteArray& vertices, const QByteArray& triangles, const QByteArray& extraAttributes)
{
    return "<object id=\"" + QByteArray::number(id) + "\" type=\"model\" " + extraAttributes + "><mesh><vertices>" + vertices
        + "</vertices><triangles>" + triangles + "</triangles></mesh></object>\n";
}

// The smallest useful mesh: one right triangle with legs of length 1 in the plane z = 0.
QByteArray triangleObject(int id, const QByteArray& extraAttributes)
{
    return meshObject(id, R"(<vertex x="0" y="0" z="0"/><vertex x="1" y="0" z="0"/><vertex x="0" y="1" z="0"/>)",
                      R"(<triangle v1="0" v2="1" v3="2"/>)", extraAttributes);
}

// The three fixed parts come first and the others follow in their given order. Names are not
// compared, so passing another "3D/3dmodel.model" gives an archive with two entries of that name.
QByteArray package(const QByteArray& mainModel, std::vector<Entry> others)
{
    std::vector<Entry> entries{{"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", "<Relationships/>"},
                               {"3D/3dmodel.model", mainModel}};
    for (Entry& entry : others)
        entries.push_back(std::move(entry));
    return zip(entries);
}

} // namespace ThreeMFTestPackages

void ThreeMFPackageFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(QDir().mkpath(temporaryPath()));
    // Read-only: the decoder has no business writing there (an unprivileged run would fail to).
    ASSERT_TRUE(QFile::setPermissions(temporaryPath(), QFile::ReadOwner | QFile::ExeOwner));
    qputenv("TMPDIR", QFile::encodeName(temporaryPath()));
}

// The check runs before the permissions change, and write access is then restored so that anything
// left inside can be deleted with the folder.
void ThreeMFPackageFixture::TearDown()
{
    EXPECT_TRUE(leftovers().isEmpty()) << "something was written to the temporary folder";
    qunsetenv("TMPDIR");
    QFile::setPermissions(temporaryPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString ThreeMFPackageFixture::write(const QByteArray& bytes, const QString& name)
{
    return ThreeMFTestPackages::write(m_dir.path(), name, bytes);
}

// Hidden files count as leftovers too; "." and ".." are excluded, or the list would never be
// empty.
QStringList ThreeMFPackageFixture::leftovers() const
{
    return QDir(temporaryPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

