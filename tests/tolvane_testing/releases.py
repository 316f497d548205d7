"""Reading a release's files back, for the release test: a command's run,
the tree's version and changelog, what each file of a release holds, and
the project's stable Debian releases from the scripts' one list."""

import email.utils
import io
import os
import re
import subprocess
import tarfile

from tolvane_testing.waiting import allowed


def run(argv, timeout=allowed(60), **kwargs):
    """A command's run, its output kept; a failure shows what it said."""
    result = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result


def project_version(tree):
    with open(os.path.join(tree, "CMakeLists.txt")) as cmake:
        return re.search(r"^project\(\w+ VERSION ([0-9.]+) ", cmake.read(), re.M).group(1)


def release_files(version, arch):
    """The files a release of that version must hold, with only the
    packages of arch asked for."""
    return {f"tolvane_{version}.dsc", f"tolvane_{version}.tar.xz", f"tolvane_{version}_{arch}.deb",
            f"tolvane-{version}-windows-x86_64.zip", f"tolvane-{version}-windows-x86_64.msi",
            f"tolvane-{version}-web.zip"}


def msi_properties(msi):
    table = run(["msiinfo", "export", msi, "Property"]).stdout
    return dict(line.split("\t", 1) for line in table.splitlines() if "\t" in line)


def deb_file(deb, path):
    """A file's bytes from a package's data."""
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True, check=True,
                          timeout=allowed(60)).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        return tar.extractfile("./" + path.lstrip("/")).read()


def changelog_releases(tree):
    """Each entry of the tree's debian/changelog, newest first, as its
    version and the ISO date of its trailer."""
    with open(os.path.join(tree, "debian", "changelog")) as changelog:
        text = changelog.read()
    versions = re.findall(r"^tolvane \(([^)]+)\)", text, re.M)
    dates = [email.utils.parsedate_to_datetime(d).date().isoformat()
             for d in re.findall(r"^ -- .*>  (.*)$", text, re.M)]
    return list(zip(versions, dates))


def stable_releases(source):
    """The project's Debian releases but testing, from the scripts' one list."""
    listed = run(["bash", "-c", ". script/lib/common.sh && for pair in ${DEBIAN_CODENAMES[@]}; do "
                  "[ ${pair#*:} = $DEBIAN_TESTING ] || echo ${pair%%:*}; done"], cwd=source).stdout
    return listed.split()
