"""A run in a root of another Debian release (script/lib/debian-root), ended
as a terminal's Ctrl-C ends it (SIGINT to its process group), as a CI's
time-out does (SIGTERM to the group), or as the OOM killer does (SIGKILL of
the script alone), leaves nothing of the root mounted and nothing running,
in any mount namespace: no process whose root, working folder or mounts are
in the copy of the tree. Not while mmdebstrap makes the root, nor while the
command runs in it, a process of its own in a session of its own beside it,
nor while a package installs in it, which the next run then finishes.
A root that was being made is not taken for a whole one by the next run,
and the run after the last is whole. In a plain chroot, whose / is no
mount point, a run says in one line what it needs. The runs work in a copy of the tree in
a scratch folder, which is removed without going into any other file
system."""

import os
import re
import signal
import subprocess
import unittest

from tolvane_testing import scratch
from tolvane_testing.waiting import allowed, wait_for


def sessions_processes(session):
    """The pids of a session's processes."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.getsid(int(pid)) == session:
                found.append(int(pid))
        except OSError:
            continue
    return found


def mount_namespace(pid):
    """The mount namespace a process is in, or None if it has gone."""
    try:
        return os.readlink(f"/proc/{pid}/ns/mnt")
    except OSError:
        return None


def mounts_under(folder):
    """Mount points under the folder that any process on the machine sees."""
    seen = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/mountinfo") as table:
                seen.update(line.split()[4] for line in table)
        except OSError:
            continue
    return sorted(m for m in seen if m == folder or m.startswith(folder + "/"))


# A package made and installed in the root, whose configuring waits the first
# time it runs.
CUT_SHORT = """mkdir -p /tmp/package/DEBIAN && cd /tmp/package &&
printf 'Package: tolvane-cut-short\\nVersion: 1\\nArchitecture: all\\nMaintainer: Tolvane <tolvane@localhost>\\nDescription: an install cut short\\n' >DEBIAN/control &&
printf '#!/bin/sh\\n[ -e /var/lib/tolvane-cut-short ] && exit 0\\ntouch /var/lib/tolvane-cut-short\\necho configuring the package\\nexec sleep 600\\n' >DEBIAN/postinst &&
chmod 755 DEBIAN/postinst && dpkg-deb -b /tmp/package /tmp/package.deb >/dev/null && dpkg -i /tmp/package.deb"""


class KilledRootTest(unittest.TestCase):

    def setUp(self):
        refused = scratch.private_mounts_refused("a root of another release")
        if refused:
            self.skipTest(refused)
        self.dir = os.path.realpath(scratch.folder("roots"))
        self.addCleanup(self.remove)
        self.tree = scratch.tree_copy(os.path.join(self.dir, "tolvane"))
        shell = ". script/lib/common.sh && { this_release || echo ${DEBIAN_RELEASES%% *}; }"
        self.release = subprocess.run(["bash", "-c", shell], cwd=self.tree, capture_output=True,
                                      text=True, check=True).stdout.strip()
        self.runs = []

    def remove(self):
        for run in self.runs:
            if run.poll() is None:
                os.killpg(run.pid, signal.SIGKILL)
                run.wait()
        left = mounts_under(self.dir)
        if left:  # removing the tree would go into them
            raise AssertionError(f"still mounted, so left in place: {left}")
        subprocess.run(["rm", "-rf", "--one-file-system", self.dir], check=True)

    def start(self, command):
        """debian-root running the command, in a session of its own, its
        output in a file."""
        out = open(os.path.join(self.dir, f"run{len(self.runs)}.out"), "w+")
        # What mmdebstrap keeps in TMPDIR while it works, it leaves there when
        # killed: a TMPDIR in the scratch folder, removed with it.
        tmp = os.path.join(self.dir, f"tmp{len(self.runs)}")
        os.mkdir(tmp)
        run = subprocess.Popen([os.path.join(self.tree, "script/lib/debian-root"), self.release,
                                "sh", "-c", command], stdin=subprocess.DEVNULL, stdout=out,
                               stderr=subprocess.STDOUT, start_new_session=True,
                               env=dict(os.environ, TMPDIR=tmp))
        out.close()
        self.runs.append(run)
        return run, out.name

    @staticmethod
    def output(path):
        with open(path) as text:
            return text.read()

    def kill_and_check(self, run, what, signal_number, whom):
        if whom == "group":
            os.killpg(run.pid, signal_number)
        else:
            os.kill(run.pid, signal_number)
        run.wait()
        wait_for(lambda: not sessions_processes(run.pid), f"the run ended {what} to end")
        wait_for(lambda: not self.referring(), f"the processes of the run ended {what} to end")
        self.assertEqual(mounts_under(self.dir), [], f"mounts left by a run ended {what}")
        with open("/proc/mounts") as table:
            self.assertNotIn(self.dir, table.read(), f"/proc/mounts after a run ended {what}")

    def referring(self):
        """Each process whose root or working folder is in the scratch
        folder, as pid and which."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            for link in ("root", "cwd"):
                try:
                    if os.readlink(f"/proc/{pid}/{link}").startswith(self.dir):
                        found.append((pid, link))
                except OSError:
                    continue
        return found

    def in_root(self, run, out):
        """The mount namespace the command says it runs in, once it does."""
        def said():
            text = self.output(out)
            self.assertIsNone(run.poll(), f"the run ended before its command ran:\n{text}")
            return re.search(r"^in the root, in (mnt:\[\d+\])$", text, re.M)
        return wait_for(said, "the command to run in the root", timeout=allowed(15))[1]

    def test_an_ended_run_leaves_nothing_mounted_and_nothing_running(self):
        # While mmdebstrap installs the root's packages, with the host's /dev,
        # /proc and /sys mounted in it.
        run, out = self.start("true")
        wait_for(lambda: run.poll() is None and mounts_under(self.dir),
                 "mmdebstrap to mount the host's folders in the root", timeout=allowed(6))
        self.kill_and_check(run, "by SIGINT while mmdebstrap made the root", signal.SIGINT, "group")
        # While the command runs in the root: the first time in a root the
        # run makes anew. The command says which mount namespace it is in,
        # as it reads it. It leaves a process of its own in a session of its
        # own, as a browser's is, which a signal to the run's group misses.
        command = 'setsid sleep 600 & echo "in the root, in $(readlink /proc/self/ns/mnt)"; exec sleep 600'
        for signal_number, whom in ((signal.SIGTERM, "group"), (signal.SIGKILL, "script")):
            what = f"by {signal_number.name} to its {whom} while its command ran in the root"
            with self.subTest(what):
                run, out = self.start(command)
                namespace = self.in_root(run, out)
                text = self.output(out)
                if signal_number == signal.SIGTERM:
                    self.assertIn("making a Debian", text, "a half-made root was taken as whole")
                self.assertNotEqual(namespace, mount_namespace("self"),
                                    f"the command ran in the suite's own mount namespace:\n{text}")
                self.kill_and_check(run, what, signal_number, whom)
        # While a package installs in the root: its configuring waits, the
        # first time, as a long one does.
        run, out = self.start(CUT_SHORT)
        wait_for(lambda: "configuring the package" in self.output(out), "the package to configure",
                 timeout=allowed(15))
        self.kill_and_check(run, "by SIGTERM to its group while a package installed in the root",
                            signal.SIGTERM, "group")
        # And the next run works, with no hand's help: the install it cut
        # short is finished.
        run, out = self.start("dpkg --audit && dpkg-query -W -f='${Status}\\n' tolvane-cut-short")
        self.assertEqual(run.wait(timeout=allowed(15)), 0, self.output(out))
        self.assertIn("finishing it with dpkg --configure -a", self.output(out))
        self.assertIn("install ok installed", self.output(out))
        # The root just made is a plain chroot, whose / is no mount point:
        # there a run says what it needs, in one line, and stops.
        root = os.path.join(self.tree, f"build-debian-{self.release}", "root")
        result = subprocess.run(["chroot", root, "/bin/sh", "-c",
                                 f"cd /tolvane && script/lib/debian-root {self.release} true"],
                                capture_output=True, text=True, timeout=allowed())
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertRegex(result.stderr, r"^debian-root: / must be a mount point, .*mount --bind DIR DIR.*\n$")

if __name__ == "__main__":
    unittest.main()
