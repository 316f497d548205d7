"""The checks every target shares: the frames a run must make, the pictures
after a sequence of keys and a resize against the reference's, a
program's calls at the start and after a key, and the package's
autopkgtest run against the programs under test."""

import os
import shlex
import subprocess
import tempfile

from tolvane_testing import expected, settings
from tolvane_testing.images import picture_difference
from tolvane_testing.programs import TITLES
from tolvane_testing.reference import reference_pictures, shown_reference_pictures
from tolvane_testing.traces import assert_run
from tolvane_testing.waiting import allowed


def first_segment(program, width=expected.WINDOW_SIZE[0], height=expected.WINDOW_SIZE[1]):
    return (expected.start_calls() + expected.reshape_calls(width, height)
            + expected.frame_calls(program, expected.START_ANGLES))


def start_segments(program, start_frames):
    """The frames before the first key: the first, and the same picture again
    if X exposed the window after it."""
    repeat = expected.frame_calls(program, expected.START_ANGLES)
    return [first_segment(program)] + [repeat] * (start_frames - 1)


def photograph_views(viewer, key_groups, resized=None):
    """Types each group of keys in turn into a program under test, on any
    target, and photographs it after each; then, unless resized is None,
    resizes it and photographs it again. Returns the views shown, ((x, y)
    angles, (width, height)) each, the pictures, and the number of the first
    frame at the new size."""
    keys, views, pictures = "", [], []
    for group in key_groups:
        for key in group:
            viewer.type_key(key)
        keys += group
        views.append(((expected.angle_sequence(keys) or [expected.START_ANGLES])[-1], expected.WINDOW_SIZE))
        pictures.append(viewer.screenshot())
    if resized is None:
        return views, pictures, None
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
        testcase.assertEqual(viewer.geometry()[2:], expected.WINDOW_SIZE)
        viewer.type_key(expected.keys("turn +Y"))
        testcase.assertEqual(viewer.quit(), 0)
        calls = viewer.calls()
    angles = expected.angle_sequence(expected.keys("turn +Y"))[-1]
    assert_run(testcase, program, calls, start_segments(program, viewer.start_frames)
               + [expected.frame_calls(program, angles)])


def run_programs_test(start=(), env=None):
    """Runs the package's autopkgtest, debian/tests/programs, as autopkgtest
    runs it against the installed programs, against wrappers that start the
    programs under test after the words start (an emulator, env with a
    preload), with env added to its environment; returns its result."""
    with tempfile.TemporaryDirectory(prefix="tolvane-autopkgtest-") as folder:
        for program in TITLES:
            wrapper = os.path.join(folder, program)
            argv = [*start, os.path.join(settings.bin_dir(), program)]
            with open(wrapper, "w") as script:
                script.write(f'#!/bin/sh\nexec {shlex.join(argv)} "$@"\n')
            os.chmod(wrapper, 0o755)
        return subprocess.run([os.path.join("debian", "tests", "programs")],
                              cwd=settings.source_dir(), capture_output=True, text=True,
                              timeout=allowed(15),
                              env=dict(os.environ, TOLVANE_INSTALLED_DIR=folder,
                                       AUTOPKGTEST_TMP=folder, **(env or {})))


def assert_programs_test_passed(testcase, result):
    """The autopkgtest passed, and said what held for every program."""
    testcase.assertEqual(result.returncode, 0, result.stderr)
    for program, title in TITLES.items():
        testcase.assertIn(f"{program}: '{title}', {' x '.join(map(str, expected.WINDOW_SIZE))}, "
                          "the reference picture", result.stdout)
