"""The README's shell blocks as a user runs them: each block under a
heading, run as written in a fresh root of a Debian release (mmdebstrap's
important packages, and sudo, as on a desktop whose user may use it),
against a folder served on 127.0.0.1 in place of the publisher's site."""

import contextlib
import functools
import http.server
import os
import re
import subprocess
import threading

from tolvane_testing import settings
from tolvane_testing.waiting import allowed

# Where the README says the publisher serves release/.
PUBLISHED = "https://example.org/tolvane"


def blocks(heading):
    """The sh blocks of the README's section under that heading, in order."""
    with open(os.path.join(settings.source_dir(), "README.md")) as readme:
        text = readme.read()
    section = re.search(rf"(?ms)^## {re.escape(heading)}\n(.*?)(?=^## |\Z)", text).group(1)
    return re.findall(r"(?ms)^```sh\n(.*?)^```\n", section)


@contextlib.contextmanager
def served(folder):
    """The folder served over http on 127.0.0.1 while the block runs; its URL."""
    handler = functools.partial(QuietHandler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            yield f"http://127.0.0.1:{server.server_address[1]}"
        finally:
            server.shutdown()
            thread.join()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def run_in_fresh_root(release, script, log):
    """Runs a bash script, as root with a plain environment, in a new root
    of the Debian release that is thrown away afterwards; its run."""
    path = log + ".sh"
    with open(path, "w") as out:
        out.write(script)
    # The scripts' own way to make a root, on this machine's mirror, in a
    # mount namespace of its own.
    make = (f'. script/lib/common.sh && name=test && debian_codename {release} && debian_lists && '
            f'make_root "$0" "a fresh Debian {release} root" --variant=important --include=sudo '
            f'"$codename" /dev/null "${{lists[@]}}" --customize-hook="copy-in $1 /tmp" '
            f'--customize-hook=\'chroot "$1" /usr/bin/env -i HOME=/root LANG=C.UTF-8 '
            f'PATH=/usr/sbin:/usr/bin:/sbin:/bin bash -eu /tmp/\'"${{1##*/}}"')
    try:
        return subprocess.run(["bash", "-c", make, log, path], cwd=settings.source_dir(),
                              capture_output=True, text=True, timeout=allowed(60))
    finally:
        os.remove(path)
