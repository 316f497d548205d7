"""The programs on remote and nested displays: over ssh's X11 forwarding from
an sshd of the test's own that ssh starts itself, in a VNC server's session, and in
Xephyr nested in an Xvfb. Trusted forwarding (ssh -Y, Debian's ssh -X) must
give exactly the local picture; untrusted forwarding, which hides GLX from
the program, must end it at once with the toolkit's one line."""

import getpass
import os
import shlex
import shutil
import subprocess
import unittest

from tolvane_testing import expected, scratch, settings
from tolvane_testing.checks import assert_pictures_shown, photograph_views
from tolvane_testing.native import ON_SCREEN, ViewerTestCase
from tolvane_testing.programs import DEFAULT
from tolvane_testing.reference import shown_reference_pictures, wait_for_picture
from tolvane_testing.waiting import allowed
from tolvane_testing.xserver import XServer


KEYS = ["", expected.keys("turn +X", "turn +Y")]
RESIZED = (800, 300)
# What the program needs passed through ssh, which passes no environment on:
# among it the home and XDG folders of the test's own, since the session's
# HOME is the user's, whatever the server's SetEnv says, and Mesa keeps a
# shader cache there.
PASSED_ON = ("TOLVANE_FRAME_LOG", "LD_PRELOAD", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS",
             "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
             "XDG_RUNTIME_DIR")
# The name the test's sshd goes by, in its known hosts and on ssh's line.
HOST_ALIAS = "tolvane-sshd"
GLX_MISSING = r"^freeglut \(.*\): OpenGL GLX extension not supported by display '{}'\n$"


class Sshd:
    """An sshd of its own, with its own host key, authorized key and
    configuration in a scratch folder, and a private /run in a mount
    namespace of its own: nothing of the system's ssh set-up, and nothing in
    the user's home, is read or written. It listens on no port: ssh starts
    it for each connection and talks to it over its standard input and
    output (sshd -i, as inetd runs it), so no port is picked or raced for."""

    def __init__(self):
        self.dir = scratch.folder("sshd")
        self.key = self.path("client_key")
        for key in ("host_key", "client_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", self.path(key)],
                           check=True, timeout=allowed())
        shutil.copy(self.path("client_key.pub"), self.path("authorized_keys"))
        with open(self.path("host_key.pub")) as host_key, \
                open(self.path("known_hosts"), "w") as known:
            known.write(f"{HOST_ALIAS} {host_key.read()}")
        # Where sshd's xauth puts the forwarded display's cookie; made empty
        # beforehand, or xauth says on the program's terminal that it makes it.
        open(self.path("session.xauth"), "w").close()
        with open(self.path("sshd_config"), "w") as config:
            config.write(f"""HostKey {self.path("host_key")}
AuthorizedKeysFile {self.path("authorized_keys")}
PidFile none
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
X11Forwarding yes
X11UseLocalhost yes
SetEnv XAUTHORITY={self.path("session.xauth")} HOME={self.dir}
""")
        # Checked now, so that a configuration sshd refuses fails here, with
        # its words, and not as a closed connection later.
        checked = subprocess.run(self.sshd("-t"), capture_output=True, text=True, timeout=allowed())
        if checked.returncode != 0:
            self.stop()
            raise AssertionError(f"sshd refuses its configuration: {checked.stderr.strip()}")

    def path(self, name):
        return os.path.join(self.dir, name)

    def sshd(self, *options):
        """sshd with this server's configuration and a private /run."""
        return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                "mount -t tmpfs tmpfs /run && mkdir /run/sshd && exec /usr/sbin/sshd "
                + shlex.join([*options, "-f", self.path("sshd_config")])]

    def proxy_command(self):
        """What ssh runs to reach this server: sshd in inetd mode, its log in
        the scratch folder."""
        return shlex.join(self.sshd("-i", "-E", self.path("sshd.log")))

    def ssh(self, *options):
        """The ssh command line to this server, before the remote command."""
        return ["ssh", "-F", "/dev/null", "-i", self.key,
                "-o", f"ProxyCommand={self.proxy_command()}",
                "-o", f"HostKeyAlias={HOST_ALIAS}",
                "-o", f"UserKnownHostsFile={self.path('known_hosts')}",
                "-o", "StrictHostKeyChecking=yes", "-o", "BatchMode=yes",
                "-o", "IdentitiesOnly=yes", *options, f"{getpass.getuser()}@{HOST_ALIAS}"]

    def stop(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class SshForwardingTest(ViewerTestCase):

    def setUp(self):
        refused = scratch.private_mounts_refused("sshd's private /run")
        if refused:
            self.skipTest(refused)
        super().setUp()

    def make_server(self):
        self.sshd = Sshd()
        self.addCleanup(self.sshd.stop)
        return XServer(auth=True)

    def through_ssh(self, *options):
        """A wrapper that runs the program through ssh with the options,
        passing on what the tests set in its environment."""
        def wrapper(env):
            passed = [f"{name}={shlex.quote(env[name])}" for name in PASSED_ON if name in env]
            # The preloaded probe belongs to the program, not to ssh.
            return ["env", "-u", "LD_PRELOAD"] + self.sshd.ssh(*options) + ["env"] + passed
        return wrapper

    def test_trusted_forwarding_draws_exactly_the_local_picture(self):
        # The probe tells when the program has swapped; the picture then
        # still has the tunnel to cross, so the window is watched for it.
        views = [((expected.angle_sequence(keys) or [expected.START_ANGLES])[-1], expected.WINDOW_SIZE)
                 for keys in KEYS]
        for program in expected.SCALES:
            with self.subTest(program=program):
                references = shown_reference_pictures(self.x, program, views)
                with self.launch(program, ON_SCREEN, wrapper=self.through_ssh("-Y")) as viewer:
                    self.assertEqual(viewer.title(), viewer.window_title)
                    self.assertEqual(viewer.geometry()[2:], expected.WINDOW_SIZE)
                    wait_for_picture(self.x, viewer.window, references[0], "at the start")
                    for key in KEYS[1]:
                        viewer.type_key(key)
                    wait_for_picture(self.x, viewer.window, references[1], "after a turn about each axis")
                    self.assertEqual(viewer.quit(), 0, "exit status after Escape")
                    self.assertEqual(viewer.output(), ("", ""), "stdout and stderr")

    def test_untrusted_forwarding_ends_the_program_with_one_line(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                result = subprocess.run(
                    self.sshd.ssh("-X", "-o", "ForwardX11Trusted=no")
                    + [os.path.join(settings.bin_dir(), program)], env=self.x.env(), timeout=allowed(),
                    stdin=subprocess.DEVNULL, capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stdout), (1, ""))
                self.assertRegex(result.stderr, GLX_MISSING.format(r"localhost:\d+\.0"))


class VncServer(XServer):
    """TigerVNC's X server, which serves its screen to VNC viewers, here on a
    socket in its own folder and no port, and draws GL through the same Mesa."""

    def server_argv(self, display_fd):
        return ["Xvnc", "-displayfd", str(display_fd), "-SecurityTypes", "None",
                "-rfbunixpath", os.path.join(self.dir, "rfb.socket"), "-rfbport", "-1",
                "-geometry", "1280x1024", "-depth", "24", "-nolisten", "tcp", "-noreset"]


class NestedServer(XServer):
    """Xephyr, an X server in a window of an outer Xvfb."""

    def __init__(self):
        self.outer = XServer()
        try:
            super().__init__()
        except BaseException:
            self.outer.stop()
            raise

    def server_argv(self, display_fd):
        return ["Xephyr", "-displayfd", str(display_fd), "-screen", "1280x1024",
                "-nolisten", "tcp", "-noreset"]

    def server_env(self):
        return self.outer.env()

    def stop(self):
        super().stop()
        self.outer.stop()


class OtherServers:
    """A smoke test in another X server: the window, keys that turn it to the
    reference's picture, and Escape's status 0."""

    def test_window_keys_and_escape(self):
        with self.launch(DEFAULT, ON_SCREEN) as viewer:
            self.assertEqual(viewer.geometry()[2:], expected.WINDOW_SIZE)
            views, pictures, _ = photograph_views(viewer, KEYS, RESIZED)
            self.assertEqual(viewer.quit(), 0)
            self.assertEqual(viewer.output(), ("", ""))
        assert_pictures_shown(self, self.x, DEFAULT, views, pictures)


class VncTest(OtherServers, ViewerTestCase):

    def make_server(self):
        return VncServer()


class XephyrTest(OtherServers, ViewerTestCase):

    def make_server(self):
        return NestedServer()


if __name__ == "__main__":
    unittest.main()
