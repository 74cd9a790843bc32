"""Drives the demo program from outside, as a user on an X display would.

The pieces:
  Workspace  - a private working directory with plugins.cfg, resources.cfg, an
               optional ogre.cfg and the framework's and the demo's media
               (linked, or private copies)
  Program    - the program started in a workspace, its exit code and output
  Display    - the X display: windows found by title, screenshots, closing a
               window through the window manager's protocol, focus
  Image      - a screenshot's pixels, with region statistics, PNG output, and
               reading back a PNG file (checking that it is complete)
  input      - key presses (also repeated until they show an effect), relative
               mouse motion and clicks through XTest
  Run        - all of these for one test case: start the program, wait for
               its windows, answer its dialogs; cleaned up with the test
  wait_until - every wait polls against a deadline; nothing here blocks forever,
               and an X error while polling (a window changing or gone) is
               "not yet"

The tests run under tests/tools/with-xvfb, which gives each one its own Xvfb
server with no window manager. Paths to the programs come from the environment
that ctest sets (see CMakeLists.txt beside this file).
"""

import os
import shutil
import struct
import subprocess
import tempfile
import time
import zlib

from Xlib import X, Xatom
from Xlib import display as xdisplay
from Xlib import error as xerror
from Xlib.protocol import event as xevent

RENDER_WINDOW = "OGRE Render Window"
ERROR_DIALOG = "An exception has occured!"
SETTINGS_DIALOG = "Rendering Settings"

# The grey the demo clears its viewport to (0.241 per channel).
BACKGROUND = (61, 61, 61)

# The render systems that the run folder's plugins.cfg loads, in its order,
# by the names the tests give them.
RENDER_SYSTEMS = {
    "gl": "OpenGL Rendering Subsystem",
    "gl3plus": "OpenGL 3+ Rendering Subsystem",
    "gles2": "OpenGL ES 2.x Rendering Subsystem",
}


def saved_settings(render_system=RENDER_SYSTEMS["gl"]):
    """Saved render settings that the engine accepts without showing its
    dialog: an 800 x 600 window of this render system."""
    return f"Render System={render_system}\n[{render_system}]\nFull Screen=No\nVideo Mode=800 x 600\n"


OGRE_CFG = saved_settings()

# Every timeout below is multiplied by this; slower builds (sanitizers) raise it.
TIME_SCALE = float(os.environ.get("E2E_TIME_SCALE", "1"))

# A command put in front of every program the harness starts ("wine" for the
# Windows build; see tests/windows).
LAUNCHER = tuple(os.environ.get("VANTREL_LAUNCHER", "").split())


# The media folders of a run directory, and the variable that names the
# source of each: the framework's own and the demo's.
MEDIA_FOLDERS = {"framework-media": "VANTREL_FRAMEWORK_MEDIA", "media": "VANTREL_MEDIA"}


def env_path(name):
    """A path that ctest passes in the environment; fails clearly when unset."""
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"environment variable {name} is not set (run the tests through ctest)")
    return value


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls predicate until it returns something truthy and returns that.

    An X error raised by the predicate (a window polled while it changes, or
    after it has gone) counts as "not yet". Raises TimeoutError naming `what`,
    and the last X error if there was one, once `timeout` seconds (scaled)
    have passed.
    """
    deadline = time.monotonic() + timeout * TIME_SCALE
    x_error = None
    while True:
        try:
            value = predicate()
        except xerror.XError as e:
            value, x_error = None, e
        if value:
            return value
        if time.monotonic() >= deadline:
            said = f" (last X error: {x_error!r})" if x_error is not None else ""
            raise TimeoutError(f"timed out after {timeout * TIME_SCALE:.1f} s waiting for {what}{said}")
        time.sleep(interval)


# --------------------------------------------------------------------------
# Working directory and program


class Workspace:
    """A private working directory laid out like the build's run directory."""

    def __init__(self, ogre_cfg=True, media_without=()):
        run_dir = env_path("VANTREL_RUN_DIR")
        self.path = tempfile.mkdtemp(prefix="vantrel-e2e-")
        shutil.copy(os.path.join(run_dir, "plugins.cfg"), self.path)
        # The run directory's resources.cfg names its locations relative to the
        # working directory, under "framework-media" and "media"; the workspace
        # offers the same layout.
        shutil.copy(os.path.join(run_dir, "resources.cfg"), self.path)
        # A plug-in folder that plugins.cfg names relative to itself (the
        # Windows build's) is offered at the same place.
        if os.path.isdir(os.path.join(run_dir, "plugins")):
            os.symlink(os.path.join(run_dir, "plugins"), self.file("plugins"))
        if ogre_cfg:
            self.write("ogre.cfg", OGRE_CFG)
        # A folder that holds a file named in media_without (at any depth) is
        # copied without it.
        skip = set(media_without)
        for folder, variable in MEDIA_FOLDERS.items():
            media = env_path(variable)
            if any(skip.intersection(names) for _dir, _dirs, names in os.walk(media)):
                shutil.copytree(media, self.file(folder), symlinks=True,
                                ignore=lambda _dir, names: [n for n in names if n in skip])
            else:
                os.symlink(media, self.file(folder))

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, text):
        with open(self.file(name), "w") as f:
            f.write(text)

    def read(self, name):
        with open(self.file(name), errors="replace") as f:
            return f.read()

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def plain_named_workspace(test):
    """A workspace in a folder whose name ends in plain words, removed when
    `test` ends: an error text ends with the folder the configuration was
    read from, and OCR cannot be trusted with the random letters of a
    temporary folder's name."""
    ws = Workspace()
    parent = tempfile.mkdtemp(prefix="vantrel-e2e-")
    test.addCleanup(shutil.rmtree, parent, ignore_errors=True)
    path = os.path.join(parent, "read to the very end")
    os.rename(ws.path, path)
    ws.path = path
    return ws


class Program:
    """A program run in a workspace, with its output kept in files there.

    env adds to the environment; a value of None removes that variable.
    launcher is a command put in front of the executable (one that runs it as
    another user, say); args follow it. The output goes to stdout.txt and
    stderr.txt, their names prefixed with `output` (for a second program in the
    same workspace).
    """

    def __init__(self, executable, workspace, env=None, launcher=(), args=(), output=""):
        self.workspace = workspace
        self._output = output
        self._stdout = open(workspace.file(output + "stdout.txt"), "wb")
        self._stderr = open(workspace.file(output + "stderr.txt"), "wb")
        environment = {**os.environ, **(env or {})}
        self.process = subprocess.Popen([*LAUNCHER, *launcher, executable, *args], cwd=workspace.path,
                                        stdin=subprocess.DEVNULL,
                                        stdout=self._stdout, stderr=self._stderr,
                                        env={k: v for k, v in environment.items() if v is not None})

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout):
        """The exit code, or TimeoutError if the program is still running."""
        try:
            return self.process.wait(timeout * TIME_SCALE)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"program still running after {timeout * TIME_SCALE:.1f} s") from None

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        self._stdout.close()
        self._stderr.close()

    def stderr(self):
        return self.workspace.read(self._output + "stderr.txt")

    def stdout(self):
        return self.workspace.read(self._output + "stdout.txt")


# --------------------------------------------------------------------------
# Screenshots

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Image:
    """RGB pixels of a screenshot; (0, 0) is the top left corner."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb  # bytes, 3 per pixel, row by row

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def pixels(self, box, step=1):
        """The pixels of box = (left, top, right, bottom), right and bottom excluded."""
        left, top, right, bottom = box
        for y in range(top, bottom, step):
            for x in range(left, right, step):
                yield x, y, self.pixel(x, y)

    def fraction(self, box, predicate, step=2):
        """Share of the pixels in box (sampled every `step`) for which predicate(rgb) holds."""
        hits = total = 0
        for _x, _y, rgb in self.pixels(box, step):
            total += 1
            hits += bool(predicate(rgb))
        return hits / total if total else 0.0

    def centroid(self, box, predicate, step=2):
        """Mean (x, y) of the pixels in box for which predicate(rgb) holds, or None."""
        points = [(x, y) for x, y, rgb in self.pixels(box, step) if predicate(rgb)]
        if not points:
            return None
        return (sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points))

    @classmethod
    def read_png(cls, path):
        """The pixels of an 8-bit RGB or RGBA PNG file (alpha dropped).

        Raises ValueError unless the file is complete and well formed: the
        signature, every chunk's CRC, IHDR first, IEND last, and image data
        that inflates to exactly the rows that IHDR announces.
        """
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != PNG_SIGNATURE:
            raise ValueError(f"{path}: no PNG signature")
        chunks = []
        pos = 8
        while not chunks or chunks[-1][0] != b"IEND":
            if pos + 12 > len(data):
                raise ValueError(f"{path}: ends inside a chunk (after {len(chunks)} chunks)")
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            end = pos + 12 + length
            if end > len(data):
                raise ValueError(f"{path}: ends inside chunk {kind!r}")
            body = data[pos + 8:end - 4]
            if zlib.crc32(kind + body) & 0xFFFFFFFF != struct.unpack(">I", data[end - 4:end])[0]:
                raise ValueError(f"{path}: bad CRC in chunk {kind!r}")
            chunks.append((kind, body))
            pos = end
        if pos != len(data):
            raise ValueError(f"{path}: {len(data) - pos} bytes after IEND")
        if chunks[0][0] != b"IHDR" or len(chunks[0][1]) != 13:
            raise ValueError(f"{path}: does not start with IHDR")
        width, height, depth, colour, compression, filtering, interlace = \
            struct.unpack(">IIBBBBB", chunks[0][1])
        channels = {2: 3, 6: 4}.get(colour)
        if depth != 8 or channels is None or compression or filtering or interlace:
            raise ValueError(f"{path}: unsupported PNG (bit depth {depth}, colour type {colour}, "
                             f"interlace {interlace})")
        try:
            raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
        except zlib.error as e:
            raise ValueError(f"{path}: image data does not inflate: {e}") from None
        stride = width * channels
        if len(raw) != height * (stride + 1):
            raise ValueError(f"{path}: {len(raw)} bytes of rows for {width} x {height}")

        # Undo each row's filter (none, sub, up, average, Paeth).
        rgb = bytearray(3 * width * height)
        previous = bytearray(stride)
        for y in range(height):
            start = y * (stride + 1)
            kind = raw[start]
            row = bytearray(raw[start + 1:start + 1 + stride])
            if kind == 1:
                for i in range(channels, stride):
                    row[i] = (row[i] + row[i - channels]) & 0xFF
            elif kind == 2:
                row = bytearray((a + b) & 0xFF for a, b in zip(row, previous))
            elif kind == 3:
                for i in range(stride):
                    left = row[i - channels] if i >= channels else 0
                    row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
            elif kind == 4:
                for i in range(stride):
                    a = row[i - channels] if i >= channels else 0
                    b = previous[i]
                    c = previous[i - channels] if i >= channels else 0
                    pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                    row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            elif kind != 0:
                raise ValueError(f"{path}: unknown filter {kind} in row {y}")
            previous = row
            out = 3 * width * y
            if channels == 3:
                rgb[out:out + 3 * width] = row
            else:
                for c in range(3):
                    rgb[out + c:out + 3 * width:3] = row[c::4]
        return cls(width, height, bytes(rgb))

    def save_png(self, path):
        rows = b"".join(b"\x00" + self.rgb[3 * self.width * y:3 * self.width * (y + 1)]
                        for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(PNG_SIGNATURE)
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(rows, 6)))
            f.write(chunk(b"IEND", b""))


def _tesseract(path):
    """The non-empty lines that tesseract reads in the picture at path, each
    stripped, as a list."""
    # One thread: the tests run in parallel, each with its own tesseract.
    result = subprocess.run(["tesseract", path, "-", "--psm", "6"], capture_output=True, text=True,
                            timeout=30 * TIME_SCALE, check=True, env={**os.environ, "OMP_THREAD_LIMIT": "1"})
    return [line.strip() for line in result.stdout.splitlines() if line.strip()]


def read_text(image, scale=4, smooth=False):
    """What tesseract reads in the image, as a list of non-empty lines.

    The image is turned grey and scaled up with whole pixels (no smoothing):
    the error box's "fixed" font, 6 pixels wide, is read well at four times
    its size; at its own size most punctuation is lost. Anti-aliased text
    (Wine's message box) is read better scaled up smoothly.
    """
    with tempfile.TemporaryDirectory(prefix="vantrel-ocr-") as folder:
        shot = os.path.join(folder, "shot.png")
        scaled = os.path.join(folder, "scaled.png")
        image.save_png(shot)
        scaling = [] if smooth else ["-filter", "point"]
        subprocess.run(["convert", shot, "-colorspace", "gray", *scaling, "-resize", f"{scale * 100}%", scaled],
                       check=True, timeout=30 * TIME_SCALE)
        return _tesseract(scaled)


def read_light_text(image, box, scale):
    """What tesseract reads of light text on a dark overlay inside the box, as
    a list of non-empty lines.

    The box is cut out, each pixel turned to the grey of its brightest channel
    and inverted (dark text on light), and scaled up with whole pixels.
    """
    left, top, right, bottom = box
    rows = []
    for y in range(top, bottom):
        row = bytearray()
        for x in range(left, right):
            grey = 255 - max(image.pixel(x, y))
            row += bytes((grey, grey, grey)) * scale
        rows.append(bytes(row) * scale)
    with tempfile.TemporaryDirectory(prefix="vantrel-ocr-") as folder:
        path = os.path.join(folder, "box.png")
        Image((right - left) * scale, (bottom - top) * scale, b"".join(rows)).save_png(path)
        return _tesseract(path)


def words(text):
    """The words of a text as OCR can be trusted to read them: letters and
    digits only (punctuation in a small font is often misread)."""
    return [w for w in ("".join(c for c in word if c.isalnum()) for word in text.split()) if w]


def near(colour, tolerance):
    """Predicate: every channel within tolerance of colour."""
    return lambda rgb: all(abs(a - b) <= tolerance for a, b in zip(rgb, colour))


def differs_from(colour, tolerance):
    """Predicate: some channel further than tolerance from colour."""
    return lambda rgb: any(abs(a - b) > tolerance for a, b in zip(rgb, colour))


# --------------------------------------------------------------------------
# The X display


class Display:
    """A connection to the test's X server ($DISPLAY)."""

    def __init__(self):
        self.x = xdisplay.Display()
        self.root = self.x.screen().root
        self._net_wm_name = self.x.intern_atom("_NET_WM_NAME")
        self._wm_protocols = self.x.intern_atom("WM_PROTOCOLS")
        self._wm_delete = self.x.intern_atom("WM_DELETE_WINDOW")
        self._mapped = []  # (window id, title) of every top-level window seen mapped
        self._found = {}  # window id -> title of every window that find_window found
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.x.sync()

    def close(self):
        self.x.close()

    # Titles are read from _NET_WM_NAME, then WM_NAME, whatever their type:
    # a UTF8_STRING title is one that xdotool's search does not match. A window
    # that goes, or changes, while it is read has no title yet: whatever the X
    # error (BadWindow, or a BadValue that python-xlib may name after an
    # extension's error), it is None.
    def title(self, window):
        try:
            for atom in (self._net_wm_name, Xatom.WM_NAME):
                prop = window.get_full_property(atom, X.AnyPropertyType)
                if prop is not None and prop.format == 8:
                    value = prop.value
                    return value.decode("utf-8", "replace") if isinstance(value, bytes) else value
        except xerror.XError:
            pass
        return None

    def top_windows(self):
        try:
            return list(self.root.query_tree().children)
        except xerror.XError:
            return []

    def find_window(self, title):
        """The first mapped top-level window with this exact title, or None.
        Under a window manager, which puts each window into a frame of its
        own, the windows in the frames count as top-level."""
        self.mapped_titles()  # note the titles of new windows while they exist
        tops = self.top_windows()
        for window in tops + [w for top in tops for w in self._framed(top)]:
            if self.title(window) == title and self.viewable(window):
                self._found[window.id] = title
                return window
        return None

    def _framed(self, window, depth=2):
        """The windows inside a window manager's frame, up to `depth` levels down."""
        try:
            children = list(window.query_tree().children)
        except xerror.XError:
            return []
        return children + ([w for child in children for w in self._framed(child, depth - 1)] if depth > 1 else [])

    def viewable(self, window):
        try:
            return window.get_attributes().map_state == X.IsViewable
        except xerror.XError:
            return False

    def mapped_titles(self):
        """Titles of every top-level window mapped since this connection opened
        (None for one that was gone before its title could be read and that
        find_window never found). A window can be found before the event of its
        mapping is read, and be gone by then."""
        while self.x.pending_events():
            ev = self.x.next_event()
            if ev.type == X.MapNotify:
                title = self.title(ev.window)
                self._mapped.append((ev.window.id, title if title is not None else self._found.get(ev.window.id)))
        return [title for _id, title in self._mapped]

    def geometry(self, window):
        """(left, top, width, height) of the window on the screen."""
        g = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        return -origin.x, -origin.y, g.width, g.height

    def capture(self, window):
        """The window's pixels as they are on the screen now."""
        g = window.get_geometry()
        reply = window.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
        data = reply.data
        if len(data) != 4 * g.width * g.height:
            raise RuntimeError(f"unexpected image layout: depth {reply.depth}, {len(data)} bytes")
        # 24-bit TrueColor in 32-bit pixels, least significant byte first: B, G, R, unused.
        rgb = bytearray(3 * g.width * g.height)
        rgb[0::3] = data[2::4]
        rgb[1::3] = data[1::4]
        rgb[2::3] = data[0::4]
        return Image(g.width, g.height, bytes(rgb))

    def protocols(self, window):
        """The atom names in the window's WM_PROTOCOLS; none for a window that is gone."""
        try:
            prop = window.get_full_property(self._wm_protocols, Xatom.ATOM)
            return [self.x.get_atom_name(a) for a in prop.value] if prop else []
        except xerror.XError:
            return []

    def request_close(self, window, times=1):
        """Asks the window to close, as a window manager does when the user
        clicks its close button: WM_PROTOCOLS / WM_DELETE_WINDOW. With times > 1
        that many messages leave together, before the program can act on one."""
        message = xevent.ClientMessage(window=window, client_type=self._wm_protocols,
                                       data=(32, [self._wm_delete, X.CurrentTime, 0, 0, 0]))
        for _ in range(times):
            window.send_event(message, event_mask=X.NoEventMask)
        self.x.sync()

    def close_as_window_manager(self, window):
        """What a window manager does when the user clicks the window's close
        button: the close message for a window that takes part in that
        protocol (WM_DELETE_WINDOW in its WM_PROTOCOLS), else it ends the
        window's client's connection to the server (XKillClient)."""
        if "WM_DELETE_WINDOW" in self.protocols(window):
            self.request_close(window)
        else:
            window.kill_client()
            self.x.sync()

    def focus(self, window):
        """Gives the window the keyboard focus, as a window manager does when a
        new window appears (there is none under Xvfb)."""
        # The window may go between finding and focusing it; that is no error here.
        window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime,
                               onerror=xerror.CatchError(xerror.BadWindow, xerror.BadMatch))
        self.x.sync()


# Openbox with one key binding, Print Screen, as a desktop binds it to its own
# screenshot tool; here the tool leaves a file behind.
OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="Print">
      <action name="Execute"><command>touch {marker}</command></action>
    </keybind>
  </keyboard>
</openbox_config>
"""


def start_window_manager(test, folder):
    """Starts openbox on the test's display, stopped when the test ends, and
    waits until it manages the screen. Returns the file that its Print Screen
    binding makes."""
    marker = os.path.join(folder, "window-manager-took-print")
    config = os.path.join(folder, "openbox.xml")
    with open(config, "w") as f:
        f.write(OPENBOX_CONFIG.format(marker=marker))
    try:
        wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", config],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except FileNotFoundError:
        test.fail("openbox is not installed (scripts/setup installs it with the test tools)")

    def stop():
        wm.terminate()
        wm.wait(10)
    test.addCleanup(stop)
    display = Display()
    test.addCleanup(display.close)
    check = display.x.intern_atom("_NET_SUPPORTING_WM_CHECK")
    wait_until(lambda: display.root.get_full_property(check, X.AnyPropertyType), 10, "the window manager")
    return marker


# --------------------------------------------------------------------------
# Input through XTest (xdotool without --window), which the engine's input
# library sees like real devices. A movement key must stay down longer than a
# frame; a command key is seen however short its press.


def _xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=10)


def press_key(name, hold=0.1):
    _xdotool("keydown", name, "sleep", hold, "keyup", name)


def tap_key(name):
    """A press and a release as fast as XTest sends them, a few milliseconds
    apart: shorter than any frame."""
    _xdotool("keydown", name, "keyup", name)


def key_down(name):
    _xdotool("keydown", name)


def key_up(name):
    _xdotool("keyup", name)


def press_until(key, effect, what, hold=0.15, timeout=10, retry_after=2):
    """Presses the key until effect() returns something truthy, and returns that.

    A press can go unseen (no frame polled the keyboard while it was down, on
    a busy machine) or be refused (a command key shortly after the last
    accepted command), so a press that shows no effect within `retry_after`
    seconds is made again, until `timeout`; an accepted one shows within a few
    frames. Only keys whose repeated effect still satisfies effect() suit this.
    """
    deadline = time.monotonic() + timeout * TIME_SCALE
    while True:
        press_key(key, hold)
        try:
            return wait_until(effect, retry_after, what, interval=0.1)
        except TimeoutError:
            if time.monotonic() >= deadline:
                raise TimeoutError(f"pressing {key} for {timeout * TIME_SCALE:.1f} s did not bring "
                                   f"{what}") from None


def move_mouse_by(dx, dy):
    """Relative pointer motion in one step, so that no frame sees only part of
    it. The demo sees the motion only while the pointer is over its window
    (it does not hold the pointer), and the pointer stays where it was when
    the demo starts: motions from there must stay within the window."""
    _xdotool("mousemove_relative", "--", dx, dy)


def move_mouse_to(x, y):
    _xdotool("mousemove", x, y)


def scroll(notches):
    """Turns the mouse wheel where the pointer is: up for notches > 0, down
    for notches < 0, a notch a tenth of a second."""
    _xdotool("click", "--repeat", abs(notches), "--delay", 100, 4 if notches > 0 else 5)


def click(x, y, button=1):
    """A click at a screen position."""
    _xdotool("mousemove", x, y, "sleep", 0.1, "click", button)


# --------------------------------------------------------------------------
# One run of a program, tied to a test case

# Where the engine's settings dialog (500 x 380) has its Cancel and Accept
# buttons, and the menu button that chooses the renderer.
SETTINGS_CANCEL = (376, 352)
SETTINGS_ACCEPT = (446, 352)
SETTINGS_RENDERER = (355, 114)


class Run:
    """A workspace, a program started in it and the display, for one test.

    Everything is released by the test's cleanups: the program is killed if it
    still runs, the workspace removed. Screenshots that a test saves go to
    $E2E_ARTIFACTS (when set), named after the test. A later run can start in
    an earlier run's workspace, to see what the earlier one left there.
    """

    def __init__(self, test, executable=None, ogre_cfg=True, media_without=(), env=None,
                 workspace=None, launcher=(), args=(), output=""):
        self.test = test
        self.display = Display()
        test.addCleanup(self.display.close)
        if workspace is None:
            workspace = Workspace(ogre_cfg=ogre_cfg, media_without=media_without)
            test.addCleanup(workspace.remove)
        self.workspace = workspace
        self.program = Program(executable or env_path("VANTREL"), self.workspace, env, launcher, args, output)
        test.addCleanup(self.program.kill)

    def window(self, title, timeout=20):
        """Waits for the program's window with this title. Fails at once, with
        the program's exit code and error output, if the program ends first."""
        def found():
            if not self.program.running():
                raise AssertionError(f'the program ended (exit code {self.program.process.returncode}) '
                                     f'before a window "{title}" appeared; its error output:\n'
                                     + self.program.stderr()[-3000:])
            return self.display.find_window(title)
        return wait_until(found, timeout, f'window "{title}"')

    def render_window(self, timeout=20):
        return self.window(RENDER_WINDOW, timeout)

    def rendered_frame(self, window, timeout=20):
        """A screenshot once the window shows a rendered picture: a good part
        of it cleared to the background grey."""
        def frame():
            image = self.display.capture(window)
            box = (0, 0, image.width, image.height)
            return image if image.fraction(box, near(BACKGROUND, 4), step=8) > 0.1 else None
        return wait_until(frame, timeout, "a rendered frame", interval=0.1)

    def save(self, image, label):
        folder = os.environ.get("E2E_ARTIFACTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            image.save_png(os.path.join(folder, f"{self.test.id()}.{label}.png"))

    def exit_code(self, timeout=15):
        return self.program.wait(timeout)

    # The user's part in the program's dialogs.

    def dismiss_error_dialog(self, timeout=10):
        """Waits for the error dialog, then gives it the focus and presses
        Return until it goes.

        Raises TimeoutError when it does not go, e.g. because another window
        still holds the keyboard grab and so receives the key.
        """
        dialog = self.window(ERROR_DIALOG)
        display = self.display
        deadline = time.monotonic() + timeout * TIME_SCALE
        while display.find_window(ERROR_DIALOG) is not None:
            if time.monotonic() >= deadline:
                raise TimeoutError(f"the error dialog is still there {timeout * TIME_SCALE:.1f} s after Return")
            display.focus(dialog)
            press_key("Return")
            # Give the dialog a moment to go before pressing again.
            settle = time.monotonic() + 1.0 * TIME_SCALE
            while display.find_window(ERROR_DIALOG) is not None and time.monotonic() < settle:
                time.sleep(0.05)

    def cancel_settings_dialog(self):
        dialog = self.window(SETTINGS_DIALOG)
        left, top, _w, _h = self.display.geometry(dialog)
        click(left + SETTINGS_CANCEL[0], top + SETTINGS_CANCEL[1])

    def accept_settings_dialog(self, renderer=0):
        """Chooses a renderer of the dialog's menu (the first unless renderer
        is another index into RENDER_SYSTEMS: the menu lists them in that
        order; the settings only show once one is chosen) and accepts the
        settings it then offers."""
        dialog = self.window(SETTINGS_DIALOG)
        left, top, _w, _h = self.display.geometry(dialog)
        display = self.display

        def menu():
            # An untitled top-level window that pops up under the menu button.
            return next((w for w in display.top_windows()
                         if display.viewable(w) and display.title(w) is None), None)
        _xdotool("mousemove", left + SETTINGS_RENDERER[0], top + SETTINGS_RENDERER[1], "sleep", 0.1,
                 "mousedown", 1)
        try:
            popup = wait_until(menu, 5, "the renderer menu")
            m_left, m_top, m_width, m_height = display.geometry(popup)
            # The entries share the menu's height evenly; the middle of the chosen one.
            entry = m_height * (2 * renderer + 1) // (2 * len(RENDER_SYSTEMS))
            _xdotool("mousemove", m_left + m_width // 2, m_top + entry, "sleep", 0.2)
        finally:
            _xdotool("mouseup", 1)
        wait_until(lambda: menu() is None, 5, "the renderer menu to close")
        click(left + SETTINGS_ACCEPT[0], top + SETTINGS_ACCEPT[1])


class Started:
    """A Run of the program (the demo unless executable is given) with these
    arguments (in a fresh workspace unless one is given), once its render
    window shows a frame."""

    def __init__(self, test, args=(), executable=None, workspace=None):
        self.run = Run(test, executable=executable, args=args, workspace=workspace)
        self.window = self.run.render_window()
        self.run.rendered_frame(self.window)

    def capture(self):
        return self.run.display.capture(self.window)

    def press_until(self, key, effect, what):
        return press_until(key, lambda: effect(self.capture()), what, retry_after=3)

    def close(self, test):
        self.run.display.request_close(self.window)
        test.assertEqual(self.run.exit_code(), 0)
