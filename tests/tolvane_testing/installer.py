"""The Windows installer under Wine: making the .msi from the build, putting
it in and taking it out of a prefix silently, and reading what a prefix
holds, its files, its registry and its Start-menu entries, as Windows' own
tools would show them."""

import glob
import os
import re
import subprocess

from tolvane_testing import settings, wine
from tolvane_testing.programs import PRODUCT, PROGRAMS
from tolvane_testing.waiting import allowed

# What the zip and the installer put in the programs' folder: the programs,
# the launcher that starts them without a console window, the licence and
# the README.
LAUNCHER = f"{PRODUCT}Launcher.exe"
FILES = {f"{name}.exe" for name in PROGRAMS} | {LAUNCHER, "README.txt", "LICENSE"}


def make_msi(output, description=None, build_dir=None):
    """Makes the build's .msi at output, from another description (.wxs)
    when one is given, or from another build."""
    build_dir = build_dir or settings.bin_dir()
    command = ["cmake", f"-DOUTPUT={output}"]
    if description:
        command.append(f"-DDESCRIPTION={description}")
    result = subprocess.run(command + ["-P", os.path.join(build_dir, "make-msi.cmake")],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=allowed(15))
    if result.returncode != 0:
        raise AssertionError(f"the .msi could not be made: {result.stdout}{result.stderr}")
    return output


def msiexec(prefix, display, *arguments):
    """Runs msiexec silently (/qn) in the prefix; gives its status once the
    prefix's programs have all ended and its registry is written out."""
    status = wine.wine(["msiexec", *arguments, "/qn"], prefix, display).returncode
    wine.wineserver("-w", prefix=prefix)
    return status


def drive(prefix, path):
    """The Unix path of a path on the prefix's drive C:."""
    return os.path.join(prefix, "drive_c", *path.split("\\")[1:])


def program_folder(prefix):
    return drive(prefix, f"C:\\Program Files\\{PRODUCT}")


def start_menu_entries(prefix):
    """The .lnk files of the Start menu, the common one's and each user's:
    Windows puts a per-machine package's in the common one, Wine in the
    user's."""
    return sorted(glob.glob(os.path.join(prefix, "drive_c", "ProgramData", "Microsoft", "Windows",
                                         "Start Menu", "Programs", "*.lnk"))
                  + glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming",
                                           "Microsoft", "Windows", "Start Menu", "Programs",
                                           "*.lnk")))


def shortcut(path):
    """What a .lnk file starts, read by lnkinfo: its target, arguments,
    working folder and icon."""
    output = subprocess.run(["lnkinfo", path], capture_output=True, text=True, check=True,
                            timeout=allowed()).stdout
    # lnkinfo 20240423 (Debian 13) writes each backslash twice, 20181227 once.
    fields = {name: value.replace("\\\\", "\\") for name, value in
              re.findall(r"^\t(Local path|Command line arguments|Working directory|"
                         r"Icon location)\s*: (.*)$", output, re.M)}
    return {"target": fields.get("Local path"), "arguments": fields.get("Command line arguments"),
            "folder": fields.get("Working directory"), "icon": fields.get("Icon location")}


def _unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


def registry(prefix):
    """The prefix's registry as Wine keeps it, HKEY_LOCAL_MACHINE (system.reg)
    and the user's (user.reg): key -> {value name: value}, strings and
    numbers decoded, anything else as written."""
    keys = {}
    for hive, name in (("HKLM", "system.reg"), ("HKCU", "user.reg")):
        current = None
        with open(os.path.join(prefix, name), encoding="utf-8", errors="replace") as reg:
            for line in reg:
                line = line.rstrip("\n")
                header = re.match(r"^\[(.*)\](?: \d+)?$", line)
                if header:
                    current = keys.setdefault(f"{hive}\\{_unescape(header.group(1))}", {})
                elif current is not None and not line.startswith(("#", ";", " ")) and "=" in line:
                    entry = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(?:str\(2\):)?(.*)$', line)
                    if not entry:
                        continue
                    value_name = "" if entry.group(1) == "@" else _unescape(entry.group(1)[1:-1])
                    value = entry.group(2)
                    if value.startswith('"') and value.endswith('"'):
                        value = _unescape(value[1:-1])
                    elif value.startswith("dword:"):
                        value = int(value[6:], 16)
                    current[value_name] = value
    return keys


def uninstall_entries(prefix):
    """The entries among the installed programs: key -> values."""
    root = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    return {key: values for key, values in registry(prefix).items()
            if key.startswith(root) and "\\" not in key[len(root):] and "DisplayName" in values}


def packed(code):
    """A product or upgrade code as Windows Installer writes it into key
    names: each part of the GUID reversed, the last two by byte."""
    parts = code.strip("{}").upper().split("-")
    swapped = parts[3] + parts[4]
    return (parts[0][::-1] + parts[1][::-1] + parts[2][::-1]
            + "".join(swapped[i:i + 2][::-1] for i in range(0, len(swapped), 2)))


def files(prefix):
    """Every file and folder on the prefix's drive C:, relative to it."""
    root = os.path.join(prefix, "drive_c")
    found = set()
    for folder, folders, names in os.walk(root):
        for name in folders + names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def marks(prefix, words):
    """Every file, registry key and value of the prefix that names one of
    words (a name, a product code in either form), case apart."""
    lowered = [word.lower() for word in words]

    def named(text):
        return any(word in str(text).lower() for word in lowered)
    found = [path for path in files(prefix) if named(path)]
    for key, values in registry(prefix).items():
        if named(key):
            found.append(key)
        found += [f"{key}: {name}={value}" for name, value in values.items()
                  if named(name) or named(value)]
    return found
