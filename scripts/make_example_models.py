#!/usr/bin/env python3
"""Writes the three example models of the application: a small boat (Bateau_test) as binary
STL and as 3MF, and a twisted vase (Twisted_vase) as a USDZ package holding one ASCII USD
layer. Every shape is generated here, so the files are entirely our own. Run it from the
repository root; it rewrites Ovrane/Resources/Examples/."""
import math
import os
import struct
import zipfile

OUT = os.path.join("Ovrane", "Resources", "Examples")


def boat():
    """Closed shells in millimetres: a hull lofted from keel to deck, a cabin and a funnel."""
    tris = []

    def loft(bottom, top):
        n = len(bottom)
        for i in range(n):
            j = (i + 1) % n
            tris.append((bottom[i], bottom[j], top[j]))
            tris.append((bottom[i], top[j], top[i]))
        for i in range(1, n - 1):  # convex caps as fans
            tris.append((bottom[0], bottom[i + 1], bottom[i]))
            tris.append((top[0], top[i], top[i + 1]))

    def outline(length, width, bow, z):
        # stern at x = 0, pointed bow at x = length; counter-clockwise seen from above
        half = width / 2
        return [(0, -half, z), (length - bow, -half, z), (length, 0, z), (length - bow, half, z), (0, half, z)]

    loft(outline(36, 10, 10, 0), outline(50, 18, 14, 10))
    box = lambda x0, y0, z0, x1, y1, z1: loft(
        [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)],
        [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)])
    box(8, -6, 10, 26, 6, 20)   # cabin
    box(14, -2, 20, 18, 2, 28)  # funnel
    return tris


def normal(a, b, c):
    u = [b[k] - a[k] for k in range(3)]
    v = [c[k] - a[k] for k in range(3)]
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = math.sqrt(sum(x * x for x in n)) or 1.0
    return tuple(x / length for x in n)


def write_stl(path, tris):
    with open(path, "wb") as f:
        f.write(b"Bateau_test - Ovrane example".ljust(80, b" "))
        f.write(struct.pack("<I", len(tris)))
        for t in tris:
            f.write(struct.pack("<3f", *normal(*t)))
            for p in t:
                f.write(struct.pack("<3f", *p))
            f.write(b"\0\0")


def fixed_zip_entry(name):
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
    info.external_attr = 0o644 << 16
    return info


def write_3mf(path, tris):
    points, index = [], {}
    faces = []
    for t in tris:
        face = []
        for p in t:
            if p not in index:
                index[p] = len(points)
                points.append(p)
            face.append(index[p])
        faces.append(face)
    fmt = lambda x: ("%g" % x)
    vertices = "".join('<vertex x="%s" y="%s" z="%s"/>' % tuple(map(fmt, p)) for p in points)
    triangles = "".join('<triangle v1="%d" v2="%d" v3="%d"/>' % tuple(f) for f in faces)
    model = ('<?xml version="1.0" encoding="UTF-8"?>\n'
             '<model unit="millimeter" xml:lang="fr-FR" '
             'xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">'
             '<metadata name="Title">Bateau_test</metadata>'
             '<resources><object id="1" type="model" name="Bateau_test"><mesh>'
             '<vertices>' + vertices + '</vertices><triangles>' + triangles + '</triangles>'
             '</mesh></object></resources><build><item objectid="1"/></build></model>\n')
    types = ('<?xml version="1.0" encoding="UTF-8"?>\n'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/>'
             '</Types>\n')
    rels = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Target="/3D/3dmodel.model" Id="rel0" '
            'Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>\n')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(fixed_zip_entry("[Content_Types].xml"), types)
        z.writestr(fixed_zip_entry("_rels/.rels"), rels)
        z.writestr(fixed_zip_entry("3D/3dmodel.model"), model)


def vase():
    """A vase of 8 lobes, its cross-section turned a quarter turn from foot to rim; open top."""
    rings, segments, height = 16, 32, 60.0
    points, counts, indices = [], [], []
    for r in range(rings + 1):
        z = height * r / rings
        twist = (math.pi / 2) * r / rings
        radius = 14 + 6 * math.sin(math.pi * r / rings)
        for s in range(segments):
            a = 2 * math.pi * s / segments
            lobe = 1 + 0.12 * math.cos(8 * a)
            points.append((radius * lobe * math.cos(a + twist), radius * lobe * math.sin(a + twist), z))
    for r in range(rings):
        for s in range(segments):
            a, b = r * segments + s, r * segments + (s + 1) % segments
            counts.append(4)
            indices += [a, b, b + segments, a + segments]
    counts.append(segments)  # the foot, seen from below
    indices += list(reversed(range(segments)))
    return points, counts, indices


def write_usdz(path):
    points, counts, indices = vase()
    fmt = lambda x: ("%.3f" % x).rstrip("0").rstrip(".")
    layer = ('#usda 1.0\n(\n    defaultPrim = "Twisted_vase"\n    metersPerUnit = 0.001\n    upAxis = "Z"\n)\n\n'
             'def Xform "Twisted_vase"\n{\n'
             '    def Mesh "Vase"\n    {\n'
             '        int[] faceVertexCounts = [' + ", ".join(map(str, counts)) + ']\n'
             '        int[] faceVertexIndices = [' + ", ".join(map(str, indices)) + ']\n'
             '        point3f[] points = [' + ", ".join("(%s, %s, %s)" % tuple(map(fmt, p)) for p in points) + ']\n'
             '        uniform token subdivisionScheme = "none"\n'
             '    }\n}\n')
    # A USDZ package is an uncompressed ZIP whose first file is the root layer.
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        z.writestr(fixed_zip_entry("Twisted_vase.usda"), layer)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    hull = boat()
    write_stl(os.path.join(OUT, "Bateau_test.stl"), hull)
    write_3mf(os.path.join(OUT, "Bateau_test.3mf"), hull)
    write_usdz(os.path.join(OUT, "Twisted_vase.usdz"))
