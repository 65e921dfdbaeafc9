#pragma once

// The large model the rendering benchmarks share: a gently waving grid of 1,000 columns, two
// triangles a cell, written as binary STL.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Writes about `triangles` triangles to `path`; false when the file cannot be written.
inline bool writeWaveSTL(const QString& path, int triangles)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const int columns = 1000, rows = triangles / 2 / columns;
    file.write(QByteArray(80, '\0'));
    const std::uint32_t count = std::uint32_t(columns * rows * 2);
    file.write(reinterpret_cast<const char*>(&count), 4);
    auto height = [](int x, int y) { return float(8 * std::sin(x * 0.02) * std::cos(y * 0.03)); };
    std::vector<char> block;
    block.reserve(std::size_t(columns) * 100);
    for (int y = 0; y < rows; ++y) {
        block.clear();
        for (int x = 0; x < columns; ++x) {
            const float a[3] = {float(x), float(y), height(x, y)}, b[3] = {float(x + 1), float(y), height(x + 1, y)},
                        c[3] = {float(x), float(y + 1), height(x, y + 1)},
                        d[3] = {float(x + 1), float(y + 1), height(x + 1, y + 1)};
            const float* tris[2][3] = {{a, b, c}, {b, d, c}};
            for (const auto& t : tris) {
                char record[50] = {};
                for (int k = 0; k < 3; ++k)
                    std::memcpy(record + 12 + 12 * k, t[k], 12);
                block.insert(block.end(), record, record + 50);
            }
        }
        file.write(block.data(), qint64(block.size()));
    }
    return true;
}
