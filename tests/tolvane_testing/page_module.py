"""The WebAssembly module as a page holds it: read out of the page's text,
and spoilt in a copy of it, for the tests of the module and of a start
that fails."""

import base64
import re

# The module, as a page holds it: a data: address (Emscripten 3.1) or a
# string of its bytes, one character each, for binaryDecode (from 4 on).
_DATA_ADDRESS = re.compile(r'"data:application/octet-stream;base64,([A-Za-z0-9+/=]+)"')
_BYTE_STRING = re.compile(r"binaryDecode\('((?:[^'\\]|\\.)*)'\)", re.S)
_ESCAPES = {"0": "\0", "b": "\b", "f": "\f", "n": "\n", "r": "\r", "t": "\t", "v": "\v"}


def page_module(html):
    """The WebAssembly module in a page's text, as bytes, or None."""
    found = _DATA_ADDRESS.search(html)
    if found:
        return base64.b64decode(found.group(1))
    found = _BYTE_STRING.search(html)
    if not found:
        return None
    text = re.sub(r"\\(x[0-9a-fA-F]{2}|u[0-9a-fA-F]{4}|.)", _unescape, found.group(1), flags=re.S)
    # binaryDecode's own rule for a character above 255: ~c >> 8 & c.
    return bytes((~ord(c) >> 8) & ord(c) & 0xFF for c in text)


def _unescape(match):
    escape = match.group(1)
    if escape[0] in "xu" and len(escape) > 1:
        return chr(int(escape[1:], 16))
    return _ESCAPES.get(escape, escape)


def spoil_module(html):
    """The page's text with its module's first bytes ("\\0asm") spoilt."""
    spoilt = html.replace(";base64,AGFzbQ", ";base64,AGFzbR").replace(
        "binaryDecode('\x00asm", "binaryDecode('\x00asn")
    if spoilt == html:
        raise AssertionError("no module found in the page to spoil")
    return spoilt
