#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// 3MF packages written byte by byte, so that a test can make any ZIP a hostile file could
// hold: lying sizes, links, special files, unsafe names, encryption flags, odd methods.
namespace ThreeMFTestPackages {

struct Entry {
    Entry(QByteArray name, QByteArray data, bool deflate = true, std::optional<std::uint32_t> declaredSize = {},
          std::uint16_t host = 3, std::uint32_t mode = 0100644, std::uint16_t flags = 0x0800,
          std::optional<std::uint16_t> method = {})
        : name(std::move(name)), data(std::move(data)), deflate(deflate), declaredSize(declaredSize), host(host), mode(mode),
          flags(flags), method(method) {}

    QByteArray name;
    QByteArray data;
    bool deflate = true;
    // The uncompressed size written in the headers; the true size when none.
    std::optional<std::uint32_t> declaredSize;
    std::uint16_t host = 3;           // Unix
    std::uint32_t mode = 0100644;     // regular file
    std::uint16_t flags = 0x0800;     // UTF-8 names
    std::optional<std::uint16_t> method; // overrides stored/deflate in the headers
};

QByteArray zip(const std::vector<Entry>& entries);
// Writes the bytes to dir/name and returns the path.
QString write(const QString& dir, const QString& name, const QByteArray& bytes);

// A model part: the given resources and build inside a model element.
QByteArray model(const QByteArray& resources, const QByteArray& build, const QByteArray& unit = "millimeter");
// A mesh object: a unit right triangle in the z = 0 plane (or the given vertices and
// triangles elements).
QByteArray triangleObject(int id, const QByteArray& extraAttributes = {});
QByteArray meshObject(int id, const QByteArray& vertices, const QByteArray& triangles, const QByteArray& extraAttributes = {});
// A package of the main part (plus other entries).
QByteArray package(const QByteArray& mainModel, std::vector<Entry> others = {});

} // namespace ThreeMFTestPackages

// A test with its own read-only temporary directory (TMPDIR points into it while the test
// runs): the 3MF code reads packages in memory, so nothing may be found there at the end.
class ThreeMFPackageFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes bytes to a file of the test's directory and returns its path.
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("p.3mf"));
    // Whatever lies in the temporary directory.
    QStringList leftovers() const;
    QString temporaryPath() const { return m_dir.filePath(QStringLiteral("tmp")); }

    QTemporaryDir m_dir;
};

