/*
 * Builds one cube as OBJ, PLY, COLLADA, USD and glTF bytes in memory, and packs entries into a ZIP
 * archive on disk. All the builders draw on the same corner and quad tables, so a change there
 * reaches every format, and the counts and byte lengths written as literals in the documents must
 * follow it. The builders only return bytes, which the caller writes under a name of its choice
 * or, for USDZ, hands to the ZIP writer. The binary forms copy numbers straight from memory and so
 * need a little-endian machine with 32-bit int and float.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// Small model files written by the tests: a cube of side 10 (area 600, volume 1000) in each
// text format, faces as quads wound counter-clockwise seen from outside.
namespace ModelFixtures {

// Corners 0 to 3 go round the bottom and 4 to 7 round the top, with corner i + 4 directly above
// corner i.
inline const float cubeCorners[8][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                        {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
// The bottom quad runs 0, 3, 2, 1 so that its normal points down. Reversing any row would turn
// that face inward and spoil the signed volume.
inline const int cubeQuads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

inline QByteArray cubeOBJ()
{
    QByteArray text = "# cube\no Cube\n";
    for (const auto& v : cubeCorners)
        text += QByteArray("v ") + QByteArray::number(v[0]) + ' ' + QByteArray::number(v[1]) + ' ' + QByteArray::number(v[2]) + '\n';
    // OBJ counts vertices from 1, hence the + 1: the quad 0, 3, 2, 1 is written as "f 1 4 3 2".
    for (const auto& q : cubeQuads)
        text += QByteArray("f ") + QByteArray::number(q[0] + 1) + ' ' + QByteArray::number(q[1] + 1) + ' ' +
                QByteArray::number(q[2] + 1) + ' ' + QByteArray::number(q[3] + 1) + '\n';
    return text;
}

// Both variants share one header apart from the format word. The data must then follow in the
// order the header declares, vertices before faces.
inline QByteArray cubePLY(bool binary)
{
    QByteArray bytes = "ply\nformat ";
    bytes += binary ? "binary_little_endian" : "ascii";
    bytes += " 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
             "element face 6\nproperty list uchar int vertex_indices\nend_header\n";
    for (const auto& v : cubeCorners) {
        // One corner is three floats, 12 bytes, so the binary vertex block takes 8 × 12 = 96 bytes
        // with no separators.
        if (binary)
            bytes.append(reinterpret_cast<const char*>(v), 12);
        else
            bytes += QByteArray::number(v[0]) + ' ' + QByteArray::number(v[1]) + ' ' + QByteArray::number(v[2]) + '\n';
    }
    for (const auto& q : cubeQuads) {
        if (binary) {
            // The header declares the list as "uchar int": one byte for the count, then four
            // 32-bit indices, 17 bytes a face.
            bytes += char(4);
            bytes.append(reinterpret_cast<const char*>(q), 16);
        } else {
            bytes += "4 " + QByteArray::number(q[0]) + ' ' + QByteArray::number(q[1]) + ' ' + QByteArray::number(q[2]) + ' ' +
                     QByteArray::number(q[3]) + '\n';
        }
    }
    return bytes;
}

// A COLLADA document in inches with z up: the cube as <polylist> in a node moved 5 along z.
inline QByteArray cubeDAE(bool withGeometry = true)
{
    // Gives 8 × 3 = 24 numbers, matching the count of the float_array. The trailing space is
    // harmless, as the list is separated by white space.
    QByteArray positions;
    for (const auto& v : cubeCorners)
        positions += QByteArray::number(v[0]) + ' ' + QByteArray::number(v[1]) + ' ' + QByteArray::number(v[2]) + ' ';
    // A flat list of 24 indices, which the six 4s in vcount cut back into quads.
    QByteArray indices;
    for (const auto& q : cubeQuads)
        for (int i : q)
            indices += QByteArray::number(i) + ' ';
    // Without geometry, the mesh stays in the library but the node no longer instances it, so the
    // scene has a node and nothing to draw.
    return QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="inch" meter="0.0254"/><up_axis>Z_UP</up_axis></asset>
  <library_geometries>
    <geometry id="g" name="cube"><mesh>
      <source id="p"><float_array id="pa" count="24">)") + positions + R"(</float_array>
        <technique_common><accessor source="#pa" count="8" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
      <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
      <polylist count="6"><input semantic="VERTEX" source="#v" offset="0"/><vcount>4 4 4 4 4 4</vcount><p>)" + indices + R"(</p></polylist>
    </mesh></geometry>
  </library_geometries>
  <library_visual_scenes><visual_scene id="s"><node id="n" name="piece"><translate>0 0 5</translate>)" +
           (withGeometry ? QByteArray(R"(<instance_geometry url="#g"/>)") : QByteArray()) + R"(</node></visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
}

// An ASCII USD layer: the cube as a Mesh under an Xform moved 5 along z.
inline QByteArray cubeUSDA()
{
    QByteArray points;
    for (const auto& v : cubeCorners)
        points += '(' + QByteArray::number(v[0]) + ", " + QByteArray::number(v[1]) + ", " + QByteArray::number(v[2]) + "), ";
    QByteArray indices;
    for (const auto& q : cubeQuads)
        for (int i : q)
            indices += QByteArray::number(i) + ", ";
    // The six counts of 4 divide the flat index list into quads. metersPerUnit 0.001 makes the
    // unit a millimetre, and the translation takes effect because xformOpOrder names it.
    return "#usda 1.0\n(\n    defaultPrim = \"Root\"\n    metersPerUnit = 0.001\n)\n\n"
           "def Xform \"Root\" (\n    kind = \"component\"\n)\n{\n"
           "    double3 xformOp:translate = (0, 0, 5)\n"
           "    uniform token[] xformOpOrder = [\"xformOp:translate\"]\n\n"
           "    def Mesh \"Cube\"\n    {\n"
           "        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
           "        int[] faceVertexIndices = [" + indices + "]\n"
           "        point3f[] points = [" + points + "]\n"
           "        rel material:binding = </Root/Looks/Red>\n"
           "    }\n"
           "    def Scope \"Looks\" { def Material \"Red\" { token outputs:surface.connect = </Root/Looks/Red/S.outputs:surface> } }\n"
           "}\n";
}

// The cube as glTF: positions then 16-bit triangle indices in one buffer, given as a data
// URI (binary false) or as the BIN chunk of a GLB container (binary true).
inline QByteArray cubeGLTF(bool binary)
{
    // 8 corners × 3 floats × 4 bytes = 96 bytes, the offset at which the second bufferView starts.
    QByteArray buffer(reinterpret_cast<const char*>(cubeCorners), sizeof cubeCorners);
    // Each quad a, b, c, d becomes the triangles a, b, c and a, c, d, which keeps its winding: 0,
    // 3, 2, 1 gives 0, 3, 2 and 0, 2, 1. The 36 indices of 2 bytes add 72, for the 168 bytes
    // declared in the JSON.
    for (const auto& q : cubeQuads)
        for (int i : {0, 1, 2, 0, 2, 3}) {
            const auto index = std::uint16_t(q[i]);
            buffer.append(reinterpret_cast<const char*>(&index), 2);
        }
    // In a GLB, a first buffer without a URI refers to the BIN chunk, so the property is left out
    // there.
    const QByteArray uri = binary ? QByteArray() : ", \"uri\": \"data:application/octet-stream;base64," + buffer.toBase64() + '"';
    QByteArray json = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Cube", "mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "buffers": [{"byteLength": 168)" + uri + R"(}],
        "bufferViews": [{"buffer": 0, "byteLength": 96}, {"buffer": 0, "byteOffset": 96, "byteLength": 72}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 8, "type": "VEC3", "min": [0, 0, 0], "max": [10, 10, 10]},
                      {"bufferView": 1, "componentType": 5123, "count": 36, "type": "SCALAR"}]})";
    if (!binary)
        return json;
    // GLB chunks must have lengths that are multiples of 4, and JSON is padded with spaces. This
    // has to happen before the lengths are computed below; the 168-byte buffer needs no padding.
    while (json.size() % 4)
        json += ' ';
    const auto u32 = [](std::uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    // The total covers the 12-byte file header, an 8-byte header for each of the two chunks, and
    // both contents. "BIN\0" is given its length because a plain C string would stop before the
    // zero byte.
    return "glTF" + u32(2) + u32(std::uint32_t(12 + 8 + json.size() + 8 + buffer.size())) + u32(std::uint32_t(json.size())) +
           "JSON" + json + u32(std::uint32_t(buffer.size())) + QByteArray("BIN\0", 4) + buffer;
}

// A ZIP archive of the entries in order, stored without compression as USDZ requires.
inline bool writeZip(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& entries)
{
    int error = 0;
    // ZIP_TRUNCATE discards the contents of an existing file at this path, so old entries never
    // mix with the new ones.
    zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& [name, data] : entries) {
        // libzip reads the data only when the archive is closed, so each entry gets its own heap
        // copy. The extra byte keeps the request above zero for an empty entry, for which malloc
        // could return null.
        void* copy = std::malloc(std::size_t(data.size()) + 1);
        std::memcpy(copy, data.constData(), std::size_t(data.size()));
        // The final 1 hands the copy to libzip, which releases it with free; that is why it comes
        // from malloc and not from new.
        zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(data.size()), 1);
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            return false;
        // Needs the index returned by the add, since libzip would otherwise apply its default
        // compression to the entry.
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // The archive is actually written at this point, so a full disk or an unwritable path shows up
    // only in this result.
    return zip_close(archive) == 0;
}

} // namespace ModelFixtures
