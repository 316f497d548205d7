"""The resources of a Windows program, read from its file as Explorer reads
them: the icons of its first icon group, and its version, the numbers and
the strings."""

import struct

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16


def _align(offset):
    return (offset + 3) & ~3


def _sections(data):
    """The section table: (virtual address, size, file offset) of each, and
    the resource directory's virtual address."""
    if data[:2] != b"MZ":
        raise ValueError("not a Windows program")
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header:header + 4] != b"PE\0\0":
        raise ValueError("no PE header")
    count, optional_size = struct.unpack_from("<H12xH", data, header + 6)
    optional = header + 24
    directories = optional + (112 if struct.unpack_from("<H", data, optional)[0] == 0x20B else 96)
    resources = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    sections = []
    for n in range(count):
        size, address, raw, offset = struct.unpack_from("<8xIIII", data, table + 40 * n)
        sections.append((address, max(size, raw), offset))
    return sections, resources


def resources(data):
    """Every resource, by (type, id), in its first language."""
    sections, root_address = _sections(data)

    def offset(address):
        for start, size, raw in sections:
            if start <= address < start + size:
                return raw + address - start
        return None
    # A directory in no section (its section taken out) holds nothing.
    root = offset(root_address) if root_address else None
    if root is None:
        return {}

    def entries(directory):
        named, numbered = struct.unpack_from("<12xHH", data, root + directory)
        for n in range(named + numbered):
            name, target = struct.unpack_from("<II", data, root + directory + 16 + 8 * n)
            yield name, target

    found = {}
    for kind, kinds in entries(0):
        for name, names in entries(kinds & 0x7FFFFFFF):
            _, language = next(entries(names & 0x7FFFFFFF))
            address, size = struct.unpack_from("<II", data, root + language)
            found[(kind, name)] = data[offset(address):offset(address) + size]
    return found


def icons(path):
    """The first icon group's images: (width, height, bytes) each, with 0 for
    256 as an icon directory writes it."""
    with open(path, "rb") as program:
        found = resources(program.read())
    groups = sorted(name for kind, name in found if kind == RT_GROUP_ICON)
    if not groups:
        return []
    group = found[(RT_GROUP_ICON, groups[0])]
    count = struct.unpack_from("<4xH", group)[0]
    images = []
    for n in range(count):
        width, height, number = struct.unpack_from("<BB10xH", group, 6 + 14 * n)
        images.append((width, height, found[(RT_ICON, number)]))
    return images


def ico_images(path):
    """The images of an .ico file, as icons() gives a program's."""
    with open(path, "rb") as ico:
        data = ico.read()
    count = struct.unpack_from("<4xH", data)[0]
    images = []
    for n in range(count):
        width, height, size, start = struct.unpack_from("<BB6xII", data, 6 + 16 * n)
        images.append((width, height, data[start:start + size]))
    return images


def _block(data, start):
    """One block of a version resource: its key, value and children."""
    length, value_length, text = struct.unpack_from("<HHH", data, start)
    end = start + 6
    while data[end:end + 2] != b"\0\0":
        end += 2
    key = data[start + 6:end].decode("utf-16-le")
    value_start = _align(end + 2)
    value = data[value_start:value_start + value_length * (2 if text else 1)]
    children, child = [], _align(value_start + len(value))
    while child < start + length:
        children.append(_block(data, child))
        child = _align(child + struct.unpack_from("<H", data, child)[0])
    return key, value, children


def version(path):
    """The program's file version, as four numbers, and its version strings
    (US English, Unicode), or None when it has no version resource."""
    with open(path, "rb") as program:
        found = resources(program.read())
    if (RT_VERSION, 1) not in found:
        return None
    key, fixed, children = _block(found[(RT_VERSION, 1)], 0)
    signature, _, high, low = struct.unpack_from("<IIII", fixed)
    if key != "VS_VERSION_INFO" or signature != 0xFEEF04BD:
        raise ValueError("not a version resource")
    strings = {}
    for name, _, tables in children:
        if name == "StringFileInfo":
            for language, _, entries in tables:
                if language.upper() == "040904B0":
                    strings = {k: v.decode("utf-16-le").rstrip("\0") for k, v, _ in entries}
    return (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF), strings
