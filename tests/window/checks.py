"""Comparison of a traced call list with the expected one, reporting the first
difference with what was expected and what came; and of the window's pictures
with an independent rendering of the same views."""

import math

import expected
from harness import picture_difference, reference_pictures, shown_reference_pictures, split_frames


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


def first_segment(program, width=640, height=480):
    return (expected.start_calls() + expected.reshape_calls(width, height)
            + expected.frame_calls(program, expected.START_ANGLES))


def start_segments(program, start_frames):
    """The frames before the first key: the first, and the same picture again
    if X exposed the window after it."""
    repeat = expected.frame_calls(program, expected.START_ANGLES)
    return [first_segment(program)] + [repeat] * (start_frames - 1)


def photograph_views(viewer, key_groups, resized):
    """Types each group of keys in turn and photographs the window after it,
    then resizes the window and photographs it again. Returns the views shown,
    ((x, y) angles, (width, height)) each, the pictures, and the number of the
    first frame at the new size."""
    keys, views, pictures = "", [], []
    for group in key_groups:
        for key in group:
            viewer.type_key(key)
        keys += group
        views.append(((expected.angle_sequence(keys) or [expected.START_ANGLES])[-1], (640, 480)))
        pictures.append(viewer.screenshot())
    first_resized = viewer.resize(*resized)
    views.append((views[-1][0], resized))
    pictures.append(viewer.screenshot())
    return views, pictures, first_resized


def assert_pictures_shown(testcase, x, program, views, pictures, env=None):
    """Each picture must be, pixel for pixel, the reference's of its view as
    shown in the same X server, with env added to its environment."""
    for view, got, want in zip(views, pictures, shown_reference_pictures(x, program, views, env)):
        testcase.assertIsNone(picture_difference(got, want), f"{program} at {view}")


def assert_pictures(testcase, program, views, pictures, where):
    """Each picture must be, pixel for pixel, the reference's of its view."""
    for (angles, size), got, want in zip(views, pictures, reference_pictures(program, views)):
        testcase.assertIsNone(picture_difference(got, want),
                              f"{where} at angles {angles}, size {size}")


def assert_program_draws_exactly(testcase, path, program):
    """An installed program, at path: its title and size, and its GL calls,
    value for value, at the start and after a key."""
    with testcase.launch(path, trace=True) as viewer:
        testcase.assertEqual(viewer.title(), viewer.window_title)
        testcase.assertEqual(viewer.geometry()[2:], (640, 480))
        viewer.type_key("q")
        testcase.assertEqual(viewer.quit(), 0)
        calls = viewer.calls()
    angles = expected.angle_sequence("q")[-1]
    assert_run(testcase, program, calls, start_segments(program, viewer.start_frames)
               + [expected.frame_calls(program, angles)])
