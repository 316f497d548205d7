"""The GL calls a program made, read back from an apitrace trace, and their
comparison with the calls the rules give, which reports the first
difference with what was expected and what came."""

import io
import math
import pickle
import subprocess

from tolvane_testing.waiting import allowed


class _Opaque:
    """Stands for apitrace's pointer values, which the tests never look at."""

    def __init__(self, *args):
        self.args = args


class _Unpickler(pickle.Unpickler):
    def find_class(self, module, name):
        return _Opaque


FAKE_CALL = 1  # apitrace's flag for calls it adds itself


def read_trace(path):
    """[(name, args)] of the GL calls in a trace: apitrace's own calls and the
    toolkit's GLX calls are left out, but for glXSwapBuffers, which ends each
    frame. args is a tuple of the argument values, floats exactly as passed."""
    pickled = subprocess.run(["apitrace", "pickle", path], capture_output=True,
                             timeout=allowed(6), check=True).stdout
    return calls_from_pickle(pickled)


def calls_from_pickle(pickled):
    """read_trace's calls from what `apitrace pickle` printed."""
    unpickler = _Unpickler(io.BytesIO(pickled))
    calls = []
    while True:
        try:
            name, args, flags = _fields(unpickler.load())
        except EOFError:
            return calls
        if flags & FAKE_CALL:
            continue
        if name.startswith("glX") and name != "glXSwapBuffers":
            continue
        values = () if name == "glXSwapBuffers" else tuple(_plain(v) for _, v in args)
        calls.append((name, values))


def _fields(record):
    """The name, arguments and flags of one pickled call. apitrace 13 writes
    (number, thread, name, args, result, flags); earlier versions have no
    thread."""
    if len(record) == 6:
        _, _, name, args, _, flags = record
    elif len(record) == 5:
        _, name, args, _, flags = record
    else:
        raise ValueError(f"a pickled call of {len(record)} fields, which no apitrace writes: {record!r}")
    return name, args, flags


def _plain(value):
    return tuple(value) if isinstance(value, list) else value


def split_frames(calls, swap="glXSwapBuffers"):
    """Splits the call list at each swap: ([calls before and in frame 1],
    [calls of frame 2], ..., [calls after the last swap])."""
    segments, current = [], []
    for call in calls:
        current.append(call)
        if call[0] == swap:
            segments.append(current)
            current = []
    segments.append(current)
    return segments


def _same(name, want, got):
    if want is None:  # a value that is the program's own, such as a pointer
        return True
    if name == "glMultMatrixd":
        return len(want[0]) == len(got[0]) and all(
            math.isclose(w, g, rel_tol=1e-12, abs_tol=1e-12) for w, g in zip(want[0], got[0]))
    return want == got


def assert_calls(testcase, want, got, where):
    for index, (w, g) in enumerate(zip(want, got)):
        if w[0] != g[0] or not _same(w[0], w[1], g[1]):
            testcase.fail(f"{where}, call {index}: expected {w[0]}{w[1]}, got {g[0]}{g[1]}")
    if len(want) != len(got):
        extra = got[len(want)] if len(got) > len(want) else want[len(got)]
        testcase.fail(f"{where}: expected {len(want)} calls, got {len(got)} "
                      f"(first unmatched: {extra[0]}{extra[1]})")


def assert_run(testcase, program, calls, segments_want, swap="glXSwapBuffers"):
    """calls split at the swaps must match segments_want, a list of expected
    call lists, one per frame, with nothing after the last frame."""
    got = split_frames(calls, swap)
    testcase.assertEqual(len(got) - 1, len(segments_want),
                         f"{program}: number of frames drawn")
    for number, (want, segment) in enumerate(zip(segments_want, got), start=1):
        assert_calls(testcase, want, segment, f"{program}, frame {number}")
    assert_calls(testcase, [], got[-1], f"{program}, after the last frame")
