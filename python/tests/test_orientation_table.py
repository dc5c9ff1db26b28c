"""The comparison of tools/orientation-table: which turn or mirror of the axes
takes Blender's model onto the converted one, and its name."""
import itertools
import os
import sys

import pytest

np = pytest.importorskip("numpy")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "orientation-table"))
import orientation  # noqa: E402


def chair():
    """A figure with no symmetry: a seat, a back at +Y, one leg under the -X
    front corner, a knob on the +X side of the back."""
    rng = np.random.default_rng(7)
    seat = rng.uniform([-1.0, -1.0, 1.0], [1.0, 1.0, 1.1], (400, 3))
    back = rng.uniform([-1.0, 0.9, 1.1], [1.0, 1.0, 3.0], (400, 3))
    leg = rng.uniform([-1.0, -1.0, 0.0], [-0.8, -0.8, 1.0], (100, 3))
    knob = rng.uniform([0.7, 0.7, 2.5], [1.0, 0.9, 2.8], (60, 3))
    return np.concatenate([seat, back, leg, knob])


def mirror_symmetric():
    """The chair with a leg under both front corners and no knob: mirror X
    leaves it as it was."""
    p = chair()
    p = p[~((p[:, 0] > 0.69) & (p[:, 1] > 0.69) & (p[:, 2] > 2.49) & (p[:, 1] < 0.9))]
    return np.concatenate([p, p * [-1.0, 1.0, 1.0]])


def moved(points, matrix):
    """points turned by matrix, then scaled as --scale auto would and moved."""
    return (points @ np.array(matrix, dtype=float).T) * 8191.7 + [120.0, -3.5, 40.0]


Z90 = ((0, -1, 0), (1, 0, 0), (0, 0, 1))  # (x, y, z) -> (-y, x, z)
Y_UP_KEPT = ((1, 0, 0), (0, 0, 1), (0, -1, 0))  # a Y-up file read as if it were Z up
SWAP_YZ = ((1, 0, 0), (0, 0, 1), (0, 1, 0))


@pytest.mark.parametrize("points, matrix, expected", [
    (chair(), orientation.IDENTITY, "same"),
    (chair(), Z90, "turned 90 about Z"),
    (chair(), ((-1, 0, 0), (0, -1, 0), (0, 0, 1)), "turned 180 about Z"),
    (chair(), Y_UP_KEPT, "lying: turned -90 about X"),
    (chair(), SWAP_YZ, "lying: Y/Z swapped"),
    (chair(), ((-1, 0, 0), (0, 1, 0), (0, 0, 1)), "mirrored X"),
    (chair(), ((1, 0, 0), (0, -1, 0), (0, 0, -1)), "upside down: turned 180 about X"),
    # mirror X hides nothing of how it stands and faces: the turn is named, not the mirror
    (mirror_symmetric(), orientation.IDENTITY, "same"),
    (mirror_symmetric(), ((-1, 0, 0), (0, 1, 0), (0, 0, 1)), "same"),
    (mirror_symmetric(), ((-1, 0, 0), (0, -1, 0), (0, 0, 1)), "turned 180 about Z"),
    (mirror_symmetric(), ((1, 0, 0), (0, -1, 0), (0, 0, 1)), "turned 180 about Z"),
])
def test_names_the_turn_that_takes_blenders_model_onto_the_converted_one(points, matrix, expected):
    name, distance = orientation.verdict(points, moved(points, matrix))
    assert name == expected
    assert distance < 0.01


def test_a_few_lost_or_shifted_vertices_do_not_change_the_verdict():
    p = chair()
    converted = np.round(moved(p, Z90)[:-40])  # the 16-bit grid, and a part Blender has alone
    assert orientation.verdict(p, converted)[0] == "turned 90 about Z"


@pytest.mark.parametrize("points", [
    # a cube's corners, and a square slab: a quarter turn about Z cannot be seen
    np.array([(x, y, z) for x in (0, 1) for y in (0, 1) for z in (0, 1)], dtype=float),
    np.array([(x, y, z) for x in (-2, 2) for y in (-2, 2) for z in (0, 0.5)], dtype=float),
])
def test_a_model_too_symmetric_to_tell_is_ambiguous(points):
    name, _ = orientation.verdict(points, moved(points, orientation.IDENTITY))
    assert name.startswith("ambiguous: same or ")
    assert orientation.verdict_class(name) == "ambiguous"


def test_a_symmetric_model_that_fits_no_way_as_it_stood_differs():
    slab = np.array([(x, y, z) for x in (-2, 2) for y in (-2, 2) for z in (0, 0.5)], dtype=float)
    name, _ = orientation.verdict(slab, moved(slab, Y_UP_KEPT))
    assert name.startswith("differs, ambiguous: lying: ")
    assert orientation.verdict_class(name) == "differs"


def test_different_shapes_are_not_given_a_turn():
    rng = np.random.default_rng(3)
    ball = rng.normal(size=(500, 3))
    name, distance = orientation.verdict(chair(), ball / np.linalg.norm(ball, axis=1)[:, None])
    assert name.startswith("shapes differ (nearest: ")
    assert distance > orientation.APART


def test_every_turn_and_mirror_has_a_name_of_its_own_that_says_what_it_does():
    names = orientation.NAMES
    signed_permutations = {tuple(tuple(sign[row] * (column == order[row]) for column in range(3)) for row in range(3))
                           for order in itertools.permutations(range(3))
                           for sign in itertools.product((1, -1), repeat=3)}
    assert set(names) == signed_permutations
    assert len(set(names.values())) == len(names)
    point = np.array([0.1, -0.2, 0.7])
    for matrix, name in names.items():
        up = np.array(matrix)[:, 2]
        assert name.startswith("upside down: ") == (up[2] == -1), name
        assert name.startswith("lying: ") == (up[2] == 0), name
        if "swapped" in name:
            continue
        # replaying the name's steps gives the matrix back
        steps = dict(orientation._STEPS)
        p = point
        for label in name.split(": ")[-1].split(", then "):
            p = p if label == "same" else np.array(steps[label]) @ p
        assert np.allclose(p, np.array(matrix) @ point), name


def test_points_spanning_no_box_are_refused():
    with pytest.raises(ValueError):
        orientation.verdict(np.zeros((4, 3)), np.ones((4, 3)))
