"""Outside checks of the 3D renderer's maths, run by outside_checks_test.cpp.

    outside_checks.py projection|clips|earclip CASES.json

Exits 0 when every case agrees with numpy (a look-at view and an OpenGL perspective of
fovy 0.8) or shapely, else prints the cases that disagree and exits 1.
"""
import json
import math
import sys

import numpy as np
from shapely.geometry import Polygon, box
from shapely.ops import unary_union

FOVY = 0.8
NEAR = 0.01


def look_at(eye, target, up):
    f = target - eye
    f = f / np.linalg.norm(f)
    s = np.cross(f, up)
    s = s / np.linalg.norm(s)
    u = np.cross(s, f)
    m = np.identity(4)
    m[0, :3], m[1, :3], m[2, :3] = s, u, -f
    m[:3, 3] = -m[:3, :3] @ eye
    return m


def perspective(fovy, aspect, near, far):
    f = 1 / math.tan(fovy / 2)
    return np.array([[f / aspect, 0, 0, 0], [0, f, 0, 0],
                     [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)], [0, 0, -1, 0]])


def projection(cases):
    failures = []
    for i, c in enumerate(cases):
        target = np.array(c["target"], float)
        d, yaw, pitch = c["distance"], c["yaw"], c["pitch"]
        eye = target + d * np.array([-math.sin(yaw) * math.cos(pitch), -math.cos(yaw) * math.cos(pitch), math.sin(pitch)])
        w, h = c["width"], c["height"]
        view = look_at(eye, target, np.array([0.0, 0.0, 1.0]))
        camera = view @ np.append(np.array(c["point"], float), 1.0)
        depth = -camera[2]
        got = c["projected"]
        if depth <= NEAR:
            if got is not None:
                failures.append((i, "projected a point at depth %r" % depth))
            continue
        clip = perspective(FOVY, w / h, NEAR, 1e7) @ camera
        ndc = clip[:3] / clip[3]
        want = [(ndc[0] + 1) / 2 * w, (1 - ndc[1]) / 2 * h, depth]
        if got is None:
            failures.append((i, "nothing for depth %r" % depth))
        elif any(abs(a - b) > 1e-6 * max(1.0, abs(b)) for a, b in zip(got, want)):
            failures.append((i, "got %r, numpy %r" % (got, want)))
    return failures


def shoelace(ring):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(ring, ring[1:] + ring[:1])) / 2


def same_region(points, region):
    """The clipped ring covers exactly the region (a Sutherland-Hodgman ring may run
    along zero-width bridges, so areas and the cleaned shape are compared)."""
    if region.area < 1e-9:
        return len(points) < 3 or abs(shoelace(points)) < 1e-9
    if len(points) < 3:
        return False
    cleaned = Polygon(points).buffer(0)
    return abs(abs(shoelace(points)) - region.area) < 1e-9 and cleaned.symmetric_difference(region).area < 1e-9


def clips(cases):
    failures = []
    for i, c in enumerate(cases):
        ring = Polygon(c["ring"])
        if not same_region(c["slab"], ring.intersection(box(c["x0"], -1e9, c["x1"], 1e9))):
            failures.append((i, "slab %r..%r" % (c["x0"], c["x1"])))
        if not same_region(c["below"], ring.intersection(box(-1e9, -1e9, 1e9, c["level"]))):
            failures.append((i, "below %r" % c["level"]))
    return failures


def earclip(cases):
    failures = []
    for i, c in enumerate(cases):
        ring = c["ring"]
        triangles = [Polygon([ring[a], ring[b], ring[c2]]) for a, b, c2 in c["triangles"]]
        area = sum(t.area for t in triangles)
        if abs(area - abs(shoelace(ring))) > 1e-9 * max(1.0, area):
            failures.append((i, "triangles cover %r, shoelace %r" % (area, abs(shoelace(ring)))))
        elif unary_union(triangles).symmetric_difference(Polygon(ring)).area > 1e-9:
            failures.append((i, "triangles leave the ring"))
    return failures


def main():
    check = {"projection": projection, "clips": clips, "earclip": earclip}[sys.argv[1]]
    with open(sys.argv[2]) as f:
        cases = json.load(f)
    failures = check(cases)
    for i, why in failures[:20]:
        print("case %d: %s" % (i, why))
    print("%d passed, %d failed" % (len(cases) - len(failures), len(failures)))
    sys.exit(1 if failures or not cases else 0)


if __name__ == "__main__":
    main()
