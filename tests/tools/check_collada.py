#!/usr/bin/python3
"""Converts every OBJ model of the corpus to COLLADA, and checks each file
with two readers that are not ours:

- OpenCOLLADA's DAEValidator: the COLLADA 1.4.1 schema, every reference
  (#ids and the image files), unique ids and sids;
- pycollada: read back, the file must hold the model of the same conversion
  saved as JSON: the group tree with its names, each group's triangles per
  material and its faces (each face without holes one polygon of a
  <polylist>, the faces with holes as <triangles>), its lines, the
  materials' colour, opacity and texture, the images (the source's own
  bytes when it is a PNG or JPEG file, otherwise a PNG of its size), the
  positions; and every corner's position, normal and texture coordinates,
  the area and the lines of the GLB of the same conversion.

Before the corpus, it makes sure that both checks fail on a broken file.

usage: check_collada.py TOOL CORPUS_DIR WORK_DIR [TOOL_OPTION...]
       check_collada.py --validate FILE.dae   (the validator's verdict)
       check_collada.py --dump FILE.dae       (the file as read, as JSON)
       check_collada.py --compare FILE.dae FILE.glb   (the same faces, normals and lines)

Run it with Debian's /usr/bin/python3, which has python3-collada.
"""

import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
from collections import Counter

import collada
import collada.lineset
import collada.polylist
import collada.triangleset
import numpy

VALIDATOR = "/usr/lib/opencollada/DAEValidator"
SCHEMA = "/usr/lib/opencollada/collada_schema_1_4_1.xsd"
HERE = os.path.dirname(os.path.abspath(__file__))
PNG_MAGIC = b"\x89PNG\r\n\x1a\n"
JPEG_MAGIC = b"\xff\xd8\xff"


class Mismatch(Exception):
    pass


def validate(path):
    """The validator's complaint about the file, or None when it passes."""
    env = dict(os.environ, XML_CATALOG_FILES=os.path.join(HERE, "xml_catalog.xml"))
    run = subprocess.run(
        [VALIDATOR, path, "--check-schema", SCHEMA, "--check-links", "--check-unique-ids", "--check-unique-sids"],
        env=env, capture_output=True, text=True)
    output = run.stdout + run.stderr
    if run.returncode == 0 and "Validation SUCCEEDED" in output:
        return None
    lines = [line for line in output.splitlines() if not line.startswith(("Processing", "Checking", "Processed"))]
    return "\n".join(lines) or "exit status %d" % run.returncode


def image_size(data):
    """(width, height) from a PNG or JPEG file's header."""
    if data.startswith(PNG_MAGIC):
        return struct.unpack(">II", data[16:24])
    if data.startswith(JPEG_MAGIC):
        at = 2
        while at + 9 < len(data):
            if data[at] != 0xFF:
                at += 1
                continue
            marker = data[at + 1]
            length = struct.unpack(">H", data[at + 2:at + 4])[0]
            if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
                height, width = struct.unpack(">HH", data[at + 5:at + 9])
                return width, height
            at += 2 + length
    raise Mismatch("an image that is neither PNG nor JPEG, or has no size")


# The JSON model: per node (the model's own faces first, then the groups),
# its name, its triangles per material and the box round its corners.

def json_material(material):
    if material is None:
        return None
    texture = material["texture"]
    return (material["name"],
            None if texture is not None else tuple(material["color"][:3]),
            material["opacity"] if material["use_opacity"] else 1.0,
            None if texture is None else (texture["width"], texture["height"]))


def json_node(name, entities, materials):
    """Per material the triangles its faces split into, its faces without
    holes (each a polygon) and the triangles of those with holes; the lines;
    the corners and line ends."""
    triangles, polygons, holed = Counter(), Counter(), Counter()
    corners = []
    for face in entities["faces"]:
        side = face["front"] if face["front"]["material"] is not None else face["back"]
        index = side["material"]
        material = json_material(None if index is None else materials[index])
        holes = face.get("holes", [])
        count = len(face["vertices"]) - 2 + sum(len(hole) + 2 for hole in holes)
        triangles[material] += count
        if holes:
            holed[material] += count
        else:
            polygons[material] += 1
        corners.extend(face["vertices"])
    lines = entities.get("lines", [])
    for line in lines:
        corners.extend(line)
    children = [json_node(group["name"], group["entities"], materials) for group in entities["groups"]]
    return {"name": name, "triangles": triangles, "polygons": polygons, "holed": holed, "lines": len(lines),
            "corners": corners, "children": children}


def json_tree(model):
    root = json_node(None, model["entities"], model["materials"])
    nodes = [dict(root, children=[])] if root["corners"] or root["triangles"] else []
    return nodes + root["children"]


def json_images(model):
    """The images that faces show: the bytes expected for each, or the size
    of the PNG expected."""
    shown = set()

    def visit(entities):
        for face in entities["faces"]:
            side = face["front"] if face["front"]["material"] is not None else face["back"]
            if side["material"] is not None:
                shown.add(side["material"])
        for group in entities["groups"]:
            visit(group["entities"])

    visit(model["entities"])
    expected = set()
    for index in shown:
        texture = model["materials"][index]["texture"]
        if texture is None:
            continue
        data = open(texture["path"], "rb").read() if texture["source"] == "file" else b""
        if data.startswith(PNG_MAGIC) or data.startswith(JPEG_MAGIC):
            expected.add(("bytes", hashlib.sha1(data).hexdigest()))
        elif texture["source"] == "file":
            expected.add(("png", texture["width"], texture["height"], hashlib.sha1(data).hexdigest()))
        else:
            expected.add(("png", texture["width"], texture["height"], "pixels"))
    return expected


# The same read from the COLLADA file.

NAMESPACE = "{http://www.collada.org/2005/11/COLLADASchema}"


def shown_name(xmlnode):
    """The name as the model has it: the one kept in our <extra> when the
    name attribute (an NCName) could not hold it; None without either."""
    kept = xmlnode.find("%sextra/%stechnique[@profile='OrvaneOBJImporter']/%sname" % ((NAMESPACE,) * 3))
    if kept is not None:
        return kept.text or ""
    return xmlnode.get("name")


def dae_material(material):
    if material is None:
        return None
    effect = material.effect
    textured = isinstance(effect.diffuse, collada.material.Map)
    colour = None
    if not textured:
        colour = tuple(int(round(channel * 255)) for channel in effect.diffuse[:3])
    opacity = 1.0
    if effect.transparent is not None:
        if effect.opaque_mode != collada.material.OPAQUE_MODE.A_ONE:
            raise Mismatch("transparency not in A_ONE mode")
        opacity = effect.transparent[3] * effect.transparency
    size = None
    if textured:
        size = image_size(effect.diffuse.sampler.surface.image.data)
    return (shown_name(material.xmlnode), colour, opacity, size)


EDGES = ("edges", (0, 0, 0), 1.0, None)


def dae_node(node):
    """As json_node has it, and what the geometry holds: its positions and
    normals."""
    triangles, polygons, holed = Counter(), Counter(), Counter()
    lines = 0
    corners = []
    positions = normals = 0
    children = []
    for child in node.children:
        if isinstance(child, collada.scene.GeometryNode):
            targets = {bound.symbol: bound.target for bound in child.materials}
            for primitive in child.geometry.primitives:
                material = targets.get(primitive.material) if primitive.material is not None else None
                if primitive.material is not None and material is None:
                    raise Mismatch("material symbol %r not bound" % primitive.material)
                shown = dae_material(material)
                if isinstance(primitive, collada.lineset.LineSet):
                    if shown != EDGES:
                        raise Mismatch("lines drawn with %s, not the black edges material" % (shown,))
                    lines += len(primitive)
                elif isinstance(primitive, collada.polylist.Polylist):
                    if primitive.normal is None:
                        raise Mismatch("a polylist without normals")
                    polygons[shown] += len(primitive.vcounts)
                    triangles[shown] += int(numpy.sum(numpy.asarray(primitive.vcounts) - 2))
                elif isinstance(primitive, collada.triangleset.TriangleSet):
                    if primitive.normal is None:
                        raise Mismatch("triangles without normals")
                    holed[shown] += len(primitive)
                    triangles[shown] += len(primitive)
                else:
                    raise Mismatch("a primitive that is not <polylist>, <triangles> or <lines>")
                if len(primitive):
                    corners.extend(primitive.vertex[primitive.vertex_index].reshape(-1, 3).tolist())
                    positions = len(primitive.vertex)
                    if primitive.normal is not None:
                        normals = len(primitive.normal)
        elif isinstance(child, collada.scene.Node):
            children.append(dae_node(child))
        elif not isinstance(child, collada.scene.ExtraNode):
            raise Mismatch("unexpected node content %s" % type(child).__name__)
    return {"name": shown_name(node.xmlnode), "triangles": triangles, "polygons": polygons, "holed": holed,
            "lines": lines, "corners": corners, "positions": positions, "normals": normals, "children": children}


def compare_nodes(expected, found, where):
    if len(expected) != len(found):
        raise Mismatch("%s: %d nodes, expected %d" % (where, len(found), len(expected)))
    for want, got in zip(expected, found):
        here = "%s/%s" % (where, want["name"])
        if want["name"] != got["name"]:
            raise Mismatch("%s: node named %r, expected %r" % (where, got["name"], want["name"]))
        for key, what in (("triangles", "triangles"), ("polygons", "polygons (faces without holes)"),
                          ("holed", "triangles of faces with holes")):
            if want[key] != got[key]:
                raise Mismatch("%s: %s per material %s, expected %s" % (here, what, dict(got[key]), dict(want[key])))
        if want["lines"] != got["lines"]:
            raise Mismatch("%s: %d lines, expected %d" % (here, got["lines"], want["lines"]))
        if bool(want["corners"]) != bool(got["corners"]):
            raise Mismatch("%s: corners present in one file only" % here)
        if want["corners"]:
            a, b = numpy.array(want["corners"]), numpy.array(got["corners"])
            scale = max(1.0, float(numpy.abs(a).max()))
            for bound in (numpy.min, numpy.max):
                if not numpy.allclose(bound(a, axis=0), bound(b, axis=0), rtol=1e-6, atol=1e-6 * scale):
                    raise Mismatch("%s: corners span %s to %s, expected %s to %s" % (
                        here, b.min(axis=0), b.max(axis=0), a.min(axis=0), a.max(axis=0)))
        compare_nodes(want["children"], got["children"], here)


def flatten(nodes):
    for node in nodes:
        yield node
        yield from flatten(node["children"])


# The GLB of the same conversion, primitive by primitive.

def glb_primitives(path):
    """Per node, its mesh's primitives: mode, and per vertex the position
    and normal (back in inches, Z up) and texture coordinates (v from the
    bottom), and the indices."""
    data = open(path, "rb").read()
    json_length = struct.unpack("<I", data[12:16])[0]
    doc = json.loads(data[20:20 + json_length])
    binary = data[20 + json_length + 8:]

    def accessor(index, width):
        view_and_offset = doc["accessors"][index]
        view = doc["bufferViews"][view_and_offset["bufferView"]]
        start = view.get("byteOffset", 0) + view_and_offset.get("byteOffset", 0)
        count = view_and_offset["count"]
        kind = {5126: numpy.float32, 5123: numpy.uint16, 5125: numpy.uint32}[view_and_offset["componentType"]]
        item = numpy.dtype(kind).itemsize
        stride = view.get("byteStride", item * width)
        raw = numpy.frombuffer(binary, dtype=numpy.uint8, count=stride * (count - 1) + item * width if count else 0,
                               offset=start)
        rows = numpy.lib.stride_tricks.as_strided(raw, shape=(count, item * width), strides=(stride, 1)) if count \
            else numpy.zeros((0, item * width), numpy.uint8)
        return numpy.ascontiguousarray(rows).view(kind).reshape(count, width)

    def z_up(rows):
        return numpy.stack([rows[:, 0], -rows[:, 2], rows[:, 1]], axis=1)

    meshes = []
    for node in doc.get("nodes", []):
        if "mesh" not in node:
            meshes.append([])
            continue
        primitives = []
        for primitive in doc["meshes"][node["mesh"]]["primitives"]:
            attributes = primitive["attributes"]
            found = {"mode": primitive.get("mode", 4), "normals": None, "uv": None}
            # Back from metres, Y up, to inches, Z up.
            found["positions"] = z_up(accessor(attributes["POSITION"], 3).astype(numpy.float64)) / 0.0254
            if "NORMAL" in attributes:
                found["normals"] = z_up(accessor(attributes["NORMAL"], 3).astype(numpy.float64))
            if "TEXCOORD_0" in attributes:
                uv = accessor(attributes["TEXCOORD_0"], 2).astype(numpy.float64)
                uv[:, 1] = 1.0 - uv[:, 1]  # glTF counts v from the top
                found["uv"] = uv
            found["indices"] = accessor(primitive["indices"], 1).reshape(-1).astype(numpy.int64)
            primitives.append(found)
        meshes.append(primitives)
    return meshes


def dae_primitives(document):
    """Per node, the primitives of its geometry, in order."""
    meshes = []

    def visit(node):
        primitives = []
        for child in node.children:
            if isinstance(child, collada.scene.GeometryNode):
                primitives.extend(child.geometry.primitives)
        meshes.append(primitives)
        for child in node.children:
            if isinstance(child, collada.scene.Node):
                visit(child)

    for node in document.scene.nodes if document.scene is not None else []:
        visit(node)
    return meshes


def polygon_areas(corners, counts):
    """The area of each polygon of a polylist, by Newell's method."""
    areas = []
    start = 0
    for count in counts:
        loop = corners[start:start + count]
        following = numpy.roll(loop, -1, axis=0)
        areas.append(numpy.linalg.norm(numpy.cross(loop, following).sum(axis=0)) / 2)
        start += count
    return numpy.array(areas)


def triangle_area(corners):
    triangles = corners.reshape(-1, 3, 3)
    return float(numpy.linalg.norm(numpy.cross(triangles[:, 1] - triangles[:, 0], triangles[:, 2] - triangles[:, 0]),
                                   axis=1).sum() / 2)


def close(want, got):
    scale = max(1.0, float(numpy.abs(want).max())) if len(want) else 1.0
    return want.shape == got.shape and numpy.allclose(want, got, rtol=1e-5, atol=1e-5 * scale)


class GlbVertices:
    """A GLB primitive's vertices, found by where they are."""

    def __init__(self, glb):
        positions = glb["positions"]
        self.tolerance = 1e-5 * max(1.0, float(numpy.abs(positions).max())) if len(positions) else 1e-5
        self.cell = 4 * self.tolerance
        # Plain lists: a corner at a time, numpy's calls would cost more than
        # the sums.
        self.rows = [tuple(p) + tuple(n) + (tuple(u) if glb["uv"] is not None else ())
                     for p, n, u in zip(positions.tolist(), glb["normals"].tolist(),
                                        glb["uv"].tolist() if glb["uv"] is not None else positions.tolist())]
        self.cells = {}
        for j, key in enumerate(map(tuple, numpy.floor(positions / self.cell).astype(numpy.int64).tolist())):
            self.cells.setdefault(key, []).append(j)

    def find(self, position, normal, uv):
        """The vertices at `position` with that normal and texture
        coordinates (several where equal points of the model meet)."""
        key = tuple(int(c) for c in numpy.floor(numpy.asarray(position) / self.cell))
        wanted = tuple(position) + tuple(normal) + (tuple(uv) if uv is not None else ())
        limits = (self.tolerance,) * 3 + (1e-5,) * (len(wanted) - 3)
        found = []
        for step in NEIGHBOURS:
            for j in self.cells.get((key[0] + step[0], key[1] + step[1], key[2] + step[2]), ()):
                if all(abs(a - b) <= limit for a, b, limit in zip(self.rows[j], wanted, limits)):
                    found.append(j)
        return found


NEIGHBOURS = [(x, y, z) for x in (-1, 0, 1) for y in (-1, 0, 1) for z in (-1, 0, 1)]


def compare_with_glb(document, glb_path):
    """Each corner of the COLLADA file, its position, normal and texture
    coordinates, is a vertex of the GLB's primitive of its material, and
    every GLB vertex is such a corner; both cover the same area; both have
    the same lines, in order."""
    expected, found = glb_primitives(glb_path), dae_primitives(document)
    if len(expected) != len(found):
        raise Mismatch("%d nodes, the GLB has %d" % (len(found), len(expected)))
    for n, (want, got) in enumerate(zip(expected, found)):
        faces = [p for p in want if p["mode"] == 4]
        glb_lines = [p for p in want if p["mode"] == 1]
        if len(glb_lines) + len(faces) != len(want):
            raise Mismatch("node %d: a GLB primitive of another mode" % n)
        # The COLLADA primitives of one material follow each other: a
        # polylist, then the triangles of faces with holes.
        groups = []
        for primitive in got:
            if isinstance(primitive, collada.lineset.LineSet):
                continue
            if groups and groups[-1][0].material == primitive.material:
                groups[-1].append(primitive)
            else:
                groups.append([primitive])
        if len(groups) != len(faces):
            raise Mismatch("node %d: %d materials' faces, the GLB has %d" % (n, len(groups), len(faces)))
        for p, (glb, group) in enumerate(zip(faces, groups)):
            where = "node %d, material %d" % (n, p)
            count = len(glb["positions"])
            if sorted(set(glb["indices"].tolist())) != list(range(count)):
                raise Mismatch("%s: the GLB has vertices that no triangle uses" % where)
            textured = glb["uv"] is not None
            vertices = GlbVertices(glb)
            # Each GLB vertex where its COLLADA corners are, so that only the
            # splitting tells the areas apart.
            at_vertex = numpy.full((count, 3), numpy.nan)
            triangles = 0
            area = 0.0
            for primitive in group:
                if not len(primitive):
                    continue
                if textured != (len(primitive.texcoordset) > 0):
                    raise Mismatch("%s: texture coordinates in one file only" % where)
                corners = primitive.vertex[primitive.vertex_index].reshape(-1, 3).astype(numpy.float64)
                normals = primitive.normal[primitive.normal_index].reshape(-1, 3).astype(numpy.float64)
                if not numpy.allclose(numpy.linalg.norm(normals, axis=1), 1, atol=1e-5):
                    raise Mismatch("%s: a normal that is not of unit length" % where)
                uvs = primitive.texcoordset[0][primitive.texcoord_indexset[0]].reshape(-1, 2).astype(numpy.float64) \
                    if textured else None
                corner_rows, normal_rows = corners.tolist(), normals.tolist()
                uv_rows = uvs.tolist() if textured else None
                for k in range(len(corners)):
                    j = vertices.find(corner_rows[k], normal_rows[k], uv_rows[k] if textured else None)
                    if not j:
                        raise Mismatch("%s: the GLB has no vertex at %s with normal %s%s" % (
                            where, corners[k], normals[k], " and texture coordinates %s" % uvs[k] if textured else ""))
                    at_vertex[j] = corners[k]
                if isinstance(primitive, collada.polylist.Polylist):
                    triangles += int(numpy.sum(numpy.asarray(primitive.vcounts) - 2))
                    area += float(polygon_areas(corners, primitive.vcounts).sum())
                else:
                    triangles += len(primitive)
                    area += triangle_area(corners)
            if numpy.isnan(at_vertex).any():
                missing = int(numpy.isnan(at_vertex[:, 0]).argmax())
                raise Mismatch("%s: the GLB's vertex %d (at %s) is no corner of the COLLADA file" % (
                    where, missing, glb["positions"][missing]))
            if triangles * 3 != len(glb["indices"]):
                raise Mismatch("%s: %d triangles, the GLB has %d" % (where, triangles, len(glb["indices"]) // 3))
            glb_area = triangle_area(at_vertex[glb["indices"]])
            if not numpy.isclose(area, glb_area, rtol=1e-7, atol=1e-9):
                raise Mismatch("%s: the faces cover %r square inches, the GLB's %r" % (where, area, glb_area))
        dae_lines = [p for p in got if isinstance(p, collada.lineset.LineSet)]
        if len(dae_lines) != len(glb_lines):
            raise Mismatch("node %d: %d sets of lines, the GLB has %d" % (n, len(dae_lines), len(glb_lines)))
        for glb, lines in zip(glb_lines, dae_lines):
            ends = lines.vertex[lines.vertex_index].reshape(-1, 3)
            if not close(glb["positions"][glb["indices"]], ends):
                raise Mismatch("node %d: lines differ from the GLB's" % n)


def check_against(dae_path, json_path, glb_path):
    """Raises Mismatch unless the COLLADA file holds the JSON's model."""
    model = json.load(open(json_path, encoding="utf-8"))
    document = collada.Collada(dae_path)
    asset = document.assetInfo
    if (asset.unitname, asset.unitmeter, asset.upaxis) != ("inch", 0.0254, "Z_UP"):
        raise Mismatch("unit and axis %s %s %s" % (asset.unitname, asset.unitmeter, asset.upaxis))
    nodes = [dae_node(node) for node in document.scene.nodes] if document.scene is not None else []
    compare_nodes(json_tree(model), nodes, "")
    found_images = set()
    for image in document.images:
        data = image.data
        if not data:
            raise Mismatch("image %s cannot be read" % image.path)
        found_images.add(("bytes", hashlib.sha1(data).hexdigest()))
        if data.startswith(PNG_MAGIC):
            found_images.add(("png", *image_size(data)))
        elif not data.startswith(JPEG_MAGIC):
            raise Mismatch("image %s is neither PNG nor JPEG" % image.path)
    for want in json_images(model):
        key = want if want[0] == "bytes" else want[:3]
        if key not in found_images:
            raise Mismatch("no image %s" % (want,))
    distinct = len(json_images(model))
    if len(document.images) != distinct:
        raise Mismatch("%d images, expected %d (one per distinct image)" % (len(document.images), distinct))
    compare_with_glb(document, glb_path)


class NoData(Exception):
    """The model holds no OBJ data, and the tool refused it as it must."""


def holds_nothing(model):
    """Whether the file is empty or all comments and blank lines."""
    with open(model, "rb") as data:
        return all(not line.strip() or line.lstrip().startswith(b"#") for line in data)


def convert(tool, model, output, options):
    run = subprocess.run([tool, "-q", *options, model, output], capture_output=True, text=True)
    if holds_nothing(model):
        if run.returncode != 1 or "no OBJ data" not in run.stderr or os.path.exists(output):
            raise Mismatch("%s holds nothing, yet the tool said: %s (exit %d)" % (model, run.stderr.strip(), run.returncode))
        raise NoData()
    if run.returncode != 0:
        raise Mismatch("%s -> %s failed: %s" % (model, output, run.stderr.strip()))


def checks_catch_faults(dae_path, json_path, glb_path):
    """Both checks reject a broken copy of a good file."""
    folder = os.path.dirname(dae_path)
    text = open(dae_path, encoding="utf-8").read()
    broken = os.path.join(folder, "broken.dae")
    faults = [
        ("a reference to no element", re.sub(r'url="#effect1"', 'url="#effect99"', text, count=1)),
        ("an element the schema does not have", text.replace("<up_axis>Z_UP</up_axis>", "<upaxis>Z_UP</upaxis>")),
        ("an id that is no NCName", text.replace('id="effect1"', 'id="1effect"').replace("#effect1\"", "#1effect\"")),
    ]
    for what, fault in faults:
        if fault == text:
            sys.exit("the self-check could not plant %s" % what)
        open(broken, "w", encoding="utf-8").write(fault)
        if validate(broken) is None:
            sys.exit("the validator accepted a file with %s" % what)
    # A group's name and an image that are not the model's: the reader check
    # must see them.
    for what, fault in [
        ("a renamed group", re.sub(r'(<node id="[^"]*" name=")', r"\1renamed ", text, count=1)),
        ("another image", re.sub(r"<init_from>[^<]*</init_from></image>",
                                 "<init_from>%s</init_from></image>" % os.path.basename(glb_path), text, count=1)),
    ]:
        if fault == text:
            sys.exit("the self-check could not plant %s" % what)
        open(broken, "w", encoding="utf-8").write(fault)
        try:
            check_against(broken, json_path, glb_path)
            sys.exit("the reader check accepted a file with %s" % what)
        except Mismatch:
            pass
    os.remove(broken)


def dump(path):
    """What pycollada reads: the node tree (each node's name attribute, its
    name as the model has it, per material the triangles its faces come to,
    its polygons and the triangles of faces with holes; its lines, positions
    and normals), and the images."""
    document = collada.Collada(path)

    def per_material(counts):
        return sorted(([list(m) if m is not None else None, count] for m, count in counts.items()), key=repr)

    def node_json(node, xmlnode):
        return {"attribute": xmlnode.get("name"), "name": node["name"], "triangles": per_material(node["triangles"]),
                "polygons": per_material(node["polygons"]), "holed": per_material(node["holed"]),
                "lines": node["lines"], "positions": node["positions"], "normals": node["normals"],
                "children": [node_json(child, xml) for child, xml in zip(node["children"], children_xml(xmlnode))]}

    def children_xml(xmlnode):
        return [child for child in xmlnode if child.tag == NAMESPACE + "node"]

    scene = document.scene.nodes if document.scene is not None else []
    asset = document.assetInfo
    print(json.dumps({
        "unit": [asset.unitname, asset.unitmeter, asset.upaxis],
        "nodes": [node_json(dae_node(node), node.xmlnode) for node in scene],
        "images": [image.path for image in document.images],
    }))


def compare(dae_path, glb_path):
    """Whether the COLLADA file holds the GLB's faces, normals and lines."""
    try:
        compare_with_glb(collada.Collada(dae_path), glb_path)
    except Mismatch as error:
        print(error)
        sys.exit(1)
    print("the same")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--compare":
        compare(sys.argv[2], sys.argv[3])
        return
    if len(sys.argv) == 3 and sys.argv[1] in ("--validate", "--dump"):
        if sys.argv[1] == "--dump":
            dump(sys.argv[2])
            return
        complaint = validate(sys.argv[2])
        print(complaint or "valid")
        sys.exit(0 if complaint is None else 1)
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    tool, corpus, work = sys.argv[1:4]
    corpus = os.path.abspath(corpus)  # the JSON names textures by the paths the tool was given
    options = sys.argv[4:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    models = sorted(os.path.join(folder, name) for folder, _, names in os.walk(corpus)
                    for name in names if name.endswith(".obj"))
    if len(models) < 26:
        sys.exit("corpus missing at %s: %d models" % (corpus, len(models)))
    failures = []
    self_checked = False
    for number, model in enumerate(models):
        name = os.path.relpath(model, corpus)
        base = os.path.join(work, "%02d" % number)
        try:
            convert(tool, model, base + ".dae", options)
            convert(tool, model, base + ".json", options)
            convert(tool, model, base + ".glb", options)
            complaint = validate(base + ".dae")
            if complaint is not None:
                raise Mismatch("the validator says:\n" + complaint)
            check_against(base + ".dae", base + ".json", base + ".glb")
            if not self_checked and os.path.isdir(base) and "effect1" in open(base + ".dae").read():
                checks_catch_faults(base + ".dae", base + ".json", base + ".glb")
                self_checked = True
        except NoData:
            continue
        except Mismatch as error:
            failures.append("%s: %s" % (name, error))
        except Exception as error:  # a reader that fails to read is a failure too
            failures.append("%s: %s: %s" % (name, type(error).__name__, error))
    if not self_checked:
        failures.append("no textured model to check the checks with")
    for failure in failures:
        print(failure)
    print("%d models with options %s: %d failed" % (len(models), options or "(defaults)", len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
