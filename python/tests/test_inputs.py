"""Arrays and paths that C would misread are refused before libqzm is called."""
import os

import pytest

import qzm

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "samples", "SAMPLE.3DS")

# a bent square: two faces, four vertices
P = [(0.0, 0.0, 0.0), (100.0, 0.0, 0.0), (100.0, 100.0, 50.0), (0.0, 100.0, 0.0)]
T = [(0, 1, 2), (0, 2, 3)]
UV = [[(0.0, 0.0), (1.0, 0.0), (1.0, 1.0)], [(0.0, 0.0), (1.0, 1.0), (0.0, 1.0)]]
S = [1, 2]
H = [(0, 0, 1), (0, 0, 0)]

try:
    import numpy
except ImportError:
    numpy = None

# numpy-arrays: what numpy makes of each argument; numpy-lists: the lists, numpy imported;
# plain: the lists as the package handles them where numpy cannot be imported
MODES = ["numpy-arrays", "numpy-lists", "plain"]


@pytest.fixture(params=MODES)
def mode(request, monkeypatch):
    if request.param != "plain" and numpy is None:
        pytest.skip("numpy is missing")
    if request.param == "plain":
        monkeypatch.setattr(qzm, "_np", None)
    return request.param


def given(mode, value):
    """value as the mode passes it."""
    if mode != "numpy-arrays" or not isinstance(value, list):
        return value
    try:
        return numpy.asarray(value)
    except ValueError:  # ragged: only a list can hold it
        return value


class NoLibrary:
    def __getattr__(self, name):
        raise AssertionError(f"libqzm's {name} was called")


@pytest.fixture
def no_library(monkeypatch):
    monkeypatch.setattr(qzm, "_library", NoLibrary())


BAD_ARRAYS = [
    # id, arguments, exception, words the message must hold
    ("positions transposed", dict(positions=[list(c) for c in zip(*P)]), ValueError, ["positions", "(3, 4)"]),
    ("positions 3 x 4 rows", dict(positions=[[0.0] * 4] * 3), ValueError, ["positions", "(3, 4)"]),
    ("positions flat 10", dict(positions=[0.0] * 10), ValueError, ["positions", "10"]),
    ("positions V x 3 x 1", dict(positions=[[[x] for x in p] for p in P]), ValueError, ["positions", "(4, 3, 1)"]),
    ("positions text", dict(positions=[("0", "0", "0")] + P[1:]), TypeError, ["positions", "str"]),
    ("positions complex", dict(positions=[(1j, 0, 0)] + P[1:]), TypeError, ["positions", "complex"]),
    ("positions none", dict(positions=None), TypeError, ["positions", "NoneType"]),
    ("triangles 3 x 4", dict(triangles=[[0, 1, 2, 3], [0, 1, 2, 3], [0, 1, 2, 3]]), ValueError,
     ["triangles", "(3, 4)"]),
    ("triangles transposed", dict(triangles=[list(c) for c in zip(*T)]), ValueError, ["triangles", "(3, 2)"]),
    ("triangles ragged", dict(triangles=[[0, 1, 2], [0, 2]]), ValueError, ["triangles", "lengths"]),
    ("triangles mixed depth", dict(triangles=[[0, 1, 2], 3]), ValueError, ["triangles"]),
    ("triangles flat 5", dict(triangles=[0, 1, 2, 0, 2]), ValueError, ["triangles", "5"]),
    ("index 2**32 + 2", dict(triangles=[(0, 1, 2**32 + 2), (0, 2, 3)]), ValueError, ["triangles", "4294967298"]),
    ("index 2**64", dict(triangles=[(0, 1, 2**64), (0, 2, 3)]), ValueError, ["triangles", str(2**64)]),
    ("index -1", dict(triangles=[(0, 1, -1), (0, 2, 3)]), ValueError, ["triangles", "-1"]),
    ("index 2.9", dict(triangles=[(0, 1, 2.9), (0, 2, 3)]), TypeError, ["triangles", "integers", "float"]),
    ("index 2.0", dict(triangles=[(0.0, 1.0, 2.0), (0.0, 2.0, 3.0)]), TypeError, ["triangles", "float"]),
    ("index bools", dict(triangles=[(False, True, True), (False, True, True)]), TypeError, ["triangles", "bool"]),
    ("mask 2**40", dict(smoothing=[2**40, 1]), ValueError, ["smoothing", "1099511627776"]),
    ("mask 2**32", dict(smoothing=[1, 2**32]), ValueError, ["smoothing", "4294967296"]),
    ("mask -1", dict(smoothing=[-1, 1]), ValueError, ["smoothing", "-1"]),
    ("mask 1.5", dict(smoothing=[1.5, 1]), TypeError, ["smoothing", "float"]),
    ("masks 1 x 2", dict(smoothing=[[1, 2]]), ValueError, ["smoothing", "(1, 2)"]),
    ("masks for 3 faces", dict(smoothing=[1, 2, 4]), ValueError, ["smoothing", "3"]),
    ("uvs 2 x 3 per corner", dict(uvs=[[list(c) for c in zip(*face)] for face in UV]), ValueError,
     ["uvs", "(2, 2, 3)"]),
    ("uvs transposed", dict(uvs=[list(c) for c in zip(*[sum(face, ()) for face in UV])]), ValueError,
     ["uvs", "(6, 2)"]),
    ("uvs per corner rows", dict(uvs=[pair for face in UV for pair in face]), ValueError, ["uvs", "(6, 2)"]),
    ("uvs for 1 face", dict(uvs=UV[:1]), ValueError, ["uvs", "1"]),
    ("uvs text", dict(uvs=[[("a", "b")] * 3] * 2), TypeError, ["uvs", "str"]),
    ("hard edges transposed", dict(hard_edges=[list(c) for c in zip(*H)]), ValueError, ["hard_edges", "(3, 2)"]),
    ("hard edges text", dict(hard_edges=[("y", "n", "n")] * 2), TypeError, ["hard_edges", "str"]),
]


@pytest.mark.parametrize("arguments,exception,words", [case[1:] for case in BAD_ARRAYS],
                         ids=[case[0] for case in BAD_ARRAYS])
def test_bad_arrays_are_refused_naming_the_argument(mode, no_library, arguments, exception, words):
    call = dict(positions=P, triangles=T)
    call.update({name: given(mode, value) for name, value in arguments.items()})
    with pytest.raises(exception) as raised:
        qzm.from_arrays(**call)
    for word in words:
        assert word in str(raised.value)
    if exception is ValueError:  # as the library's own argument faults, for callers catching those
        assert isinstance(raised.value, qzm.Error) and raised.value.code == 8


@pytest.mark.parametrize("dtype", ["float32", "float64", "bool", "complex64"])
def test_numpy_indices_of_other_types_are_refused(no_library, dtype):
    np = pytest.importorskip("numpy")
    with pytest.raises(TypeError, match=f"triangles must be integers, not {dtype}"):
        qzm.from_arrays(P, np.array(T, dtype=dtype))


@pytest.mark.parametrize("dtype", ["int64", "uint64"])
def test_numpy_indices_past_32_bits_are_refused(no_library, dtype):
    np = pytest.importorskip("numpy")
    triangles = np.array(T, dtype=dtype)
    triangles[1, 2] = 2**32 + 2
    with pytest.raises(ValueError, match="triangles: 4294967298 is outside"):
        qzm.from_arrays(P, triangles)


def test_largest_index_and_mask_reach_the_library(mode):
    with pytest.raises(qzm.Error) as raised:
        qzm.from_arrays(given(mode, P), given(mode, [(0, 1, 2**32 - 1)]))
    assert raised.value.code == 12 and not isinstance(raised.value, ValueError)  # a missing vertex
    all_groups = qzm.from_arrays(given(mode, P), given(mode, T), smoothing=given(mode, [2**32 - 1] * 2))
    assert all_groups == qzm.from_arrays(P, T, smoothing=[1, 1])


def _flat_uvs():
    return [value for face in UV for pair in face for value in pair]


GOOD_SEQUENCES = [  # made anew for each call: iterators are used up
    ("tuples", lambda: dict(positions=tuple(P), triangles=tuple(T), uvs=tuple(tuple(f) for f in UV),
                            smoothing=tuple(S), hard_edges=tuple(H))),
    ("flat", lambda: dict(positions=[v for p in P for v in p], triangles=[i for t in T for i in t], uvs=_flat_uvs(),
                          hard_edges=[f for h in H for f in h])),
    ("uvs F x 6, masks F x 1", lambda: dict(uvs=[_flat_uvs()[:6], _flat_uvs()[6:]], smoothing=[[s] for s in S])),
    ("int positions, bool flags", lambda: dict(positions=[tuple(int(v) for v in p) for p in P],
                                               hard_edges=[tuple(bool(f) for f in h) for h in H])),
    ("any true flag", lambda: dict(hard_edges=[(0, 0.0, 7), (0, 0, 0)])),
    ("iterators", lambda: dict(positions=iter(P), triangles=iter(T))),
]


@pytest.mark.parametrize("arguments", [case[1] for case in GOOD_SEQUENCES], ids=[case[0] for case in GOOD_SEQUENCES])
def test_good_sequences_give_the_bytes_of_the_plain_lists(mode, arguments):
    base = dict(positions=P, triangles=T, uvs=UV, smoothing=S, hard_edges=H)
    expected = qzm.from_arrays(**base)
    call = dict(base, **arguments())
    assert qzm.from_arrays(**{name: given(mode, value) for name, value in call.items()}) == expected


def test_empty_arrays_reach_the_library(mode):
    with pytest.raises(qzm.Error) as raised:
        qzm.from_arrays(given(mode, []), given(mode, []), uvs=given(mode, []), smoothing=given(mode, []),
                        hard_edges=given(mode, []))
    assert raised.value.code == 10  # libqzm refuses a mesh without faces as a file without them


def test_numpy_arrays_of_any_number_type_give_the_same_bytes():
    np = pytest.importorskip("numpy")
    expected = qzm.from_arrays(P, T, uvs=UV, smoothing=S, hard_edges=H)
    for positions in (np.array(P, np.float32), np.array(P), np.asfortranarray(np.array(P)), np.array(P).T.copy().T,
                      np.array(P, np.float32).ravel()):
        for triangles in (np.array(T, np.int32), np.array(T, np.uint64), np.array(T, np.uint16), np.array(T).ravel()):
            assert qzm.from_arrays(positions, triangles, uvs=np.array(UV, np.float32).reshape(2, 6),
                                   smoothing=np.array(S, np.uint32), hard_edges=np.array(H, bool)) == expected


@pytest.fixture
def box(tmp_path):
    path = tmp_path / "box.qzm"
    path.write_bytes(qzm.from_arrays(P, T))
    return path


class BytesPath:
    """A path spelt in bytes: bytes themselves are a file's content to convert."""

    def __init__(self, name):
        self.name = name

    def __fspath__(self):
        return self.name


@pytest.mark.parametrize("call,name", [
    (lambda box: qzm.load(str(box) + "\0x"), "source"),
    (lambda box: qzm.load(os.fsencode(str(box)).decode("utf-8") + "\0"), "source"),
    (lambda box: qzm.convert(SAMPLE + "\0.obj"), "input"),
    (lambda box: qzm.convert(BytesPath(os.fsencode(SAMPLE) + b"\0.obj"), str(box) + ".out"), "input"),
    (lambda box: qzm.convert(SAMPLE, str(box) + ".out\0.txt"), "output"),
    (lambda box: qzm.convert(SAMPLE, os.fsencode(str(box)) + b".out\0.txt"), "output"),
])
def test_a_nul_in_a_path_is_refused(box, no_library, call, name):
    with pytest.raises(ValueError) as raised:
        call(box)
    assert str(raised.value).startswith(name + " has a NUL")
    assert sorted(os.listdir(box.parent)) == ["box.qzm"]


def test_a_nul_in_a_path_like_is_refused(box, no_library):
    class Named:
        def __fspath__(self):
            return str(box) + "\0x"

    with pytest.raises(ValueError, match="source has a NUL"):
        qzm.load(Named())


@pytest.mark.parametrize("call,name", [
    (lambda: qzm.load(7), "source"),
    (lambda: qzm.convert(None), "input"),
    (lambda: qzm.convert(SAMPLE, 3.5), "output"),
])
def test_a_path_of_another_type_is_refused_naming_it(no_library, call, name):
    with pytest.raises(TypeError, match=f"^{name} must be a path"):
        call()
