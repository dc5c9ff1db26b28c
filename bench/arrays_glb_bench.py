#!/usr/bin/python3
"""Figures, not tests: qzm.from_arrays on a 64 k-face grid against converting
the same grid from .glb (qzm.convert, isolated as by default and in process),
as interleaved wall-time medians; and the peak memory of qzmtool convert --fit
on a grid of about a million triangles, against the input's in-memory size
(positions and triangles as float32 and uint32 arrays) and its file size.

The control for memory is Assimp's import alone of the same file
(bench/assimp_import.cpp, built as bench/convert_bench.sh builds it).

Usage: PYTHONPATH=python QZM_LIBRARY=BUILD/libqzm.so \\
       bench/arrays_glb_bench.py QZMTOOL ASSIMP_IMPORT OUTDIR
"""
import json
import os
import statistics
import struct
import subprocess
import sys
import time

import numpy as np

import qzm


def grid(nx, ny):
    """A wavy grid of nx x ny quads, two triangles each, Z up."""
    xs, ys = np.meshgrid(np.arange(nx + 1, dtype=np.float32), np.arange(ny + 1, dtype=np.float32))
    zs = np.sin(xs * 0.1) * np.cos(ys * 0.1) * 4.0
    positions = np.stack([xs.ravel(), ys.ravel(), zs.ravel().astype(np.float32)], axis=1).astype(np.float32)
    at = np.arange((nx + 1) * (ny + 1), dtype=np.uint32).reshape(ny + 1, nx + 1)
    a, b, c, d = at[:-1, :-1].ravel(), at[:-1, 1:].ravel(), at[1:, 1:].ravel(), at[1:, :-1].ravel()
    triangles = np.concatenate([np.stack([a, b, c], 1), np.stack([a, c, d], 1)]).astype(np.uint32)
    return positions, triangles


def write_glb(path, positions, triangles):
    """One mesh, one primitive: positions and indices in one buffer. glTF is Y
    up, so the Z-up grid is written as (x, z, -y)."""
    y_up = np.stack([positions[:, 0], positions[:, 2], -positions[:, 1]], axis=1).astype(np.float32)
    pos_bytes = y_up.tobytes()
    idx_bytes = triangles.astype(np.uint32).tobytes()
    binary = pos_bytes + idx_bytes
    gltf = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "buffers": [{"byteLength": len(binary)}],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": len(pos_bytes), "target": 34962},
            {"buffer": 0, "byteOffset": len(pos_bytes), "byteLength": len(idx_bytes), "target": 34963},
        ],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": len(y_up), "type": "VEC3",
             "min": y_up.min(0).tolist(), "max": y_up.max(0).tolist()},
            {"bufferView": 1, "componentType": 5125, "count": triangles.size, "type": "SCALAR"},
        ],
    }
    text = json.dumps(gltf).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    total = 12 + 8 + len(text) + 8 + len(binary)
    with open(path, "wb") as f:
        f.write(struct.pack("<III", 0x46546C67, 2, total))
        f.write(struct.pack("<II", len(text), 0x4E4F534A) + text)
        f.write(struct.pack("<II", len(binary), 0x004E4942) + binary)


def main():
    qzmtool, assimp_import, out = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(out, exist_ok=True)
    positions, triangles = grid(256, 127)  # 65024 faces, 32896 vertices
    glb = os.path.join(out, "grid64k.glb")
    write_glb(glb, positions, triangles)
    runs = {
        "from_arrays": lambda: qzm.from_arrays(positions, triangles, output=os.path.join(out, "a.qzm")),
        "convert .glb (isolated)": lambda: qzm.convert(glb, output=os.path.join(out, "b.qzm")),
        "convert .glb (in process)": lambda: qzm.convert(glb, output=os.path.join(out, "c.qzm"), isolate=False),
    }
    times = {name: [] for name in runs}
    for run in runs.values():
        run()  # warm-up
    for _ in range(21):  # interleaved, so a busy moment hits every run alike
        for name, run in runs.items():
            start = time.perf_counter()
            run()
            times[name].append(time.perf_counter() - start)
    print(f"64 k-face grid ({len(triangles)} faces, {len(positions)} vertices), medians of 21 interleaved runs:")
    for name, values in times.items():
        print(f"  {name}: {statistics.median(values) * 1000:.1f} ms")

    positions, triangles = grid(1000, 500)  # 1,000,000 faces
    big = os.path.join(out, "grid1m.glb")
    write_glb(big, positions, triangles)
    def peak_kib(command):
        report = subprocess.run(["/usr/bin/time", "-v"] + command, capture_output=True, text=True)
        return next(int(line.split()[-1]) for line in report.stderr.splitlines() if "Maximum resident" in line)

    fit = peak_kib([qzmtool, "convert", "-q", "--fit", big, "-o", os.path.join(out, "big.qzm")])
    control = peak_kib([assimp_import, big])
    arrays = positions.nbytes + triangles.nbytes
    print(f"--fit on a {len(triangles)}-face grid ({len(positions)} vertices), peak resident memory:")
    print(f"  qzmtool convert --fit: {fit / 1024:.1f} MiB ({fit * 1024 / arrays:.2f} x the arrays)")
    print(f"  Assimp's import alone: {control / 1024:.1f} MiB ({control * 1024 / arrays:.2f} x the arrays)")
    print(f"  the input's arrays (float32 positions, uint32 triangles): {arrays / 2**20:.1f} MiB; "
          f"file {os.path.getsize(big) / 2**20:.1f} MiB")


if __name__ == "__main__":
    main()
