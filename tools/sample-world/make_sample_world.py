#!/usr/bin/env python3
"""Writes the sample world's source content: glTF 2.0 models, their textures, the world's materials
and its scene file, into content/sample-world/src (or the directory given as the one argument).

Everything is computed from fixed numbers, so running it again gives the same bytes; the output is
committed, and tests/tools/SampleWorldTest checks that a fresh run matches it.

The main camera carries a PostEffect that grades through world/IdentityLut.png, an
identity colour lookup strip (add_post_effect), and blooms and vignettes (CAMERA LOOK). An interface
panel, closed until a script opens it, shows the character in a portrait over its art
(world/PanelArt.png), drawn by a camera of its own through a UIRenderTexture (CHARACTER VIEWER);
the interface has its camera, "UICamera". A second scene, Camp.scene.json, is a small corner of the
clearing at dusk that the sample changes to behind the screen transition (CAMP).

Models (glTF: right-handed, y up, a model's front towards +z, metres):
  Ground.gltf + Ground.bin + textures/Checker.png   a 30 m square, a tiled checker (mipmapped sampler)
  Crate.glb      a 1 m crate with a plank texture inside the file
  Rock.glb       a lumpy grey stone
  Tree.glb       a trunk and two cones of leaves (two materials)
  Character.glb  a humanoid of boxes skinned to 15 bones, with Idle, Run and Attack animations
  Sword.glb      a blade, guard and grip; the grip at the origin, the blade along +y

The ground, crates, rocks and trees collide: their glTF entries in bundles.json ask the pack tool for
colliders, and the scene's copies of their nodes carry the same ones (MODEL_COLLIDERS). The character's
bones carry a ragdoll, switched off (RAGDOLL).

The scene's ground and obstacles are static: the pack tool bakes the world's navigation mesh
(scenes/World.navmesh) from them, the scene names it, and the character carries a NavMeshAgent.

The camera is the game's main camera, "NormCamera", with the rendering framework's RenderManager: the
sun casts the character's (and its sword's) shadow onto the ground and the scene pieces around it,
which receive it (RENDER PIPELINE below).

Off to the side, out of the scene camera's view, stand the gameplay props (PROPS): a breakable crate,
an attack volume and a trigger area for the scripts, and a barrel the area reports; the character
carries a Ragdoll that throws its ragdoll bodies.

The scene (World.scene.json) is written in the engine's coordinates: the pack tool mirrors glTF's x
axis on import (docs/formats/gltf.md), so positions here are mirrored the same way where they copy a
model's nodes (the character's skeleton).
"""

import json
import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------------------------------------
# PNG


def png(width, height, pixel):
    """An RGBA PNG; pixel(x, y) gives (r, g, b, a) with y = 0 at the top."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


def hash01(*values):
    """A fixed pseudo-random number in [0, 1) from integers."""
    h = 2166136261
    for v in values:
        for b in struct.pack("<i", v):
            h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    h ^= h >> 13
    h = (h * 0x5BD1E995) & 0xFFFFFFFF
    h ^= h >> 15
    return h / 4294967296.0


def checker_png():
    def pixel(x, y):
        dark = ((x // 32) + (y // 32)) % 2 == 0
        n = int(hash01(x, y, 7) * 12)
        return (70 + n, 120 + n, 60 + n, 255) if dark else (150 + n, 175 + n, 110 + n, 255)

    return png(64, 64, pixel)


def crate_png():
    def pixel(x, y):
        border = x < 5 or y < 5 or x >= 59 or y >= 59
        diagonal = abs(x - y) < 4 or abs(x - (63 - y)) < 4
        plank_line = (y % 16) == 0
        n = int(hash01(x // 3, y, 11) * 20)
        if border or diagonal:
            return (120 + n, 78 + n // 2, 40, 255)
        if plank_line:
            return (90, 58, 30, 255)
        return (176 + n, 126 + n, 72 + n // 2, 255)

    return png(64, 64, pixel)


def spark_png():
    def pixel(x, y):
        d = math.hypot(x - 15.5, y - 15.5) / 16.0
        a = max(0.0, 1.0 - d)
        return (255, 255, 255, int(round(255 * a * a)))

    return png(32, 32, pixel)


# Colour grading: the main camera's PostEffect grades through a lookup strip (docs/formats/shaders.md,
# "Colour lookup strips"): LUT_SIZE slices of LUT_SIZE x LUT_SIZE texels side by side, blue by slice,
# red growing to the right within a slice, green growing upwards. This one is the identity.
LUT_SIZE = 16
WORLD_LUT = "world/IdentityLut.png"


def identity_lut_png():
    n = LUT_SIZE

    def pixel(x, y):  # y = 0 is the top row, the highest green
        return (x % n * 255 // (n - 1), (n - 1 - y) * 255 // (n - 1), x // n * 255 // (n - 1), 255)

    return png(n * n, n, pixel)


def add_post_effect(scene):
    """The main camera's post-processing: grading through the identity strip (no tone mapping: the
    scene is lit in low dynamic range)."""
    camera = next(o for o in scene["roots"] if o["name"] == "NormCamera")
    camera["components"].append({"type": "PostEffect", "fields": {
        "_tonemapEnabled": False, "_lutEnabled": True, "_lutTexture": {"asset": WORLD_LUT}}})
    return scene


# ---------------------------------------------------------------------------------------------
# Geometry


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def normalize(a):
    l = math.sqrt(dot(a, a))
    return [a[0] / l, a[1] / l, a[2] / l]


class MeshBuilder:
    """Vertices with normals, texture coordinates and (optionally) skin weights, and one triangle
    list per material. Faces are laid counter-clockwise as seen from the side `outward` points to."""

    def __init__(self, skinned=False):
        self.positions, self.normals, self.uvs = [], [], []
        self.joints, self.weights = [], []
        self.skinned = skinned
        self.primitives = []  # (material index, [indices])

    def primitive(self, material):
        self.primitives.append((material, []))
        return self.primitives[-1][1]

    def vertex(self, p, n, uv, skin=None):
        self.positions.append(list(p))
        self.normals.append(list(n))
        self.uvs.append(list(uv))
        if self.skinned:
            pairs = sorted(skin, key=lambda jw: -jw[1])[:4]
            total = sum(w for _, w in pairs)
            pairs = [(j, w / total) for j, w in pairs] + [(0, 0.0)] * (4 - len(pairs))
            self.joints.append([j for j, _ in pairs])
            self.weights.append([w for _, w in pairs])
        return len(self.positions) - 1

    def polygon(self, indices, corners, uvs, outward, skins=None):
        """A flat triangle or quad facing `outward`."""
        n = normalize(cross(sub(corners[1], corners[0]), sub(corners[2], corners[0])))
        order = list(range(len(corners)))
        if dot(n, outward) < 0:
            order.reverse()
            n = [-n[0], -n[1], -n[2]]
        vs = [self.vertex(corners[i], n, uvs[i], skins[i] if skins else None) for i in order]
        for k in range(1, len(vs) - 1):
            indices.extend([vs[0], vs[k], vs[k + 1]])


def add_box(mesh, indices, center, size, uv_scale=1.0):
    cx, cy, cz = center
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    for axis in range(3):
        for sign in (-1, 1):
            u_axis, v_axis = [(1, 2), (0, 2), (0, 1)][axis]
            corners = []
            for du, dv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [0, 0, 0]
                p[axis] = sign
                p[u_axis] = du
                p[v_axis] = dv
                corners.append([cx + p[0] * hx, cy + p[1] * hy, cz + p[2] * hz])
            uvs = [[0, uv_scale], [uv_scale, uv_scale], [uv_scale, 0], [0, 0]]
            out = [0, 0, 0]
            out[axis] = sign
            mesh.polygon(indices, corners, uvs, out)


def add_limb(mesh, indices, x, z, half_w, half_d, ys, skin_at):
    """A box along the y axis cut into rings at heights `ys`, each ring skinned by skin_at(y), so
    that the box bends at the joints between its rings."""
    lo, hi = min(ys), max(ys)
    for a, b in zip(ys, ys[1:]):
        for side in range(4):
            out = [[1, 0, 0], [0, 0, 1], [-1, 0, 0], [0, 0, -1]][side]
            t = [[0, 0, -1], [1, 0, 0], [0, 0, 1], [-1, 0, 0]][side]
            corners, skins, uvs = [], [], []
            for y, s in ((a, -1), (a, 1), (b, 1), (b, -1)):
                corners.append([x + out[0] * half_w + t[0] * s * half_w, y, z + out[2] * half_d + t[2] * s * half_d])
                skins.append(skin_at(y))
                uvs.append([(s + 1) / 2, (y - lo) / (hi - lo)])
            mesh.polygon(indices, corners, uvs, out, skins)
    for y, up in ((lo, -1), (hi, 1)):
        corners = [[x - half_w, y, z - half_d], [x + half_w, y, z - half_d], [x + half_w, y, z + half_d],
                   [x - half_w, y, z + half_d]]
        mesh.polygon(indices, corners, [[0, 0], [1, 0], [1, 1], [0, 1]], [0, up, 0], [skin_at(y)] * 4)


def add_cylinder(mesh, indices, base, height, r0, r1, sides, uv_scale=1.0):
    """A closed cylinder or cone (r1 = 0) standing on `base`."""
    bx, by, bz = base
    top = [bx, by + height, bz]
    ring = [(math.cos(2 * math.pi * k / sides), math.sin(2 * math.pi * k / sides)) for k in range(sides + 1)]
    for k in range(sides):
        (c0, s0), (c1, s1) = ring[k], ring[k + 1]
        mid = [(c0 + c1) / 2, 0, (s0 + s1) / 2]
        p0 = [bx + r0 * c0, by, bz + r0 * s0]
        p1 = [bx + r0 * c1, by, bz + r0 * s1]
        u0, u1 = uv_scale * k / sides, uv_scale * (k + 1) / sides
        if r1 > 0:
            q0 = [bx + r1 * c0, by + height, bz + r1 * s0]
            q1 = [bx + r1 * c1, by + height, bz + r1 * s1]
            mesh.polygon(indices, [p0, p1, q1, q0], [[u0, 0], [u1, 0], [u1, 1], [u0, 1]], mid)
            mesh.polygon(indices, [q0, q1, top], [[u0, 1], [u1, 1], [u0, 1]], [0, 1, 0])
        else:
            mesh.polygon(indices, [p0, p1, top], [[u0, 0], [u1, 0], [(u0 + u1) / 2, 1]],
                         [mid[0], r0 / height, mid[2]])
        mesh.polygon(indices, [p0, p1, list(base)], [[u0, 0], [u1, 0], [u0, 0]], [0, -1, 0])


def add_rock(mesh, indices):
    """An icosahedron split once, its corners pushed in and out by fixed amounts, flat shaded."""
    t = (1 + math.sqrt(5)) / 2
    v = [normalize(p) for p in ([-1, t, 0], [1, t, 0], [-1, -t, 0], [1, -t, 0], [0, -1, t], [0, 1, t],
                                [0, -1, -t], [0, 1, -t], [t, 0, -1], [t, 0, 1], [-t, 0, -1], [-t, 0, 1])]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2),
             (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11),
             (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    mids = {}

    def mid(a, b):
        key = (min(a, b), max(a, b))
        if key not in mids:
            v.append(normalize([(v[a][i] + v[b][i]) / 2 for i in range(3)]))
            mids[key] = len(v) - 1
        return mids[key]

    split = []
    for a, b, c in faces:
        ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
        split += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
    pts = []
    for i, p in enumerate(v):
        r = 0.55 * (0.8 + 0.4 * hash01(i, 3))
        pts.append([p[0] * r * 1.3, max(p[1] * r * 0.8 + 0.35, 0.0), p[2] * r])
    for a, b, c in split:
        tri = [pts[a], pts[b], pts[c]]
        centre = [sum(q[i] for q in tri) / 3 for i in range(3)]
        mesh.polygon(indices, tri, [[tri[0][0], tri[0][2]], [tri[1][0], tri[1][2]], [tri[2][0], tri[2][2]]],
                     sub(centre, [0, 0.3, 0]))


# ---------------------------------------------------------------------------------------------
# The character: bones and animations


# name, parent, offset from the parent (glTF coordinates). The character's left is +x.
BONES = [
    ("Hips", None, (0, 1.0, 0)),
    ("Spine", "Hips", (0, 0.15, 0)),
    ("Chest", "Spine", (0, 0.25, 0)),
    ("Neck", "Chest", (0, 0.2, 0)),
    ("Head", "Neck", (0, 0.1, 0)),
    ("LeftUpperArm", "Chest", (0.27, 0.15, 0)),
    ("LeftLowerArm", "LeftUpperArm", (0, -0.3, 0)),
    ("LeftHand", "LeftLowerArm", (0, -0.28, 0)),
    ("RightUpperArm", "Chest", (-0.27, 0.15, 0)),
    ("RightLowerArm", "RightUpperArm", (0, -0.3, 0)),
    ("RightHand", "RightLowerArm", (0, -0.28, 0)),
    ("LeftUpperLeg", "Hips", (0.11, -0.05, 0)),
    ("LeftLowerLeg", "LeftUpperLeg", (0, -0.45, 0)),
    ("RightUpperLeg", "Hips", (-0.11, -0.05, 0)),
    ("RightLowerLeg", "RightUpperLeg", (0, -0.45, 0)),
]
BONE = {name: i for i, (name, _, _) in enumerate(BONES)}


def bone_world(name):
    _, parent, off = BONES[BONE[name]]
    if parent is None:
        return list(off)
    p = bone_world(parent)
    return [p[0] + off[0], p[1] + off[1], p[2] + off[2]]


def chain_skin(bones, joints, blend=0.06):
    """Weights along a chain of bones that meet at heights `joints` (between bones k and k + 1):
    within `blend` of a joint a vertex shares its weight between the two bones."""
    down = len(joints) > 0 and joints[0] > joints[-1]

    def skin(y):
        weights, carry = [], 1.0
        for k, j in enumerate(joints):
            s = (j - y) if down else (y - j)
            t = min(1.0, max(0.0, (s + blend) / (2 * blend)))
            weights.append(carry * (1 - t))
            carry *= t
        weights.append(carry)
        return [(BONE[b], w) for b, w in zip(bones, weights) if w > 1e-6]

    return skin


def build_character():
    mesh = MeshBuilder(skinned=True)
    shirt, skin, trousers = mesh.primitive(0), mesh.primitive(1), mesh.primitive(2)
    # Torso from the hips to the shoulders, bending at the spine and chest joints.
    torso = chain_skin(["Hips", "Spine", "Chest"], [1.15, 1.40])
    add_limb(mesh, shirt, 0, 0, 0.2, 0.12, [0.92, 1.0, 1.09, 1.15, 1.21, 1.34, 1.40, 1.46, 1.6], torso)
    # Neck and head.
    head = chain_skin(["Chest", "Neck", "Head"], [1.60, 1.70], blend=0.03)
    add_limb(mesh, skin, 0, 0, 0.05, 0.05, [1.58, 1.62, 1.66, 1.70], head)
    add_limb(mesh, skin, 0, 0.01, 0.12, 0.13, [1.69, 1.73, 1.94], chain_skin(["Neck", "Head"], [1.70], 0.03))
    # Arms hanging at the sides, bending at the elbows and wrists, the shoulder shared with the chest.
    for side, sign in (("Left", 1), ("Right", -1)):
        arm = chain_skin(["Chest", side + "UpperArm", side + "LowerArm", side + "Hand"], [1.52, 1.25, 0.97], 0.05)
        x = sign * 0.27
        add_limb(mesh, skin, x, 0, 0.055, 0.055, [1.58, 1.52, 1.46, 1.31, 1.25, 1.19, 1.03, 0.97, 0.91, 0.82], arm)
        leg = chain_skin(["Hips", side + "UpperLeg", side + "LowerLeg"], [0.93, 0.5], 0.06)
        x = sign * 0.11
        add_limb(mesh, trousers, x, 0, 0.08, 0.09, [0.99, 0.93, 0.87, 0.56, 0.5, 0.44, 0.0], leg)
    return mesh


def quat_axis(axis, degrees):
    h = math.radians(degrees) / 2
    s = math.sin(h)
    return [axis[0] * s, axis[1] * s, axis[2] * s, math.cos(h)]


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return [aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz]


X, Y, Z = (1, 0, 0), (0, 1, 0), (0, 0, 1)


def sampled(length, frames, angles):
    """Keys at `frames` + 1 even times over `length`: for each bone, angles(bone, phase) gives a list
    of (axis, degrees) turns (phase 0 .. 1), composed in order."""
    times = [length * k / frames for k in range(frames + 1)]
    tracks = {}
    for k, t in enumerate(times):
        phase = k / frames
        for bone, turns in angles(phase).items():
            q = [0, 0, 0, 1]
            for axis, deg in turns:
                q = quat_mul(q, quat_axis(axis, deg))
            tracks.setdefault(bone, []).append(q)
    return times, tracks


def idle_angles(p):
    w = math.sin(2 * math.pi * p)
    return {"Spine": [(X, 2 * w)], "Chest": [(X, 1.5 * w)], "Head": [(Y, 6 * math.sin(2 * math.pi * p + 1))],
            "LeftUpperArm": [(Z, 4 + 2 * w)], "RightUpperArm": [(Z, -4 - 2 * w)],
            "LeftLowerArm": [(X, -8)], "RightLowerArm": [(X, -8)]}


def run_angles(p):
    w = math.sin(2 * math.pi * p)
    c = math.cos(2 * math.pi * p)
    return {"Spine": [(X, 10)], "Chest": [(Y, 8 * w)],
            "LeftUpperLeg": [(X, -40 * w)], "RightUpperLeg": [(X, 40 * w)],
            "LeftLowerLeg": [(X, 45 + 40 * c)], "RightLowerLeg": [(X, 45 - 40 * c)],
            "LeftUpperArm": [(X, 35 * w), (Z, 8)], "RightUpperArm": [(X, -35 * w), (Z, -8)],
            "LeftLowerArm": [(X, -70)], "RightLowerArm": [(X, -70)]}


def attack_angles(p):
    # Raise the sword arm over the shoulder, strike down across the body, come back.
    keys = [(0.0, 0, -10), (0.35, -165, 0), (0.55, -40, 35), (0.75, -30, 20), (1.0, 0, -10)]
    for (t0, a0, b0), (t1, a1, b1) in zip(keys, keys[1:]):
        if t0 <= p <= t1:
            f = (p - t0) / (t1 - t0)
            f = f * f * (3 - 2 * f)
            arm, elbow = a0 + (a1 - a0) * f, b0 + (b1 - b0) * f
            break
    twist = -25 * math.sin(math.pi * p)
    return {"RightUpperArm": [(X, arm)], "RightLowerArm": [(X, -abs(elbow))], "Chest": [(Y, twist)],
            "LeftUpperArm": [(Z, 12)], "Spine": [(X, 6 * math.sin(math.pi * p))]}


ANIMATIONS = [("Idle", 2.0, 20, idle_angles, 0.0), ("Run", 0.8, 16, run_angles, 0.04),
              ("Attack", 1.0, 20, attack_angles, 0.0)]


# ---------------------------------------------------------------------------------------------
# glTF writing


class Gltf:
    def __init__(self):
        self.doc = {"asset": {"version": "2.0", "generator": "make_sample_world.py"}, "scene": 0,
                    "scenes": [{"nodes": []}], "nodes": [], "meshes": [], "materials": [], "accessors": [],
                    "bufferViews": [], "buffers": []}
        self.bin = bytearray()

    def view(self, data, target=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        v = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if target:
            v["target"] = target
        self.bin.extend(data)
        self.doc["bufferViews"].append(v)
        return len(self.doc["bufferViews"]) - 1

    def accessor(self, values, kind, component, target=None, minmax=False):
        width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        flat = [x for v in values for x in (v if isinstance(v, (list, tuple)) else [v])]
        fmt = {5126: "f", 5125: "I", 5123: "H", 5121: "B"}[component]
        view = self.view(struct.pack("<%d%s" % (len(flat), fmt), *flat), target)
        a = {"bufferView": view, "componentType": component, "count": len(values), "type": kind}
        if minmax:
            rows = [v if isinstance(v, (list, tuple)) else [v] for v in values]
            a["min"] = [min(struct.unpack("<f", struct.pack("<f", r[i]))[0] for r in rows) for i in range(width)]
            a["max"] = [max(struct.unpack("<f", struct.pack("<f", r[i]))[0] for r in rows) for i in range(width)]
        self.doc["accessors"].append(a)
        return len(self.doc["accessors"]) - 1

    def material(self, name, color, texture=None):
        pbr = {"baseColorFactor": color, "metallicFactor": 0.0, "roughnessFactor": 0.9}
        if texture is not None:
            pbr["baseColorTexture"] = {"index": texture}
        self.doc["materials"].append({"name": name, "pbrMetallicRoughness": pbr})
        return len(self.doc["materials"]) - 1

    def texture(self, name, data, uri=None):
        d = self.doc
        d.setdefault("samplers", [{"magFilter": 9729, "minFilter": 9987, "wrapS": 10497, "wrapT": 10497}])
        if uri:
            d.setdefault("images", []).append({"name": name, "uri": uri})
        else:
            d.setdefault("images", []).append({"name": name, "mimeType": "image/png", "bufferView": self.view(data)})
        d.setdefault("textures", []).append({"sampler": 0, "source": len(d["images"]) - 1})
        return len(d["textures"]) - 1

    def mesh(self, name, m):
        attributes = {"POSITION": self.accessor(m.positions, "VEC3", 5126, 34962, minmax=True),
                      "NORMAL": self.accessor(m.normals, "VEC3", 5126, 34962),
                      "TEXCOORD_0": self.accessor(m.uvs, "VEC2", 5126, 34962)}
        if m.skinned:
            attributes["JOINTS_0"] = self.accessor(m.joints, "VEC4", 5121, 34962)
            attributes["WEIGHTS_0"] = self.accessor(m.weights, "VEC4", 5126, 34962)
        prims = []
        for material, indices in m.primitives:
            prims.append({"attributes": dict(attributes), "material": material,
                          "indices": self.accessor(indices, "SCALAR", 5123 if len(m.positions) < 65536 else 5125, 34963)})
        self.doc["meshes"].append({"name": name, "primitives": prims})
        return len(self.doc["meshes"]) - 1

    def node(self, node, parent=None):
        self.doc["nodes"].append(node)
        i = len(self.doc["nodes"]) - 1
        if parent is None:
            self.doc["scenes"][0]["nodes"].append(i)
        else:
            self.doc["nodes"][parent].setdefault("children", []).append(i)
        return i

    def json_bytes(self):
        d = {k: v for k, v in self.doc.items() if v != []}
        d["buffers"] = [{"byteLength": len(self.bin)}]
        return json.dumps(d, separators=(",", ":"), sort_keys=True).encode()

    def glb(self):
        self.doc["buffers"] = [{"byteLength": len(self.bin)}]
        js = self.json_bytes()
        js += b" " * (-len(js) % 4)
        binary = bytes(self.bin) + b"\0" * (-len(self.bin) % 4)
        total = 12 + 8 + len(js) + 8 + len(binary)
        return (struct.pack("<III", 0x46546C67, 2, total) + struct.pack("<II", len(js), 0x4E4F534A) + js +
                struct.pack("<II", len(binary), 0x004E4942) + binary)

    def gltf(self, bin_name):
        d = json.loads(self.json_bytes())
        d["buffers"] = [{"byteLength": len(self.bin), "uri": bin_name}]
        return (json.dumps(d, indent=1, sort_keys=True) + "\n").encode(), bytes(self.bin)


def simple_model(name, build, materials, textures=()):
    g = Gltf()
    tex = [g.texture(t, data) for t, data in textures]
    for mname, color, ti in materials:
        g.material(mname, color, tex[ti] if ti is not None else None)
    m = MeshBuilder()
    build(m)
    MODEL_MESHES[name] = m
    g.node({"name": name, "mesh": g.mesh(name, m)})
    return g


def ground_model():
    g = Gltf()
    g.material("Grass", [1, 1, 1, 1], g.texture("Checker", None, uri="textures/Checker.png"))
    m = MeshBuilder()
    h, tiles = 15.0, 15.0
    m.polygon(m.primitive(0), [[-h, 0, -h], [h, 0, -h], [h, 0, h], [-h, 0, h]],
              [[0, tiles], [tiles, tiles], [tiles, 0], [0, 0]], [0, 1, 0])
    g.node({"name": "Ground", "mesh": g.mesh("Ground", m)})
    return g


def character_model():
    g = Gltf()
    for name, color in (("Shirt", [0.25, 0.35, 0.75, 1]), ("Skin", [0.92, 0.72, 0.58, 1]),
                        ("Trousers", [0.3, 0.22, 0.16, 1])):
        g.material(name, color)
    mesh = g.mesh("Body", build_character())
    armature = g.node({"name": "Armature"})
    nodes = {}
    for name, parent, off in BONES:
        nodes[name] = g.node({"name": name, "translation": list(off)}, armature if parent is None else nodes[parent])
    inverse_bind = []
    for name, _, _ in BONES:
        w = bone_world(name)
        inverse_bind.append([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -w[0], -w[1], -w[2], 1])
    g.doc["skins"] = [{"name": "Armature", "joints": [nodes[n] for n, _, _ in BONES], "skeleton": nodes["Hips"],
                       "inverseBindMatrices": g.accessor(inverse_bind, "MAT4", 5126)}]
    g.node({"name": "Body", "mesh": mesh, "skin": 0})
    animations = []
    for name, length, frames, angles, bob in ANIMATIONS:
        times, tracks = sampled(length, frames, angles)
        time_acc = g.accessor(times, "SCALAR", 5126, minmax=True)
        samplers, channels = [], []
        for bone in sorted(tracks, key=lambda b: BONE[b]):
            samplers.append({"input": time_acc, "output": g.accessor(tracks[bone], "VEC4", 5126), "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": nodes[bone], "path": "rotation"}})
        if bob:
            hips = BONES[0][2]
            moves = [[hips[0], hips[1] + bob * abs(math.sin(2 * math.pi * k / frames)), hips[2]] for k in range(frames + 1)]
            samplers.append({"input": time_acc, "output": g.accessor(moves, "VEC3", 5126), "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": nodes["Hips"], "path": "translation"}})
        animations.append({"name": name, "samplers": samplers, "channels": channels})
    g.doc["animations"] = animations
    return g


def sword_model():
    def build(m):
        add_box(m, m.primitive(0), [0, 0.5, 0], [0.06, 0.8, 0.012])  # blade
        add_box(m, m.primitive(0), [0, 0.08, 0], [0.22, 0.03, 0.04])  # guard
        add_box(m, m.primitive(1), [0, -0.03, 0], [0.035, 0.2, 0.035])  # grip

    return simple_model("Sword", build, [("Steel", [0.8, 0.82, 0.88, 1], None), ("Leather", [0.35, 0.2, 0.1, 1], None)])


def tree_model():
    def build(m):
        add_cylinder(m, m.primitive(0), [0, 0, 0], 1.4, 0.16, 0.11, 8)
        add_cylinder(m, m.primitive(1), [0, 1.0, 0], 1.6, 0.9, 0, 10)
        add_cylinder(m, m.primitive(1), [0, 1.9, 0], 1.3, 0.65, 0, 10)

    return simple_model("Tree", build, [("Bark", [0.4, 0.27, 0.15, 1], None), ("Leaves", [0.2, 0.5, 0.22, 1], None)])


# ---------------------------------------------------------------------------------------------
# The world's materials and scene (engine coordinates: x mirrored)


def mirror(p):
    return [-p[0], p[1], p[2]]


def round6(v):
    return [round(x, 6) for x in v]


def look_rotation(eye, target):
    """Euler angles (degrees: x pitch down, y yaw) of an object at `eye` whose +z looks at `target`."""
    d = sub(target, eye)
    yaw = math.degrees(math.atan2(d[0], d[2]))
    pitch = -math.degrees(math.atan2(d[1], math.hypot(d[0], d[2])))
    return round6([pitch, yaw, 0])


def mesh_object(name, model, mesh, materials, position, rotation=None, scale=None):
    o = {"name": name, "transform": {"position": round6(position)}}
    if rotation:
        o["transform"]["rotation"] = rotation
    if scale:
        o["transform"]["scale"] = scale
    o["components"] = [
        {"type": "MeshFilter", "fields": {"mesh": {"asset": "models/%s/%s.mesh" % (model, mesh)}}},
        {"type": "MeshRenderer", "fields": {"materials": [{"asset": "models/%s/%s.mat" % (model, m)} for m in materials]}},
    ]
    return o


def character_object(name, position, yaw, clip):
    """The character as the glTF import builds its template, with the sword in its right hand."""
    base = "models/Character/"
    children = {}

    def bone_object(bone):
        _, _, off = BONES[BONE[bone]]
        o = {"name": bone, "transform": {"position": round6(mirror(off))}}
        kids = [bone_object(b) for b, p, _ in BONES if p == bone]
        if bone == "RightHand":
            sword = mesh_object("Sword", "Sword", "Sword", ["Steel", "Leather"], [0, -0.05, 0.02], [90, 0, 0])
            kids.append(sword)
        if kids:
            o["children"] = kids
        children[bone] = o
        return o

    hips = bone_object("Hips")

    def path(bone):
        chain = []
        b = bone
        while b is not None:
            chain.append(b)
            b = BONES[BONE[b]][1]
        return "/".join([name, "Armature"] + list(reversed(chain)))

    body = {"name": "Body", "components": [{"type": "SkinnedMeshRenderer", "fields": {
        "mesh": {"asset": base + "Body.mesh"},
        "materials": [{"asset": base + m + ".mat"} for m in ("Shirt", "Skin", "Trousers")],
        "bones": [{"object": path(b)} for b, _, _ in BONES],
        "rootBone": {"object": path("Hips")}}}]}
    return {"name": name, "transform": {"position": round6(position), "rotation": [0, yaw, 0]},
            "components": [{"type": "Animation", "fields": {
                "clip": {"asset": base + clip + ".anim"},
                "clips": [{"asset": base + a[0] + ".anim"} for a in ANIMATIONS],
                "playAutomatically": True, "wrapMode": 2}}],
            "children": [{"name": "Armature", "children": [hips]}, body]}


# ---------------------------------------------------------------------------------------------
# Colliders of the world's models: what bundles.json asks the pack tool for on each model's glTF
# entry ("colliders"), and what the scene's copies of the models' nodes carry to match.

MODEL_COLLIDERS = {"Ground": "mesh", "Crate": "box", "Rock": "convex", "Tree": "mesh"}
MODEL_MESHES = {}  # model name -> MeshBuilder, filled as the models are built


def bounds(mesh):
    """Centre and size of the mesh's vertices in the engine's (mirrored) coordinates."""
    lo = [min(-p[0] for p in mesh.positions)] + [min(p[k] for p in mesh.positions) for k in (1, 2)]
    hi = [max(-p[0] for p in mesh.positions)] + [max(p[k] for p in mesh.positions) for k in (1, 2)]
    f32 = lambda x: struct.unpack("<f", struct.pack("<f", x))[0]
    lo, hi = [f32(x) for x in lo], [f32(x) for x in hi]
    return round6([(a + b) / 2 for a, b in zip(lo, hi)]), round6([b - a for a, b in zip(lo, hi)])


def collider_component(model, mesh):
    kind = MODEL_COLLIDERS.get(model)
    if kind is None:
        return None
    if kind == "box":
        center, size = bounds(MODEL_MESHES[model])
        return {"type": "BoxCollider", "fields": {"center": center, "size": size}}
    return {"type": "MeshCollider",
            "fields": {"sharedMesh": {"asset": "models/%s/%s.mesh" % (model, mesh)}, "convex": kind == "convex"}}


def add_colliders(roots):
    """Gives every scene object that copies a colliding model's node that model's collider."""
    for o in roots:
        for c in list(o.get("components", [])):
            if c["type"] != "MeshFilter":
                continue
            model, mesh = c["fields"]["mesh"]["asset"][len("models/"):-len(".mesh")].split("/")
            collider = collider_component(model, mesh)
            if collider:
                o["components"].append(collider)
        add_colliders(o.get("children", []))
    return roots


# ---------------------------------------------------------------------------------------------
# The character's ragdoll: a collider (disabled), a kinematic Rigidbody and a CharacterJoint to the
# body above on the main bones. Switching the colliders on, the bodies to dynamic and the Animation
# off lets the character fall limp. Bones without a body (Neck, the hands) ride with their parents.
# Engine coordinates, in each bone's own space (the bones stand unrotated in the bind pose, the
# character's front towards +z). A joint's twist axis is x, across the body: a positive twist bends
# a knee backwards, a negative one swings a leg or arm forwards and bends an elbow.

# bone: (mass, collider, connected bone, anchor, (low twist, high twist, swing1, swing2))
RAGDOLL = {
    "Hips": (12, ("box", [0, 0.035, 0], [0.36, 0.23, 0.24]), None, None, None),
    "Spine": (8, ("box", [0, 0.125, 0], [0.36, 0.25, 0.24]), "Hips", [0, 0, 0], (-20, 45, 20, 20)),
    "Chest": (10, ("box", [0, 0.1, 0], [0.36, 0.2, 0.24]), "Spine", [0, 0, 0], (-20, 30, 15, 25)),
    "Head": (5, ("capsule", [0, 0.115, 0.01], 0.125, 0.26), "Chest", [0, -0.1, 0], (-40, 40, 30, 45)),
    "UpperArm": (2.5, ("capsule", [0, -0.135, 0], 0.055, 0.38), "Chest", [0, 0, 0], (-120, 60, 70, 40)),
    "LowerArm": (2, ("capsule", [0, -0.215, 0], 0.05, 0.43), "UpperArm", [0, 0, 0], (-140, 5, 5, 5)),
    "UpperLeg": (8, ("capsule", [0, -0.225, 0], 0.075, 0.53), "Hips", [0, 0, 0], (-100, 30, 30, 20)),
    "LowerLeg": (4.5, ("capsule", [0, -0.24, 0], 0.07, 0.46), "UpperLeg", [0, 0, 0], (-5, 130, 5, 5)),
}


def ragdoll_components(bone, bone_path):
    """The ragdoll's components of one bone (none for a bone without a body); bone_path(name) gives
    a bone's reference path in the scene."""
    side = "Left" if bone.startswith("Left") else "Right" if bone.startswith("Right") else ""
    part = RAGDOLL.get(bone[len(side):])
    if part is None:
        return []
    mass, shape, connected, anchor, limits = part
    if shape[0] == "box":
        collider = {"type": "BoxCollider", "enabled": False, "fields": {"center": shape[1], "size": shape[2]}}
    else:
        collider = {"type": "CapsuleCollider", "enabled": False,
                    "fields": {"center": shape[1], "radius": shape[2], "height": shape[3], "direction": 1}}
    components = [collider, {"type": "Rigidbody", "fields": {"mass": mass, "angularDrag": 0.5, "isKinematic": True}}]
    if connected:
        above = connected if connected in BONE else side + connected
        low, high, swing1, swing2 = limits
        components.append({"type": "CharacterJoint", "fields": {
            "connectedBody": {"object": bone_path(above), "component": "Rigidbody"}, "anchor": anchor,
            "axis": [1, 0, 0], "swingAxis": [0, 0, 1], "lowTwistLimit": low, "highTwistLimit": high,
            "swing1Limit": swing1, "swing2Limit": swing2}})
    return components


def add_ragdoll(character):
    """Gives the character object's bones their ragdoll components."""
    name = character["name"]

    def bone_path(bone):
        chain = []
        b = bone
        while b is not None:
            chain.append(b)
            b = BONES[BONE[b]][1]
        return "/".join([name, "Armature"] + list(reversed(chain)))

    def walk(o):
        if o["name"] in BONE:
            extra = ragdoll_components(o["name"], bone_path)
            if extra:
                o["components"] = o.get("components", []) + extra
        for c in o.get("children", []):
            walk(c)

    walk(character)
    return character


# ---------------------------------------------------------------------------------------------
# Gameplay props, off to the side where the scene's camera does not look: a breakable crate (a
# trigger shell and eight half-size pieces on the Destruction layer, held until a destruction query
# reaches the shell), an idle attack volume the scripts aim at it ("Strike", TableDestruction), a
# trigger area the scripts size and listen to ("Trigger Area", TableTrigger), a barrel the trigger
# area reports ("Barrel", TablePhysical tagged "barrel"); and the character's Ragdoll, which throws
# its ragdoll bodies.

DESTRUCTION_LAYER = 15
PROPS = {"Breakable Crate": [-6.0, 0, 6.0], "Strike": [-6.0, 0.5, 4.5], "Trigger Area": [-6.0, 0, 3.0],
         "Barrel": [-7.5, 0, 4.5]}


def breakable_crate(name, position):
    pieces = []
    for k in range(8):
        local = [0.25 if k & 1 else -0.25, 0.5 if k & 2 else 0.0, 0.25 if k & 4 else -0.25]
        piece = mesh_object("Piece %d" % k, "Crate", "Crate", ["Crate"], local, None, [0.5, 0.5, 0.5])
        piece["layer"] = DESTRUCTION_LAYER
        piece["components"] += [collider_component("Crate", "Crate"),
                                {"type": "Rigidbody", "fields": {"mass": 0.5, "isKinematic": True}}]
        pieces.append(piece)
    shell = collider_component("Crate", "Crate")
    return {"name": name, "layer": DESTRUCTION_LAYER, "transform": {"position": round6(position)},
            "components": [shell, {"type": "Destructable", "fields": {"sleepHeight": -20}}], "children": pieces}


def add_props(roots):
    roots.append(breakable_crate("Breakable Crate", PROPS["Breakable Crate"]))
    roots.append({"name": "Strike", "transform": {"position": PROPS["Strike"]},
                  "components": [{"type": "TableDestruction"}]})
    roots.append({"name": "Trigger Area", "transform": {"position": PROPS["Trigger Area"]},
                  "components": [{"type": "TableTrigger"}]})
    barrel = mesh_object("Model", "Crate", "Crate", ["Crate"], [0, 0, 0], None, [0.5, 0.8, 0.5])
    roots.append({"name": "Barrel", "transform": {"position": PROPS["Barrel"]},
                  "components": [{"type": "BoxCollider", "fields": {"center": [0, 0.4, 0], "size": [0.5, 0.8, 0.5]}},
                                 {"type": "TablePhysical", "fields": {"Tag": "barrel"}}],
                  "children": [barrel]})
    character = next(o for o in roots if o["name"] == "Character")
    character["components"].append({"type": "Ragdoll", "fields": {"force": 10, "up": 0.5}})
    return roots


def world_scene():
    target = [0, 1.0, 0]
    eye = [2.6, 2.0, 4.6]
    camera = {"name": "Main Camera", "transform": {"position": eye, "rotation": look_rotation(eye, target)},
              "components": [{"type": "Camera", "fields": {"clearFlags": 1, "fieldOfView": 50, "nearClipPlane": 0.1,
                                                           "farClipPlane": 120}}]}
    sun = {"name": "Sun", "transform": {"rotation": [50, -35, 0]},
           "components": [{"type": "Light", "fields": {"type": 1, "color": [1, 0.95, 0.85, 1], "intensity": 1.1}}]}
    sky = {"name": "Sky", "components": [{"type": "SceneSky", "fields": {
        "material": {"asset": "world/Sky.mat"}, "ambientLight": [0.35, 0.38, 0.45, 1]}}]}
    # The cone of a particle system opens along the object's +z: turned to point up.
    fire = {"name": "Campfire", "transform": {"position": [1.8, 0.1, 1.6], "rotation": [-90, 0, 0]}, "components": [
        {"type": "ParticleSystem", "fields": {
            "duration": 2, "looping": True, "prewarm": True, "startLifetime": [0.5, 0.9], "startSpeed": [0.4, 0.9],
            "startSize": [0.2, 0.35], "startColor": [1, 0.55, 0.15, 0.9], "gravityModifier": -0.05,
            "maxParticles": 200, "randomSeed": 1234, "useAutoRandomSeed": False, "emission.rateOverTime": 60,
            "shape.shapeType": 4, "shape.angle": 12, "shape.radius": 0.18}},
        {"type": "ParticleSystemRenderer", "fields": {"materials": [{"asset": "world/Fire.mat"}]}}]}
    roots = [
        camera, sun, sky,
        mesh_object("Ground", "Ground", "Ground", ["Grass"], [0, 0, 0]),
        mesh_object("Crate", "Crate", "Crate", ["Crate"], [-2.2, 0, 0.8], [0, 20, 0]),
        mesh_object("Crate (2)", "Crate", "Crate", ["Crate"], [-2.6, 0, -0.6], [0, -10, 0]),
        mesh_object("Crate (3)", "Crate", "Crate", ["Crate"], [-2.35, 1.0, 0.1], [0, 40, 0], [0.7, 0.7, 0.7]),
        mesh_object("Rock", "Rock", "Rock", ["Stone"], [2.6, 0, -0.8], [0, 70, 0]),
        mesh_object("Rock (2)", "Rock", "Rock", ["Stone"], [-1.2, 0, 3.2], [0, 200, 0], [0.6, 0.6, 0.6]),
        mesh_object("Tree", "Tree", "Tree", ["Bark", "Leaves"], [-4.0, 0, -3.5]),
        mesh_object("Tree (2)", "Tree", "Tree", ["Bark", "Leaves"], [3.8, 0, -4.5], [0, 45, 0], [1.2, 1.3, 1.2]),
        mesh_object("Tree (3)", "Tree", "Tree", ["Bark", "Leaves"], [0.5, 0, -6.5], [0, 10, 0], [0.9, 1.1, 0.9]),
        character_object("Character", [0, 0, 0], 20, "Run"),
        mesh_object("Log", "Crate", "Crate", ["Crate"], [1.8, 0, 1.6], [0, 30, 0], [0.8, 0.12, 0.15]),
        mesh_object("Log (2)", "Crate", "Crate", ["Crate"], [1.8, 0.06, 1.6], [0, -40, 0], [0.8, 0.12, 0.15]),
        fire,
    ]
    # Physics: the models' colliders and the character's ragdoll.
    add_colliders(roots)
    add_ragdoll(next(o for o in roots if o["name"] == "Character"))
    add_props(roots)
    add_render_pipeline(roots)
    add_character_viewer(roots)
    return add_camera_look(add_post_effect(add_navigation({"format": 1, "scene": "World", "roots": roots})))


# RENDER PIPELINE. The rendering framework: the camera is the game's main camera ("NormCamera") and carries the
# RenderManager, whose shadow pass takes the sun as its light. The character and its sword are
# shadow casters (the ShadowObject layer); the ground and the scene pieces around it receive the
# shadows. The covered slice of the view starts close to the camera, which stands a few metres from
# the character, and ends a little past the far side of the clearing.
SHADOW_OBJECT_LAYER = 11
SHADOW_RECEIVERS = {"Ground": 1, "Crate": 1, "Crate (2)": 1, "Crate (3)": 1, "Rock": 1, "Rock (2)": 1, "Log": 1,
                    "Log (2)": 1, "Tree": 2, "Tree (2)": 2, "Tree (3)": 2}  # name: sub-meshes
SHADOW_SETTINGS = {"shadowTransform": {"object": "Sun"}, "shadowType": 2, "shadowCol": [0.5, 0.5, 0.55, 1],
                   "shadowStart": 1.0, "shadowDistance": 16.0}


def add_render_pipeline(roots):
    camera = next(o for o in roots if o["name"] == "Main Camera")
    camera["name"] = "NormCamera"
    camera["tag"] = "MainCamera"
    camera["components"].append({"type": "RenderManager", "fields": dict(SHADOW_SETTINGS)})

    def cast(o):
        o["layer"] = SHADOW_OBJECT_LAYER
        for c in o.get("children", []):
            cast(c)

    cast(next(o for o in roots if o["name"] == "Character"))
    for o in roots:
        if o["name"] in SHADOW_RECEIVERS:
            o["components"].append({"type": "CustomRenderer", "fields": {
                "receiveShadow": True, "subMeshCount": SHADOW_RECEIVERS[o["name"]]}})
    return roots


# CAMERA LOOK. The main camera's PostEffect also blooms and vignettes: what is brighter than the
# threshold (the pale sky by the horizon, the sun-lit crates, the fire) spills a soft glow, and
# the corners of the frame fall off to about 70 % of their brightness (1 - 2 x 0.3 x 0.5 at a corner).
# The scene stays in low dynamic range, so tone mapping stays off.
CAMERA_LOOK = {"_bloomEnabled": True, "_bloomIntensity": 4.0, "_bloomThreshhold": 0.72, "_bloomSoftKnee": 0.4,
               "_bloomDiffusion": 5.0, "_vignettingEnabled": True, "_vignettingIntensity": 3.0}


def add_camera_look(scene):
    camera = next(o for o in scene["roots"] if o["name"] == "NormCamera")
    post = next(c for c in camera["components"] if c["type"] == "PostEffect")
    post["fields"].update(CAMERA_LOOK)
    return scene


# CHARACTER VIEWER. A panel of the interface shows the character in a portrait: the camera
# "CharacterViewer" sees only the ShadowObject layer the character and its sword are on, and its
# UIRenderTexture draws the panel's art and then the character into one texture, which the raw image
# "CharacterPanel/Art/Portrait" shows. Both start inactive under the root "Interface"; the game's
# script opens the panel: it activates them, hands the raw image to the viewer (SetTarget) and the
# art behind it (AddImage).
# The art (world/PanelArt.png, in world/common) is a gold frame round a dark blue field; the client
# finds the sprite the scene names among the bundles it opened (InstallPackagedSpriteResolver).
PANEL_ART = "world/PanelArt.png"
PANEL_ART_SIZE = 32
PANEL_FRAME = (214, 172, 60, 255)
PANEL_FIELD = (34, 46, 92, 255)


def panel_art_png():
    n, edge = PANEL_ART_SIZE, 3

    def pixel(x, y):
        return PANEL_FRAME if min(x, y, n - 1 - x, n - 1 - y) < edge else PANEL_FIELD

    return png(n, n, pixel)


def add_character_viewer(roots):
    character = next(o for o in roots if o["name"] == "Character")
    yaw = math.radians(character["transform"]["rotation"][1])
    target = [0, 0.95, 0]
    eye = [3.4 * math.sin(yaw), 1.05, 3.4 * math.cos(yaw)]
    viewer = {"name": "CharacterViewer", "active": False,
              "transform": {"position": round6(eye), "rotation": look_rotation(eye, target)},
              "components": [{"type": "Camera", "fields": {
                  "clearFlags": 2, "backgroundColor": [0, 0, 0, 0], "cullingMask": 1 << SHADOW_OBJECT_LAYER,
                  "fieldOfView": 36, "nearClipPlane": 0.1, "farClipPlane": 20, "depth": -1}},
                  {"type": "UIRenderTexture"}]}
    # The art on the right of the screen, the portrait inside its frame.
    portrait = {"name": "Portrait", "layer": 5, "transform": {"type": "RectTransform", "fields": {
        "anchorMin": [0.12, 0.08], "anchorMax": [0.88, 0.92], "sizeDelta": [0, 0]}},
        "components": [{"type": "RawImage"}]}
    art = {"name": "Art", "layer": 5, "transform": {"type": "RectTransform", "fields": {
        "anchorMin": [0.66, 0.12], "anchorMax": [0.96, 0.88], "sizeDelta": [0, 0]}},
        "components": [{"type": "Image", "fields": {"sprite": PANEL_ART}}], "children": [portrait]}
    panel = {"name": "CharacterPanel", "active": False, "layer": 5, "transform": {"type": "RectTransform"},
             "components": [{"type": "Canvas", "fields": {"renderMode": 0, "sortingOrder": 10}}], "children": [art]}
    # The interface camera draws after the world and clears only depth; the screen transition draws
    # its photograph over it (SceneDistort looks it up by the name "UICamera").
    ui_camera = {"name": "UICamera", "layer": 5, "components": [{"type": "Camera", "fields": {
        "clearFlags": 3, "cullingMask": 1 << 5, "depth": 10, "nearClipPlane": 0.1, "farClipPlane": 10}}]}
    roots.append({"name": "Interface", "children": [ui_camera, viewer, panel]})
    return roots


# CAMP. A second, small scene (scenes/Camp.scene.json, its own scene bundle "world/camp.kestrel"):
# the clearing's edge at dusk, three trees and a rock round a crate, seen from its own main camera.
# The sample changes from the world to it behind the screen transition (SwitchPackagedScene), the
# world's interface kept across the change by the game's script.
def camp_scene():
    target = [0, 0.6, 0]
    eye = [-3.0, 1.6, 4.2]
    camera = {"name": "NormCamera", "tag": "MainCamera",
              "transform": {"position": eye, "rotation": look_rotation(eye, target)},
              "components": [{"type": "Camera", "fields": {"clearFlags": 1, "fieldOfView": 50, "nearClipPlane": 0.1,
                                                           "farClipPlane": 120}}]}
    sun = {"name": "Sun", "transform": {"rotation": [15, 120, 0]},
           "components": [{"type": "Light", "fields": {"type": 1, "color": [1, 0.62, 0.4, 1], "intensity": 0.9}}]}
    sky = {"name": "Sky", "components": [{"type": "SceneSky", "fields": {
        "material": {"asset": "world/Sky.mat"}, "ambientLight": [0.3, 0.26, 0.34, 1]}}]}
    roots = [
        camera, sun, sky,
        mesh_object("Ground", "Ground", "Ground", ["Grass"], [0, 0, 0]),
        mesh_object("Crate", "Crate", "Crate", ["Crate"], [0, 0, 0], [0, 35, 0]),
        mesh_object("Rock", "Rock", "Rock", ["Stone"], [1.6, 0, 0.6], [0, 10, 0], [0.8, 0.8, 0.8]),
        mesh_object("Tree", "Tree", "Tree", ["Bark", "Leaves"], [-1.5, 0, -1.8]),
        mesh_object("Tree (2)", "Tree", "Tree", ["Bark", "Leaves"], [2.2, 0, -2.6], [0, 60, 0], [1.1, 1.2, 1.1]),
        mesh_object("Tree (3)", "Tree", "Tree", ["Bark", "Leaves"], [-3.8, 0, -0.4], [0, 20, 0], [0.9, 1.0, 0.9]),
    ]
    return {"format": 1, "scene": "Camp", "roots": roots}


# Navigation: the ground and the obstacles never move, and the pack tool bakes the world's
# navigation mesh from them ("bake": "navmesh" on the scene's entry in bundles.json); the scene names
# that mesh, and the character walks it with an agent.
STATIC_OBJECTS = ("Ground", "Crate", "Crate (2)", "Crate (3)", "Rock", "Rock (2)", "Tree", "Tree (2)", "Tree (3)",
                  "Log", "Log (2)")
WORLD_NAV_MESH = "scenes/World.navmesh"


def add_navigation(scene):
    for o in scene["roots"]:
        if o["name"] in STATIC_OBJECTS:
            o["static"] = True
        if o["name"] == "Character":
            o["components"].append({"type": "NavMeshAgent", "fields": {
                "speed": 2.5, "angularSpeed": 360, "stoppingDistance": 0.1}})
    scene["navMesh"] = {"asset": WORLD_NAV_MESH}
    return scene


WORLD_MATERIALS = {
    "Sky.mat": {"shader": "Prismwork/Skybox/Gradient", "colors": {
        "_SkyColor": [0.22, 0.42, 0.8, 1], "_HorizonColor": [0.82, 0.88, 0.95, 1], "_GroundColor": [0.38, 0.34, 0.28, 1]},
        "floats": {"_Exponent": 0.8}},
    "Fire.mat": {"shader": "Prismwork/Particles/AlphaBlended", "colors": {"_Color": [1, 0.75, 0.4, 1]},
                 "textures": {"_MainTex": {"asset": "world/Spark.png"}}},
}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "content", "sample-world", "src")
    models = os.path.join(out, "models")
    ground_json, ground_bin = ground_model().gltf("Ground.bin")
    write(os.path.join(models, "Ground.gltf"), ground_json)
    write(os.path.join(models, "Ground.bin"), ground_bin)
    write(os.path.join(models, "textures", "Checker.png"), checker_png())
    write(os.path.join(models, "Crate.glb"),
          simple_model("Crate", lambda m: add_box(m, m.primitive(0), [0, 0.5, 0], [1, 1, 1]),
                       [("Crate", [1, 1, 1, 1], 0)], [("Crate", crate_png())]).glb())
    write(os.path.join(models, "Rock.glb"),
          simple_model("Rock", lambda m: add_rock(m, m.primitive(0)), [("Stone", [0.5, 0.5, 0.52, 1], None)]).glb())
    write(os.path.join(models, "Tree.glb"), tree_model().glb())
    write(os.path.join(models, "Character.glb"), character_model().glb())
    write(os.path.join(models, "Sword.glb"), sword_model().glb())
    world = os.path.join(out, "world")
    write(os.path.join(world, "Spark.png"), spark_png())
    write(os.path.join(out, WORLD_LUT), identity_lut_png())
    write(os.path.join(out, PANEL_ART), panel_art_png())
    for name, mat in WORLD_MATERIALS.items():
        write(os.path.join(world, name), (json.dumps(mat, indent=1, sort_keys=True) + "\n").encode())
    write(os.path.join(out, "scenes", "World.scene.json"), (json.dumps(world_scene(), indent=1) + "\n").encode())
    write(os.path.join(out, "scenes", "Camp.scene.json"), (json.dumps(camp_scene(), indent=1) + "\n").encode())


if __name__ == "__main__":
    main()
