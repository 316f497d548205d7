"""script/test, run as root, and ended as a terminal's Ctrl-C ends it (SIGINT
to its group), as a CI's time-out does (SIGTERM to its group) or as the OOM
killer does (SIGKILL of the script alone), leaves no process of its run: not
even one in a session of its own, as a browser, a Wine server or a key agent
is, which no signal to the group reaches; and, interrupted, nothing in its
TMPDIR. The run is of a copy of the tree whose suite has one test more,
which starts such a process and waits; each run is ended once it is
running."""

import os
import signal
import subprocess
import unittest

from tolvane_testing import scratch
from tolvane_testing.waiting import allowed, wait_for

# One test more, started first (the highest cost), marked in its environment.
PLANTED = """
add_test(NAME planted.session COMMAND sh -c "setsid sleep 600 </dev/null >/dev/null 2>&1 & touch '{ready}' && wait")
set_tests_properties(planted.session PROPERTIES COST 1000000 ENVIRONMENT "TOLVANE_PLANTED_IN={dir}")
"""

ENDINGS = [
    ("SIGINT to its group", signal.SIGINT, "group"),
    ("SIGTERM to its group", signal.SIGTERM, "group"),
    ("SIGKILL of the script alone", signal.SIGKILL, "script"),
]


class ContainedRunTest(unittest.TestCase):

    def setUp(self):
        refused = scratch.private_mounts_refused("a run contained in namespaces of its own")
        if refused:
            self.skipTest(refused)
        self.dir = os.path.realpath(scratch.folder("contained"))
        self.addCleanup(subprocess.run, ["rm", "-rf", "--one-file-system", self.dir], check=True)
        self.tree = scratch.tree_copy(os.path.join(self.dir, "tolvane"))
        self.ready = os.path.join(self.dir, "ready")
        with open(os.path.join(self.tree, "tests", "CMakeLists.txt"), "a") as tests:
            tests.write(PLANTED.format(ready=self.ready, dir=self.dir))
        self.runs = []
        self.addCleanup(self.end_runs)

    def end_runs(self):
        for run in self.runs:
            if run.poll() is None:
                os.killpg(run.pid, signal.SIGKILL)
                run.wait()
        for pid in self.left():
            os.kill(int(pid), signal.SIGKILL)

    def left(self):
        """The processes of the runs: each marked as the planted test's, or
        with its working folder in the scratch folder."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    marked = f"TOLVANE_PLANTED_IN={self.dir}\0".encode() in environ.read()
                if marked or os.readlink(f"/proc/{pid}/cwd").startswith(self.dir):
                    found.append(pid)
            except OSError:
                continue
        return found

    def start(self):
        """script/test in the copy, as a user starts it, in a session of its
        own, with a TMPDIR of its own in the scratch folder."""
        out = open(os.path.join(self.dir, f"run{len(self.runs)}.out"), "w")
        self.tmp = os.path.join(self.dir, f"tmp{len(self.runs)}")
        os.mkdir(self.tmp)
        env = {k: v for k, v in os.environ.items() if k != "TOLVANE_CONTAINED"}
        env["TMPDIR"] = self.tmp
        run = subprocess.Popen([os.path.join(self.tree, "script", "test")], cwd=self.tree, env=env,
                               stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                               start_new_session=True)
        out.close()
        self.runs.append(run)
        return run, out.name

    def test_a_run_ended_leaves_no_process(self):
        for what, signal_number, whom in ENDINGS:
            with self.subTest(ended_by=what):
                run, out = self.start()
                # The first run builds the copy.
                wait_for(lambda: os.path.exists(self.ready) or run.poll() is not None,
                         "the planted test to start", timeout=allowed(20))
                with open(out) as said:
                    self.assertIsNone(run.poll(), f"script/test ended first: {said.read()[-3000:]}")
                self.assertTrue(self.left(), "the planted test's process, before the run is ended")
                os.remove(self.ready)
                if whom == "group":
                    os.killpg(run.pid, signal_number)
                else:
                    os.kill(run.pid, signal_number)
                run.wait(timeout=allowed())
                wait_for(lambda: not self.left(), f"the processes of the run ended by {what} to end")
                # Interrupted, the suite removes its folders itself; ended at
                # once, with the namespaces, it cannot.
                if signal_number == signal.SIGINT:
                    self.assertEqual(os.listdir(self.tmp), [], f"the run's TMPDIR after {what}")


if __name__ == "__main__":
    unittest.main()
