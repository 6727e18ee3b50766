#!/usr/bin/env python3
"""Times Imagebox beside the small viewers people use (feh, nsxiv, qimgv).

Every measure is taken from outside, the way a user sees it: a private Xvfb
(1280 x 800) writes its screen to an XWD file through -fbdir, the script maps
that file and looks for the picture's colour wherever the viewer put its
window. Time runs from the moment the process is started until the colour
covers a patch of the screen and the middle of that patch; peak memory is
VmHWM from /proc, polled while the viewer runs and summed over its process
tree. Viewers are interleaved run by run (in a rotating order) so the
machine's drift hits all of them alike; every run gets a fresh HOME and XDG
folders. Fixtures are made once with ImageMagick and kept in --work.

Keys, the wheel and the pointer go through the XTest extension from this
process (ctypes over libX11.so.6 and libXtst.so.6, one connection per Xvfb),
so a Right step's clock starts once the press is flushed to the server and
no helper's start-up is in it; the screen is then polled back to back (the
output's header says how long one pass takes), which lets the Right rows
tell whether a picture read ahead is painted within one 60 Hz frame. Without
libXtst the script falls back to xdotool, one process per action, and says so.

Usage: bench/compare_viewers.py [--runs N] [--quick] [--work DIR] [--rows photo,gif,many,fps,pings,helper,memory,camera,decode]
"""

import argparse
import ctypes
import mmap
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

WIDTH, HEIGHT = 1280, 800
GRID = 16  # pixels between sampled points
TOLERANCE = 40  # per channel
SETTLE = 0.5  # seconds without a screen change that count as settled
MEMORY_TAIL = 2.0  # seconds the memory after zooming is still watched once the screen is still
FRAME = 1 / 60  # one frame at 60 Hz: the bound a read-ahead Right step is judged by

# 20 colours, pairwise apart by 100 on some channel, none of them grey.
PALETTE = [(r, g, b) for r in (30, 130, 230) for g in (30, 130, 230) for b in (30, 130, 230)
           if not (r == g == b)][:20]
GIF_FIRST = (40, 160, 220)
PNG_COLOUR = (60, 150, 90)
MANY_COLOUR = (230, 200, 40)
PHOTO48_COLOUR = (170, 80, 140)
TIFF16_COLOUR = (80, 120, 190)
# The frame-rate rows: 1080p animations at 10 frames a second and a small GIF
# of 40 ms frames, watched this long.
FPS_FRAMES = 20
FPS_SECONDS = 6.0


def log(msg):
    print(msg, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- fixtures

def convert_to(args, out, kind=""):
    """Writes through a temporary name with the right suffix, then renames.
    `kind` names the encoding where the suffix would not ("PNG32": a flat
    picture stays 32-bit)."""
    if os.path.exists(out):
        return
    log("fixture: %s" % out)
    root, ext = os.path.splitext(out)
    tmp = root + ".part" + ext
    subprocess.run(["convert", *args, (kind + ":" if kind else "") + tmp], check=True, timeout=900,
                   stdout=subprocess.DEVNULL)
    os.replace(tmp, out)


def mean_colour(path):
    out = subprocess.run(["convert", path + "[0]", "-scale", "1x1!", "-depth", "8", "txt:-"],
                         check=True, timeout=300, capture_output=True, text=True).stdout
    # "0,0: (200,60,40)  #C83C28  srgb(200,60,40)"
    body = out.splitlines()[-1].split("(", 1)[1].split(")", 1)[0]
    return tuple(int(float(v.rstrip("%"))) for v in body.split(",")[:3])


def rgb(c):
    return "rgb(%d,%d,%d)" % c


def single(work, name):
    folder = os.path.join(work, os.path.splitext(name)[0])
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, name)


def make_fixtures(work, quick, groups):
    """The pictures the chosen groups need; the camera and decode groups'
    own are made alone when no other group is chosen."""
    os.makedirs(work, exist_ok=True)
    fx = make_view_fixtures(work, quick) if set(groups) - OWN_FIXTURE_GROUPS else {}
    fx.update(make_camera_fixtures(work, quick))
    return fx


def make_view_fixtures(work, quick):
    tag = "quick" if quick else "full"
    fx = {}
    jw, jh = (1500, 1000) if quick else (6000, 4000)
    # each single picture has a folder of its own: the viewers list it on start
    jpeg = single(work, "photo_%dx%d.jpg" % (jw, jh))
    convert_to(["-size", "%dx%d" % (jw, jh), "-seed", "7", "xc:rgb(200,60,40)",
                "-attenuate", "2.5", "+noise", "Gaussian", "-blur", "0x1.0", "-quality", "90"], jpeg)
    fx["jpeg"] = (jpeg, mean_colour(jpeg))

    pw, ph = (2000, 1500) if quick else (8000, 6000)
    png = single(work, "large_%dx%d.png" % (pw, ph))
    convert_to(["-size", "%dx%d" % (pw, ph), "-seed", "7", "xc:" + rgb(PNG_COLOUR),
                "-attenuate", "0.3", "+noise", "Gaussian"], png)
    fx["png"] = (png, mean_colour(png))

    gif = single(work, "anim_800x600x100.gif")
    others = [c for c in PALETTE if max(abs(a - b) for a, b in zip(c, GIF_FIRST)) > 90]
    frames = ["xc:" + rgb(GIF_FIRST)] + ["xc:" + rgb(others[i % len(others)]) for i in range(99)]
    convert_to(["-delay", "4", "-size", "800x600", *frames, "-loop", "0"], gif)
    fx["gif"] = (gif, GIF_FIRST)

    # A screen recording's cost a frame: grey noise that decodes like a
    # picture, a patch of one colour a frame in the middle.
    frames = []
    for i in range(FPS_FRAMES):
        frame = os.path.join(work, "fps_frames", "%02d.png" % i)
        os.makedirs(os.path.dirname(frame), exist_ok=True)
        # few enough colours that the GIF is written without a slow quantisation
        convert_to(["-size", "1920x1080", "-seed", str(i), "xc:gray50", "-attenuate", "0.4", "+noise", "Gaussian",
                    "-posterize", "6", "-fill", "rgb%s" % (PALETTE[i % len(PALETTE)],), "-draw", "rectangle 660,340 1260,740"], frame)
        frames.append(frame)
    colours = [PALETTE[i % len(PALETTE)] for i in range(FPS_FRAMES)]
    for kind in ("webp", "gif"):
        anim = single(work, "fps_1080p_10fps.%s" % kind)
        convert_to(["-delay", "10", *frames, "-loop", "0"] + (["-quality", "80"] if kind == "webp" else []), anim)
        fx["fps_" + kind] = (anim, colours)
    # Frames of 40 ms, small enough that decoding never holds them back: the
    # pace the file asks for (25 a second), not a floor of the viewer's.
    anim = single(work, "fps_640x360_25fps.gif")
    convert_to(["-delay", "4", *frames, "-resize", "640x360", "-loop", "0"], anim)
    fx["fps_gif40"] = (anim, colours)

    count = 6 if quick else 20
    for mp, (w, h) in (("12", (1500, 1000) if quick else (4240, 2832)),
                       ("24", (2000, 1500) if quick else (6000, 4000))):
        folder = os.path.join(work, "folder%s_%s" % (mp, tag))
        os.makedirs(folder, exist_ok=True)
        files = []
        for i in range(count):
            path = os.path.join(folder, "%02d.jpg" % i)
            convert_to(["-size", "%dx%d" % (w, h), "-seed", str(i), "xc:" + rgb(PALETTE[i]),
                        "-attenuate", "0.3", "+noise", "Gaussian", "-quality", "90"], path)
            files.append((path, PALETTE[i]))
        fx["folder" + mp] = files

    many = 2000 if quick else 50000
    folder = os.path.join(work, "many_%d" % many)
    target = os.path.join(folder, "m_target.jpg")
    if not os.path.exists(target):
        log("fixture: %s (%d files)" % (folder, many))
        os.makedirs(folder, exist_ok=True)
        seed = os.path.join(work, "small.png")
        convert_to(["-size", "32x24", "xc:rgb(90,90,90)"], seed)
        for i in range(many - 1):
            path = os.path.join(folder, "f%05d.png" % i)
            if not os.path.exists(path):
                shutil.copyfile(seed, path)
        convert_to(["-size", "1600x1200", "xc:" + rgb(MANY_COLOUR), "-quality", "90"], target)
    fx["many"] = (target, MANY_COLOUR)

    # The stall rows: a small picture, then the JPEG and the PNG above (linked
    # into a folder of their own), stepped onto and turned.
    folder = os.path.join(work, "pings_" + tag)
    os.makedirs(folder, exist_ok=True)
    small = os.path.join(folder, "0_small.png")
    convert_to(["-size", "640x480", "xc:" + rgb(PALETTE[5])], small)
    files = [(small, PALETTE[5])]
    for name, (source, colour) in (("1_photo.jpg", fx["jpeg"]), ("2_large.png", fx["png"])):
        linked = os.path.join(folder, name)
        if not os.path.exists(linked):
            try:
                os.link(source, linked)
            except OSError:
                shutil.copyfile(source, linked)
        files.append((linked, colour))
    fx["pings"] = files

    # The decode helper's pictures (PCX) beside one decoded in the viewer
    # (PNG) of the same size; two PCX side by side for a step between them.
    for side in ((2000,) if quick else (8000, 11000)):
        for kind, colour in (("pcx", PALETTE[7]), ("png", PALETTE[8])):
            path = single(work, "flat_%d.%s" % (side, kind))
            # 32 bits a pixel, as the helper hands its pictures over.
            convert_to(["-size", "%dx%d" % (side, side), "xc:" + rgb(colour)], path,
                       "PNG32" if kind == "png" else "")
            fx["%s_%d" % (kind, side)] = (path, colour)
    side = 2000 if quick else 8000
    folder = os.path.join(work, "pcx_pair_%d" % side)
    os.makedirs(folder, exist_ok=True)
    pair = []
    for i, colour in enumerate((PALETTE[9], PALETTE[10])):
        path = os.path.join(folder, "%d.pcx" % i)
        convert_to(["-size", "%dx%d" % (side, side), "xc:" + rgb(colour)], path)
        pair.append((path, colour))
    fx["pcx_pair"] = pair
    fx["helper_side"] = side
    return fx


def make_camera_fixtures(work, quick):
    fx = {}
    # The camera sessions: a 48 MP JPEG and a 16-bit TIFF of the PNG's sides
    # (noise, so neither compresses to nothing), and the decode helper's
    # 7000 x 7000 PFM of RGB floats (588 MB decoded), flat.
    jw, jh = (2000, 1500) if quick else (8000, 6000)
    photo48 = single(work, "photo48_%dx%d.jpg" % (jw, jh))
    convert_to(["-size", "%dx%d" % (jw, jh), "-seed", "11", "xc:" + rgb(PHOTO48_COLOUR),
                "-attenuate", "0.3", "+noise", "Gaussian", "-quality", "90"], photo48)
    fx["jpeg48"] = (photo48, mean_colour(photo48))
    tiff = single(work, "deep_%dx%d_16bit.tif" % (jw, jh))
    convert_to(["-size", "%dx%d" % (jw, jh), "-seed", "13", "xc:" + rgb(TIFF16_COLOUR),
                "-attenuate", "0.3", "+noise", "Gaussian", "-depth", "16", "-compress", "zip"], tiff)
    fx["tiff16"] = (tiff, mean_colour(tiff))
    side = 1500 if quick else 7000
    pfm = single(work, "float_%d.pfm" % side)
    convert_to(["-size", "%dx%d" % (side, side), "xc:" + rgb(PALETTE[11])], pfm)
    fx["pfm"] = (pfm, PALETTE[11])
    return fx


# ---------------------------------------------------------------- screen

class Screen:
    """The Xvfb framebuffer, mapped from its XWD file."""

    def __init__(self, path):
        self.file = open(path, "rb")
        self.map = mmap.mmap(self.file.fileno(), 0, access=mmap.ACCESS_READ)
        head = struct.unpack(">25I", self.map[:100])
        header_size, bpp, self.bpl, ncolors = head[0], head[11], head[12], head[19]
        self.width, self.height = head[4], head[5]
        if bpp != 32:
            raise RuntimeError("expected a 32-bit framebuffer, got %d" % bpp)
        self.offset = header_size + ncolors * 12
        self.lsb = head[7] == 0

    def close(self):
        self.map.close()
        self.file.close()

    def signature(self):
        return zlib.adler32(self.map)

    def find(self, colour):
        """(x, y) of the middle of the patch of this colour, or None."""
        step = 4 * GRID
        if self.lsb:
            bi, gi, ri = 0, 1, 2
        else:
            bi, gi, ri = 3, 2, 1
        lo = [c - TOLERANCE for c in colour]
        hi = [c + TOLERANCE for c in colour]
        hits = []
        m = self.map
        for y in range(GRID // 2, self.height, GRID):
            start = self.offset + y * self.bpl + 4 * (GRID // 2)
            row = m[start:start + 4 * self.width - 4 * (GRID // 2)]
            rs, gs, bs = row[ri::step], row[gi::step], row[bi::step]
            for i, r in enumerate(rs):
                if lo[0] <= r <= hi[0] and lo[1] <= gs[i] <= hi[1] and lo[2] <= bs[i] <= hi[2]:
                    hits.append((i, y // GRID))
        if len(hits) < 40:  # about 10,000 px2 of the colour
            return None
        xs = sorted(h[0] for h in hits)
        ys = sorted(h[1] for h in hits)
        cx = (xs[0] + xs[-1]) // 2
        cy = (ys[0] + ys[-1]) // 2
        found = set(hits)
        for dx, dy in ((0, 0), (1, 0), (0, 1), (1, 1)):
            if (cx + dx, cy + dy) in found:
                return ((cx + dx) * GRID + GRID // 2, (cy + dy) * GRID + GRID // 2)
        return None


# ---------------------------------------------------------------- input

class Zoom:
    """Zoom steps of one viewer: a key, or a wheel click with a key held; `ins`
    steps in, then `outs` steps back out, 20 ms apart."""

    def __init__(self, key=None, out_key=None, button=None, out_button=None, hold=None,
                 ins=10, outs=0, delay=0.02):
        self.key, self.out_key, self.button, self.out_button = key, out_key, button, out_button
        self.hold, self.ins, self.outs, self.delay = hold, ins, outs, delay

    def steps(self, ins, outs):
        """The same input with another count of steps."""
        return Zoom(self.key, self.out_key, self.button, self.out_button, self.hold, ins, outs,
                    self.delay)

    def sequence(self):
        """(key, button) of each step in order."""
        return ([(self.key, self.button)] * self.ins +
                [(self.out_key, self.out_button)] * self.outs)

    def xdotool_args(self):
        args = []
        for count, key, button in ((self.ins, self.key, self.button),
                                   (self.outs, self.out_key, self.out_button)):
            if count:
                step = ["--repeat", str(count), "--delay", str(round(self.delay * 1000))]
                args += ["key", *step, key] if key else ["click", *step, str(button)]
        if self.hold:
            args = ["keydown", self.hold, *args, "keyup", self.hold]
        return args


class Sender(threading.Thread):
    """Zoom input sent beside the screen polling; poll() as for a process."""

    def __init__(self, steps):
        super().__init__(daemon=True)
        self.steps = steps
        self.start()

    def run(self):
        self.steps()

    def poll(self):
        return None if self.is_alive() else 0

    def finish(self):
        self.join(timeout=10)


class ProcessSender:
    def __init__(self, proc):
        self.proc = proc

    def poll(self):
        return self.proc.poll()

    def finish(self):
        self.proc.kill()
        self.proc.wait(timeout=5)


class XTestInput:
    """Presses keys and moves the pointer from this process through XTest.

    One connection per Xvfb, opened once: spawning a helper per key costs
    25 ms at best on a shared machine, more than the frame a read-ahead step
    is judged by."""

    name = "XTest"

    def __init__(self, display):
        c = ctypes
        x11 = c.CDLL("libX11.so.6")
        xtst = c.CDLL("libXtst.so.6")
        dpy = c.c_void_p
        for fn, res, args in (
                (x11.XOpenDisplay, dpy, [c.c_char_p]),
                (x11.XCloseDisplay, c.c_int, [dpy]),
                (x11.XSetErrorHandler, c.c_void_p, [c.c_void_p]),
                (x11.XStringToKeysym, c.c_ulong, [c.c_char_p]),
                (x11.XKeysymToKeycode, c.c_ubyte, [dpy, c.c_ulong]),
                (x11.XkbKeycodeToKeysym, c.c_ulong, [dpy, c.c_ubyte, c.c_int, c.c_int]),
                (x11.XFlush, c.c_int, [dpy]),
                (x11.XSync, c.c_int, [dpy, c.c_int]),
                (x11.XDefaultRootWindow, c.c_ulong, [dpy]),
                (x11.XQueryPointer, c.c_int, [dpy, c.c_ulong] + [c.POINTER(c.c_ulong)] * 2 +
                 [c.POINTER(c.c_int)] * 4 + [c.POINTER(c.c_uint)]),
                (x11.XSetInputFocus, c.c_int, [dpy, c.c_ulong, c.c_int, c.c_ulong]),
                (xtst.XTestQueryExtension, c.c_int, [dpy] + [c.POINTER(c.c_int)] * 4),
                (xtst.XTestFakeKeyEvent, c.c_int, [dpy, c.c_uint, c.c_int, c.c_ulong]),
                (xtst.XTestFakeButtonEvent, c.c_int, [dpy, c.c_uint, c.c_int, c.c_ulong]),
                (xtst.XTestFakeMotionEvent, c.c_int, [dpy, c.c_int, c.c_int, c.c_int, c.c_ulong])):
            fn.restype, fn.argtypes = res, args
        self.x11, self.xtst = x11, xtst
        # Xlib's default handler exits the process on any protocol error (a
        # focus request for a window that just went away is one).
        self.on_error = c.CFUNCTYPE(c.c_int, c.c_void_p, c.c_void_p)(lambda d, e: 0)
        x11.XSetErrorHandler(c.cast(self.on_error, c.c_void_p))
        self.dpy = x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise OSError("cannot open display %s" % display)
        n = [c.c_int() for _ in range(4)]
        if not xtst.XTestQueryExtension(self.dpy, *[c.byref(v) for v in n]):
            self.close()
            raise OSError("the X server has no XTEST")
        self.codes = {}

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None

    def code(self, name):
        """(keycode, keycode of Shift or None) that type this keysym."""
        if name not in self.codes:
            sym = self.x11.XStringToKeysym(name.encode())
            code = self.x11.XKeysymToKeycode(self.dpy, sym) if sym else 0
            if not code:
                raise ValueError("no key for %r" % name)
            shift = None
            if self.x11.XkbKeycodeToKeysym(self.dpy, code, 0, 0) != sym:
                # only on the shifted level, as "plus" is on a US keyboard
                shift = self.code("Shift_L")[0]
            self.codes[name] = (code, shift)
        return self.codes[name]

    def key(self, name):
        """Presses and releases the key ("ctrl+r": with the modifiers held);
        returns the time of the press."""
        *held, name = name.split("+") if len(name) > 1 else [name]
        held = [self.code({"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}.get(h, h))[0]
                for h in held]
        code, shift = self.code(name)
        fake = self.xtst.XTestFakeKeyEvent
        for h in held:
            fake(self.dpy, h, True, 0)
        if shift:
            fake(self.dpy, shift, True, 0)
        fake(self.dpy, code, True, 0)
        # Flush, not sync: once the press is written to the socket the server
        # has it before anything the viewer sends back. A sync would also wait
        # for the reply, and a reply read late (the machine is shared) would
        # start the clock late and flatter the viewer; the flush can only
        # count the server's own delay against it.
        self.x11.XFlush(self.dpy)
        start = time.monotonic()
        fake(self.dpy, code, False, 0)
        if shift:
            fake(self.dpy, shift, False, 0)
        for h in reversed(held):
            fake(self.dpy, h, False, 0)
        self.x11.XFlush(self.dpy)
        return start

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x11.XSync(self.dpy, False)

    def click(self, x, y, button=1):
        """A click at (x, y), left unless told; returns the time of the press."""
        self.move(x, y)
        self.xtst.XTestFakeButtonEvent(self.dpy, button, True, 0)
        self.x11.XFlush(self.dpy)
        start = time.monotonic()
        self.xtst.XTestFakeButtonEvent(self.dpy, button, False, 0)
        self.x11.XFlush(self.dpy)
        return start

    def focus(self, x, y):
        """Gives the keyboard to the top window under (x, y): no window manager
        runs, and the pointer is parked away from it afterwards."""
        c = ctypes
        self.move(x, y)
        root, child = c.c_ulong(), c.c_ulong()
        ints = [c.c_int() for _ in range(4)]
        mask = c.c_uint()
        self.x11.XQueryPointer(self.dpy, self.x11.XDefaultRootWindow(self.dpy), c.byref(root),
                               c.byref(child), *[c.byref(v) for v in ints], c.byref(mask))
        if child.value:
            self.x11.XSetInputFocus(self.dpy, child.value, 2, 0)  # RevertToParent, CurrentTime
            self.x11.XSync(self.dpy, False)

    def zoom(self, zoom):
        fake_key, fake_button = self.xtst.XTestFakeKeyEvent, self.xtst.XTestFakeButtonEvent

        def steps():
            if zoom.hold:
                fake_key(self.dpy, self.code(zoom.hold)[0], True, 0)
            try:
                for i, (key, button) in enumerate(zoom.sequence()):
                    if i:
                        self.x11.XFlush(self.dpy)
                        time.sleep(zoom.delay)
                    if key:
                        code, shift = self.code(key)
                        if shift:
                            fake_key(self.dpy, shift, True, 0)
                        fake_key(self.dpy, code, True, 0)
                        fake_key(self.dpy, code, False, 0)
                        if shift:
                            fake_key(self.dpy, shift, False, 0)
                    else:
                        fake_button(self.dpy, button, True, 0)
                        fake_button(self.dpy, button, False, 0)
            finally:
                if zoom.hold:
                    fake_key(self.dpy, self.code(zoom.hold)[0], False, 0)
                self.x11.XSync(self.dpy, False)

        for name in (zoom.hold, zoom.key, zoom.out_key):  # looked up here, not beside the main thread
            if name:
                self.code(name)
        return Sender(steps)


class XdotoolInput:
    """The same through xdotool, one process per action: its start-up is in
    every Right step, so those rows cannot judge one frame."""

    name = "xdotool"

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)

    def close(self):
        pass

    def run(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, timeout=10,
                              capture_output=True, text=True).stdout

    def key(self, name):
        start = time.monotonic()
        self.run("key", name)
        return start

    def move(self, x, y):
        self.run("mousemove", str(x), str(y))

    def click(self, x, y, button=1):
        start = time.monotonic()
        self.run("mousemove", str(x), str(y), "click", str(button))
        return start

    def focus(self, x, y):
        self.move(x, y)
        out = self.run("getmouselocation", "--shell")
        wid = [line.split("=")[1] for line in out.splitlines() if line.startswith("WINDOW=")]
        if wid:
            self.run("windowfocus", "--sync", wid[0])

    def zoom(self, zoom):
        return ProcessSender(subprocess.Popen(["xdotool", *zoom.xdotool_args()], env=self.env,
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))


def open_input(display):
    """XTest from this process; xdotool when libXtst is not there; else None."""
    try:
        return XTestInput(display)
    except (OSError, AttributeError) as e:
        reason = str(e)
    if shutil.which("xdotool"):
        log("note: no XTest (%s): keys go through xdotool, whose start-up is in every Right step"
            % reason)
        return XdotoolInput(display)
    log("note: neither XTest (%s) nor xdotool: the pointer is not parked, Right and zoom rows "
        "are skipped" % reason)
    return None


# ---------------------------------------------------------------- processes

def tree(pid):
    """pid and all its descendants."""
    parents = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    stat = f.read()
                parents.setdefault(int(stat.rsplit(")", 1)[1].split()[1]), []).append(int(name))
            except (OSError, IndexError, ValueError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(parents.get(p, []))
    return out


def vmhwm(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


class Viewer:
    def __init__(self, name, argv, next_key, zoom, note="", seed=None, turn_key=None, env=None,
                 full_screen_key=None):
        self.name, self.argv, self.next_key, self.zoom, self.note = name, argv, next_key, zoom, note
        self.seed = seed  # (path under XDG_CONFIG_HOME, text) written before each run
        self.turn_key = turn_key  # the key that turns the picture clockwise; None: no key
        self.env = env or {}  # added to the environment of each run
        self.full_screen_key = full_screen_key  # into full screen and out again


class Run:
    """One viewer process with a fresh HOME; polls the screen and its memory."""

    def __init__(self, bench, viewer, picture, folder_files=None, extra_env=None, seed_text=None):
        self.bench, self.viewer = bench, viewer
        self.home = tempfile.mkdtemp(prefix="cmpview-home-")
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "QT_", "WAYLAND"))}
        env.update(HOME=self.home, DISPLAY=bench.display, QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=self.home + "/.config", XDG_CACHE_HOME=self.home + "/.cache",
                   XDG_DATA_HOME=self.home + "/.local/share", XDG_STATE_HOME=self.home + "/.local/state",
                   XDG_RUNTIME_DIR=self.home + "/run", LUMO_MACHINE_CONFIG_DIR=self.home + "/machine")
        # With no session bus to reach, GLib forks a child to autolaunch one;
        # until its exec fails that child's VmHWM is its parent's resident
        # pages over again, summed into the tree as if used twice. An address
        # that leads nowhere makes the connection fail without a child.
        env.setdefault("DBUS_SESSION_BUS_ADDRESS", "unix:path=%s/run/no-session-bus" % self.home)
        env.update(viewer.env)
        env.update(extra_env or {})
        for sub in (".config", ".cache", ".local/share", ".local/state", "run", "machine"):
            os.makedirs(os.path.join(self.home, sub), mode=0o700, exist_ok=True)
        if viewer.seed:
            path = os.path.join(self.home, ".config", viewer.seed[0])
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(viewer.seed[1] + (seed_text or ""))
        argv, stdin = viewer.argv(picture, folder_files)
        self.viewer_program = argv[0]
        self.peak = {}
        self.last_tree = 0.0
        self.t0 = time.monotonic()
        # its own folder is its working folder: a print to a file lands there
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True, cwd=self.home)
        if stdin:
            try:
                self.proc.stdin.write(stdin.encode())
                self.proc.stdin.close()
            except OSError:
                pass
        bench.running.append(self)

    def poll_memory(self, force=False):
        now = time.monotonic()
        if force or now - self.last_tree > 0.1:
            self.last_tree = now
            self.pids = tree(self.proc.pid)
        for p in getattr(self, "pids", [self.proc.pid]):
            self.peak[p] = max(self.peak.get(p, 0), vmhwm(p))

    def memory(self):
        self.poll_memory(force=True)
        return sum(self.peak.values())

    def resident(self):
        """VmRSS summed over the process tree now: what the viewer holds."""
        self.poll_memory(force=True)
        total = 0
        for p in self.pids:
            try:
                with open("/proc/%d/status" % p) as f:
                    total += next((int(line.split()[1]) * 1024 for line in f if line.startswith("VmRSS:")), 0)
            except OSError:
                pass
        return total

    def rest(self):
        """Waits until the screen is still, then MEMORY_TAIL more (a decode or
        an encoder on a thread of its own may still be taking memory)."""
        self.wait_settled(self.bench.timeout)
        tail_end = time.monotonic() + MEMORY_TAIL
        while time.monotonic() < tail_end and self.proc.poll() is None:
            self.poll_memory()
            time.sleep(0.05)

    def wait_colour(self, colour, timeout, memory=True):
        """(time, place) once the colour shows; None on timeout or exit.

        The screen is polled back to back, so the time is late by at most one
        pass over the map (see Screen.find). Without `memory` no /proc reads
        come between the passes: walking the process tree takes milliseconds."""
        screen = self.bench.screen
        end = time.monotonic() + timeout
        polls = self.bench.polls if not memory else []
        while True:
            before = time.monotonic()
            if before >= end:
                return None
            where = screen.find(colour)
            now = time.monotonic()
            polls.append(now - before)
            if where:
                return now, where
            if self.proc.poll() is not None:
                return None
            if memory:
                self.poll_memory()

    def wait_settled(self, timeout, since=None, sig=None, busy=None):
        """Time of the last screen change once it has been still for SETTLE seconds
        (and the input process `busy` has ended)."""
        start = time.monotonic() if since is None else since
        end = time.monotonic() + timeout
        if sig is None:
            sig = self.bench.screen.signature()
        last = start
        while time.monotonic() < end:
            self.poll_memory()
            time.sleep(0.01)
            now = time.monotonic()
            s = self.bench.screen.signature()
            if s != sig:
                sig, last = s, now
            elif now - last >= SETTLE and (busy is None or busy.poll() is not None):
                return last
        return None

    def focus(self, where):
        """Gives the viewer's window the keyboard (no window manager runs)."""
        b = self.bench
        if not b.input:
            return
        b.input.focus(*where)
        b.park()

    def stop(self):
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
        except OSError:
            pass
        try:
            self.proc.wait(timeout=3)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except OSError:
                pass
            self.proc.wait(timeout=5)
        shutil.rmtree(self.home, ignore_errors=True)
        if self in self.bench.running:
            self.bench.running.remove(self)


class Bench:
    def __init__(self, timeout):
        self.timeout = timeout
        self.running = []
        self.xvfb = None
        self.fbdir = tempfile.mkdtemp(prefix="cmpview-fb-")
        self.input = None
        self.screen = None
        self.polls = []  # seconds of each pass over the screen while a Right step was awaited
        self.idle_poll = None
        self.ping_program = None  # the tests' window_ping, for the stall rows
        self.notes = set()

    def start_x(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                      "%dx%dx24" % (WIDTH, HEIGHT), "-fbdir", self.fbdir,
                                      "-nolisten", "tcp", "-noreset"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write)
        end = time.monotonic() + 15
        data = b""
        os.set_blocking(read, False)
        while not data.endswith(b"\n") and time.monotonic() < end:
            try:
                chunk = os.read(read, 16)
                if not chunk:
                    break
                data += chunk
            except BlockingIOError:
                time.sleep(0.02)
        os.close(read)
        if not data.strip():
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + data.decode().strip()
        self.screen = Screen(os.path.join(self.fbdir, "Xvfb_screen0"))
        passes = []
        for _ in range(50):
            before = time.monotonic()
            self.screen.find(PALETTE[0])
            passes.append(time.monotonic() - before)
        self.idle_poll = statistics.median(passes)
        self.input = open_input(self.display)
        self.park()

    def park(self):
        if self.input:
            self.input.move(WIDTH - 1, HEIGHT - 1)

    def close(self):
        for run in list(self.running):
            run.stop()
        if self.input:
            self.input.close()
        if self.screen:
            self.screen.close()
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait(timeout=5)
        shutil.rmtree(self.fbdir, ignore_errors=True)


# ---------------------------------------------------------------- measures

def measure_photo(bench, viewer, fx, rows):
    """First paint of the JPEG, its peak fitted, 10 zoom steps timed (5 in, 5
    out: every viewer's range holds them, where 10 in took nsxiv to its
    highest zoom after 8 and its last steps changed nothing), then 10 steps in
    for the memory."""
    path, colour = fx["jpeg"]
    run = Run(bench, viewer, path)
    try:
        got = run.wait_colour(colour, bench.timeout)
        if not got:
            return
        rows["paint_jpeg"].append(got[0] - run.t0)
        run.wait_settled(bench.timeout)
        rows["mem_fit"].append(run.memory())
        if not bench.input:
            return
        bench.input.move(*got[1])
        run.wait_settled(2)
        sig = bench.screen.signature()
        start = time.monotonic()
        sender = bench.input.zoom(viewer.zoom.steps(5, 5))
        try:
            settled = run.wait_settled(bench.timeout, since=start, sig=sig, busy=sender)
        finally:
            sender.finish()
        if settled is not None and settled > start:
            rows["zoom_settle"].append(settled - start)
        elif settled is not None:
            log("note: %s: the screen did not change on zooming" % viewer.name)
        sender = bench.input.zoom(viewer.zoom.steps(10, 0))
        try:
            run.wait_settled(bench.timeout, busy=sender)
        finally:
            sender.finish()
        # A still screen is no idle viewer: a UI thread blocked on a decode
        # looks settled too, and a background decode or an overview may land
        # later. The peak is read once the viewer has had MEMORY_TAIL more.
        tail_end = time.monotonic() + MEMORY_TAIL
        while time.monotonic() < tail_end and run.proc.poll() is None:
            run.poll_memory()
            time.sleep(0.05)
        rows["mem_zoom"].append(run.memory())
        bench.park()
    finally:
        run.stop()


def measure_paint(bench, viewer, picture, colour, key, rows, folder_files=None):
    run = Run(bench, viewer, picture, folder_files)
    try:
        got = run.wait_colour(colour, bench.timeout)
        if got:
            rows[key].append(got[0] - run.t0)
    finally:
        run.stop()


def measure_right(bench, viewer, files, key, rows):
    if not bench.input:
        return
    run = Run(bench, viewer, files[0][0], files)
    try:
        got = run.wait_colour(files[0][1], bench.timeout)
        if not got:
            return
        run.focus(got[1])
        # Not onto the last picture: a viewer may cover the middle of it with
        # an end-of-folder note for a while, which is no measure of speed.
        for path, colour in files[1:-1]:
            run.wait_settled(bench.timeout)
            time.sleep(0.3)  # a user's pace: leaves room for reading ahead
            start = bench.input.key(viewer.next_key)
            got = run.wait_colour(colour, bench.timeout, memory=False)
            if not got:
                return
            rows[key].append(got[0] - start)
    finally:
        run.stop()


def measure_fps(bench, viewer, fixture, key, rows):
    """Frames a second an animation plays at: each frame's colour counted as
    it reaches the screen, over FPS_SECONDS from the first."""
    path, colours = fixture
    run = Run(bench, viewer, path)
    try:
        got = run.wait_colour(colours[0], bench.timeout)
        if not got:
            return
        screen = bench.screen
        at, shown, first, last = 0, 0, got[0], got[0]
        while time.monotonic() < first + FPS_SECONDS:
            # a frame that never reached the screen is skipped, not counted
            for step in (1, 2, 3):
                if screen.find(colours[(at + step) % len(colours)]):
                    at, shown, last = (at + step) % len(colours), shown + 1, time.monotonic()
                    break
            if run.proc.poll() is not None:
                return
        if shown >= 2:
            rows[key].append(shown / (last - first))
    finally:
        run.stop()


class Pinger:
    """The tests' window_ping on the viewer's window: the longest wait of the
    window manager's ping (every 20 ms) since the last reset."""

    def __init__(self, program, display, pid):
        self.proc = subprocess.Popen([program, display, str(pid)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.ok = self.proc.stdout.readline().startswith("window")

    def reset(self):
        self.proc.stdin.write("reset\n")
        self.proc.stdin.flush()

    def read(self):
        """(longest unanswered ping in seconds, pings answered so far)"""
        self.proc.stdin.write("read\n")
        self.proc.stdin.flush()
        longest, answered = self.proc.stdout.readline().split()
        return int(longest) / 1e3, int(answered)

    def close(self):
        try:
            self.proc.stdin.close()
            self.proc.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()


def turn_button(run):
    """Where Imagebox's turn-right button is: its test hook logs it once the
    window is open (the click is ours)."""
    return control_centre(run, "btn_status_wnd_right_rotate")


def control_centre(run, name):
    """The centre of one of Imagebox's tool bar buttons, as its test hook
    logs it when asked to hover it."""
    log_path = os.path.join(os.path.dirname(run.viewer_program), "debug.log")
    tag = " %d:" % run.proc.pid
    end = time.monotonic() + 10
    while time.monotonic() < end:
        try:
            with open(log_path, errors="replace") as f:
                for line in f:
                    if tag in line and "hovering %s at " % name in line:
                        x, y, w, h = (int(v.strip(";,")) for v in line.split(" at ")[1].split()[:4])
                        return x + w // 2, y + h // 2
        except OSError:
            pass
        time.sleep(0.1)
    return None


def measure_pings(bench, viewer, fx, rows):
    """The longest time the window's thread left the window manager's ping
    unanswered: Right onto a 24 MP JPEG, leaving full screen on it, its turn;
    Right onto a 48 MP PNG with its turn asked at once, leaving full screen on
    it, its turn; for Imagebox also the copy of the 48 MP picture and another
    program pasting it (its PNG)."""
    if not bench.input or not bench.ping_program:
        return
    files = fx["pings"]
    run = Run(bench, viewer, files[0][0], files)
    pinger = None
    try:
        got = run.wait_colour(files[0][1], bench.timeout)
        if not got:
            bench.notes.add("%s: its first picture was not seen in time, no stall rows" % viewer.name)
            return
        run.focus(got[1])
        pinger = Pinger(bench.ping_program, bench.display, run.proc.pid)
        if not pinger.ok:
            bench.notes.add("%s: its window takes no _NET_WM_PING, no stall rows" % viewer.name)
            return
        button = turn_button(run) if viewer.name.startswith("Imagebox") else None

        def held(act, colour=None):
            run.wait_settled(bench.timeout)
            pinger.reset()
            act()
            if colour:
                run.wait_colour(colour, bench.timeout, memory=False)
            run.wait_settled(bench.timeout)
            return pinger.read()[0]

        turn = (lambda: bench.input.key(viewer.turn_key)) if viewer.turn_key else \
            (lambda: bench.input.click(*button)) if button else None
        for (path, colour), mp in zip(files[1:], ("24", "48")):
            if mp == "48" and turn:
                # The turn asked while the picture still loads, taken as it
                # arrives; then one more back, unmeasured, for the fixture.
                def right_and_turn():
                    bench.input.key(viewer.next_key)
                    turn()
                rows["ping_turn_loading_48"].append(held(right_and_turn, colour))
                for _ in range(3):
                    run.wait_settled(bench.timeout)
                    turn()
            else:
                rows["ping_arrive_" + mp].append(held(lambda: bench.input.key(viewer.next_key), colour))
            if viewer.full_screen_key:
                run.wait_settled(bench.timeout)
                bench.input.key(viewer.full_screen_key)
                rows["ping_leave_full_" + mp].append(held(lambda: bench.input.key(viewer.full_screen_key)))
            if turn:
                rows["ping_turn_" + mp].append(held(turn))
                # Back to where it was, unmeasured: a full turn leaves the
                # fixture as it is (Imagebox writes only a net turn back).
                for _ in range(3):
                    run.wait_settled(bench.timeout)
                    turn()
        if viewer.name.startswith("Imagebox") and shutil.which("xclip"):
            env = dict(os.environ, DISPLAY=bench.display)
            rows["ping_copy_48"].append(held(lambda: bench.input.key("ctrl+c")))
            # The PNG is offered once it is encoded (a paste never waits for
            # the encoder on the window's thread): the paste is measured
            # once another program can see it.
            deadline = time.time() + 60
            while time.time() < deadline:
                targets = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"],
                                         env=env, capture_output=True, timeout=10).stdout
                if b"image/png" in targets:
                    break
                time.sleep(0.1)

            def paste():
                subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "image/png"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            rows["ping_paste_48"].append(held(paste))
    finally:
        if pinger:
            pinger.close()
        run.stop()


def viewer_only_peak(run):
    """VmHWM of the viewer's own process: the decode helper is not in it."""
    run.poll_memory(force=True)
    return run.peak.get(run.proc.pid, 0)


def measure_helper_memory(bench, viewer, fx, rows):
    """Peak memory of the viewer process with a picture its decode helper
    decodes (PCX) beside one of the same size it decodes itself (PNG), and
    after a step from one PCX to another."""
    sides = sorted(int(k.split("_")[1]) for k in fx if k.startswith("pcx_") and k != "pcx_pair")
    for i, side in enumerate(sides):
        label = "big" if i else "side"
        for kind in ("pcx", "png"):
            path, colour = fx["%s_%d" % (kind, side)]
            run = Run(bench, viewer, path)
            try:
                if run.wait_colour(colour, bench.timeout) and run.wait_settled(bench.timeout):
                    rows["mem_%s_%s" % (kind, label)].append(viewer_only_peak(run))
            finally:
                run.stop()
    if not bench.input:
        return
    pair = fx["pcx_pair"]
    run = Run(bench, viewer, pair[0][0], pair)
    try:
        got = run.wait_colour(pair[0][1], bench.timeout)
        if not got:
            return
        run.focus(got[1])
        run.wait_settled(bench.timeout)
        bench.input.key(viewer.next_key)
        if run.wait_colour(pair[1][1], bench.timeout) and run.wait_settled(bench.timeout):
            rows["mem_pcx_step"].append(viewer_only_peak(run))
    finally:
        run.stop()


# The 48 MP session's commands, in their order; each row holds the peak so
# far (VmHWM summed over the process tree) and what the viewer holds once
# the command is done (VmRSS summed).
SESSION_COMMANDS = ("open", "zoom_in", "actual", "fit", "turn", "copy")


def new_files(folder, before):
    return [os.path.join(folder, n) for n in sorted(set(os.listdir(folder)) - before)]


def wait_written(paths_now, timeout):
    """Waits until a file shows up and its size has not changed for 1 s."""
    end = time.monotonic() + timeout
    size, since = None, time.monotonic()
    while time.monotonic() < end:
        paths = paths_now()
        now = sum(os.path.getsize(p) for p in paths if os.path.exists(p)) if paths else None
        if now != size:
            size, since = now, time.monotonic()
        elif size and time.monotonic() - since >= 1.0:
            return True
        time.sleep(0.1)
    return False


def measure_memory(bench, viewer, fx, rows):
    """Peak memory showing flat 8000² and 11000² PNGs, and a session of
    commands on the 48 MP PNG: the peak and what is held after each; for
    Imagebox also a save as PNG and a print to PDF, each a run of its own."""
    imagebox = viewer.name.startswith("Imagebox")
    for side, key in ((8000, "mem_show_8000"), (11000, "mem_show_11000")):
        if "png_%d" % side not in fx:
            continue
        path, colour = fx["png_%d" % side]
        run = Run(bench, viewer, path)
        try:
            if run.wait_colour(colour, bench.timeout):
                run.rest()
                rows[key].append(run.memory())
        finally:
            run.stop()

    memory_session(bench, viewer, fx["png"], "48", rows)

    if not imagebox:
        return
    path, colour = fx["png"]
    folder = os.path.dirname(path)
    for name, keys in (("save", "Menu:7,Return"), ("print", "Menu:8,Return")):
        before = set(os.listdir(folder))
        run = Run(bench, viewer, path, extra_env={"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN": keys},
                  seed_text="SaveAutoRename=1\n")
        try:
            if name == "save":
                written = lambda: new_files(folder, before)
            else:
                written = lambda: [p for p in [os.path.join(run.home, "print.pdf")] if os.path.exists(p)]
            if run.wait_colour(colour, bench.timeout) and wait_written(written, 4 * bench.timeout):
                run.rest()
                rows["mem48_" + name].append(run.memory())
            else:
                bench.notes.add("%s: its %s wrote nothing in time, no row" % (viewer.name, name))
        finally:
            run.stop()
            for made in new_files(folder, before):
                os.remove(made)


def memory_session(bench, viewer, fixture, tag, rows):
    """One viewer process through the session's commands on `fixture`: the
    peak so far and what is held after each, into the rows "mem<tag>_..."
    and "held<tag>_..."."""
    imagebox = viewer.name.startswith("Imagebox")
    path, colour = fixture
    hook = {"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN":
            "Hover:btn_status_wnd_fit_view,Hover:btn_status_wnd_right_rotate"} if imagebox else None
    run = Run(bench, viewer, path, extra_env=hook)
    turned = 0
    try:
        got = run.wait_colour(colour, bench.timeout)
        if not got:
            return
        run.rest()

        def record(name):
            rows["mem%s_" % tag + name].append(run.memory())
            rows["held%s_" % tag + name].append(run.resident())
        record("open")
        if not bench.input:
            return
        run.focus(got[1])
        middle = got[1]
        fit_at = control_centre(run, "btn_status_wnd_fit_view") if imagebox else None
        turn_at = turn_button(run) if imagebox else None

        def zoom_in():
            bench.input.move(*middle)
            sender = bench.input.zoom(viewer.zoom.steps(5, 0))
            try:
                run.wait_settled(bench.timeout, busy=sender)
            finally:
                sender.finish()

        def actual():
            # the picture's menu: its second item is actual size
            bench.input.click(*middle, button=3)
            time.sleep(0.5)
            for key in ("Down", "Down", "Return"):
                bench.input.key(key)
                time.sleep(0.1)

        def turn():
            nonlocal turned
            if viewer.turn_key:
                bench.input.key(viewer.turn_key)
            else:
                bench.input.click(*turn_at)
            turned += 1

        def copy():
            bench.input.key("ctrl+c")
            if not shutil.which("xclip"):
                return
            env = dict(os.environ, DISPLAY=bench.display)
            deadline = time.monotonic() + bench.timeout
            while time.monotonic() < deadline:
                targets = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"],
                                         env=env, capture_output=True, timeout=10).stdout
                if b"image/png" in targets:
                    break
                time.sleep(0.1)

        actions = {"zoom_in": zoom_in,
                   "actual": actual if imagebox else None,
                   "fit": (lambda: bench.input.click(*fit_at)) if fit_at else None,
                   "turn": turn if (viewer.turn_key or turn_at) else None,
                   "copy": copy if imagebox else None}
        for name in SESSION_COMMANDS[1:]:
            act = actions[name]
            if act is None:
                continue
            sig = bench.screen.signature()
            act()
            run.rest()
            bench.park()
            if name != "copy" and bench.screen.signature() == sig:
                bench.notes.add("%s: its %s changed nothing on screen, no row" % (viewer.name, name))
                continue
            record(name)
        rows["mem%s_session" % tag].append(run.memory())
    finally:
        # Turned back, unmeasured: a whole turn leaves the fixture as it is.
        while turned % 4 and run.proc.poll() is None:
            run.wait_settled(bench.timeout)
            turn()
        run.wait_settled(bench.timeout)
        run.stop()


def measure_camera_sessions(bench, viewer, fx, rows):
    """The session of the 48 MP PNG's rows on a 48 MP JPEG and on a 16-bit
    TIFF of the same sides."""
    memory_session(bench, viewer, fx["jpeg48"], "jpg", rows)
    memory_session(bench, viewer, fx["tiff16"], "tif", rows)


# Groups whose fixtures are made on their own (see make_fixtures).
OWN_FIXTURE_GROUPS = {"camera", "decode"}


def peak_alone(argv, stdin_path):
    """Peak resident memory (bytes) and seconds of one program reading
    `stdin_path`, its output thrown away; None when it failed. A child of
    this process keeps the pages it shared with it before its exec in its
    peak (this script's tens of MB): GNU time, small, starts the program
    and tells its own peak where it is installed."""
    timer = shutil.which("time", path="/usr/bin")
    with open(stdin_path, "rb") as source, tempfile.NamedTemporaryFile("r") as told:
        wrapped = [timer, "-f", "%M", "-o", told.name] + argv if timer else argv
        begin = time.monotonic()
        proc = subprocess.Popen(wrapped, stdin=source, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            return None
        peak_kib = int(told.read().split()[-1]) if timer else usage.ru_maxrss
    return peak_kib * 1024, time.monotonic() - begin


FIF_PFM = 32  # FreeImage's number for the format, as the viewer passes it


def measure_decode_alone(bench, programs, fx, decode_rows):
    """The decode helper alone on the PFM (as the viewer runs it: the file on
    its standard input, the 32-bit rows on its output) beside ImageMagick's
    and netpbm's readers of the same file, each a process of its own."""
    path = fx["pfm"][0]
    for name, argv in programs:
        got = peak_alone(argv, path)
        if got:
            decode_rows.setdefault(name, []).append(got)
        else:
            bench.notes.add("decode alone: %s failed on %s" % (name, path))


def decode_programs(imagebox, baseline):
    """The readers of the PFM measured alone: the decode helper beside each
    Imagebox build, then the peers' command-line readers installed."""
    out = []
    for label, program in (("Lumodecode", imagebox), ("Lumodecode-before", baseline)):
        helper = os.path.join(os.path.dirname(program), "Lumodecode") if program else ""
        if helper and os.access(helper, os.X_OK):
            out.append((label, [helper, "--format=%d" % FIF_PFM]))
    if shutil.which("convert"):
        out.append(("convert (to PPM)", ["convert", "pfm:-", "ppm:-"]))
    if shutil.which("pfmtopam"):
        out.append(("pfmtopam", ["pfmtopam"]))
    return out


# The rows whose floor is the decode alone, and the picture each decodes.
FLOOR_ROWS = {"photo": ("paint_jpeg", "jpeg"), "png": ("paint_png", "png"),
              "gif": ("paint_gif", "gif"), "many": ("paint_many", "many")}


def measure_floor(program, fx, groups, floor):
    """The render library's decode alone, as the viewer opens the picture for
    this screen, in a process of its own (no window, toolkit or paint)."""
    for group in groups:
        if group not in FLOOR_ROWS:
            continue
        key, picture = FLOOR_ROWS[group]
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        out = subprocess.run([program, fx[picture][0], str(max(WIDTH, HEIGHT))], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if out.returncode == 0:
            floor[key].append(float(out.stdout.strip()))


def viewers(imagebox, baseline=None):
    def imagebox_argv(pic, files):
        return [imagebox, "--FastOpen=" + pic], None

    def feh_argv(pic, files):
        return ["feh", "--start-at", pic, os.path.dirname(pic)], None

    def nsxiv_argv(pic, files):
        folder = os.path.dirname(pic)
        names = sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)))
        index = names.index(os.path.basename(pic)) + 1
        return ["nsxiv", "-i", "-n", str(index)], "".join(os.path.join(folder, n) + "\n" for n in names)

    def qimgv_argv(pic, files):
        return ["qimgv", pic], None

    ctrl_wheel = Zoom(button=4, out_button=5, hold="Control_L")
    # A user past the first wheel (whose first use only asks for the wheel mode);
    # in the default mode the wheel steps pictures and Ctrl+wheel zooms.
    seed = ("LumoImageboxUser/LumoImageboxUser.ini", "[AppConfig]\nIsFirstUse=0\n")
    # Its turn is a button: the test hook tells where it is.
    hook = {"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN": "Hover:btn_status_wnd_right_rotate"}
    out = [Viewer("Imagebox", imagebox_argv, "Right", ctrl_wheel,
                  "Imagebox: Ctrl+wheel zooms (default wheel mode), first-use flag cleared in its ini; "
                  "its turn is the tool bar's button, clicked",
                  seed, env=hook, full_screen_key="Return")]
    if baseline:
        def baseline_argv(pic, files):
            return [baseline, "--FastOpen=" + pic], None
        out.append(Viewer("Imagebox-before", baseline_argv, "Right", ctrl_wheel,
                          "Imagebox-before: the build at %s, no peer" % baseline, seed, env=hook,
                          full_screen_key="Return"))
    for name, argv, key, zoom, turn, note in (
            ("feh", feh_argv, "Right", Zoom(key="Up", out_key="Down"), "greater",
             "feh zooms with Up and Down (its wheel changes picture), turns with >, full screen is f"),
            ("nsxiv", nsxiv_argv, "n", Zoom(key="plus", out_key="minus"), "greater",
             "nsxiv: next is n, zoom is + and -, turn is >, full screen is f"),
            ("qimgv", qimgv_argv, "Right", ctrl_wheel, "ctrl+r",
             "qimgv zooms with Ctrl+wheel, turns with Ctrl+R, full screen is f")):
        if shutil.which(name):
            out.append(Viewer(name, argv, key, zoom, note, turn_key=turn, full_screen_key="f"))
        else:
            log("note: %s is not installed, skipped" % name)
    return out


# Each group is one viewer run (or one per picture) giving one or more rows.
GROUPS = {
    "photo": measure_photo,
    "png": lambda b, v, fx, rows: measure_paint(b, v, fx["png"][0], fx["png"][1], "paint_png", rows),
    "gif": lambda b, v, fx, rows: measure_paint(b, v, fx["gif"][0], fx["gif"][1], "paint_gif", rows),
    "right12": lambda b, v, fx, rows: measure_right(b, v, fx["folder12"], "right12", rows),
    "right24": lambda b, v, fx, rows: measure_right(b, v, fx["folder24"], "right24", rows),
    "many": lambda b, v, fx, rows: measure_paint(b, v, fx["many"][0], fx["many"][1], "paint_many", rows),
    "fps": lambda b, v, fx, rows: (measure_fps(b, v, fx["fps_webp"], "fps_webp", rows),
                                   measure_fps(b, v, fx["fps_gif"], "fps_gif", rows),
                                   measure_fps(b, v, fx["fps_gif40"], "fps_gif40", rows)),
    "pings": measure_pings,
    "helper": measure_helper_memory,
    "memory": measure_memory,
    "camera": measure_camera_sessions,
    # measured once a run, not per viewer (see main)
    "decode": lambda b, v, fx, rows: None,
}

CAMERA_SESSIONS = (("jpg", "48 MP JPEG"), ("tif", "48 MP 16-bit TIFF"))

ROWS = [
    ("paint_jpeg", "first paint, 24 MP JPEG", "s"),
    ("paint_png", "first paint, 48 MP PNG", "s"),
    ("paint_gif", "first paint, 100-frame GIF", "s"),
    ("right12", "Right, 12 MP folder, per step", "step"),
    ("right24", "Right, 24 MP folder, per step", "step"),
    ("paint_many", "first paint in the big folder", "s"),
    ("mem_fit", "peak memory, fitted JPEG", "MB"),
    ("mem_zoom", "peak memory after 10 zoom steps", "MB"),
    ("zoom_settle", "10 zoom steps (5 in, 5 out) until settled", "s"),
    ("fps_webp", "frames a second, 1080p WebP at 10", "fps"),
    ("fps_gif", "frames a second, 1080p GIF at 10", "fps"),
    ("fps_gif40", "frames a second, 640x360 GIF of 40 ms frames", "fps"),
    ("ping_arrive_24", "window held: Right onto a 24 MP JPEG (longest unanswered ping)", "ms"),
    ("ping_turn_24", "window held: turn of the 24 MP JPEG", "ms"),
    ("ping_leave_full_24", "window held: leaving full screen on the 24 MP JPEG", "ms"),
    ("ping_turn_loading_48", "window held: Right onto a 48 MP PNG and its turn at once", "ms"),
    ("ping_leave_full_48", "window held: leaving full screen on the 48 MP PNG", "ms"),
    ("ping_turn_48", "window held: turn of the 48 MP PNG", "ms"),
    ("ping_copy_48", "window held: Ctrl+C of the 48 MP PNG", "ms"),
    ("ping_paste_48", "window held: another program pastes the copied 48 MP PNG", "ms"),
    ("mem_pcx_side", "viewer's peak memory, PCX through the decode helper (first size)", "MB"),
    ("mem_png_side", "viewer's peak memory, PNG of that size", "MB"),
    ("mem_pcx_big", "viewer's peak memory, PCX through the decode helper (second size)", "MB"),
    ("mem_png_big", "viewer's peak memory, PNG of that size", "MB"),
    ("mem_pcx_step", "viewer's peak memory, a step between two PCX (first size)", "MB"),
    ("mem_show_8000", "peak memory showing an 8000 x 8000 PNG (32 bits a pixel)", "MB"),
    ("mem_show_11000", "peak memory showing an 11000 x 11000 PNG (32 bits a pixel)", "MB"),
] + [("mem48_" + c, "48 MP PNG session: peak after %s" % c.replace("_", " "), "MB")
     for c in SESSION_COMMANDS] + [
    ("mem48_session", "48 MP PNG session: peak over the session", "MB"),
] + [("held48_" + c, "48 MP PNG session: held after %s" % c.replace("_", " "), "MB")
     for c in SESSION_COMMANDS] + [
] + [("mem%s_%s" % (tag, c), "%s session: peak %s" % (what, "over the session" if c == "session" else
                                                   "after " + c.replace("_", " ")), "MB")
     for tag, what in CAMERA_SESSIONS for c in SESSION_COMMANDS + ("session",)
     ] + [("held%s_%s" % (tag, c), "%s session: held after %s" % (what, c.replace("_", " ")), "MB")
          for tag, what in CAMERA_SESSIONS for c in SESSION_COMMANDS] + [
    ("mem48_save", "48 MP PNG: peak opening it and saving it as PNG (a run of its own)", "MB"),
    ("mem48_print", "48 MP PNG: peak opening it and printing it to PDF (a run of its own)", "MB"),
]


def within_frame(steps):
    return sum(1 for t in steps if t <= FRAME)


def fmt(value, unit, samples=()):
    if value is None:
        return "-"
    if unit == "MB":
        return "%.0f MB" % (value / 1e6)
    if unit == "fps":
        return "%.1f fps" % value
    if unit == "ms":
        return "%.0f ms" % (value * 1e3)
    if unit == "step":
        return "%.1f ms, %d%% in 1 frame" % (value * 1e3, round(100 * within_frame(samples) / len(samples)))
    return "%.3f s" % value


def ms(seconds):
    return "%.2f ms" % (seconds * 1e3)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--quick", action="store_true", help="one run, small fixtures")
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "compare_viewers"))
    ap.add_argument("--imagebox", default=os.path.join(here, "..", "build", "bin", "Imagebox"))
    ap.add_argument("--floor", default="",
                    help="the decode-alone program (default: bench/bench_decode_floor of the build)")
    ap.add_argument("--timeout", type=float, default=30.0, help="bound of every wait, seconds")
    ap.add_argument("--rows", default=",".join(GROUPS),
                    help="comma-separated groups to measure, of: " + ", ".join(GROUPS) +
                    " (photo gives the JPEG's first paint, its memory and the zoom rows)")
    ap.add_argument("--baseline", default="",
                    help="another Imagebox build to time beside this one (before and after a change)")
    ap.add_argument("--viewers", default="",
                    help="comma-separated peers to run beside Imagebox (default: all installed)")
    args = ap.parse_args()
    groups = [g for g in args.rows.split(",") if g]
    unknown = [g for g in groups if g not in GROUPS]
    if unknown:
        sys.exit("unknown rows: %s (known: %s)" % (", ".join(unknown), ", ".join(GROUPS)))
    runs = 1 if args.quick else args.runs
    for tool in ("Xvfb", "convert"):
        if not shutil.which(tool):
            sys.exit("%s is needed" % tool)
    if not os.access(args.imagebox, os.X_OK):
        sys.exit("no Imagebox at %s (build first)" % args.imagebox)

    fx = make_fixtures(os.path.abspath(args.work), args.quick, groups)
    peers = viewers(os.path.abspath(args.imagebox),
                    os.path.abspath(args.baseline) if args.baseline else None)
    if args.viewers:
        wanted = set(args.viewers.split(","))
        peers = [v for v in peers if v.name.startswith("Imagebox") or v.name in wanted]
    results = {v.name: {key: [] for key, _, _ in ROWS} for v in peers}
    floor_program = args.floor or os.path.join(os.path.dirname(os.path.abspath(args.imagebox)), "..",
                                               "bench", "bench_decode_floor")
    if not os.access(floor_program, os.X_OK):
        log("note: no %s (configure with -DLUMO_BUILD_BENCH=ON), no floor column" % floor_program)
        floor_program = None
    floor = {key: [] for key, _, _ in ROWS}
    decoders = decode_programs(os.path.abspath(args.imagebox),
                               os.path.abspath(args.baseline) if args.baseline else None)
    decode_rows = {}  # program: [(peak bytes, seconds)] of each run
    bench = Bench(args.timeout)
    ping_program = os.path.join(os.path.dirname(os.path.abspath(args.imagebox)), "..", "tests",
                                "window_ping")
    if os.access(ping_program, os.X_OK):
        bench.ping_program = ping_program
    elif "pings" in groups:
        log("note: no %s (a test tool: configure with tests), no stall rows" % ping_program)
    # a terminated benchmark still takes its viewers and Xvfb down with it
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        bench.start_x()
        for r in range(runs):
            order = peers[r % len(peers):] + peers[:r % len(peers)]
            if floor_program:
                measure_floor(floor_program, fx, groups, floor)
            if "decode" in groups:
                measure_decode_alone(bench, decoders, fx, decode_rows)
            for v in order:
                log("run %d/%d: %s" % (r + 1, runs, v.name))
                rows = results[v.name]
                for group in groups:
                    GROUPS[group](bench, v, fx, rows)
    finally:
        bench.close()

    names = [v.name for v in peers]
    line = "screen poll: one pass over the -fbdir map takes %s on an empty screen" % ms(bench.idle_poll)
    if bench.polls:
        p = sorted(bench.polls)
        line += "; while awaiting a Right step (back to back, no sleep): median %s, 99%% %s, max %s " \
                "over %d passes" % (ms(p[len(p) // 2]), ms(p[min(len(p) - 1, len(p) * 99 // 100)]),
                                    ms(p[-1]), len(p))
    print(line)
    print("keys: %s" % {"XTest": "XTest from this process, the clock starts once the press is flushed",
                        "xdotool": "xdotool, one process per key (its start-up is in every Right step)"}
          .get(bench.input.name if bench.input else "", "none (no XTest, no xdotool)"))
    print()
    # no viewer table when only the decode group ran
    shown = [row for row in ROWS if any(results[n][row[0]] for n in names)]
    if shown:
        print("| measure | " + " | ".join(names) + " | decode floor | Imagebox / best peer |")
        print("|---" * (len(names) + 3) + "|")
    for key, label, unit in shown:
        med = {n: statistics.median(results[n][key]) if results[n][key] else None for n in names}
        if all(v is None for v in med.values()):
            continue  # a row not chosen with --rows
        peer_vals = [med[n] for n in names if not n.startswith("Imagebox") and med[n] is not None]
        ratio = "-"
        if unit != "fps" and med["Imagebox"] is not None and peer_vals and min(peer_vals) > 0:
            ratio = "%.2fx" % (med["Imagebox"] / min(peer_vals))
        floor_med = statistics.median(floor[key]) if floor[key] else None
        print("| %s | %s | %s | %s |" % (label, " | ".join(fmt(med[n], unit, results[n][key]) for n in names),
                                          fmt(floor_med, unit), ratio))
    if decode_rows:
        print()
        print("| decode alone, %s (peak resident memory of the process) | peak | time |" %
              os.path.basename(fx["pfm"][0]))
        print("|---|---|---|")
        for name, _ in decoders:
            got = decode_rows.get(name)
            if got:
                print("| %s | %s | %s |" % (name, fmt(statistics.median(g[0] for g in got), "MB"),
                                           fmt(statistics.median(g[1] for g in got), "s")))
    print()
    print("medians of %d run(s)%s; Xvfb %dx%d; time from process start (Right: from the key) "
          "until the picture's colour is on screen; decode floor: the render library's decode alone "
          "of the same picture for this screen, once per run" % (runs, ", small fixtures" if args.quick else "",
                                                       WIDTH, HEIGHT))
    for key, label, unit in ROWS:
        if unit == "step" and any(results[n][key] for n in names):
            print("%s: steps painted within one frame (%.1f ms at 60 Hz) of the key: %s" % (
                label.split(", per")[0], FRAME * 1e3,
                ", ".join("%s %d/%d" % (n, within_frame(results[n][key]), len(results[n][key]))
                          for n in names if results[n][key])))
    for v in peers:
        if v.note:
            print("note: " + v.note)
    for note in sorted(bench.notes):
        print("note: " + note)
    if any(results[n][key] for n in names for key in ("ping_arrive_24", "ping_turn_24")):
        print("note: window held: the window manager's _NET_WM_PING sent every 20 ms to the viewer's "
              "window; the longest any waited for its answer from the command until the screen settled")
    if any(results[n][key] for n in names for key in ("mem_pcx_side", "mem_pcx_step")):
        print("note: viewer's peak memory: VmHWM of the viewer process alone (the decode helper is a "
              "process of its own); flat pictures of %d px a side and more" % fx["helper_side"])
    if not bench.input:
        print("note: no XTest and no xdotool, pointer not parked; Right and zoom rows not measured")


if __name__ == "__main__":
    main()
