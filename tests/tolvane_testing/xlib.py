"""One long-lived Xlib connection to a test's X server, through ctypes: keys
typed through XTEST in well under a millisecond each (a new xdotool process
for every key costs tens of milliseconds), the close request a window manager
sends, the requests that show a window manager at work, and the buffers of
the GL configuration a window really got."""

import ctypes
import ctypes.util
import functools
import os

_Display = ctypes.c_void_p
_Window = ctypes.c_ulong


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", _Window),
                ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XVisualInfo(ctypes.Structure):
    _fields_ = [("visual", ctypes.c_void_p), ("visualid", ctypes.c_ulong),
                ("screen", ctypes.c_int), ("depth", ctypes.c_int), ("c_class", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong), ("colormap_size", ctypes.c_int),
                ("bits_per_rgb", ctypes.c_int)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", _Display),
                ("window", _Window), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                ("pad", ctypes.c_long * 12)]  # to the size of an XEvent


class _XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", _Display), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte),
                ("request_code", ctypes.c_ubyte), ("minor_code", ctypes.c_ubyte)]


def _declare(library, name, result, *arguments):
    function = getattr(library, name)
    function.restype, function.argtypes = result, list(arguments)


# The X errors each display has had, as (error code, request code), kept by
# the handler below until the connection takes them.
_errors = {}


def _record(display, event):
    error = ctypes.cast(event, ctypes.POINTER(_XErrorEvent)).contents
    _errors.setdefault(display, []).append((error.error_code, error.request_code))
    return 0


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, _Display, ctypes.c_void_p)(_record)


@functools.lru_cache(maxsize=None)
def _libraries():
    """Xlib, XTEST and GL, loaded and declared at the first connection, with
    an error handler that keeps each error for its connection: Xlib's own
    would end the test process at the first."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    gl = ctypes.CDLL(ctypes.util.find_library("GL") or "libGL.so.1")
    _declare(x11, "XOpenDisplay", _Display, ctypes.c_char_p)
    _declare(x11, "XCloseDisplay", ctypes.c_int, _Display)
    _declare(x11, "XFlush", ctypes.c_int, _Display)
    _declare(x11, "XSync", ctypes.c_int, _Display, ctypes.c_int)
    _declare(x11, "XStringToKeysym", ctypes.c_ulong, ctypes.c_char_p)
    _declare(x11, "XKeysymToKeycode", ctypes.c_ubyte, _Display, ctypes.c_ulong)
    _declare(x11, "XKeycodeToKeysym", ctypes.c_ulong, _Display, ctypes.c_ubyte, ctypes.c_int)
    _declare(x11, "XSetInputFocus", ctypes.c_int, _Display, _Window, ctypes.c_int, ctypes.c_ulong)
    _declare(x11, "XInternAtom", ctypes.c_ulong, _Display, ctypes.c_char_p, ctypes.c_int)
    _declare(x11, "XSendEvent", ctypes.c_int, _Display, _Window, ctypes.c_int, ctypes.c_long,
             ctypes.c_void_p)
    _declare(x11, "XGetWindowAttributes", ctypes.c_int, _Display, _Window,
             ctypes.POINTER(_XWindowAttributes))
    _declare(x11, "XVisualIDFromVisual", ctypes.c_ulong, ctypes.c_void_p)
    _declare(x11, "XGetVisualInfo", ctypes.POINTER(_XVisualInfo), _Display, ctypes.c_long,
             ctypes.POINTER(_XVisualInfo), ctypes.POINTER(ctypes.c_int))
    _declare(x11, "XFree", ctypes.c_int, ctypes.c_void_p)
    _declare(x11, "XGetSelectionOwner", _Window, _Display, ctypes.c_ulong)
    _declare(x11, "XDefaultRootWindow", _Window, _Display)
    _declare(x11, "XCreateSimpleWindow", _Window, _Display, _Window, ctypes.c_int, ctypes.c_int,
             ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong)
    _declare(x11, "XDestroyWindow", ctypes.c_int, _Display, _Window)
    _declare(x11, "XGetWindowProperty", ctypes.c_int, _Display, _Window, ctypes.c_ulong,
             ctypes.c_long, ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
             ctypes.POINTER(ctypes.c_void_p))
    _declare(xtst, "XTestFakeKeyEvent", ctypes.c_int, _Display, ctypes.c_uint, ctypes.c_int,
             ctypes.c_ulong)
    _declare(gl, "glXGetConfig", ctypes.c_int, _Display, ctypes.POINTER(_XVisualInfo),
             ctypes.c_int, ctypes.POINTER(ctypes.c_int))
    x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))
    return x11, xtst, gl


REVERT_TO_PARENT = 2
CLIENT_MESSAGE = 33
ANY_PROPERTY_TYPE = 0
# The masks a message to the root window goes with, for the window manager
# that redirects its children to hear it (EWMH).
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
SUBSTRUCTURE_REDIRECT_MASK = 1 << 20
VISUAL_ID_MASK = 1
GLX_USE_GL = 1
GLX_DOUBLEBUFFER = 5
GLX_DEPTH_SIZE = 12

# Keysym names of the characters that do not name their own key.
_KEYSYM_NAMES = {" ": "space", "\t": "Tab", "\n": "Return"}


class Connection:
    """An open display; every call goes over the same connection."""

    def __init__(self, name, authority=None):
        self.x11, self.xtst, self.gl = _libraries()
        # Xlib finds the display's cookie through XAUTHORITY, read when it
        # opens the display.
        saved = os.environ.get("XAUTHORITY")
        if authority:
            os.environ["XAUTHORITY"] = authority
        try:
            self.display = self.x11.XOpenDisplay(name.encode())
        finally:
            if authority and saved is None:
                del os.environ["XAUTHORITY"]
            elif authority:
                os.environ["XAUTHORITY"] = saved
        if not self.display:
            raise AssertionError(f"cannot open {name}")
        self.shift = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(b"Shift_L"))

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None

    def errors(self):
        """The X errors this connection has had since it was last asked,
        as (error code, request code)."""
        self.x11.XSync(self.display, 0)
        return _errors.pop(self.display, [])

    def focus(self, window):
        """Gives the window the keyboard; a window that has just gone (a
        focus on a closing window) is no error of the test's."""
        self.errors()
        self.x11.XSetInputFocus(self.display, window, REVERT_TO_PARENT, 0)
        self.x11.XSync(self.display, 0)
        _errors.pop(self.display, None)

    def _keycode(self, keysym_name):
        """The key that types a keysym, and whether it needs Shift."""
        keysym = self.x11.XStringToKeysym(keysym_name.encode())
        keycode = self.x11.XKeysymToKeycode(self.display, keysym) if keysym else 0
        if not keycode:
            raise AssertionError(f"no key types {keysym_name}")
        return keycode, self.x11.XKeycodeToKeysym(self.display, keycode, 0) != keysym

    def press(self, keysym_name):
        """Presses and releases the key of a keysym (with Shift where its
        symbol is the key's second), as a person at the keyboard would."""
        keycode, shifted = self._keycode(keysym_name)
        if shifted:
            self.xtst.XTestFakeKeyEvent(self.display, self.shift, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, keycode, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, keycode, 0, 0)
        if shifted:
            self.xtst.XTestFakeKeyEvent(self.display, self.shift, 0, 0)
        self.x11.XFlush(self.display)

    def type(self, char):
        self.press(_KEYSYM_NAMES.get(char, char))

    def _atom(self, name):
        return self.x11.XInternAtom(self.display, name.encode(), 0)

    def _send_message(self, to, window, message_name, mask=0, value=0):
        """A client message about window, of one value, sent to the window to."""
        event = _XClientMessageEvent(type=CLIENT_MESSAGE, window=window, format=32,
                                     message_type=self._atom(message_name))
        event.data[0] = value
        self.x11.XSendEvent(self.display, to, 0, mask, ctypes.byref(event))
        self.x11.XFlush(self.display)

    def send_delete_window(self, window):
        """The WM_DELETE_WINDOW message a window manager sends when the user
        closes a window."""
        self._send_message(window, window, "WM_PROTOCOLS", value=self._atom("WM_DELETE_WINDOW"))

    def create_window(self):
        """A 1 x 1 window of the connection's own on the root, never mapped."""
        root = self.x11.XDefaultRootWindow(self.display)
        window = self.x11.XCreateSimpleWindow(self.display, root, 0, 0, 1, 1, 0, 0, 0)
        self.x11.XSync(self.display, 0)
        return window

    def destroy_window(self, window):
        self.x11.XDestroyWindow(self.display, window)
        self.x11.XSync(self.display, 0)

    def send_to_window_manager(self, window, message_name):
        """An EWMH request about a window, sent to the root where the window
        manager hears it."""
        self._send_message(self.x11.XDefaultRootWindow(self.display), window, message_name,
                           SUBSTRUCTURE_NOTIFY_MASK | SUBSTRUCTURE_REDIRECT_MASK)

    def has_property(self, window, name):
        """Whether the window has the property at all, whatever its value."""
        kind, unit, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_void_p()
        count, left = ctypes.c_ulong(), ctypes.c_ulong()
        if self.x11.XGetWindowProperty(self.display, window, self._atom(name), 0, 0, 0,
                                       ANY_PROPERTY_TYPE,
                                       ctypes.byref(kind), ctypes.byref(unit), ctypes.byref(count),
                                       ctypes.byref(left), ctypes.byref(data)) != 0:
            return False
        if data:
            self.x11.XFree(data)
        return kind.value != 0

    def selection_owner(self, name):
        """The window that owns a selection, 0 for none."""
        return self.x11.XGetSelectionOwner(self.display, self._atom(name))

    def _attributes(self, window):
        attributes = _XWindowAttributes()
        if not self.x11.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            raise AssertionError(f"window {window} has no attributes")
        return attributes

    def override_redirect(self, window):
        """Whether the window is one that window managers leave alone
        (menus, tooltips, a toolkit's own helper windows)."""
        return bool(self._attributes(window).override_redirect)

    def gl_buffers(self, window):
        """(depth buffer bits, double buffered) of the GL configuration of the
        window's visual: what the window got, whatever was asked for."""
        attributes = self._attributes(window)
        template = _XVisualInfo(visualid=self.x11.XVisualIDFromVisual(attributes.visual))
        count = ctypes.c_int()
        info = self.x11.XGetVisualInfo(self.display, VISUAL_ID_MASK, ctypes.byref(template),
                                   ctypes.byref(count))
        if not info:
            raise AssertionError(f"no visual {template.visualid:#x}")
        try:
            values = {}
            for attribute in (GLX_USE_GL, GLX_DEPTH_SIZE, GLX_DOUBLEBUFFER):
                value = ctypes.c_int()
                if self.gl.glXGetConfig(self.display, info, attribute, ctypes.byref(value)) != 0:
                    raise AssertionError(f"visual {template.visualid:#x} has no GL configuration")
                values[attribute] = value.value
        finally:
            self.x11.XFree(info)
        if not values[GLX_USE_GL]:
            raise AssertionError(f"visual {template.visualid:#x} does not support GL")
        return values[GLX_DEPTH_SIZE], bool(values[GLX_DOUBLEBUFFER])
