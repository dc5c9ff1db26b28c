"""Which of the 48 turns and mirrors of the axes takes one point cloud onto
another, up to a uniform scale and a translation, and its name.

Both clouds are moved to their box centre and divided by their box diagonal
(both unchanged by a turn or mirror of the axes), then marked in a grid of
cells. A turn or mirror R is judged by how many occupied cells of R(first)
and of the second have an occupied cell of the other next to them, so a
vertex that lies on a cell's border or a vertex one side has and the other
lacks costs little. The grid is symmetric about the centre, so a mirror maps
cells onto cells.
"""

from __future__ import annotations

import itertools
from typing import Dict, List, Tuple

import numpy as np

Matrix = Tuple[Tuple[int, int, int], ...]

CELLS = 48  # along the box diagonal
NEAR = 0.03  # a second turn this close to the best one fits as well
APART = 0.25  # a best fit this poor means the two shapes differ

_AXES = "XYZ"


def _matrix(rows) -> Matrix:
    return tuple(tuple(int(v) for v in row) for row in rows)


def _turn(axis: int, quarters: int) -> Matrix:
    """Right-handed turn about an axis by quarters of 90 degrees."""
    m = np.eye(3, dtype=int)
    a, b = (axis + 1) % 3, (axis + 2) % 3
    c, s = [(1, 0), (0, 1), (-1, 0), (0, -1)][quarters % 4]
    m[a, a], m[a, b], m[b, a], m[b, b] = c, -s, s, c
    return _matrix(m)


def _mirror(axis: int) -> Matrix:
    m = np.eye(3, dtype=int)
    m[axis, axis] = -1
    return _matrix(m)


IDENTITY = _matrix(np.eye(3, dtype=int))

# The plain steps a name is made of, simplest first: turns (90, 180, -90)
# about Z, X, Y, then mirrors.
_STEPS: List[Tuple[str, Matrix]] = []
for _axis in (2, 0, 1):
    for _quarters, _angle in ((1, "90"), (2, "180"), (3, "-90")):
        _STEPS.append((f"turned {_angle} about {_AXES[_axis]}", _turn(_axis, _quarters)))
for _axis in range(3):
    _STEPS.append((f"mirrored {_AXES[_axis]}", _mirror(_axis)))


def _product(a: Matrix, b: Matrix) -> Matrix:
    return _matrix(np.array(a) @ np.array(b))


def _names() -> Dict[Matrix, str]:
    names: Dict[Matrix, str] = {IDENTITY: "same"}
    # mirrors first in a sequence, then turns: "mirrored X, turned 90 about Z"
    for length in (1, 2, 3):
        for steps in itertools.product(_STEPS, repeat=length):
            labels = [label for label, _ in steps]
            if labels != sorted(labels, key=lambda s: not s.startswith("mirrored")):
                continue
            m = IDENTITY
            for _, step in steps:
                m = _product(step, m)
            names.setdefault(m, ", then ".join(labels))
    for a, b in ((0, 1), (1, 2), (0, 2)):  # plain swaps read better by their own name
        m = np.eye(3, dtype=int)
        m[[a, b]] = m[[b, a]]
        names[_matrix(m)] = f"{_AXES[a]}/{_AXES[b]} swapped"
    for m in list(names):
        up = tuple(row[2] for row in m)  # where Blender's up goes
        if up == (0, 0, -1):
            names[m] = "upside down: " + names[m]
        elif up[2] == 0:
            names[m] = "lying: " + names[m]
    return names


NAMES = _names()
ALL = sorted(NAMES, key=lambda m: (np.linalg.det(np.array(m)) < 0, m != IDENTITY, len(NAMES[m]), NAMES[m]))


def normalized(points) -> np.ndarray:
    """Points moved to their box centre and divided by the box diagonal."""
    p = np.asarray(points, dtype=np.float64).reshape(-1, 3)
    low, high = p.min(axis=0), p.max(axis=0)
    diagonal = float(np.linalg.norm(high - low))
    if not np.isfinite(diagonal) or diagonal == 0.0:
        raise ValueError("the points span no box")
    return (p - (low + high) / 2) / diagonal


def _cells(p: np.ndarray) -> np.ndarray:
    grid = np.zeros((CELLS,) * 3, dtype=bool)
    index = np.clip(np.floor((p + 0.5) * CELLS).astype(np.int64), 0, CELLS - 1)
    grid[index[:, 0], index[:, 1], index[:, 2]] = True
    return grid


def _grown(grid: np.ndarray) -> np.ndarray:
    out = grid.copy()
    for axis in range(3):
        moved = np.moveaxis(out, axis, 0)
        grown = moved.copy()
        grown[1:] |= moved[:-1]
        grown[:-1] |= moved[1:]
        out = np.moveaxis(grown, 0, axis)
    return out


def distances(first, second) -> Dict[Matrix, float]:
    """For each turn or mirror R: 0 when R(first) and second occupy the same
    cells up to a neighbour, 1 when they share none."""
    a, b = normalized(first), normalized(second)
    b_cells = _cells(b)
    b_near = _grown(b_cells)
    b_count = int(b_cells.sum())
    out = {}
    for m in ALL:
        cells = _cells(a @ np.array(m, dtype=np.float64).T)
        covered = (cells & b_near).sum() / cells.sum() + (b_cells & _grown(cells)).sum() / b_count
        out[m] = 1.0 - covered / 2
    return out


def _keeps_stance(m: Matrix, other: Matrix) -> bool:
    """Up (Z) and front (-Y) go to the same place under both."""
    return all(m[row][col] == other[row][col] for row in range(3) for col in (1, 2))


def verdict(blender_points, converted_points) -> Tuple[str, float]:
    """The name of what the conversion did to Blender's model, and the
    distance of the best fit. A model whose symmetry hides how it stands or
    faces is "ambiguous" ("differs, ambiguous" when none of the turns that
    fit is "same"); one that stands and faces alike both ways but is
    mirror-symmetric is named by the turn, not the mirror."""
    d = distances(blender_points, converted_points)
    best = min(d.values())
    fits = [m for m in ALL if d[m] <= best + NEAR]
    if best > APART:
        nearest = min(fits, key=lambda m: d[m])
        return f"shapes differ (nearest: {NAMES[nearest]})", best
    if all(_keeps_stance(m, fits[0]) for m in fits):
        return NAMES[fits[0]], best  # ALL lists turns before mirrors
    shown = " or ".join(NAMES[m] for m in fits[:3]) + (" or ..." if len(fits) > 3 else "")
    if IDENTITY in fits:
        return f"ambiguous: {shown}", best
    return f"differs, ambiguous: {shown}", best  # no way of seeing it is "same"


def verdict_class(text: str) -> str:
    """The column of the summary a verdict counts in."""
    if text == "same":
        return "same"
    for prefix in ("ambiguous", "shapes differ"):
        if text.startswith(prefix):
            return prefix
    return "differs"
