#!/usr/bin/env python3
"""orientation_table.py QZMTOOL [options] [-- QZMTOOL_OPTIONS...]

Does a converted model stand and face as its artist made it? Blender is the
judge users reach for, so for every model of Debian's assimp-testmodels whose
format a Blender importer reads, this imports it into an empty headless
Blender with the importer's defaults, converts it with
`QZMTOOL convert FILE -o OUT --scale auto QZMTOOL_OPTIONS...`, and names the
turn or mirror that takes Blender's world-space vertices onto the QZM
positions, up to a uniform scale and a translation (orientation.py). Both
worlds are Z up with the front toward -Y, so "same" is the right answer.

Prints a Markdown table (model, format, Blender's importer, qzmtool's
result, verdict) and a summary by format; progress goes to standard error.
Run it with a Python that has numpy (Debian's /usr/bin/python3), e.g.

    tools/orientation-table/orientation_table.py build/tools/qzmtool/qzmtool > before.md
    tools/orientation-table/orientation_table.py build/tools/qzmtool/qzmtool -- --up z > after.md

--cache DIR keeps Blender's side between runs (it depends only on the model
and Blender), so a rerun against another build takes minutes less; diff the
tables. It takes long: it is not a test.
"""

import argparse
import collections
import concurrent.futures
import hashlib
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "python"))

import orientation  # noqa: E402

EXTENSIONS = {"obj", "fbx", "dae", "gltf", "glb", "stl", "ply", "x3d", "wrl", "dxf", "3ds", "blend"}
MODEL_FOLDERS = ["/usr/share/assimp/models", "/usr/share/assimp/models-nonbsd"]


def arguments():
    argv = sys.argv[1:]
    extra = []
    if "--" in argv:
        at = argv.index("--")
        argv, extra = argv[:at], argv[at + 1:]
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[1],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("qzmtool", help="the qzmtool to judge")
    parser.add_argument("--library", help="the libqzm.so that reads QZM files (default: QZM_LIBRARY, "
                        "else libqzm.so in a folder above qzmtool)")
    parser.add_argument("--blender", default="/usr/bin/blender")
    parser.add_argument("--models", action="append", help="a folder of models (default: Debian's "
                        "assimp-testmodels, models and models-nonbsd)")
    parser.add_argument("--cache", help="a folder that keeps Blender's side between runs")
    parser.add_argument("-j", "--jobs", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=300, help="seconds for each import or conversion")
    args = parser.parse_args(argv)
    args.extra = extra
    return args


def find_library(args):
    if args.library:
        return args.library
    if os.environ.get("QZM_LIBRARY"):
        return os.environ["QZM_LIBRARY"]
    folder = os.path.dirname(os.path.abspath(args.qzmtool))
    for _ in range(4):
        candidate = os.path.join(folder, "libqzm.so")
        if os.path.exists(candidate):
            return candidate
        folder = os.path.dirname(folder)
    sys.exit("orientation_table: no libqzm.so found above qzmtool; name it with --library")


def models(folders):
    out = []
    for root in folders:
        if not os.path.isdir(root):
            continue
        for folder, subfolders, files in os.walk(root):
            subfolders.sort()
            for name in sorted(files):
                if os.path.splitext(name)[1][1:].lower() in EXTENSIONS:
                    path = os.path.join(folder, name)
                    out.append((path, os.path.relpath(path, root)))
    return out


def run(command, timeout):
    try:
        done = subprocess.run(command, capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL)
        return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return None, "", f"no answer in {timeout:g} s"


def blender_side(args, path, work):
    """Blender's importer, its outcome, and the points (or None)."""
    stat = os.stat(path)
    with open(os.path.join(HERE, "blender_scene.py"), "rb") as script:  # a changed script imports anew
        key = hashlib.sha256(script.read())
    key.update(f"{os.path.abspath(path)}\0{stat.st_size}\0{stat.st_mtime_ns}".encode())
    key = key.hexdigest()[:24]
    folder = args.cache or work
    points_path, info_path = os.path.join(folder, key + ".npy"), os.path.join(folder, key + ".json")
    if not (args.cache and os.path.exists(info_path)):
        code, _, err = run([args.blender, "--background", "--factory-startup", "--python",
                            os.path.join(HERE, "blender_scene.py"), "--", path, points_path, info_path],
                           args.timeout)
        if not os.path.exists(info_path):
            last = [line for line in err.splitlines() if line.strip()]
            reason = last[-1] if last else f"Blender ended with status {code}"
            return {"importer": "?", "status": "failed", "message": reason}, None
    with open(info_path, encoding="utf-8") as f:
        info = json.load(f)
    points = np.load(points_path) if info["status"] == "ok" else None
    return info, points


def qzmtool_side(args, path, work, index):
    """qzmtool's outcome in words, and the points (or None)."""
    import qzm

    out = os.path.join(work, f"{index}.qzm")
    code, _, err = run([args.qzmtool, "convert", "-q", path, "-o", out, "--scale", "auto", *args.extra],
                       args.timeout)
    lines = [line.split(": ", 1)[1] if line.startswith(path + ": ") else line for line in err.splitlines()]
    if code != 0:
        errors = [line[len("error: "):] for line in lines if line.startswith("error: ")]
        return "error: " + (errors[0] if errors else (lines[0] if lines else f"status {code}")), None
    model = qzm.load(out)
    os.unlink(out)
    used = np.unique(np.asarray(model.faces, dtype=np.int64).ravel())
    points = np.asarray(model.positions, dtype=np.float64)[used]
    warnings = sum(line.startswith("warning: ") for line in lines)
    said = f"{model.vertex_count} vertices, {model.face_count} faces"
    return said + (f", {warnings} warning{'s' * (warnings != 1)}" if warnings else ""), points


def judge(args, work, index, path, name):
    info, blender_points = blender_side(args, path, work)
    importer = info["importer"]
    info["message"] = info["message"].replace(path, name)
    said, qzm_points = qzmtool_side(args, path, work, index)
    said = said.replace(path, name)
    if info["status"] == "no importer":
        return name, importer + " (not in this Blender)", said, "no Blender importer"
    if info["status"] != "ok":
        return name, f"{importer}: failed: {info['message']}", said, "Blender failed"
    if blender_points is None or len(blender_points) == 0:
        return name, f"{importer}: no triangles", said, "Blender has no triangles"
    if qzm_points is None:
        return name, importer, said, "qzmtool failed"
    try:
        verdict, distance = orientation.verdict(blender_points, qzm_points)
    except ValueError as error:
        return name, importer, said, f"cannot judge: {error}"
    return name, importer, said, f"{verdict} ({distance:.1%})" if distance >= 0.005 else verdict


def cell(text):
    return str(text).replace("|", "\\|").replace("\n", " ")


def summary_class(verdict):
    if verdict in ("no Blender importer", "Blender failed", "Blender has no triangles", "qzmtool failed"):
        return verdict
    if verdict.startswith("cannot judge"):
        return "cannot judge"
    return orientation.verdict_class(verdict.split(" (")[0])


def main():
    args = arguments()
    os.environ["QZM_LIBRARY"] = find_library(args)
    if args.cache:
        os.makedirs(args.cache, exist_ok=True)
    found = models(args.models or MODEL_FOLDERS)
    if not found:
        sys.exit("orientation_table: no models found")
    rows = [None] * len(found)
    with tempfile.TemporaryDirectory(prefix="orientation-table-") as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            jobs = {pool.submit(judge, args, work, i, path, name): i for i, (path, name) in enumerate(found)}
            for done, job in enumerate(concurrent.futures.as_completed(jobs), 1):
                i = jobs[job]
                rows[i] = job.result()
                print(f"[{done}/{len(found)}] {rows[i][0]}: {rows[i][3]}", file=sys.stderr)

    options = " ".join(["--scale", "auto", *args.extra])
    print(f"Orientation of `qzmtool convert FILE -o OUT {options}` against Blender's importers "
          "(their defaults).\n")
    print("Verdict: what qzmtool's model is, taken from Blender's: turns are right-handed about the world "
          "axes (Z up, front toward -Y); a percentage is the part of the shapes that did not match at the "
          "best fit.\n")
    print("| model | format | Blender importer | qzmtool result | verdict |")
    print("|---|---|---|---|---|")
    for name, importer, said, verdict in rows:
        fmt = os.path.splitext(name)[1][1:].lower()
        print(f"| {cell(name)} | {fmt} | {cell(importer)} | {cell(said)} | {cell(verdict)} |")

    columns = ["same", "differs", "ambiguous", "shapes differ", "cannot judge", "qzmtool failed",
               "Blender failed", "Blender has no triangles", "no Blender importer"]
    counts = collections.defaultdict(collections.Counter)
    for name, _, _, verdict in rows:
        counts[os.path.splitext(name)[1][1:].lower()][summary_class(verdict)] += 1
    used = [c for c in columns if any(counts[f][c] for f in counts)]
    print("\n| format | models | " + " | ".join(used) + " |")
    print("|---|---|" + "---|" * len(used))
    for fmt in sorted(counts):
        print(f"| {fmt} | {sum(counts[fmt].values())} | " + " | ".join(str(counts[fmt][c]) for c in used) + " |")


if __name__ == "__main__":
    main()
