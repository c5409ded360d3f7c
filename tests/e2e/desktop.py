"""A private desktop for driving the real program as a person does.

Its own X server (Xvfb) with a plain window manager (openbox), its own session D-Bus
(the accessibility bus and its registry are started from it on demand), a fresh home, configuration and data directory. Input
goes through XTEST (xdotool); windows and widgets are found and read through the
accessibility tree (AT-SPI). Every process started here is ended by its own id (or the
id of the process group it leads) when the desktop stops.
"""

import os
import signal
import subprocess
import tempfile
import time

XVFB = "/usr/bin/Xvfb"
DBUS_DAEMON = "/usr/bin/dbus-daemon"
XDOTOOL = "/usr/bin/xdotool"
IMPORT = "/usr/bin/import"
XCLIP = "/usr/bin/xclip"
# A plain window manager, as a user's desktop has one: it stacks, focuses and raises
# the program's windows (the program must put its dialogs in front by itself).
OPENBOX = "/usr/bin/openbox"

POLL = 0.03


class StepFailed(AssertionError):
    pass


def wait_until(what, condition, timeout):
    """Polls condition until it returns something true; raises StepFailed naming
    what was awaited when the deadline passes."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            result = condition()
            if result:
                if os.environ.get("PELBO_E2E_TRACE"):
                    print(f"      waited {time.monotonic() - deadline + timeout:.2f} s for {what}", flush=True)
                return result
        except Exception as error:  # the tree changes while it is walked
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise StepFailed(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(POLL)


def _read_line(fd):
    data = b""
    while not data.endswith(b"\n"):
        chunk = os.read(fd, 256)
        if not chunk:
            break
        data += chunk
    os.close(fd)
    return data.decode().strip()


class Desktop:
    def __init__(self, root):
        self.root = root
        self.env = None
        self._procs = []  # (Popen, leads its own process group)
        self.a11y = None

    # ---- start and stop -------------------------------------------------------

    def start(self):
        for sub in ("home", "config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(self.root, sub), mode=0o700, exist_ok=True)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS",
                            "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER")}
        env.update(HOME=os.path.join(self.root, "home"),
                   XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                   XDG_DATA_HOME=os.path.join(self.root, "data"),
                   XDG_CACHE_HOME=os.path.join(self.root, "cache"),
                   XDG_RUNTIME_DIR=os.path.join(self.root, "runtime"),
                   GTK_A11Y="atspi", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        # The X server picks a free display itself and says which on a pipe.
        r, w = os.pipe()
        self._spawn([XVFB, "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], env, pass_fds=[w], group=True)
        os.close(w)
        display = _read_line(r)
        if not display:
            raise RuntimeError("Xvfb did not start")
        env["DISPLAY"] = ":" + display
        # The session bus leads a process group: the accessibility bus launcher and the
        # registry it activates stay in that group and end with it.
        r, w = os.pipe()
        self._spawn([DBUS_DAEMON, "--session", "--nofork", f"--print-address={w}"], env, pass_fds=[w], group=True)
        os.close(w)
        env["DBUS_SESSION_BUS_ADDRESS"] = _read_line(r)
        if not env["DBUS_SESSION_BUS_ADDRESS"]:
            raise RuntimeError("the session bus did not start")
        self.env = env
        self._start_window_manager(display)
        # pyatspi finds the accessibility bus through the session bus it sees at import.
        os.environ["DISPLAY"] = env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ.pop("NO_AT_BRIDGE", None)
        import pyatspi
        self.a11y = pyatspi
        # Asking for the desktop starts the accessibility bus before the program needs it.
        pyatspi.Registry.getDesktop(0)

    def _start_window_manager(self, display):
        if not os.access(OPENBOX, os.X_OK):
            raise RuntimeError("no window manager (Debian package openbox)")
        self._spawn([OPENBOX, "--sm-disable"], self.env, group=True, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
        # The manager is up once it has named its check window on the root window.
        watcher = MapWatcher(self.env["DISPLAY"])
        try:
            wait_until("the window manager", watcher.window_manager_running, 10)
        finally:
            watcher.close()

    def _spawn(self, argv, env, pass_fds=(), group=True, **kwargs):
        proc = subprocess.Popen(argv, env=env, pass_fds=pass_fds, start_new_session=group,
                                stdin=subprocess.DEVNULL, **kwargs)
        self._procs.append(proc)
        return proc

    def spawn(self, argv, cwd=None, log=None):
        out = open(log, "ab") if log else subprocess.DEVNULL
        try:
            return self._spawn(argv, self.env, cwd=cwd, stdout=out, stderr=subprocess.STDOUT)
        finally:
            if log:
                out.close()

    @staticmethod
    def end(proc, timeout=5):
        """Ends a process this desktop started (and the group it leads)."""
        if proc.poll() is not None:
            return
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()

    def stop(self):
        for proc in reversed(self._procs):
            self.end(proc)
        self._procs = []

    # ---- input ---------------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run([XDOTOOL, *args], env=self.env, check=True, stdout=subprocess.DEVNULL)

    def visible_window(self, name_pattern):
        """The X window ids of mapped windows whose title matches the pattern."""
        result = subprocess.run([XDOTOOL, "search", "--onlyvisible", "--name", name_pattern], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return result.stdout.split()

    def click_at(self, x, y, button=1):
        # XTEST events reach the program in order: the pointer is there before the press
        # (waiting for the motion would never end when it is there already).
        self.xdotool("mousemove", str(x), str(y), "click", str(button))

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", "8", text)

    def clipboard(self):
        """The text on the desktop's clipboard, or None while it holds no text."""
        result = subprocess.run([XCLIP, "-o", "-selection", "clipboard"], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, timeout=10)
        return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else None

    def set_clipboard(self, text):
        """Puts text on the desktop's clipboard (xclip keeps it there until another
        program takes the clipboard or the display ends) and waits until it reads so."""
        subprocess.run([XCLIP, "-i", "-selection", "clipboard"], env=self.env, input=text.encode("utf-8"),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10, check=True)
        wait_until("the clipboard to hold the text", lambda: self.clipboard() == text, 10)

    def clipboard_target(self, target):
        """The bytes the clipboard's owner gives for the target, or None when it gives none."""
        result = subprocess.run([XCLIP, "-o", "-selection", "clipboard", "-t", target], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
        return result.stdout if result.returncode == 0 else None

    # ---- the accessibility tree ---------------------------------------------------

    def applications(self, name):
        desk = self.a11y.Registry.getDesktop(0)
        return [desk.getChildAtIndex(i) for i in range(desk.childCount)
                if desk.getChildAtIndex(i) is not None and desk.getChildAtIndex(i).name == name]

    def grab(self, x, y, width, height):
        """The screen's pixels in a rectangle: (width, height, RGB bytes row by row)."""
        result = subprocess.run([IMPORT, "-display", self.env["DISPLAY"], "-window", "root", "-crop",
                                 f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "ppm:-"], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30, check=True)
        data = result.stdout
        # P6, width, height, the largest value, one blank, then the samples.
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        if fields[0] != b"P6" or int(fields[3]) > 255:
            raise ValueError(f"not an 8-bit PPM picture: {fields}")
        w, h = int(fields[1]), int(fields[2])
        return w, h, data[at + 1:at + 1 + w * h * 3]

    def screenshot(self, path):
        subprocess.run([IMPORT, "-display", self.env["DISPLAY"], "-window", "root", path], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


class MapWatcher:
    """Hears the X server map top-level windows, through a connection of its own that
    asks for the root window's structure events: the moment a window appears on the
    screen is taken when the server says so, not when a poll happens to see it.
    Made before the program starts, so that no map is missed. A window manager maps
    the program's window inside a frame of its own: each new top-level window is
    watched itself from its creation on, so its own map is heard there."""

    CREATE_NOTIFY = 16
    MAP_NOTIFY = 19
    STRUCTURE_NOTIFY_MASK = 1 << 17
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
    IS_VIEWABLE = 2

    def __init__(self, display):
        import ctypes
        self._c = ctypes
        self._x = ctypes.CDLL("libX11.so.6")
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self._x.XPending.argtypes = [ctypes.c_void_p]
        self._x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self._x.XFlush.argtypes = [ctypes.c_void_p]
        self._x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self._x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        # A window may be gone by the time it is asked about: such errors are ignored
        # (the library's default handler would end the test).
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        MapWatcher._ignore_errors = handler_type(lambda display, error: 0)
        self._x.XSetErrorHandler(MapWatcher._ignore_errors)
        self._display = self._x.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open the display {display}")
        self._root = self._x.XDefaultRootWindow(self._display)
        self._x.XSelectInput(self._display, self._root, self.SUBSTRUCTURE_NOTIFY_MASK)
        self._x.XFlush(self._display)

    def _viewable(self, window):
        attributes = (self._c.c_int * 64)()  # XWindowAttributes, map_state at index 22 of its ints
        if not self._x.XGetWindowAttributes(self._display, window, attributes):
            return False
        return self._map_state(attributes) == self.IS_VIEWABLE

    def _map_state(self, attributes):
        # XWindowAttributes: x, y, width, height, border_width, depth (ints), visual (pointer),
        # root (long), class, bit_gravity, win_gravity, backing_store (ints), backing_planes,
        # backing_pixel (longs), save_under (int), colormap (long), map_installed, map_state.
        c = self._c
        offset = 6 * 4
        offset += 8 + 8  # visual, root
        offset += 4 * 4  # class, bit_gravity, win_gravity, backing_store
        offset += 8 + 8  # backing_planes, backing_pixel
        offset += 4      # save_under
        offset = (offset + 7) // 8 * 8
        offset += 8      # colormap
        offset += 4      # map_installed
        return c.cast(c.byref(attributes, offset), c.POINTER(c.c_int))[0]

    def _name(self, window):
        name = self._c.c_char_p()
        if self._x.XFetchName(self._display, window, self._c.byref(name)) and name.value is not None:
            # The few bytes XFetchName allocates are left: the connection is short-lived.
            return name.value.decode(errors="replace")
        return ""

    def wait_for(self, title, timeout, alive=lambda: True):
        """The time.monotonic() at which a top-level window titled title was mapped."""
        import select
        event = (self._c.c_long * 24)()
        fd = self._x.XConnectionNumber(self._display)
        deadline = time.monotonic() + timeout
        while True:
            while self._x.XPending(self._display):
                self._x.XNextEvent(self._display, event)
                at = time.monotonic()
                kind = event[0] & 0xFFFFFFFF
                if kind == self.CREATE_NOTIFY and event[4] == self._root:
                    # Mapped before the watch began: the server says so at once.
                    self._x.XSelectInput(self._display, event[5], self.STRUCTURE_NOTIFY_MASK)
                    if self._viewable(event[5]) and self._name(event[5]) == title:
                        return at
                if kind == self.MAP_NOTIFY and self._name(event[5]) == title:
                    return at
            if not alive():
                raise StepFailed(f"the program ended before a window {title!r} showed")
            if time.monotonic() > deadline:
                raise StepFailed(f"timed out after {timeout:.0f} s waiting for a window {title!r} on the screen")
            select.select([fd], [], [], 0.05)

    def window_manager_running(self):
        """Whether a window manager has set _NET_SUPPORTING_WM_CHECK on the root window."""
        c, x = self._c, self._x
        x.XInternAtom.restype = c.c_ulong
        x.XInternAtom.argtypes = [c.c_void_p, c.c_char_p, c.c_int]
        x.XGetWindowProperty.argtypes = [c.c_void_p, c.c_ulong, c.c_ulong, c.c_long, c.c_long, c.c_int, c.c_ulong,
                                         c.POINTER(c.c_ulong), c.POINTER(c.c_int), c.POINTER(c.c_ulong),
                                         c.POINTER(c.c_ulong), c.POINTER(c.c_void_p)]
        x.XFree.argtypes = [c.c_void_p]
        atom = x.XInternAtom(self._display, b"_NET_SUPPORTING_WM_CHECK", 0)
        kind, fmt, count, after, data = c.c_ulong(), c.c_int(), c.c_ulong(), c.c_ulong(), c.c_void_p()
        status = x.XGetWindowProperty(self._display, x.XDefaultRootWindow(self._display), atom, 0, 1, 0, 0,
                                      c.byref(kind), c.byref(fmt), c.byref(count), c.byref(after), c.byref(data))
        if data:
            x.XFree(data)
        return status == 0 and count.value > 0

    def close(self):
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None


# ---- reading the tree -------------------------------------------------------------

def role(node):
    return node.getRoleName()


def children(node):
    try:
        count = node.childCount
    except Exception:
        return []
    out = []
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            child = None
        if child is not None:
            out.append(child)
    return out


def walk(node, depth=0, max_depth=40):
    yield node
    if depth < max_depth:
        for child in children(node):
            yield from walk(child, depth + 1, max_depth)


MENU_ROLES = ("menu", "menu item", "check menu item", "radio menu item", "separator")


def find_all(root, role_name=None, name=None, pred=None, first=False, into_menus=None):
    """The nodes under root (root too) in breadth-first order that have the role, the
    name and pass pred. Menus are only searched when a menu role is asked for (or
    into_menus says so): the menu bar holds most of the nodes of a window."""
    if into_menus is None:
        into_menus = role_name in MENU_ROLES
    out = []
    queue = [root]
    while queue:
        node = queue.pop(0)
        try:
            node_role = node.getRoleName()
            match = ((role_name is None or node_role == role_name) and (name is None or node.name == name)
                     and (pred is None or pred(node)))
        except Exception:
            continue
        if match:
            out.append(node)
            if first:
                return out
        if not into_menus and node_role in ("menu", "menu bar") and node is not root:
            continue
        queue.extend(children(node))
    return out


def find(root, role_name=None, name=None, pred=None, into_menus=None):
    found = find_all(root, role_name, name, pred, first=True, into_menus=into_menus)
    return found[0] if found else None


def showing(node):
    states = node.getState()
    import pyatspi
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def selected(node):
    """A menu item the keyboard or the pointer has selected."""
    try:
        return node.getState().contains(pyatspi.STATE_SELECTED)
    except Exception:
        return False


def enabled(node):
    import pyatspi
    states = node.getState()
    return states.contains(pyatspi.STATE_ENABLED) and states.contains(pyatspi.STATE_SENSITIVE)


def checked(node):
    import pyatspi
    return node.getState().contains(pyatspi.STATE_CHECKED)


def centre(node):
    import pyatspi
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if box.width <= 0 or box.height <= 0:
        raise StepFailed(f"{role(node)} '{node.name}' has no area on the screen")
    return box.x + box.width // 2, box.y + box.height // 2


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return node.name


def dump(node, depth=0, max_depth=12, out=None):
    """The tree under node as indented text (for failure reports)."""
    lines = out if out is not None else []
    try:
        lines.append("  " * depth + f"{node.getRoleName()} {node.name!r}")
    except Exception as error:
        lines.append("  " * depth + f"<gone: {error}>")
        return lines
    if depth < max_depth:
        for child in children(node):
            dump(child, depth + 1, max_depth, lines)
    return lines if out is None else out


def temp_root(prefix):
    return tempfile.mkdtemp(prefix=prefix)
