"""What no input may do to a Python caller: end the interpreter through an
importer's crash, or be stored as a model no one made."""
import math
import os

import pytest

import qzm

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "data")


@pytest.mark.parametrize("name", ["crash.fbx", "crash.glb"])
def test_an_importer_crash_raises_and_the_interpreter_goes_on(name, tmp_path):
    """Assimp's own faults (a double free, a read at address 1) end the
    worker process, never this one."""
    for output in (None, str(tmp_path / "out.qzm")):
        with pytest.raises(qzm.Error) as caught:
            qzm.convert(os.path.join(DATA, name), output)
        assert caught.value.code == 10
        assert str(caught.value).startswith("the import "), str(caught.value)
    assert not (tmp_path / "out.qzm").exists()


@pytest.mark.parametrize("bad, words", [
    ([math.nan, 0.0, 0.0], "1 position is not a finite number"),
    ([math.inf, -math.inf, 0.0], "1 position is not a finite number"),
])
def test_non_finite_positions_are_refused_with_their_count(bad, words):
    positions = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], bad, [0.0, 1.0, 0.0]]
    with pytest.raises(qzm.Error) as caught:
        qzm.from_arrays(positions, [[0, 1, 2], [0, 1, 3]])
    assert str(caught.value).startswith(words)
    positions[3] = [math.nan] * 3
    with pytest.raises(qzm.Error) as caught:
        qzm.from_arrays(positions, [[0, 1, 2], [0, 1, 3]])
    assert str(caught.value).startswith("2 positions are not finite numbers")
