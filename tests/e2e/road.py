#!/usr/bin/python3
"""The news and mail road, walked in the real program as a person walks it.

Starts the pelbo that users run as a process of its own on a private desktop (its own
X server and session bus, a fresh home, configuration and data directory), with real
news servers on loopback (INN's nnrpd: plain, TLS with a test certificate authority the
program trusts, and TLS with a certificate naming another host) and a real POP3 server
(Dovecot, where the test runs as root). It drives the program
only through what a person uses: menu commands, keys, dialog fields and buttons (XTEST
input through xdotool), and reads what the person sees through the accessibility tree.

The steps run in order in one run of the program (the last one quits and starts it
again). A step that the program cannot do yet stays in PENDING with the reason, and
is reported as not yet reachable instead of being run; --pending runs those too.
On a failure the screenshots taken after each step, one of the failing moment, the
accessibility tree and the program's output are kept in the artefacts directory.

    road.py --program build/pelbo [--artifacts DIR] [--pending] [--keep]
"""

import argparse
import base64
import binascii
import email
import email.header
import email.message
import glob
import mailbox
import os
import re
import shutil
import subprocess
import struct
import sys
import time
import traceback
import urllib.parse
import zlib

# The helpers beside this script; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop as dk  # noqa: E402
from desktop import StepFailed, wait_until, find, find_all, centre, children, showing, enabled, selected  # noqa: E402
import newsservers as ns  # noqa: E402
import mailservers as ms  # noqa: E402

# Steps the running program cannot do yet, with what is missing. Remove a step from
# here once the program reaches it.
PENDING = {}

TRACE = os.environ.get("PELBO_E2E_TRACE")
T0 = time.monotonic()


def trace(text):
    if TRACE:
        print(f"  {time.monotonic() - T0:7.2f} {text}", flush=True)


START_LIMIT = 3.0      # the main window is up within this many seconds
UI_WAIT = 10.0         # a window or widget reacting to input
SCREEN_HEIGHT = 1024   # the desktop's screen (desktop.py starts Xvfb 1280x1024)
MENU_ARROW_CLEARANCE = 40  # pixels above the screen's bottom where a long menu's scroll arrow may lie
TASK_WAIT = 60.0       # a task against the loopback server
EXIT_LIMIT = 2.0       # the program ends within this many seconds of the user's request
# GTK takes a button release on a menu item within half a second of the press that
# opened the menu from the menu bar for a quick click on the bar, and leaves the menu
# open with nothing chosen: a click into an open menu comes this long after the menu
# showed (which follows that press).
MENU_PRESS_GAP = 0.55
DOUBLE_CLICK_GAP = 0.45  # the toolkit's double-click time (400 ms) and a margin
SETUP_TITLE = "Pelbo Setup"  # the first-run set-up wizard
SETUP_CANCEL_QUESTION = "Pelbo is not set up yet."
SETUP_MAIL_SUBJECT = "Road mail for the set-up wizard's account"

GROUPS = [f"local.e2e.group{i:02d}" for i in range(25)] + ["local.e2e.big", "local.e2e.binaries"]
TLS_GROUPS = [f"local.tls.group{i}" for i in range(3)]
WRONG_HOST_GROUPS = [f"local.other.group{i}" for i in range(2)]
WRONG_HOST_ADDRESS = "127.0.0.2"
STALLING_ADDRESS = "127.0.0.3"
BIG_GROUP = "local.e2e.big"
DRAFT_SUBJECT = "A draft from the road"
THREAD_SIZE = 5
# What the second starts hand over: a mail link, and an article of the big group by
# its Message-ID (number 21: the first of thread 4, by Writer 0).
URL_RCPT = "linked@e2e.test"
URL_SUBJECT = "From a link"
URL_ARTICLE_ID = "a21.t4@e2e.test"
URL_ARTICLE_SUBJECT = "Topic 004"
URL_ARTICLE_AUTHOR = "Writer 0"
# The articles of the big group whose bodies are retrieved across a stopped server:
# each body's filing waits its turn (a quarter of a second by default), so a part of
# the group keeps the step short.
RETRIEVED = 100
BINARIES_GROUP = "local.e2e.binaries"
MAIL_USER = "mrose"
MAIL_PASSWORD = " tan staaf "  # blanks at both ends are part of it
MAIL_SUBJECTS = [f"Road mail {n}" for n in range(1, 4)]
PICTURE_SUBJECT = "Road picture"
# The floating window of the image previewer.
PREVIEW_TITLE = "Image Preview"
PAGE_LINK = "http://road.example.invalid/more.html"
PAGE_LINK_COLOUR = (255, 0, 255)  # no other part of the window is drawn in it
POST_GROUP = "local.e2e.group01"
# The queued messages carry scripts no 8-bit page holds together, and an emoji.
QUEUED_ARTICLE = "Road queued article \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u65e5\u672c\u8a9e \U0001f600"
QUEUED_MAIL = "Road queued mail \u041f\u0440\u0438\u0432\u0435\u0442 Pr\u00fcfung \u263a \U0001f389"
QUEUED_RCPT = "friend@example.org"
DRAFT_BODY = "A draft written on the road."
SENT_NOW_SUBJECT = "Road mail sent now"
SENT_LATER_SUBJECT = "Road mail sent later"
POSTED_SUBJECT = "Road article posted now"
COMPOSED_RCPT = "colleague@example.org"
SPELL_SUBJECT = "Road mail checked for spelling"
SPELL_RCPT = "speller@example.org"
# The address file 8p imports through File > Import Addresses..., and its one address.
IMPORTED_CSV_NAME = "road-addresses.csv"
IMPORTED_RCPT = "quillon.imported@example.net"
BAD_ADDRESS_SUBJECT = "Road mail with a name the book does not know"
BAD_ADDRESS_RCPT = "checked@example.org"
ATTACHED_SUBJECT = "Road mail with a file"
ATTACHED_NAME = "road-notes.txt"
ADVICE_REPORT_TITLE = "Persona and Folder Advice Explained"
CONTACT_LINK_SUBJECT = "Road mail to open a contact from"
CONTACT_LINK_NAME = "Road Colleague"
HTML_LINK_COLOUR = (0, 0, 255)  # a page's links where it names no colour
PERSONA_SUBJECT = "Road mail from a chosen persona"
# A locale and a persona made in the Options dialog; no mail of the road is sent from
# or to the persona's address.
E2E_LOCALE = "E2E"
E2E_PERSONA = "E2E Persona"
E2E_PERSONA_ADDRESS = "someone.else@e2e.invalid"
# The default folder properties' choice for pictures of HTML articles that the road
# changes (no later step reads HTML articles), and another one it only tries.
E2E_NEWS_PICTURES = "Fetch them for authors in the address book"
E2E_NEWS_PICTURES_CANCELLED = "Fetch them for authors in the address book or your own domains"
# The command names itself after the row: the draft is an article.
EDIT_OUTGOING = ("Edit Outgoing Article...", "Edit Outgoing Message...")
SMTP_USER = "roadsender"
SMTP_PASSWORD = "s3nd it"
PAGE_SUBJECT = "Road page"
# The mbox file of the import step: three messages whose X-Folder line names a folder
# the import makes.
IMPORT_FOLDER = "Road Import"
IMPORT_SUBJECTS = ["Imported one", "Imported two", "Imported three"]
# A file posted uuencoded in two articles whose subjects count no parts: two rows that
# only the user can join.
SPLIT_NAME = "split.bin"
SPLIT_SUBJECTS = ("Road split file, beginning", "Road split file, rest")
# An NZB file names the five-part post under a group of the server that has no folder:
# the import makes the folder.
NZB_GROUP = "local.e2e.group24"
NZB_SUBJECT = "Road binary from an NZB file"
# Mail that routing files: one from a contact of the address book, and junk like the
# mail the junk filter was trained on.
ROUTED_KNOWN_SUBJECT = "Road minutes from a colleague"
ROUTED_JUNK_SUBJECTS = ("Road casino jackpot winner", "Road casino jackpot winner again")
JUNK_WORDS = "casino jackpot winner lottery bonus prize claim jackpot casino"


def png_bytes(width, height):
    """A small true-colour PNG, as a sender's program would attach it."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    # Each row: filter byte 0, then red, green, blue per pixel.
    rows = b"".join(b"\0" + b"".join(bytes((x * 40 % 256, y * 60 % 256, 200)) for x in range(width))
                    for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def subject_of(message):
    """The decoded Subject of a message's text or bytes: RFC 2047 words read, raw 8-bit
    text (news may carry the subject so) read as UTF-8."""
    # Spooled articles are read as Latin-1: that gives their bytes back.
    data = message if isinstance(message, bytes) else message.encode("latin-1")
    head = re.split(rb"\r?\n\r?\n", data, maxsplit=1)[0]
    unfolded = re.sub(rb"\r?\n[ \t]", b" ", head)
    found = re.search(rb"(?im)^Subject:[ \t]*(.*?)\r?$", unfolded)
    if not found:
        return ""
    text = found.group(1).decode("utf-8", "replace").strip()
    return str(email.header.make_header(email.header.decode_header(text))) if "=?" in text else text


def cpu_seconds(pid):
    """The processor time a process has used so far (user and system)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return -1.0


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


class Road:
    def __init__(self, args):
        self.args = args
        self.root = dk.temp_root("pelbo-e2e-")
        self.shots = os.path.join(self.root, "shots")
        os.makedirs(self.shots)
        self.desk = dk.Desktop(os.path.join(self.root, "desktop"))
        self.program = os.path.abspath(args.program)
        self.proc = None
        self.start_cpu = -1.0
        self.unread_big = 1000
        self.big_rows = 1000  # the rows of the big group's list: its articles and what the program posted there
        self.rows_after_restart = []
        self.bodies_big = 0
        self.binaries_read = False
        self.app = None
        self.frame = None
        self.servers = []
        self.done = set()
        self.dovecot = None
        self.smtp = None
        self.unreachable = {}  # steps that cannot run on this machine, with the reason
        self.inbox_count = 0
        self.inbox_subjects = list(MAIL_SUBJECTS)
        self.mails_received = 0  # every message the Check Mail runs took from the mailbox
        self.opener = None  # the recording program the home names for the post's type
        self.menu_opened = 0.0  # when the last menu was clicked open
        self.last_click = (None, 0.0)  # where and when the last click went
        self.picture = png_bytes(7, 5)

    # ---- the program ------------------------------------------------------------

    def start_program(self):
        """Starts pelbo; the seconds from its start until the X server maps its main
        window, then waits for the window in the accessibility tree."""
        watcher = dk.MapWatcher(self.desk.env["DISPLAY"])
        try:
            started = time.monotonic()
            self.proc = self.desk.spawn([self.program], cwd=os.path.dirname(self.program),
                                        log=os.path.join(self.root, "pelbo.log"))
            mapped = watcher.wait_for("Pelbo", 30, alive=lambda: self.proc.poll() is None)
            self.start_cpu = cpu_seconds(self.proc.pid)
        finally:
            watcher.close()
        seconds = mapped - started

        def main_window():
            for app in self.desk.applications("pelbo"):
                frame = find(app, "frame", "Pelbo")
                if frame is not None and showing(frame):
                    return app, frame
            return None

        self.app, self.frame = wait_until("the main window in the accessibility tree", main_window, 30)
        trace(f"main window mapped after {seconds:.2f} s")
        return seconds

    def quit_program(self):
        self.menu("File", "Exit")
        try:
            self.proc.wait(UI_WAIT * 2)
        except Exception:
            raise StepFailed("pelbo did not end after File > Exit")
        if self.proc.returncode != 0:
            raise StepFailed(f"pelbo ended with status {self.proc.returncode} after File > Exit")
        self.proc = None

    # ---- what a person does -----------------------------------------------------

    def click(self, node):
        at = centre(node)
        # Two clicks at one place are two clicks, as a person's are: the second waits
        # out the toolkit's double-click time (a double click on a row opens it).
        if at == self.last_click[0]:
            early = self.last_click[1] + DOUBLE_CLICK_GAP - time.monotonic()
            if early > 0:
                time.sleep(early)
        trace(f"click {node.getRoleName()} {node.name!r} at {at}")
        self.desk.click_at(*at)
        self.last_click = (at, time.monotonic())

    def open_menu(self, node, opens, inside=False):
        """Clicks a menu of the menu bar open, or (inside) a submenu of an open menu,
        and waits until opens (one of its items, or a function finding it) shows; gives
        that item."""
        if inside:
            self.choose_item(node)
        else:
            self.click(node)
        find_item = opens if callable(opens) else lambda: opens if showing(opens) else None
        item = wait_until(f"an item of {node.name!r} on the screen", find_item, UI_WAIT)
        # The toolkit counts from the press, which the program had taken before it
        # showed the menu: from here the count is long enough under any load.
        self.menu_opened = time.monotonic()
        return item

    def choose_item(self, node):
        """Clicks an item of a menu open on the screen; not sooner than the toolkit
        takes the click as a choice."""
        early = self.menu_opened + MENU_PRESS_GAP - time.monotonic()
        if early > 0:
            time.sleep(early)
        self.click(node)

    def menu(self, top, item):
        """Opens the top menu, the submenus on the way to item, and clicks item, as a
        person does with the mouse."""
        bar = wait_until("the menu bar", lambda: find(self.frame, "menu bar", into_menus=False), UI_WAIT)
        menu = wait_until(f"the menu {top}", lambda: next((m for m in children(bar) if m.name == top), None), UI_WAIT)
        chain = self._menu_chain(menu, item)
        if not chain:
            raise StepFailed(f"the menu {top} has no item {item!r}")
        path = " > ".join(n.name for n in chain)
        for i, node in enumerate(chain[:-1]):
            wait_until(f"{node.name!r} on the screen", lambda: showing(node), UI_WAIT)
            self.open_menu(node, chain[i + 1], inside=i > 0)
        # An item's state is brought up to date when its menu opens.
        item = chain[-1]
        try:
            wait_until(f"{path} enabled", lambda: enabled(item), 2.0)
        except StepFailed:
            self.desk.key("Escape")
            raise StepFailed(f"{path} is disabled")
        if not self.scroll_into_view(chain[-2], item):
            self.choose_item(item)

    def scroll_into_view(self, menu, item):
        """A menu taller than the screen shows a part of its items, with scroll arrows
        over its edges that also cover items. Its item is reached as a person does with
        the keyboard: Home or End selects the first or last item (the menu scrolls to
        it), Down or Up moves over the items that can be chosen, Return chooses. True
        when the item was chosen so; a menu that fits the screen is left to the mouse."""
        items = children(menu)
        last = next((c for c in reversed(items) if showing(c)), None)
        if last is None or centre(last)[1] < SCREEN_HEIGHT - MENU_ARROW_CLEARANCE:
            return False
        at = next((i for i, c in enumerate(items) if c.name == item.name), None)
        if at is None:
            return False

        def choosable(nodes):
            return [c for c in nodes if c.getRoleName() in ("menu item", "check menu item", "menu") and enabled(c)]
        before, after = choosable(items[:at]), choosable(items[at + 1:])
        early = self.menu_opened + MENU_PRESS_GAP - time.monotonic()
        if early > 0:
            time.sleep(early)
        if len(before) <= len(after):
            self.desk.key("Home")
            steps, key = before, "Down"
        else:
            self.desk.key("End")
            steps, key = after, "Up"
        time.sleep(0.3)
        for _ in steps:
            self.desk.key(key)
            time.sleep(0.1)
        time.sleep(0.3)
        self.desk.key("Return")
        return True

    def _menu_chain(self, menu, name):
        """The menus from menu down to its item called name (menu first), or None."""
        for child in children(menu):
            try:
                if child.name == name and child.getRoleName() in ("menu item", "check menu item", "menu"):
                    return [menu, child]
                if child.getRoleName() == "menu":
                    below = self._menu_chain(child, name)
                    if below:
                        return [menu] + below
            except Exception:
                continue
        return None

    def window(self, title, timeout=UI_WAIT):
        """A top-level window of the program (dialogs too) showing with this title."""
        def look():
            for app in self.desk.applications("pelbo"):
                for win in children(app):
                    if win.name == title and showing(win):
                        return win
            return None
        return wait_until(f"the window {title!r}", look, timeout)

    def gone(self, title, timeout=UI_WAIT):
        def closed():
            for app in self.desk.applications("pelbo"):
                for win in children(app):
                    if win.name == title and showing(win):
                        return False
            return True
        wait_until(f"the window {title!r} to close", closed, timeout)

    def button(self, win, name):
        node = wait_until(f"the button {name!r}", lambda: find(win, "push button", name, showing), UI_WAIT)
        wait_until(f"the button {name!r} enabled", lambda: enabled(node), UI_WAIT)
        self.click(node)

    def showing_menu_item(self, name):
        """A menu item called name on the screen (in an open menu), or None."""
        for app in self.desk.applications("pelbo"):
            for win in children(app):
                item = find(win, "menu item", name, showing, into_menus=True)
                if item is not None:
                    return item
        return None

    def popup_item(self, name):
        self.click(wait_until(f"the menu item {name!r}", lambda: self.showing_menu_item(name), UI_WAIT))

    def button_menu(self, win, button, item):
        """Clicks a button that pops a menu up, then the menu's item."""
        self.pop_up_and_choose(lambda: self.button(win, button), item, f"the button {button!r}")

    def pop_up_and_choose(self, pop_up, item, what):
        """Pops a menu or a choice's list up and clicks its item. GTK drops a pop-up
        whose pointer grab comes while the window manager still holds the pointer
        from the click: a person clicks again, and so does the road."""
        for _ in range(3):
            pop_up()
            try:
                found = wait_until(f"the menu item {item!r}", lambda: self.showing_menu_item(item), 3.0)
            except StepFailed:
                continue
            self.click(found)
            return
        raise StepFailed(f"{what} did not open its list with {item!r}")

    def fill(self, field, text):
        """Clicks into a text field, selects what it holds and types text over it."""
        self.click(field)
        self.desk.key("ctrl+a")
        self.desk.type_text(text)
        wait_until(f"the field to read {text!r}", lambda: dk.text_of(field) == text, UI_WAIT)

    def field_after(self, win, label):
        """The text field that follows the label (or check box) named label."""
        def look():
            nodes = [n for n in dk.walk(win) if showing(n)]
            for i, node in enumerate(nodes):
                if node.name == label and node.getRoleName() in ("label", "check box"):
                    for later in nodes[i + 1:]:
                        if later.getRoleName() in ("text", "password text"):
                            return later
            return None
        return wait_until(f"a field after {label!r}", look, UI_WAIT)

    def check(self, win, name, on=True):
        box = wait_until(f"the check box {name!r}", lambda: find(win, "check box", name, showing), UI_WAIT)
        if dk.checked(box) != on:
            self.click(box)
            wait_until(f"{name!r} {'ticked' if on else 'cleared'}", lambda: dk.checked(box) == on, UI_WAIT)

    # ---- the steps --------------------------------------------------------------

    def step1_fresh_start(self):
        """Fresh start: the main window with menu bar, toolbar and status bar in 3 s."""
        seconds = self.start_program()
        bar = wait_until("the menu bar", lambda: find(self.frame, "menu bar", pred=showing, into_menus=False), UI_WAIT)
        menus = [m.name for m in children(bar)]
        for wanted in ("File", "Action", "Options", "Help"):
            if wanted not in menus:
                raise StepFailed(f"the menu bar has no {wanted} menu: {menus}")
        tools = wait_until("the toolbar", lambda: find(self.frame, "tool bar", pred=showing), UI_WAIT)
        if len(find_all(tools, pred=lambda n: n.getRoleName() in ("push button", "toggle button"))) < 10:
            raise StepFailed("the toolbar has fewer than ten buttons")
        status = wait_until("the status bar with its text", lambda: self.status_text(), UI_WAIT)
        busy = f"{self.start_cpu:.2f} s of processor time, load average {load_average()}"
        if seconds > START_LIMIT:
            raise StepFailed(f"the main window took {seconds:.1f} s to show (at most {START_LIMIT:.0f} s; {busy})")
        # Nothing is set up yet: the set-up wizard comes up in front of the main window.
        # The road sets things up through the menus instead: Escape, and Yes to start
        # anyway.
        wizard, front = self.setup_wizard_in_front()
        self.desk.key("Escape")
        self.answer(self.question(SETUP_CANCEL_QUESTION), ["Yes"])
        self.gone(SETUP_TITLE)
        return (f"main window in {seconds:.2f} s ({busy}), status bar {status!r}, the set-up wizard in front "
                f"{front:.2f} s later, skipped with Escape")

    def setup_wizard_in_front(self):
        """The set-up wizard is the active window (the one that takes the keys) within
        START_LIMIT seconds of the main window; gives it and the seconds it took."""
        import pyatspi
        started = time.monotonic()

        def active():
            for app in self.desk.applications("pelbo"):
                for win in children(app):
                    if win.name == SETUP_TITLE and showing(win) and win.getState().contains(pyatspi.STATE_ACTIVE):
                        return win
            return None
        try:
            wizard = wait_until("the set-up wizard as the active window", active, START_LIMIT)
        except StepFailed as failure:
            raise StepFailed(f"{failure}; the windows that show: "
                             + ", ".join(f"{w.name!r}{' (active)' if w.getState().contains(pyatspi.STATE_ACTIVE) else ''}"
                                         for app in self.desk.applications("pelbo") for w in children(app)
                                         if showing(w)))
        return wizard, time.monotonic() - started

    def setup_wizard_showing(self):
        for app in self.desk.applications("pelbo"):
            for win in children(app):
                if win.name == SETUP_TITLE and showing(win):
                    return True
        return False

    def status_text(self):
        """What the status bar shows (its fields' texts), or None when it does not show."""
        bar = find(self.frame, "status bar", pred=showing)
        return bar.name if bar is not None else None

    def step10_setup_wizard(self):
        """A fresh data directory again: the set-up wizard in front, Return starts it;
        news and mail, each server typed as "127.0.0.1:PORT"; the group list arrives
        with no error window, Check Mail fetches a mail from the mailbox, and a mail
        sent with Send Now reaches the SMTP server."""
        if self.proc is not None:
            self.quit_program()
        saved = {k: self.desk.env[k] for k in ("XDG_DATA_HOME", "XDG_CONFIG_HOME")}
        for key in saved:
            self.desk.env[key] = saved[key] + "-second"
        try:
            self.start_program()
            wizard, front = self.setup_wizard_in_front()
            # The wizard takes the keys: Return is its Next button.
            self.desk.key("Return")
            self.check(wizard, "Read and post to newsgroups")
            self.click(wait_until("Send and receive e-mail", lambda: find(
                wizard, "radio button", "Send and receive e-mail", showing), UI_WAIT))
            self.button(wizard, "Next >")
            news = f"127.0.0.1:{self.plain.port}"
            self.fill(self.field_after(wizard, "News server:"), news)
            self.button(wizard, "Next >")
            pop = f"127.0.0.1:{self.dovecot.port}"
            self.fill(self.field_after(wizard, "POP3 server:"), pop)
            self.fill(self.field_after(wizard, "User name:"), MAIL_USER)
            self.click(self.field_after(wizard, "Password:"))
            self.desk.type_text(MAIL_PASSWORD)
            self.button(wizard, "Next >")
            smtp = f"127.0.0.1:{self.smtp.port}"
            self.fill(self.field_after(wizard, "SMTP server:"), smtp)
            self.choose(wizard, "Encryption:", "STARTTLS, required")
            self.click(wait_until("the SMTP log-in choice", lambda: find(
                wizard, "radio button", "User name and password (AUTH LOGIN)", showing), UI_WAIT))
            self.fill(self.field_after(wizard, "User name:"), SMTP_USER)
            self.click(self.field_after(wizard, "Password:"))
            self.desk.type_text(SMTP_PASSWORD)
            self.button(wizard, "Next >")
            self.fill(self.field_after(wizard, "E-mail address:"), f"{MAIL_USER}@example.org")
            self.button(wizard, "Next >")
            wait_until("the e-mail links page", lambda: find(wizard, "label", pred=lambda n: showing(n)
                                                             and n.name.startswith("Pelbo can open the e-mail")), UI_WAIT)
            self.button(wizard, "Next >")
            fetch = wait_until("the group list choice", lambda: find(
                wizard, "radio button", "Fetch the group list when the wizard ends", showing), UI_WAIT)
            if not dk.checked(fetch):
                self.click(fetch)
            self.button(wizard, "Next >")
            self.check(wizard, "Check for new versions", False)
            self.button(wizard, "Next >")
            said = wait_until("the finish page's text", lambda: find(
                wizard, "label", pred=lambda n: showing(n) and n.name.startswith("When the wizard closes")), UI_WAIT)
            said = " ".join(said.name.split()).split(",")[0]
            self.button(wizard, "Finish")
            notice = self.window("Getting the Group List")
            self.button(notice, "OK")
            self.groupdir = self.window("Newsgroups")
            wanted = f"{len(GROUPS)} groups"
            wait_until(f"the group directory to say {wanted!r}",
                       lambda: find(self.groupdir, "label", wanted, showing), TASK_WAIT)
            for app in self.desk.applications("pelbo"):
                for win in children(app):
                    if win.name == "Task Error" and showing(win):
                        raise StepFailed("a task error window shows after the group list arrived")
            self.button(self.groupdir, "Close")
            self.gone("Newsgroups")
            # The POP3 server of the wizard's account.
            self.dovecot.deliver("setup", SETUP_MAIL_SUBJECT, "A mail for the account the wizard made.")
            sessions = self.dovecot.sessions()
            waiting = len(self.dovecot.messages())
            self.menu("Action", "Check Mail")
            wait_until("the POP3 session to end with the mailbox emptied",
                       lambda: self.dovecot.sessions() > sessions and not self.dovecot.messages(), TASK_WAIT)
            self.answer_mail_alert()
            wait_until(f"the {waiting} mails of the mailbox in the Inbox",
                       lambda: self.folder_row("Inbox") == f"Inbox ({waiting})", TASK_WAIT)
            # The SMTP server of the wizard's account.
            subject = self.write_mail(SETUP_MAIL_SUBJECT, "Sent through the server the wizard set up.")
            self.button(self.frame, "Send Now")
            self.dismiss_tip("Send Now puts the message")
            self.answer(self.question(f"{COMPOSED_RCPT} is not in your address book. Add it as a new contact?"),
                        ("No",))
            wait_until("the composition window to close", lambda: not showing(subject), UI_WAIT)
            try:
                wait_until("the mail at the SMTP server", lambda: self.mails_to_server(SETUP_MAIL_SUBJECT), TASK_WAIT)
            except StepFailed as failure:
                raise StepFailed(f"{failure}: SMTP server: {self.smtp.log()[-600:]!r}")
            self.quit_program()
        finally:
            self.desk.env.update(saved)
        return (f"the wizard in front {front:.2f} s after the main window; news {news}, POP3 {pop} and SMTP {smtp} "
                f"typed into it reached the servers; the finish page: {said!r}; {wanted}")

    def step2_add_server(self):
        """Options > Servers... > Add... > News Server...: host; Advanced...: custom
        port; OK; the offer to fetch the group list accepted."""
        self.add_server("127.0.0.1", self.plain.port, ssl=False)
        return f"news server 127.0.0.1:{self.plain.port} added"

    def question(self, text_start, timeout=UI_WAIT):
        """A message box of the program whose text starts with text_start."""
        def look():
            for app in self.desk.applications("pelbo"):
                for win in children(app):
                    if not showing(win):
                        continue
                    for label in find_all(win, "label"):
                        # Long texts are wrapped onto lines.
                        if " ".join(label.name.split()).startswith(text_start):
                            return win
            return None
        return wait_until(f"the question {text_start!r}", look, timeout)

    def close_unsaved(self, field):
        """Closes the composition window holding the field without keeping its message:
        the question it may ask (naming the window by its title) is answered No."""
        self.button(self.frame, "Close")
        try:
            self.answer(self.question('The message "', 3.0), ("No",))
        except StepFailed:
            pass
        wait_until("the composition window to close", lambda: not showing(field), UI_WAIT)

    def answer(self, win, names):
        for name in names:
            node = find(win, "push button", name, showing)
            if node is not None:
                self.click(node)
                return
        raise StepFailed(f"the message box has none of the buttons {names}")

    def step2b_group_list(self):
        """The group list the offer fetched arrives: the group directory window
        (opened from the menu) counts as many groups as the server's LIST gives."""
        self.open_group_directory()
        wanted = f"{len(GROUPS)} groups"
        wait_until(f"the group directory to say {wanted!r}",
                   lambda: find(self.groupdir, "label", wanted, showing), TASK_WAIT)
        return wanted

    def open_group_directory(self):
        self.menu("Action", "Browse Newsgroups...")
        self.groupdir = self.window("Newsgroups")
        return self.groupdir

    def list_rows(self, win, pred=None):
        """The rows a list of the program shows (its accessible description: a count
        line, then one line a row, replies indented two spaces a level)."""
        lists = find_all(win, "list", pred=lambda n: showing(n) and (pred is None or pred(n)))
        out = []
        for node in lists:
            lines = (node.description or "").split("\n")
            if lines and lines[0].endswith(" rows"):
                out.append((node, int(lines[0].split()[0]), [line for line in lines[1:] if line]))
        return out

    def folder_pane_rows(self):
        """The folder pane's rows (the list that shows the Inbox)."""
        for node, count, rows in self.list_rows(self.frame):
            if any(row.strip() == "Inbox" or row.strip().startswith("Inbox (") for row in rows):
                return node, rows
        return None

    def step3_subscribe(self):
        """In the group directory window: search for a group, click it, Subscribe,
        OK; twice. Both groups appear in the folder pane."""
        win = self.groupdir
        for group in (BIG_GROUP, BINARIES_GROUP):
            self.fill(self.field_after(win, "Search for:"), group.rsplit(".", 1)[1])
            self.button(win, "Search")

            def found():
                lists = self.list_rows(win)
                return (find(win, "label", "1 group matches", showing) and lists and lists[0][1] == 1
                        and lists[0][2][0].startswith(group + " ") and lists[0])
            grouplist = wait_until(f"the search to find {group} alone", found, UI_WAIT)
            self.click(grouplist[0])
            self.button(win, "Subscribe")
            dialog = self.window("Subscribe to Newsgroup")
            field = self.field_after(dialog, "Folder name:")
            if dk.text_of(field) != group:
                raise StepFailed(f"the folder for {group} would be named {dk.text_of(field)!r}")
            self.button(dialog, "OK")
            self.gone("Subscribe to Newsgroup")
            # Each subscription brings a tip until it is told not to show again.
            self.answer(self.question("You can also subscribe by dragging"), ("OK",))
        wanted = {BIG_GROUP, BINARIES_GROUP}

        def subscribed():
            found = self.folder_pane_rows()
            return found and wanted <= {row.strip().split(" (")[0] for row in found[1]}
        wait_until("both groups in the folder pane", subscribed, TASK_WAIT)
        self.button(win, "Close")
        self.gone("Newsgroups")
        return "folders " + ", ".join(sorted(wanted))

    def select_folder(self, name):
        """Clicks into the folder pane and walks down with the arrow keys to the folder,
        reading the current row as it goes."""
        pane, rows = wait_until("the folder pane", self.folder_pane_rows, UI_WAIT)
        target = next((i for i, r in enumerate(rows) if r.strip().split(" (")[0] == name), None)
        if target is None:
            raise StepFailed(f"no folder {name} in the folder pane: {rows}")
        self.click(pane)
        self.desk.key("Home")
        for _ in range(target):
            self.desk.key("Down")
        wait_until(f"the folder {name} to be the current row",
                   lambda: pane.name.strip().split(" (")[0] == name, UI_WAIT)
        return pane

    def choose_message(self, folder, subject, where=None):
        """Selects the folder, then walks the message list with the arrow keys to the row
        with that subject; gives the list."""
        self.select_folder(folder)

        def listed():
            found = self.message_list()
            if not found:
                return None
            at = next((i for i, r in enumerate(found[2]) if r.split(" | ")[0].strip() == subject), None)
            return (found[0], at, found[2]) if at is not None else None
        node, target, rows = wait_until(f"the row {subject!r} in {where or folder}", listed, UI_WAIT)
        self.click(node)
        self.walk_to_row(node, target, rows)
        wait_until(f"{subject!r} to be the current row", lambda: subject in node.name, UI_WAIT)
        return node

    def message_list(self):
        """The message list: the list pane that is not the folder pane."""
        folder = self.folder_pane_rows()
        for node, count, rows in self.list_rows(self.frame):
            if folder is None or node != folder[0]:
                return node, count, rows
        return None

    def step4_headers(self):
        """Group > Get New Headers on the big group: the message list shows all 1,000
        rows, each reply under the article it answers; the status bar shows the task."""
        self.select_folder(BIG_GROUP)
        seen = set()
        self.menu("Group", "Get New Headers")

        threads = len(self.big_articles) // THREAD_SIZE

        def arrived():
            text = self.status_text()
            if text:
                seen.add(text)
            found = self.message_list()
            return found if found and found[1] >= threads and text and f"{BIG_GROUP}: 1000 new" in text else None
        node, count, rows = wait_until("the headers in the message list and the task's end in the status bar",
                                       arrived, TASK_WAIT)
        # The threads come collapsed: Shift+Right opens them all.
        self.click(node)
        self.desk.key("shift+Right")
        node, count, rows = wait_until("the message list to show 1,000 rows",
                                       lambda: next((m for m in [self.message_list()] if m and m[1] == 1000), None),
                                       UI_WAIT)
        self.check_threads(rows)
        task = [t for t in seen if BIG_GROUP in t]
        return f"{count} rows in {threads} threads; the status bar said {task}"

    def message_header(self, subject):
        """The message pane's header strip when it names a message with the subject."""
        return find(self.frame, "header", pred=lambda n: (n.name or "").startswith(subject + " | "))

    def step4b_show_article(self):
        """Going down the message list to a reply shows that message in the message
        pane: its header strip names the row's subject and author."""
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("ctrl+Home")
        wait_until("the first article current", lambda: node.name.startswith("Topic 000 |"), UI_WAIT)
        self.desk.key("Down")
        wait_until("the reply current", lambda: node.name.startswith("  Re: Topic 000 |"), UI_WAIT)
        subject, author = [field.strip() for field in node.name.split(" | ")[:2]]
        header = wait_until(f"the message pane's header strip to name {subject!r}",
                            lambda: self.message_header(subject), UI_WAIT)
        fields = [field.strip() for field in header.name.split(" | ")]
        if fields[:2] != [subject, author]:
            raise StepFailed(f"the header strip shows {header.name!r} for the row {node.name!r}")
        return f"the header strip shows {header.name!r}"

    def viewer_box(self, header):
        """The screen rectangle (x, y, width, height) of the message pane's text below
        its header strip (the pane that holds the strip reaches further down than the
        strip)."""
        import pyatspi
        strip = header.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        pane = header.parent
        while pane is not None:
            box = pane.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if box.y + box.height > strip.y + strip.height + 20:
                break
            pane = pane.parent
        if pane is None:
            raise StepFailed("nothing of the message pane shows below its header strip")
        top = strip.y + strip.height
        return strip.x, top, strip.width, box.y + box.height - top

    def article_viewer(self, header):
        """Clicks into the message pane's text below its header strip."""
        x, y, width, height = self.viewer_box(header)
        self.desk.click_at(x + width // 2, y + height // 2)

    def ink_bands(self, box):
        """The bands of screen rows in the box that hold anything but the box's
        background colour (the most common one), top to bottom as (first, last)."""
        width, height, rgb = self.desk.grab(*box)
        stride = width * 3
        counts = {}
        for at in range(0, len(rgb), 3 * 11):
            pixel = rgb[at:at + 3]
            counts[pixel] = counts.get(pixel, 0) + 1
        blank = max(counts, key=counts.get) * width
        bands, start = [], None
        for row in range(height):
            inked = rgb[row * stride:(row + 1) * stride] != blank
            if inked and start is None:
                start = row
            elif not inked and start is not None:
                bands.append((start, row - 1))
                start = None
        if start is not None:
            bands.append((start, height - 1))
        return bands

    def check_text_drawn(self, header):
        """The message pane draws every line of its text, down to the body below the
        header block: its lines are read through the clipboard (Select All, Copy),
        then the pane's pixels must show a band of ink for each (the caret may join
        two)."""
        self.article_viewer(header)
        self.menu("Edit", "Select All")
        self.menu("Edit", "Copy")
        text = wait_until("the message's text on the clipboard",
                          lambda: (self.desk.clipboard() or "").strip() and self.desk.clipboard(), UI_WAIT)
        lines = [line for line in text.splitlines() if line.strip()]
        # A click puts the caret back and ends the selection, whose colour would join the lines.
        self.article_viewer(header)
        x, y, width, height = self.viewer_box(header)
        # Inside the pane's edges, left of where a scroll bar would be.
        box = (x + 4, y + 4, width * 2 // 3, height - 8)
        bands = []

        def drawn():
            bands[:] = self.ink_bands(box)
            return len(bands) >= len(lines) - 1
        try:
            wait_until(f"{len(lines)} lines drawn", drawn, UI_WAIT)
        except StepFailed:
            raise StepFailed(f"the message pane draws {len(bands)} bands of text for the {len(lines)} lines "
                             f"{lines}: {bands}")
        return len(bands), lines

    def find_dialog(self):
        """The find dialog, known by its field's label (a second one opened may not
        yet name its title in the accessibility tree)."""
        def look():
            for app in self.desk.applications("pelbo"):
                for win in children(app):
                    if showing(win) and find(win, "label", "Find what:", showing):
                        return win
            return None
        return wait_until("the find dialog", look, UI_WAIT)

    def not_found_box(self, text, timeout=UI_WAIT):
        return self.question(f'The text "{text}" was not found.', timeout)

    def step4c_copy_and_find(self):
        """In the message pane of step 4b: Edit > Select All and Edit > Copy put the
        article's text on the clipboard; Ctrl+F finds a word of it (the dialog closes,
        no message box)."""
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        subject = node.name.split(" | ")[0].strip()
        header = wait_until("the message pane's header strip", lambda: self.message_header(subject), UI_WAIT)
        # The reply of step 4b is the big group's second article; only its headers have
        # been fetched, so the pane shows those lines of it.
        lines = ["Subject: Re: Topic 000", "From: Writer 2 <writer2@e2e.test>", "Message-ID: <a2.t0@e2e.test>"]
        self.article_viewer(header)
        self.menu("Edit", "Select All")
        self.menu("Edit", "Copy")

        def copied_text():
            text = self.desk.clipboard()
            return text if text and all(line in text.splitlines() for line in lines) else None
        copied = wait_until(f"the article's lines {lines} on the clipboard", copied_text, UI_WAIT)

        word = "Writer"
        self.article_viewer(header)
        self.desk.key("ctrl+f")
        self.find_dialog()
        self.desk.type_text(word)
        self.desk.key("Return")
        # The dialog closes on a find; not found, a message box (titled like it) would
        # keep it open.
        self.gone("Find")
        # The hit is left selected in the pane, which has the keyboard again.
        self.desk.key("ctrl+c")
        wait_until(f"the found {word!r} alone on the clipboard", lambda: self.desk.clipboard() == word, UI_WAIT)
        return f"copied {len(copied.splitlines())} lines; found {word!r}"

    def step4d_find_missing(self):
        """Ctrl+F in the message pane for a text that is not in the article: a message
        box names the text; Enter closes it, Escape the dialog."""
        missing = "zebra crossing"
        self.desk.key("ctrl+f")
        self.find_dialog()
        self.desk.key("ctrl+a")
        self.desk.type_text(missing)
        self.desk.key("Return")
        self.not_found_box(missing)
        self.desk.key("Return")

        def box_closed():
            try:
                self.not_found_box(missing, timeout=0)
            except StepFailed:
                return True
            return False
        wait_until("the not-found box to close", box_closed, UI_WAIT)
        # The dialog stays for another try; Escape cancels it.
        finder = self.find_dialog()
        self.desk.key("Escape")
        wait_until("the find dialog to close", lambda: not showing(finder), UI_WAIT)
        return f"{missing!r} not found"

    def step4e_page_setup_and_print(self):
        """File > Page Setup... sets the left margin, OK stores it in PELBO.INI; then three
        rows of the big group whose bodies are stored (the retrieval of step 7 fetched
        them) are printed: File > Print..., the print dialog's "Print to File" as PDF.
        The PDF's text shows "Page 1" and the three subjects."""
        self.menu("File", "Page Setup...")
        dialog = self.window("Page Setup")
        metric = wait_until("the margin units", lambda: find(dialog, "label", "Margins in millimetres:", showing) or
                            find(dialog, "label", "Margins in inches:", showing), UI_WAIT).name.find("milli") >= 0
        # 1.25 inches either way: 125 hundredths of an inch are stored.
        self.fill(self.field_after(dialog, "Left:"), "31.75" if metric else "1.25")
        self.button(dialog, "OK")
        self.gone("Page Setup")
        ini = self.ini_bytes().decode("latin-1")
        if "LeftMargin=125\r\n" not in ini:
            lines = [line for line in ini.splitlines() if line.startswith("LeftMargin")]
            raise StepFailed(f"after OK PELBO.INI holds {lines or 'no LeftMargin'}, not 125")

        self.select_folder(BIG_GROUP)
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("ctrl+Home")
        self.desk.key("shift+Down", "shift+Down")
        subjects = []

        def selected():
            found = self.message_list()
            if not found:
                return None
            names = [r for r in found[2][:3]]
            return names if all(r.endswith(", body") for r in names) else None
        firsts = wait_until("the first three rows with their bodies", selected, UI_WAIT)
        subjects = [r.split(" | ")[0].strip() for r in firsts]
        self.menu("File", "Print...")
        printing = self.window("Print")
        target = wait_until('the printer "Print to File"', lambda: find(printing, "table cell", "Print to File", showing),
                            UI_WAIT)
        self.click(target)
        # The file's button opens the toolkit's file chooser, where the whole path is typed.
        path = os.path.join(self.desk.env["HOME"], "road-print.pdf")
        chooser_button = wait_until("the print file's button", lambda: next(
            (n for n in dk.walk(printing) if showing(n) and n.getRoleName() == "push button" and
             n.name.endswith(".pdf")), None), UI_WAIT)
        self.click(chooser_button)
        chooser = self.window("Select a filename")
        name = wait_until("the file name field", lambda: find(chooser, "text", pred=showing), UI_WAIT)
        name.queryEditableText().setTextContents(path)
        wait_until(f"the name field to read {path!r}", lambda: dk.text_of(name) == path, UI_WAIT)
        self.desk.key("Return")
        self.gone("Select a filename")
        wait_until("the print file's button to name the file",
                   lambda: chooser_button.name.endswith("road-print.pdf"), UI_WAIT)
        pdf_format = wait_until("the output format PDF", lambda: find(printing, "radio button", "PDF", showing),
                                UI_WAIT)
        if not dk.checked(pdf_format):
            self.click(pdf_format)
        self.button(printing, "Print")
        self.gone("Print", TASK_WAIT)
        wait_until(f"{path} written", lambda: os.path.exists(path) and os.path.getsize(path) > 0, TASK_WAIT)
        text = wait_until("the PDF's text", lambda: subprocess.run(["pdftotext", "-layout", path, "-"],
                                                                   capture_output=True, text=True).stdout, UI_WAIT)
        missing = [s for s in ["Page 1"] + subjects if s not in text]
        if missing:
            raise StepFailed(f"the printed PDF lacks {missing}:\n{text[:2000]}")
        # Printed at a readable size: the page number's letters are some points high.
        boxes = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, text=True).stdout
        word = re.search(r'yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">Page<', boxes)
        if not word or float(word.group(2)) - float(word.group(1)) < 6:
            raise StepFailed(f"the page number is printed {word and word.group(0)!r}: smaller than 6 points")
        return f"the left margin is stored; {path} shows Page 1 and {subjects}"

    def step7b_mark_read(self):
        """Message > Mark Read on the first article of the big group and its key
        (Ctrl+Shift+R) on the next: both show read, and the folder pane counts two
        unread fewer. (A body retrieved makes its article unread again, so this comes
        after the retrieval of the bodies.)"""
        self.select_folder(BIG_GROUP)
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("shift+Right")
        self.desk.key("ctrl+Home")
        wait_until("the first article current", lambda: node.name.startswith("Topic 000 |"), UI_WAIT)
        self.menu("Message", "Mark Read")
        wait_until("the first article read", lambda: "| read, " in node.name, UI_WAIT)
        self.desk.key("Down")
        wait_until("the reply current", lambda: node.name.startswith("  Re: Topic 000 |"), UI_WAIT)
        self.desk.key("ctrl+shift+r")
        wait_until("the reply read", lambda: "| read, " in node.name, UI_WAIT)
        self.unread_big -= 2
        wanted = f"{BIG_GROUP} ({self.unread_big})"
        wait_until(f"the folder pane to show {wanted}", lambda: self.folder_row(BIG_GROUP) == wanted, UI_WAIT)
        read = [r for r in self.message_list()[2] if "| read, " in r]
        if len(read) != 2:
            raise StepFailed(f"{len(read)} rows read instead of two: {read[:5]}")
        # The keyboard's context-menu key opens the message list's menu.
        self.desk.key("shift+F10")
        item = wait_until("the message list's context menu", lambda: self.showing_menu_item("Mark Unread"), UI_WAIT)
        self.desk.key("Escape")
        wait_until("the context menu to close", lambda: not showing(item), UI_WAIT)
        # Group > Mark All Read on the binaries folder, chosen in the folder pane.
        if wait_until("the binaries folder's unread count", lambda: self.folder_row(BINARIES_GROUP), UI_WAIT) \
                == BINARIES_GROUP:
            raise StepFailed(f"{BINARIES_GROUP} shows no unread article before Mark All Read")
        self.select_folder(BINARIES_GROUP)
        self.menu("Group", "Mark All Read")
        self.answer(self.question("Mark every message of the chosen folders as read?"), ("Yes",))
        wait_until(f"the folder pane to show {BINARIES_GROUP} without unread",
                   lambda: self.folder_row(BINARIES_GROUP) == BINARIES_GROUP, UI_WAIT)
        self.binaries_read = True
        return f"two articles read by menu and key; the folder pane shows {wanted}; {BINARIES_GROUP} all read"

    def check_threads(self, rows):
        """Each row indented one level deeper than the article its References name last,
        and right under that article's thread: replies sit under what they answer."""
        stack = []  # the subjects' topic numbers along the current thread, by depth
        roots = 0
        for row in rows:
            text = row.split(" | ")[0]
            depth = (len(text) - len(text.lstrip(" "))) // 2
            subject = text.strip()
            topic = subject.removeprefix("Re: ").removeprefix("Topic ")
            if depth == 0:
                roots += 1
                if subject.startswith("Re:"):
                    raise StepFailed(f"the reply {subject!r} shows as the start of a thread")
            elif depth > len(stack) or stack[depth - 1] != topic:
                raise StepFailed(f"the reply {subject!r} is not under its thread (row {row!r})")
            stack = stack[:depth] + [topic]
        threads = len(self.big_articles) // THREAD_SIZE
        if roots != threads:
            raise StepFailed(f"{roots} threads shown, the server's References make {threads}")

    def get_headers(self, folder, rows_wanted):
        """Selects the folder and runs Group > Get New Headers; waits for the rows."""
        self.select_folder(folder)
        self.menu("Group", "Get New Headers")
        return wait_until(f"{rows_wanted} rows in the message list of {folder}",
                          lambda: next((m for m in [self.message_list()] if m and m[1] == rows_wanted), None),
                          TASK_WAIT)

    def step5_save_attachment(self):
        """The five-part yEnc post shows as one row; Message > Mark for Retrieval marks
        it, and Message > Save Attachments To... into the download folder retrieves its
        bodies and saves the decoded file, byte-equal to the one posted."""
        node, count, rows = self.get_headers(BINARIES_GROUP, 1)
        if "Road binary" not in rows[0]:
            raise StepFailed(f"the post shows as {rows[0]!r}")
        self.click(node)
        self.desk.key("Home")
        wait_until("the post to be the current row", lambda: "Road binary" in node.name, UI_WAIT)
        self.menu("Message", "Mark for Retrieval")
        # Marking reads on; past the folder's last unread article it would leave the
        # folder for the next one with unread articles (the big group, the Inbox) after
        # asking whether to mark it read: Cancel stays.
        self.answer(self.question("Mark every message of the folder as read?"), ("Cancel",))
        wait_until("the post marked for retrieval", lambda: node.name.endswith(", marked for retrieval"), UI_WAIT)
        target = self.save_attachments_into("Downloads", "road.bin", self.binary, "the posted file", TASK_WAIT)
        wait_until("the post's body stored", lambda: node.name.endswith(", body"), TASK_WAIT)
        return f"{len(self.binary)} bytes decoded from five parts into {target}"

    def step5b_launch_attachment(self):
        """Message > Launch Attachments on the stored post: the question asked before
        opening a kind of file that can run code is answered Yes, and the program the
        home names for the file's type gets the decoded file, byte-equal to the one
        posted."""
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("Home")
        wait_until("the post to be the current row", lambda: "Road binary" in node.name, UI_WAIT)
        self.menu("Message", "Launch Attachments")
        self.answer(self.question("Opening an attachment can run"), ("Yes",))
        received = self.opener + ".file"

        def opened():
            if not os.path.exists(received):
                return False
            with open(received, "rb") as f:
                return f.read() == self.binary
        wait_until(f"{self.opener} to get the decoded file", opened, TASK_WAIT)
        with open(self.opener + ".args") as f:
            args = f.read().splitlines()
        # An opened message is read; the steps after this one want the post unread.
        wait_until("the opened post read", lambda: "| read, " in node.name, UI_WAIT)
        self.menu("Message", "Mark Unread")
        wait_until("the post unread again", lambda: "| read, " not in node.name, UI_WAIT)
        return f"{os.path.basename(self.opener)} got {args} ({len(self.binary)} bytes)"

    def step5d_copy_attachment(self):
        """In the message pane showing the stored post, the user selects its attachment
        line and chooses Edit > Copy: another program reading the clipboard's
        "text/uri-list" gets the post's file, byte-equal to the one posted: decoded
        from the message into a file of its own, and (saved in step 5) the saved file."""
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("Home")
        wait_until("the post to be the current row", lambda: "Road binary" in node.name, UI_WAIT)
        subject = node.name.split(" | ")[0].strip()
        header = wait_until("the message pane's header strip", lambda: self.message_header(subject), UI_WAIT)
        # The attachment line is the text's last: from the end, Shift+Up reaches the end
        # of the line above it and Shift+Right the attachment line's start.
        self.article_viewer(header)
        self.desk.key("ctrl+End")
        self.desk.key("shift+Up")
        self.desk.key("shift+Right")
        self.menu("Edit", "Copy")
        downloads = os.path.join(self.desk.env["HOME"], "Downloads")

        def listed():
            data = self.desk.clipboard_target("text/uri-list")
            if not data:
                return None
            lines = [line for line in data.decode("utf-8", "replace").splitlines() if line]
            return lines if lines and all(line.startswith("file:///") for line in lines) else None
        lines = wait_until("files in the clipboard's text/uri-list", listed, UI_WAIT)
        paths = [urllib.parse.unquote(line[len("file://"):]) for line in lines]
        decoded = [path for path in paths if not path.startswith(downloads + os.sep)]
        if len(decoded) != 1:
            raise StepFailed(f"the clipboard lists {paths}: not one file decoded from the message")
        for path in paths:
            with open(path, "rb") as f:
                if f.read() != self.binary:
                    raise StepFailed(f"{path} is not the posted file")
        if "| read, " in node.name:
            self.menu("Message", "Mark Unread")
            wait_until("the post unread again", lambda: "| read, " not in node.name, UI_WAIT)
        return f"the clipboard lists {paths} ({len(self.binary)} bytes each)"

    def split_articles(self, first_number):
        """The file uuencoded, the begin line and half its lines in one article, the
        rest and the end line in the next."""
        data = bytes((i * 37 + 11) % 256 for i in range(3000))
        lines = [binascii.b2a_uu(data[i:i + 45]).decode("ascii").rstrip("\n") for i in range(0, len(data), 45)]
        half = len(lines) // 2
        bodies = ([f"begin 644 {SPLIT_NAME}"] + lines[:half], lines[half:] + ["`", "end"])
        articles = {}
        for i, (subject, body) in enumerate(zip(SPLIT_SUBJECTS, bodies)):
            text = "\n".join(body) + "\n"
            articles[first_number + i] = (
                f"Path: pelbo.test!not-for-mail\nFrom: Poster <poster@e2e.test>\nNewsgroups: {BINARIES_GROUP}\n"
                f"Subject: {subject}\nMessage-ID: <split{i + 1}@e2e.test>\n"
                f"Date: {time.strftime('%a, %d %b %Y %H:%M:%S +0000', time.gmtime(1_700_200_000 + 60 * i))}\n"
                f"Lines: {text.count(chr(10))}\n\n{text}")
        return data, articles

    def step5c_join_parts(self):
        """Two articles of a file uuencoded across them show as two rows; chosen
        together, Message > Retrieve Bodies fetches both, and Message > Join Parts...
        with Join and Save makes one message of them and saves the file decoded from
        both parts, byte-equal to the one posted."""
        data, articles = self.split_articles(len(self.plain.articles[BINARIES_GROUP]) + 1)
        self.plain.store_articles({BINARIES_GROUP: articles})
        # A news server reads its group list when a connection starts: the connection
        # kept open since the last step would not see the new articles.
        self.menu("Action", "Disconnect")
        node, count, rows = self.get_headers(BINARIES_GROUP, 2)
        at = [next((i for i, r in enumerate(rows) if subject in r), None) for subject in SPLIT_SUBJECTS]
        if None in at or abs(at[0] - at[1]) != 1:
            raise StepFailed(f"the two parts do not show as neighbouring rows: {rows}")
        top = min(at)
        self.click(node)
        self.desk.key("Home")
        for _ in range(top):
            self.desk.key("Down")
        wait_until("the upper part to be the current row", lambda: rows[top].split(" | ")[0].strip() in node.name,
                   UI_WAIT)
        self.desk.key("shift+Down")
        self.menu("Message", "Retrieve Bodies")

        def both_bodies():
            found = self.message_list()
            return found and sum(1 for r in found[2] if any(s in r for s in SPLIT_SUBJECTS) and r.endswith(", body")) == 2
        wait_until("both parts' bodies stored", both_bodies, TASK_WAIT)
        self.menu("Message", "Join Parts...")
        dialog = self.window("Join Parts")
        # The parts are listed in the folder's order: the beginning goes first.
        items = wait_until("the parts in the dialog", lambda: [
            n for n in dk.walk(dialog) if n.getRoleName() in ("table cell", "list item") and
            any(s in (n.name or "") for s in SPLIT_SUBJECTS)] or None, UI_WAIT)
        if len(items) != 2:
            raise StepFailed(f"the dialog lists {[n.name for n in items]}")
        if SPLIT_SUBJECTS[0] not in items[0].name:
            self.click(items[0])
            self.button(dialog, "Move Down")
        self.button(dialog, "Join and Save")
        self.gone("Join Parts")

        def saved():
            for base in {self.root, self.desk.env["HOME"]}:
                for folder, _, names in os.walk(base):
                    if SPLIT_NAME in names:
                        with open(os.path.join(folder, SPLIT_NAME), "rb") as f:
                            if f.read() == data:
                                return os.path.join(folder, SPLIT_NAME)
            return None
        target = wait_until(f"{SPLIT_NAME} saved, byte-equal to the posted file", saved, TASK_WAIT)
        # The list shows unread messages: the post read in the steps before is not among them.
        wait_until("one row for the joined parts", lambda: next(
            (m for m in [self.message_list()] if m and m[1] == 1), None), UI_WAIT)
        return f"{len(data)} bytes decoded from two joined parts into {target}"

    def step5e_import_nzb(self):
        """File > Import NZB Files... takes an NZB file written for the five-part yEnc post
        of the binaries group, naming a newsgroup that has no folder yet; in the options
        dialog "Make the missing newsgroup folders" and "Retrieved" are chosen, OK: the
        parts are fetched into the new folder, and Message > Save Attachments To... writes
        the posted file. Message > Export NZB File... of that row writes an NZB file that
        xmllint accepts, naming the same parts, and puts it on the clipboard."""
        # The post's parts by their Message-IDs, as the server spools them.
        ids = [re.search(r"^Message-ID: <([^>]+)>", text, re.M).group(1)
               for number, text in sorted(self.plain.articles[BINARIES_GROUP].items())
               if re.search(r"^Subject: .*Road binary \(", text, re.M)]
        if len(ids) != 5:
            raise StepFailed(f"the spool holds {len(ids)} parts of the post")
        segments = "".join(f'<segment bytes="24000" number="{i}">{ids[i - 1]}</segment>' for i in range(1, 6))
        nzb = os.path.join(self.desk.env["HOME"], "road.nzb")
        with open(nzb, "w") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">\n'
                    f'<file poster="Poster &lt;poster@e2e.test&gt;" date="1700100000" subject="{NZB_SUBJECT} (1/5)">'
                    f'<groups><group>{NZB_GROUP}</group></groups><segments>{segments}</segments></file>\n</nzb>\n')
        # A reader opened before the last step's articles were spooled keeps the
        # history it opened: the parts are asked for by Message-ID on a new connection.
        self.menu("Action", "Disconnect")
        self.menu("File", "Import NZB Files...")
        chooser = self.window("Import NZB Files")
        self.desk.key("ctrl+l")
        location = wait_until("the file dialog's location field", lambda: find(chooser, "text", pred=showing),
                              UI_WAIT)
        location.queryEditableText().setTextContents(nzb)
        wait_until(f"the location field to read {nzb!r}", lambda: dk.text_of(location) == nzb, UI_WAIT)
        self.desk.key("Return")
        self.gone("Import NZB Files")
        options = self.window("NZB Import Options")
        # The default folder is the Inbox until one is chosen: a tip says so.
        self.dismiss_tip("No folder for imported NZB files")
        self.check(options, "Into the folders of their newsgroups", True)
        self.check(options, "Make the missing newsgroup folders", True)
        self.check(options, "Use these settings instead of the folders' own", True)
        retrieved = wait_until("the choice Retrieved", lambda: find(options, "radio button", "Retrieved", showing),
                               UI_WAIT)
        wait_until("the choice Retrieved enabled", lambda: enabled(retrieved), UI_WAIT)
        self.click(retrieved)
        wait_until("Retrieved chosen", lambda: dk.checked(retrieved), UI_WAIT)
        self.button(options, "OK")
        self.gone("NZB Import Options")
        wait_until(f"the folder {NZB_GROUP} in the folder pane", lambda: self.folder_row(NZB_GROUP), TASK_WAIT)
        self.select_folder(NZB_GROUP)
        node, count, rows = wait_until("the imported row", lambda: next(
            (m for m in [self.message_list()] if m and m[1] == 1), None), UI_WAIT)
        self.click(node)
        self.desk.key("Home")
        wait_until("the imported row to be the current row", lambda: NZB_SUBJECT in node.name, UI_WAIT)
        wait_until("its five parts fetched", lambda: node.name.endswith(", body"), TASK_WAIT)
        self.save_attachments_into("NzbDownloads", "road.bin", self.binary, "the posted file", TASK_WAIT)

        self.menu("Message", "Export NZB File...")
        save = self.window("Export NZB File")
        exported = os.path.join(self.desk.env["HOME"], "exported.nzb")
        name = wait_until("the file name field", lambda: find(save, "text", pred=showing), UI_WAIT)
        name.queryEditableText().setTextContents(exported)
        wait_until(f"the name field to read {exported!r}", lambda: dk.text_of(name) == exported, UI_WAIT)
        self.desk.key("Return")
        self.gone("Export NZB File")
        wait_until(f"{exported} written", lambda: os.path.exists(exported), UI_WAIT)
        lint = subprocess.run(["xmllint", "--noout", "--nonet", exported], capture_output=True, text=True)
        if lint.returncode != 0:
            raise StepFailed(f"xmllint refuses {exported}: {lint.stderr}")
        with open(exported, encoding="utf-8") as f:
            text = f.read()
        named = re.findall(r">([^<>]+)</segment>", text)
        if named != ids:
            raise StepFailed(f"the exported file names {named}:\n{text}")
        listed = wait_until("the exported file on the clipboard", lambda: (
            self.desk.clipboard_target("text/uri-list") or b"").decode("utf-8", "replace"), UI_WAIT)
        if urllib.parse.quote(exported) not in listed and exported not in listed:
            raise StepFailed(f"the clipboard lists {listed!r}")
        return (f"{len(self.binary)} bytes fetched into the new folder {NZB_GROUP} and saved; "
                f"{os.path.basename(exported)} names the five parts")

    def save_attachments_into(self, folder, name, expected, what, timeout):
        """Message > Save Attachments To... into the folder of the home given; waits until
        the file name there holds the expected bytes, and returns its path."""
        self.menu("Message", "Save Attachments To...")
        dialog = self.window("Save Attachments")
        directory = os.path.join(self.desk.env["HOME"], folder)
        os.makedirs(directory, exist_ok=True)
        self.fill(find(dialog, "text", pred=showing), directory)
        self.button(dialog, "OK")
        self.gone("Save Attachments")
        target = os.path.join(directory, name)

        def saved():
            if not os.path.exists(target):
                return False
            with open(target, "rb") as f:
                return f.read() == expected
        wait_until(f"{target} byte-equal to {what}", saved, timeout)
        return target

    def walk_to_row(self, node, target, rows):
        """Makes row `target` of a list showing `rows` the current one with the keys a
        person would use: to the nearer end of the list, seen there, then one arrow key
        per row."""
        from_end = len(rows) - 1 - target < target
        edge = rows[-1] if from_end else rows[0]
        key, step, steps = ("ctrl+End", "Up", len(rows) - 1 - target) if from_end else ("ctrl+Home", "Down", target)

        def at_edge():
            # Subject, author and date name the row; its state changes as it is read.
            return node.name.strip().split(" | ")[:3] == edge.strip().split(" | ")[:3]
        for attempt in range(3):
            self.desk.key(key)
            try:
                wait_until(f"the list's {'last' if from_end else 'first'} row to be the current one", at_edge,
                           UI_WAIT / 3)
                break
            except StepFailed:
                # The key went elsewhere (the focus had not come to the list yet): a
                # person clicks into the list again and presses it again.
                if attempt == 2:
                    raise
                self.click(node)
        for _ in range(steps):
            self.desk.key(step)

    def arrive_and_choose(self, name, text, subject, what):
        """A mail delivered to the account arrives with Action > Check Mail and its row
        becomes the message list's current one; the list's node is returned."""
        # Mail filed into the list on show does not reach its rows yet: another folder
        # is chosen for the check, the Inbox again after it.
        self.select_folder("Drafts")
        self.dovecot.deliver_text(name, text)
        self.inbox_subjects.append(subject)
        self.check_mail(self.inbox_count + 1, what, first=False)
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        target = next((i for i, r in enumerate(rows) if r.split(" | ")[0].strip() == subject), None)
        if target is None:
            raise StepFailed(f"no row {subject!r} in {rows}")
        self.click(node)
        self.walk_to_row(node, target, rows)
        wait_until(f"{what} to be the current row", lambda: subject in node.name, UI_WAIT)
        return node

    def step3c_save_mail_picture(self):
        """A mail with a PNG attachment arrives with Action > Check Mail; Message > Save
        Attachments To... into a folder of the user's writes the picture byte-equal."""
        node = self.arrive_and_choose("picture", self.picture_mail(), PICTURE_SUBJECT, "the picture mail")
        target = self.save_attachments_into("Pictures", "road.png", self.picture, "the attached picture", UI_WAIT)
        return f"{len(self.picture)} bytes of PNG saved into {target}"

    def step8y_image_preview(self):
        """With the picture mail current in the message list, View > Image Preview (the
        first time with a tip) opens the floating preview, which draws the mail's picture;
        View > Image Preview again closes it."""
        if "3c" not in self.done:
            raise StepFailed("the picture mail did not arrive")
        self.menu("View", "Image Preview")
        self.dismiss_tip("The image preview shows the first picture")
        preview = self.window(PREVIEW_TITLE)
        import pyatspi
        box = preview.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        # The picture's top left pixel (its first row and column) is pure blue 200.
        x, y = wait_until("the picture drawn in the preview",
                          lambda: self.pixel_of((box.x, box.y, box.width, box.height), (0, 0, 200)), UI_WAIT)
        self.menu("View", "Image Preview")
        self.gone(PREVIEW_TITLE)
        return f"the preview drew the picture at {x},{y} and closed again"

    def step3d_html_mail(self):
        """An HTML mail that shows a picture from the web arrives with Action > Check
        Mail. In the message pane View > HTML shows it as a page (the first page comes
        with a tip about HTML display), over which the advice line says that the web
        picture is not shown; a right click on the page's link and Copy URL put the
        link's address on the clipboard; View > HTML again shows the plain form, without
        the line."""
        node = self.arrive_and_choose("page", self.page_mail(), PAGE_SUBJECT, "the HTML mail")
        wait_until("the message pane to show it", lambda: self.message_header(PAGE_SUBJECT), UI_WAIT)
        advice = "Pictures on the web are not shown for this message."

        def advice_line():
            return find(self.frame, "info bar", pred=lambda n: showing(n) and (n.name or "").startswith(advice))
        if advice_line() is not None:
            raise StepFailed("the advice line shows over the plain form")
        self.menu("View", "HTML")
        # The first page shown says once how HTML is shown.
        self.answer(self.question("This message is shown as HTML."), ("OK",))
        line = wait_until("the advice line over the page", advice_line, UI_WAIT)
        # A right click on the page's link offers the link's menu; its Copy URL puts the
        # link's address on the clipboard. The link is found by its colour on the screen.
        header = wait_until("the message pane's header strip", lambda: self.message_header(PAGE_SUBJECT), UI_WAIT)
        box = self.viewer_box(header)
        x, y = wait_until("the page's link drawn", lambda: self.pixel_of(box, PAGE_LINK_COLOUR), UI_WAIT)
        self.desk.click_at(x, y, button=3)
        self.popup_item("Copy URL")
        wait_until(f"{PAGE_LINK} on the clipboard", lambda: self.desk.clipboard() == PAGE_LINK, UI_WAIT)
        self.menu("View", "HTML")
        wait_until("the advice line to go with the page", lambda: advice_line() is None, UI_WAIT)
        return f"the advice line said {line.name!r} over the page; its link's menu copied {PAGE_LINK}"

    def step3e_import_messages(self):
        """File > Import Messages... of an mbox file that Python's mailbox wrote, its three
        messages naming a folder in their X-Folder line, with "File by the X-Folder field"
        and "Create missing folders": the new folder lists the three subjects. Edit >
        Select All and Message > Save As... in mbox form, raw, every field, write a file
        that Python's mailbox reads back with the same three messages."""
        source = os.path.join(self.desk.env["HOME"], "road-import.mbox")
        box = mailbox.mbox(source)
        for i, subject in enumerate(IMPORT_SUBJECTS):
            message = email.message.EmailMessage()
            message["X-Folder"] = IMPORT_FOLDER
            message["From"] = f"Importer <importer{i}@example.org>"
            message["To"] = f"{MAIL_USER}@example.org"
            message["Subject"] = subject
            message["Date"] = f"Mon, 7 Dec 2026 1{i}:30:00 +0000"
            message["Message-ID"] = f"<import{i}@example.org>"
            message.set_content(f"Imported body {i}.\nFrom the road, a line mbox files quote.\n")
            box.add(message)
        box.flush()
        box.close()

        self.menu("File", "Import Messages...")
        chooser = self.window("Import Messages")
        # The location field opens from the file list (the options below it hold the
        # keyboard first).
        self.click(wait_until("the file list", lambda: find(chooser, "table", "Files", showing), UI_WAIT))
        self.desk.key("ctrl+l")
        header = wait_until("the file dialog's header", lambda: find(chooser, "panel", "Browse Header Stack"), UI_WAIT)
        location = wait_until("the file dialog's location field", lambda: find(header, "text", pred=showing),
                              UI_WAIT)
        location.queryEditableText().setTextContents(source)
        wait_until(f"the location field to read {source!r}", lambda: dk.text_of(location) == source, UI_WAIT)
        self.check(chooser, "File by the X-Folder field", True)
        self.check(chooser, "Create missing folders", True)
        self.button(chooser, "Open")
        self.gone("Import Messages")
        wait_until(f"the folder {IMPORT_FOLDER} in the folder pane", lambda: self.folder_row(IMPORT_FOLDER), TASK_WAIT)
        self.select_folder(IMPORT_FOLDER)

        def listed():
            found = self.message_list()
            return found if found and set(IMPORT_SUBJECTS) <= {r.split(" | ")[0].strip() for r in found[2]} else None
        node, count, rows = wait_until("the three imported subjects in the message list", listed, UI_WAIT)
        if count != 3:
            raise StepFailed(f"the folder {IMPORT_FOLDER} lists {rows}")

        self.click(node)
        self.menu("Edit", "Select All")
        self.menu("Message", "Save As...")
        save = self.window("Save Messages As")
        mbox = wait_until("the choice Mailbox (mbox)", lambda: find(save, "radio button", "Mailbox (mbox)", showing),
                          UI_WAIT)
        self.click(mbox)
        wait_until("Mailbox (mbox) chosen", lambda: dk.checked(mbox), UI_WAIT)
        every = wait_until("the choice All fields", lambda: find(save, "radio button", "All fields", showing), UI_WAIT)
        self.click(every)
        wait_until("All fields chosen", lambda: dk.checked(every), UI_WAIT)
        self.check(save, "Raw text (as stored)", True)
        self.check(save, "Append to the file", False)
        saved = os.path.join(self.desk.env["HOME"], "road-saved.mbox")
        # The name field stands above the files, before the options' fields.
        name = wait_until("the file name field", lambda: find(save, "text", pred=showing), UI_WAIT)
        name.queryEditableText().setTextContents(saved)
        wait_until(f"the name field to read {saved!r}", lambda: dk.text_of(name) == saved, UI_WAIT)
        self.button(save, "Save")
        self.gone("Save Messages As")
        wait_until(f"{saved} written", lambda: os.path.exists(saved), UI_WAIT)

        def messages(path):
            return sorted((m["Subject"], m["Message-ID"], m.get_payload().replace("\r\n", "\n").rstrip("\n"))
                          for m in mailbox.mbox(path))
        written, read_back = messages(source), messages(saved)
        if read_back != written:
            raise StepFailed(f"Python's mailbox reads {read_back} from {saved}, the import read {written}")
        return f"{len(rows)} messages imported into {IMPORT_FOLDER} and saved as an mbox that reads back the same"

    def pixel_of(self, box, colour):
        """The screen point of the first pixel in the box (x, y, width, height) that has
        the colour (red, green, blue), row by row from the top; None without one."""
        width, height, rgb = self.desk.grab(*box)
        at = rgb.find(bytes(colour))
        while at >= 0 and at % 3:
            at = rgb.find(bytes(colour), at + 1)
        if at < 0:
            return None
        pixel = at // 3
        return box[0] + pixel % width, box[1] + pixel // width

    def page_mail(self):
        return (f"From: Sender <sender@example.org>\nTo: {MAIL_USER}@example.org\nSubject: {PAGE_SUBJECT}\n"
                "Date: Mon, 7 Dec 2026 12:00:00 +0000\nMessage-ID: <page@example.org>\nMIME-Version: 1.0\n"
                "Content-Type: text/html; charset=us-ascii\n\n"
                "<html><body><p>A page of the road.</p>"
                f"<p><a href=\"{PAGE_LINK}\"><font color=\"#{bytes(PAGE_LINK_COLOUR).hex()}\">More of the road"
                "</font></a></p>"
                "<p><img src=\"http://pictures.example.invalid/road.png\" alt=\"road\"></p></body></html>\n")

    def picture_mail(self):
        coded = base64.b64encode(self.picture).decode()
        lines = "\n".join(coded[i:i + 76] for i in range(0, len(coded), 76))
        return (f"From: Sender <sender@example.org>\nTo: {MAIL_USER}@example.org\nSubject: {PICTURE_SUBJECT}\n"
                "Date: Mon, 7 Dec 2026 11:00:00 +0000\nMessage-ID: <picture@example.org>\nMIME-Version: 1.0\n"
                "Content-Type: multipart/mixed; boundary=\"road\"\n\n--road\nContent-Type: text/plain\n\n"
                "A picture of the road.\n--road\nContent-Type: image/png; name=\"road.png\"\n"
                "Content-Disposition: attachment; filename=\"road.png\"\nContent-Transfer-Encoding: base64\n\n"
                f"{lines}\n--road--\n")

    def name_opener(self):
        """The fresh home's settings name a program for the post's kind of file (its
        own row of the program's file types, for the extension "bin"): a program that
        records the words it was started with and the file it was given."""
        self.opener = os.path.join(self.root, "record-open")
        with open(self.opener, "w") as f:
            f.write('#!/bin/sh\nfor word in "$@"; do printf \'%s\\n\' "$word"; done > "$0.args"\n'
                    'cat "$1" > "$0.part" && mv "$0.part" "$0.file"\n')
        os.chmod(self.opener, 0o755)
        data = os.path.join(self.desk.env["XDG_DATA_HOME"], "Quarn", "Pelbo")
        os.makedirs(data, mode=0o700, exist_ok=True)
        with open(os.path.join(data, "PELBO.INI"), "w") as f:
            f.write(f'[MIMETypes]\r\nType1=application|x-pelbo-road|{self.opener} "%1"|bin|0|0\r\n')

    def add_server(self, host, port, ssl, fetch=True):
        """Options > Servers... > Add... > News Server...: host, SSL, custom port; OK;
        Yes (or with fetch False, No) to the offer of the group list."""
        self.menu("Options", "Servers...")
        dialog = self.window("Servers")
        self.button_menu(dialog, "Add...", "News Server...")
        wizard = self.window("New News Server")
        self.fill(self.field_after(wizard, "News server:"), host)
        if ssl:
            self.check(wizard, "Connect with SSL")
        # With servers set up already, a page about the news plan comes between
        # (its choices left as they are).
        for _ in range(3):
            self.button(wizard, "Next >")
            last = wait_until("the next page of the wizard", lambda: find(wizard, "push button", "Finish", showing)
                              or find(wizard, "label", "Step 2", showing) and "plan", UI_WAIT)
            if last != "plan":
                break
        wait_until("the last page of the wizard", lambda: find(wizard, "label", host, showing), UI_WAIT)
        self.button(wizard, "Finish")
        self.gone("New News Server")
        wait_until("the new server's page", lambda: find(dialog, "label", f'News server "{host}"', showing), UI_WAIT)
        self.button(dialog, "Advanced...")
        advanced = self.window("Advanced News Server Settings")
        self.check(advanced, "Use a custom port:")
        self.fill(self.field_after(advanced, "Use a custom port:"), str(port))
        self.button(advanced, "OK")
        self.gone("Advanced News Server Settings")
        self.button(dialog, "OK")
        self.answer(self.question("Do you want to download the list of newsgroups"), ("Yes", "OK") if fetch else ("No",))
        self.gone("Servers")

    def step3b_mail_account(self):
        """Options > Servers... > Add... > Mail Account...: the wizard with a POP3
        server on the loopback Dovecot, an SMTP server and a persona, Finish; the new
        POP3 page's Advanced...: the custom port; OK. Action > Check Mail fills the
        Inbox with the mailbox's messages."""
        self.menu("Options", "Servers...")
        dialog = self.window("Servers")
        self.button_menu(dialog, "Add...", "Mail Account...")
        wizard = self.window("New Mail Account")

        def page_with(label):
            return wait_until(f"the wizard page with {label!r}", lambda: find(wizard, "label", label, showing),
                              UI_WAIT)
        # Both servers are chosen when it opens.
        page_with("Servers to set up")
        self.button(wizard, "Next >")
        page_with("POP3 server:")
        self.fill(self.field_after(wizard, "POP3 server:"), "127.0.0.1")
        self.fill(self.field_after(wizard, "User name:"), MAIL_USER)
        password = self.field_after(wizard, "Password:")
        if password.getRoleName() != "password text":
            raise StepFailed("the POP3 password is shown as it is typed")
        self.click(password)
        self.desk.type_text(MAIL_PASSWORD)
        self.button(wizard, "Next >")
        page_with("SMTP server:")
        # The SMTP host is proposed from the POP3 host.
        smtp_host = dk.text_of(self.field_after(wizard, "SMTP server:"))
        if smtp_host != "127.0.0.1":
            raise StepFailed(f"the SMTP host proposed is {smtp_host!r}")
        self.button(wizard, "Next >")
        page_with("Persona")
        self.button(wizard, "Next >")
        page_with("Persona name:")
        self.fill(self.field_after(wizard, "Persona name:"), "Road")
        self.fill(self.field_after(wizard, "E-mail address:"), f"{MAIL_USER}@example.org")
        self.button(wizard, "Next >")
        page_with("Send through")
        self.button(wizard, "Next >")
        # The store has its Inbox: the new mail goes there unless another folder is
        # chosen; then whether the server is checked (it is).
        wait_until("the folder page", lambda: find(wizard, "push button", "New Folder...", showing), UI_WAIT)
        self.button(wizard, "Next >")
        wait_until("the page of the mail checks",
                   lambda: find(wizard, "check box", "Check this server for new mail", showing), UI_WAIT)
        self.button(wizard, "Next >")
        wait_until("the summary page", lambda: find(wizard, "label", "127.0.0.1", showing), UI_WAIT)
        self.button(wizard, "Finish")
        self.gone("New Mail Account")
        wait_until("the new POP3 server's page", lambda: find(dialog, "button", "Advanced...", showing)
                   or find(dialog, "push button", "Advanced...", showing), UI_WAIT)
        self.button(dialog, "Advanced...")
        advanced = self.window("Advanced POP3 Server Settings")
        self.check(advanced, "Use a custom port:")
        self.fill(self.field_after(advanced, "Use a custom port:"), str(self.dovecot.port))
        self.button(advanced, "OK")
        self.gone("Advanced POP3 Server Settings")
        self.button(dialog, "OK")
        self.gone("Servers")
        return self.check_mail(len(MAIL_SUBJECTS), "the account")

    def check_mail(self, wanted, what, first=True):
        """Action > Check Mail: the session with Dovecot ends, the mailbox is empty,
        and the Inbox holds wanted messages with the subjects the mailbox held."""
        sessions = self.dovecot.sessions()
        waiting = len(self.dovecot.messages())
        self.menu("Action", "Check Mail")

        def done():
            return self.dovecot.sessions() > sessions and not self.dovecot.messages()
        try:
            wait_until("a POP3 session to end with the mailbox emptied", done, TASK_WAIT)
            if first:
                wait_until(f"the folder pane to show the Inbox with {wanted} unread",
                           lambda: self.folder_row("Inbox") == f"Inbox ({wanted})", TASK_WAIT)
        except StepFailed as failure:
            raise StepFailed(f"{failure}: the folder pane shows {self.folder_row('Inbox')!r}, "
                             f"the mailbox holds {len(self.dovecot.messages())}; Dovecot: "
                             f"{self.dovecot.log()[-600:]}")
        alert = self.answer_mail_alert()
        # A check that brought nothing must not say that mail arrived.
        if alert is not None and waiting == 0 and "New mail has arrived." in alert:
            raise StepFailed(f"after a check that fetched {waiting} messages the alert says {alert}")
        self.mails_received += waiting
        self.select_folder("Inbox")
        node, count, rows = wait_until(f"{wanted} rows in the Inbox",
                                       lambda: next((m for m in [self.message_list()] if m and m[1] == wanted), None),
                                       UI_WAIT)
        subjects = sorted(r.split(" | ")[0].strip() for r in rows)
        if subjects != sorted(self.inbox_subjects):
            raise StepFailed(f"the Inbox shows {subjects}, the mailbox held {self.inbox_subjects}")
        self.inbox_count = wanted
        return f"{what}: {wanted} messages in the Inbox ({', '.join(subjects)})"

    def answer_mail_alert(self):
        """The alert a Check Mail ends with, while the program is the active one:
        the texts it shows, answered OK (None when none came)."""
        try:
            alert = self.window("New Mail", 3.0)
        except StepFailed:
            return None
        said = [" ".join(n.name.split()) for n in find_all(alert, "label", pred=showing) if n.name]
        self.button(alert, "OK")
        self.gone("New Mail")
        return said

    def step8c_mail_kept(self):
        """After the restart the mail account is still there (its POP3 page with the
        custom port), and a second Check Mail adds nothing to the Inbox."""
        self.menu("Options", "Servers...")
        dialog = self.window("Servers")
        tree = wait_until("the server list", lambda: find(dialog, "scroll pane", pred=showing), UI_WAIT)
        self.click(tree)
        self.desk.key("End")
        wait_until("the SMTP server's page", lambda: find(dialog, "label", pred=lambda n: showing(n)
                                                          and n.name.startswith('SMTP server "')), UI_WAIT)
        self.button(dialog, "Cancel")
        self.gone("Servers")
        if "3b" not in self.done:
            raise StepFailed("the mail account was not added before the restart")
        return self.check_mail(self.inbox_count, "a second check", first=False)

    def choose(self, win, label, item):
        """Opens the choice that follows the label and clicks its item."""
        def look():
            nodes = [n for n in dk.walk(win) if showing(n)]
            for i, node in enumerate(nodes):
                if node.name == label and node.getRoleName() == "label":
                    for later in nodes[i + 1:]:
                        if later.getRoleName() == "combo box":
                            return later
            return None
        box = wait_until(f"the choice after {label!r}", look, UI_WAIT)
        self.pop_up_and_choose(lambda: self.click(box), item, f"the choice after {label!r}")
        wait_until(f"the list of {label!r} to close", lambda: self.showing_menu_item(item) is None, UI_WAIT)

    def step8d_send_queued(self):
        """Action > Send Queued Messages: an article and an e-mail waiting in the Outbox
        (written there while the program was not running) go out, the article to
        nnrpd, the e-mail to the SMTP server (STARTTLS required, AUTH LOGIN), each
        once; the Outbox's count falls to 0 and both are filed as sent."""
        if "3b" not in self.done:
            raise StepFailed("the mail account was not added")
        # The account's SMTP server: the loopback server's port, STARTTLS and a log-in.
        self.menu("Options", "Servers...")
        dialog = self.window("Servers")
        tree = wait_until("the server list", lambda: find(dialog, "scroll pane", pred=showing), UI_WAIT)
        self.click(tree)
        self.desk.key("End")
        wait_until("the SMTP server's page", lambda: find(dialog, "label", pred=lambda n: showing(n)
                                                          and n.name.startswith('SMTP server "')), UI_WAIT)
        self.choose(dialog, "Encryption:", "STARTTLS, required")
        self.choose(dialog, "Login:", "User name and password")
        user = self.field_after(dialog, "User name:")
        self.fill(user, SMTP_USER)
        # The password field takes input once the password is to be kept.
        self.check(dialog, "Save the password")
        password = self.field_after(dialog, "Password:")
        wait_until("the password field enabled", lambda: enabled(password), UI_WAIT)
        if password.getRoleName() != "password text":
            raise StepFailed("the SMTP password is shown as it is typed")
        self.click(password)
        self.desk.key("ctrl+a")
        self.desk.type_text(SMTP_PASSWORD)
        if dk.text_of(user) != SMTP_USER:
            raise StepFailed(f"the SMTP user name reads {dk.text_of(user)!r} after the password was typed")
        self.button(dialog, "Advanced...")
        advanced = self.window("Advanced SMTP Server Settings")
        self.check(advanced, "Use a custom port:")
        self.fill(self.field_after(advanced, "Use a custom port:"), str(self.smtp.port))
        self.button(advanced, "OK")
        self.gone("Advanced SMTP Server Settings")
        self.button(dialog, "OK")
        self.gone("Servers")

        # Queued while the program is not running, by the program's own store.
        self.quit_program()
        data = os.path.join(self.desk.env["XDG_DATA_HOME"], "Quarn", "Pelbo")
        article = os.path.join(self.root, "queued-article.txt")
        mail = os.path.join(self.root, "queued-mail.txt")
        # The big group: a later step files the server's copy there, as a server would.
        with open(article, "w", encoding="utf-8") as f:
            f.write(f"From: Road <{MAIL_USER}@example.org>\r\nNewsgroups: {BIG_GROUP}\r\n"
                    f"Subject: {QUEUED_ARTICLE}\r\n\r\nAn article that waited in the Outbox.\r\n")
        with open(mail, "w", encoding="utf-8") as f:
            f.write(f"From: Road <{MAIL_USER}@example.org>\r\nTo: Friend <{QUEUED_RCPT}>\r\n"
                    f"Subject: {QUEUED_MAIL}\r\n\r\nA mail that waited in the Outbox.\r\n")
        run = subprocess.run([self.args.queue_tool, data, "news", article, "mail", mail], env=self.desk.env,
                             capture_output=True, text=True, timeout=UI_WAIT * 3)
        if run.returncode != 0:
            raise StepFailed(f"the messages could not be queued: {run.stdout} {run.stderr}")
        self.start_program()
        wait_until("the Outbox to count two queued messages", lambda: self.folder_row("Outbox") == "Outbox (2)",
                   UI_WAIT)

        self.menu("Action", "Send Queued Messages")

        def posted():
            return [t for t in self.plain.spooled() if subject_of(t) == QUEUED_ARTICLE]

        def mailed():
            return [m for m in self.smtp.kept() if subject_of(m) == QUEUED_MAIL]
        try:
            wait_until("the article in nnrpd's spool", posted, TASK_WAIT)
            wait_until("the mail at the SMTP server", mailed, TASK_WAIT)
            wait_until("the Outbox without a count", lambda: self.folder_row("Outbox") == "Outbox", TASK_WAIT)
        except StepFailed as failure:
            raise StepFailed(f"{failure}: the folder pane shows {self.folder_row('Outbox')!r}; SMTP server: "
                             f"{self.smtp.log()[-600:]!r}")
        log = self.smtp.log()
        if len(posted()) != 1 or len(mailed()) != 1 or log.count(f"RCPT {QUEUED_RCPT}") != 1:
            raise StepFailed(f"the article arrived {len(posted())} times, the mail {len(mailed())} times; "
                             f"SMTP server: {log!r}")
        # The server takes a log-in only inside TLS: this one came after STARTTLS.
        if "AUTH LOGIN ok" not in self.smtp.said:
            raise StepFailed(f"the mail was sent without logging in with AUTH LOGIN: {self.smtp.said}")
        # Filed as sent: both are in the Sent folder (the Outbox's count fell to 0 above).
        def ours(rows):
            return [r for r in rows if QUEUED_ARTICLE in r or QUEUED_MAIL in r]
        self.select_folder("Sent")
        sent = wait_until("both in the Sent folder",
                          lambda: next((r for r in [ours((self.message_list() or (0, 0, []))[2])] if len(r) == 2),
                                       None), UI_WAIT)
        return f"posted and mailed once each; the Outbox counts none; Sent shows {sent}"

    def step8q_scripts_read_back(self):
        """The queued mail and article of the sending step carry Cyrillic, Greek,
        Japanese and an emoji in their subjects. The mail as the SMTP server received it,
        delivered to the mailbox, arrives with Action > Check Mail; the article as nnrpd
        spooled it, filed in the big group as the server would, arrives with Group > Get
        New Headers. Each row shows its subject as written, and so does the message
        pane's header strip when the row is chosen."""
        if "8d" not in self.done:
            raise StepFailed("the queued messages were not sent")
        kept = [m for m in self.smtp.kept() if subject_of(m) == QUEUED_MAIL]
        if len(kept) != 1:
            raise StepFailed(f"the SMTP server holds {len(kept)} copies of the queued mail")
        # What the program sent: 7-bit header words, the subject's characters each as written.
        if any(b >= 0x80 for b in kept[0].split(b"\r\n\r\n")[0]) or b"=3F" in kept[0].split(b"\r\n\r\n")[0]:
            raise StepFailed(f"the mail's header is not as it should go out: {kept[0][:400]!r}")
        self.arrive_and_choose("scripts", kept[0], QUEUED_MAIL, "the mail in several scripts")
        wait_until(f"the header strip to name {QUEUED_MAIL!r}", lambda: self.message_header(QUEUED_MAIL), UI_WAIT)

        posted = [t for t in self.plain.spooled() if subject_of(t) == QUEUED_ARTICLE]
        if len(posted) != 1:
            raise StepFailed(f"nnrpd spooled {len(posted)} copies of the queued article")
        article = posted[0]
        if article.startswith("#!"):
            article = article.split("\n", 1)[1]
        message_id = email.message_from_bytes(article.encode("latin-1")).get("Message-ID", "").strip()
        self.file_in_big_group(article, message_id, "the queued article")

        def listed():
            found = self.message_list()
            if not found or found[1] != self.big_rows:
                if found:
                    self.click(found[0])
                    self.desk.key("shift+Right")
                return None
            at = next((i for i, r in enumerate(found[2]) if r.split(" | ")[0].strip() == QUEUED_ARTICLE), None)
            return (found[0], at) if at is not None else None
        node, target = wait_until(f"the row {QUEUED_ARTICLE!r} in the big group", listed, TASK_WAIT)
        self.click(node)
        self.walk_to_row(node, target, self.message_list()[2])
        wait_until("the article to be the current row", lambda: node.name.strip().startswith(QUEUED_ARTICLE + " |"),
                   UI_WAIT)
        wait_until(f"the header strip to name {QUEUED_ARTICLE!r}", lambda: self.message_header(QUEUED_ARTICLE),
                   UI_WAIT)
        # Read, so that the big group's unread count is what the later steps count.
        if "| read, " not in node.name:
            self.desk.key("ctrl+shift+r")
            wait_until("the article read", lambda: "| read, " in node.name, UI_WAIT)
        wanted = f"{BIG_GROUP} ({self.unread_big})"
        wait_until(f"the folder pane to show {wanted}", lambda: self.folder_row(BIG_GROUP) == wanted, UI_WAIT)
        return f"the list and the header strip show {QUEUED_MAIL!r} and {QUEUED_ARTICLE!r} as written"

    def step6_tls(self):
        """A news server over TLS whose certificate the test authority signed (the
        authority trusted as the system's store is, through SSL_CERT_FILE): its group
        list arrives and no question is asked."""
        # The list is fetched from the group directory window, which offers it for a
        # server whose list was never retrieved (and the directory is open to watch).
        self.add_server("localhost", self.tls.port, ssl=True, fetch=False)
        win = self.open_group_directory()
        self.answer(self.question("New news servers have been added whose group lists were never retrieved"),
                    ("Yes",))
        # The window keeps the last search: Clear shows every group again.
        clear = find(win, "push button", "Clear", showing)
        if clear is not None and enabled(clear):
            self.click(clear)
        wanted = f"{len(GROUPS) + len(TLS_GROUPS)} groups"
        wait_until(f"the group directory to say {wanted!r}", lambda: find(win, "label", wanted, showing), TASK_WAIT)
        for app in self.desk.applications("pelbo"):
            for other in children(app):
                if showing(other) and other.name not in ("Pelbo", "Newsgroups"):
                    raise StepFailed(f"a window {other.name!r} showed while connecting to the trusted server")
        self.button(win, "Close")
        self.gone("Newsgroups")
        return f"{wanted} after the TLS server's list"

    def step6b_certificate_question(self):
        """A TLS server whose certificate names another host: adding it asks the
        certificate question; No refuses (no group of it arrives); Update Group Lists
        asks again and Yes connects (its groups arrive); the next update asks nothing."""
        before = len(GROUPS) + len(TLS_GROUPS)
        after = before + len(WRONG_HOST_GROUPS)
        self.add_server(WRONG_HOST_ADDRESS, self.wrong_host.port, ssl=True)
        question = self.question(f"The certificate of {WRONG_HOST_ADDRESS} could not be verified", TASK_WAIT)
        # Why it failed comes in words before the fingerprint, and another host's
        # certificate is not trusted by a Return.
        reason = f"This certificate is for news.other-host.test, not for {WRONG_HOST_ADDRESS}."
        for wanted in (reason, "SHA-256 fingerprint:"):
            if not find(question, "label", pred=lambda n: wanted in " ".join(n.name.split())):
                raise StepFailed(f"the certificate question does not show {wanted!r}")
        import pyatspi
        no = find(question, "push button", "No", showing)
        if no is None or not no.getState().contains(pyatspi.STATE_IS_DEFAULT):
            raise StepFailed("No is not the certificate question's default button")
        self.answer(question, ("No",))
        error = self.task_error(f"The certificate of {WRONG_HOST_ADDRESS} was not accepted")
        if not find(error, "label", "The task is not retried.", showing):
            raise StepFailed("the refused connection is offered for retrying")
        self.button(error, "Close")
        self.gone("Task Error")
        if self.wrong_host.server.connections != 1:
            raise StepFailed(f"{self.wrong_host.server.connections} connections to the refused server")
        self.update_group_lists()
        question = self.question(f"The certificate of {WRONG_HOST_ADDRESS} could not be verified", TASK_WAIT)
        self.answer(question, ("Yes",))
        win = self.open_group_directory()
        wanted = f"{after} groups"
        wait_until(f"the group directory to say {wanted!r}", lambda: find(win, "label", wanted, showing), TASK_WAIT)
        self.button(win, "Close")
        self.gone("Newsgroups")
        # Connections stay open for the next task: Disconnect closes them, so that the
        # next update connects anew.
        self.disconnect()
        wait_until("the connections to end", lambda: not self.wrong_host.server.live_children(), TASK_WAIT)
        connections = self.wrong_host.server.connections
        self.update_group_lists()
        wait_until("the next connection to the trusted certificate and the task's end",
                   lambda: self.wrong_host.server.connections > connections and self.tasks_done(), TASK_WAIT)
        for app in self.desk.applications("pelbo"):
            for win in children(app):
                if showing(win) and find(win, "label", pred=lambda n: "could not be verified" in n.name):
                    raise StepFailed("the certificate question came again after Yes")
        return "No refused, Yes connected, the next connection asked nothing"

    def task_error(self, text_start, timeout=TASK_WAIT):
        """The task error window, showing an error whose text starts with text_start."""
        def look():
            win = self.window("Task Error", timeout=0.1)
            return win if find(win, "label", pred=lambda n: " ".join(n.name.split()).startswith(text_start)) else None
        return wait_until(f"the task error window to say {text_start!r}", look, timeout)

    def close_task_errors(self, error):
        """Closes the task error window until it does not come again."""
        while True:
            self.button(error, "Close")
            self.gone("Task Error")
            try:
                error = self.window("Task Error", timeout=1)
            except StepFailed:
                break

    def disconnect(self):
        """Action > Disconnect when a connection is open; the item is greyed otherwise,
        and the menu is closed again."""
        bar = wait_until("the menu bar", lambda: find(self.frame, "menu bar", into_menus=False), UI_WAIT)
        action = wait_until("the menu Action", lambda: next((m for m in children(bar) if m.name == "Action"), None),
                            UI_WAIT)
        item = find(action, "menu item", "Disconnect")
        if item is None:
            raise StepFailed("the Action menu has no Disconnect")
        self.open_menu(action, item)
        if enabled(item):
            self.choose_item(item)
        else:
            self.desk.key("Escape")
        wait_until("the Action menu to close", lambda: not showing(item), UI_WAIT)

    def tasks_done(self):
        """No task shows in the status bar (it counts running tasks as "Tasks: n")."""
        text = self.status_text()
        return text is not None and "Tasks:" not in text

    def update_group_lists(self):
        """Action > Update Group Lists...: every server, OK."""
        self.menu("Action", "Update Group Lists...")
        dialog = self.window("Update Group Lists")
        self.button(dialog, "Select All")
        self.button(dialog, "OK")
        self.gone("Update Group Lists")

    def step7_server_stopped(self):
        """Message > Retrieve Bodies on the first hundred articles of the big group; the
        server stops in the middle of the transfer: the task error window names the
        task, the bodies that arrived stay; the server back, Action > Retry Failed Tasks
        retrieves the rest."""
        server = self.plain.server
        # The retrieval connects anew, so that the cut falls into its transfer.
        self.disconnect()
        wait_until("the connections to end", lambda: not server.live_children(), TASK_WAIT)
        self.select_folder(BIG_GROUP)
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("shift+Right")
        wait_until("all 1,000 rows", lambda: next((m for m in [self.message_list()] if m and m[1] == 1000), None),
                   UI_WAIT)
        self.desk.key("ctrl+Home")
        self.desk.key(*["shift+Down"] * (RETRIEVED - 1))
        last = (RETRIEVED - 1) // THREAD_SIZE
        wait_until(f"the selection to reach topic {last:03d}", lambda: f"Topic {last:03d} |" in node.name, UI_WAIT)
        # About a fifth of the articles' bytes go out before the server stops.
        server.cut_after(sum(len(self.big_articles[n]) for n in range(1, RETRIEVED + 1)) // 5)
        self.menu("Message", "Retrieve Bodies")
        task = f"{RETRIEVED} bodies for {BIG_GROUP}"
        wait_until(f"the status bar to show the retrieval of {task}",
                   lambda: task in (self.status_text() or ""), TASK_WAIT)
        if not server.cut.wait(TASK_WAIT):
            raise StepFailed("the retrieval did not reach the server")
        error = self.task_error("")
        text = " ".join(n.name for n in find_all(error, "label", pred=showing))
        if f"Retrieve bodies first for {BIG_GROUP}" not in text:
            raise StepFailed(f"the task error window does not name the retrieval: {text!r}")

        def bodies():
            found = self.message_list()
            return sum(1 for r in found[2] if r.endswith(", body")) if found else 0
        before = wait_until("the bodies that arrived", bodies, UI_WAIT)
        if before >= RETRIEVED:
            raise StepFailed("every body arrived although the server stopped")
        server.start()
        connections = server.connections
        # The error window is closed (a task with several connections can have said
        # so for each), and Action > Retry Failed Tasks retries them all at once.
        self.close_task_errors(error)
        self.menu("Action", "Retry Failed Tasks")
        try:
            wait_until("every body after the retry", lambda: bodies() == RETRIEVED, TASK_WAIT)
        except StepFailed as failure:
            raise StepFailed(f"{failure} ({bodies()} bodies; {server.connections - connections} connections "
                             f"after the server came back, {len(server.live_children())} open)")
        self.bodies_big = RETRIEVED
        return f"{before} bodies kept after the cut ({text!r}); all {RETRIEVED} after the retry"

    def error_field(self, error, label):
        """The text beside a label of the task error window, its blanks as one."""
        nodes = [n for n in dk.walk(error) if n.getRoleName() == "label" and showing(n)]
        for i, node in enumerate(nodes[:-1]):
            if node.name == label:
                return " ".join(nodes[i + 1].name.split())
        raise StepFailed(f"the task error window has no {label!r}")

    def monitor_errors(self, message, task):
        """The task monitor's errors pane when a row names the error and its task."""
        for node, count, rows in self.list_rows(self.frame):
            for row in rows:
                cells = [" ".join(c.split()) for c in row.split(" | ")]
                if len(cells) == 4 and cells[0] == message and cells[1] == task:
                    return node, rows
        return None

    def step7a_task_monitor(self):
        """The server stopped again, Group > Get New Headers fails: the task error
        window's Task Monitor button opens the monitor with the failure in its errors
        pane. The server back, Action > Retry Failed Tasks ends the task. Window > Task
        Monitor from the browser brings the same monitor back (closing it shows the
        browser: there was one). Help > Contents opens the help window on its contents."""
        server = self.plain.server
        self.disconnect()
        wait_until("the connections to end", lambda: not server.live_children(), TASK_WAIT)
        server.stop()
        self.select_folder(BIG_GROUP)
        self.menu("Group", "Get New Headers")
        error = self.task_error("")
        message = self.error_field(error, "Error:")
        task = self.error_field(error, "Task:")
        if BIG_GROUP not in task:
            raise StepFailed(f"the task error window names the task {task!r}")
        self.button(error, "Task Monitor")
        errors, rows = wait_until("the task monitor's errors pane to show the failure",
                                  lambda: self.monitor_errors(message, task), UI_WAIT)
        server.start()
        self.close_task_errors(error)
        self.menu("Action", "Retry Failed Tasks")
        wait_until("the retried task to end", self.tasks_done, TASK_WAIT)

        # The browser in front again; Window > Task Monitor brings the one monitor back.
        self.desk.key("ctrl+Tab")
        wait_until("the browser", lambda: self.folder_pane_rows() is not None and
                   self.monitor_errors(message, task) is None, UI_WAIT)
        self.menu("Window", "Task Monitor")
        wait_until("the task monitor again", lambda: self.monitor_errors(message, task), UI_WAIT)
        self.menu("Window", "Close Window")
        wait_until("the browser after the monitor closed", lambda: self.folder_pane_rows() is not None and
                   self.monitor_errors(message, task) is None, UI_WAIT)

        self.menu("Help", "Contents")

        def help_window():
            import pyatspi
            for app in self.desk.applications("pelbo"):
                for win in children(app):
                    if showing(win) and find(win, "page tab", "Contents",
                                             lambda n: n.getState().contains(pyatspi.STATE_SELECTED)):
                        return win
            return None
        window = wait_until("the help window on its contents page", help_window, UI_WAIT)
        # The book's first page shows (its title is the window's); its index lists the
        # monitor's page (the contents tree gives no accessible rows).
        title = window.name
        if title != "Welcome to Pelbo":
            raise StepFailed(f"the help window shows {title!r}, not the book's first page")
        if not find(window, "table cell", "The task monitor"):
            raise StepFailed("the help window's index does not list the task monitor")
        # Out of the way of the main window (it closes when the program ends).
        for wid in self.desk.visible_window("^" + re.escape(title) + "$"):
            self.desk.xdotool("windowmove", wid.decode(), "1400", "0")
        self.click(wait_until("the folder pane", self.folder_pane_rows, UI_WAIT)[0])
        return f"the errors pane: {len(rows)} rows; the help window {title!r}"

    def step7e_new_message(self):
        """In a subscribed group, Message > New Message... opens a news window (after
        the introduction of the first one) whose Newsgroups field names the group; the
        subject and the text are typed into it. Ctrl+Tab goes back to the browser."""
        self.select_folder(BIG_GROUP)
        self.menu("Message", "New Message...")
        # The first composition window introduces itself.
        intro = self.question("Write the recipients or newsgroups at the top")
        self.answer(intro, ("OK",))
        wait_until("the introduction to close", lambda: not showing(intro), UI_WAIT)
        groups = self.field_after(self.frame, "Newsgroups:")
        wait_until(f"the Newsgroups field to read {BIG_GROUP}", lambda: dk.text_of(groups) == BIG_GROUP, UI_WAIT)
        subject = self.field_after(self.frame, "Subject:")
        self.click(subject)
        focused = self.desk.a11y.STATE_FOCUSED
        wait_until("the caret in the Subject field", lambda: subject.getState().contains(focused), UI_WAIT)
        self.desk.type_text(DRAFT_SUBJECT)
        wait_until(f"the Subject field to read {DRAFT_SUBJECT!r}", lambda: dk.text_of(subject) == DRAFT_SUBJECT,
                   UI_WAIT)
        # The text goes into the body editor, clicked as a person does (Tab from the
        # Subject may lead to a recipient field first).
        self.click_body(subject)
        self.desk.type_text(DRAFT_BODY)
        return f"a news window for {BIG_GROUP}, the subject {DRAFT_SUBJECT!r} typed"

    def click_body(self, subject):
        """Clicks into the composition window's body editor: the largest part of the
        window below its Subject field."""
        import pyatspi
        top = subject.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        skip = ("label", "push button", "text", "password text", "combo box", "check box", "list", "menu bar",
                "tool bar", "status bar", "page tab list", "page tab", "scroll bar")
        best = None
        for node in dk.walk(self.frame):
            try:
                if not showing(node) or node.getRoleName() in skip or node.getRoleName() in dk.MENU_ROLES:
                    continue
                box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            except Exception:
                continue
            if box.y < top.y + top.height or box.width < 100 or box.height < 60:
                continue
            if best is None or box.width * box.height > best.width * best.height:
                best = box
        if best is None:
            raise StepFailed("nothing of the composition window shows below its Subject field")
        trace(f"body editor at {best.x},{best.y} {best.width}x{best.height}")
        self.desk.click_at(best.x + best.width // 2, best.y + best.height // 2)

    def step7f_keep_draft(self):
        """Closing the window answers Yes to keeping the changed message: the browser
        is back and the draft shows in the Drafts folder."""
        self.button(self.frame, "Close")
        # The question names the window by its title, which is the subject.
        self.answer(self.question(f'The message "{DRAFT_SUBJECT}" has changed. Do you want to keep it as a draft?'),
                    ("Yes",))
        wait_until("the browser again", lambda: self.folder_pane_rows(), UI_WAIT)
        self.select_folder("Drafts")

        def draft():
            found = self.message_list()
            return found and next((r for r in found[2] if r.strip().startswith(DRAFT_SUBJECT)), None)
        row = wait_until(f"the draft {DRAFT_SUBJECT!r} in the Drafts folder", draft, UI_WAIT)
        # The text went into the body, not into a recipient the row would name.
        if DRAFT_BODY in row:
            raise StepFailed(f"the draft's text went into a header field: {row.strip()!r}")
        return f"the Drafts folder shows {row.strip()!r}"

    def composition_menu(self, top, items):
        """As menu(), on the menu bar's menu called top that holds one of the items
        (a command may name itself after the current row): the menu bar may keep the
        menus of a document window shown before."""
        bar = wait_until("the menu bar", lambda: find(self.frame, "menu bar", into_menus=False), UI_WAIT)

        def chain():
            for menu in children(bar):
                if menu.name == top:
                    for item in items:
                        found = self._menu_chain(menu, item)
                        if found and showing(menu):
                            return found
            return None
        path = wait_until(f"the menu {top} with one of {items}", chain, UI_WAIT)
        item = path[-1].name
        for i, node in enumerate(path[:-1]):
            self.open_menu(node, path[i + 1], inside=i > 0)
        wait_until(f"{top} > {item} enabled", lambda: enabled(path[-1]), UI_WAIT)
        if not self.scroll_into_view(path[-2], path[-1]):
            self.choose_item(path[-1])

    def subject_fields(self):
        return find_all(self.frame, "label", "Subject:")

    def step8e_edit_draft(self):
        """After a restart, Message > Edit Outgoing Message... on the draft's row in the
        Drafts folder opens the draft with its subject; the same command again brings that
        window forward instead of opening a second one."""
        if "7f" not in self.done:
            raise StepFailed("no draft was kept before the restart")
        self.select_folder("Drafts")
        node, count, rows = wait_until("the Drafts folder's list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("ctrl+Home")
        wait_until("the draft current", lambda: node.name.strip().startswith(DRAFT_SUBJECT), UI_WAIT)
        self.composition_menu("Message", EDIT_OUTGOING)
        self.dismiss_introduction()
        subject = self.field_after(self.frame, "Subject:")
        wait_until(f"the Subject field to read {DRAFT_SUBJECT!r}", lambda: dk.text_of(subject) == DRAFT_SUBJECT,
                   UI_WAIT)
        windows = len(self.subject_fields())
        # Back to the browser, and the command once more on the same row.
        self.desk.key("ctrl+Tab")
        wait_until("the browser again", lambda: not showing(subject), UI_WAIT)
        self.select_folder("Drafts")
        node, count, rows = wait_until("the Drafts folder's list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("ctrl+Home")
        self.composition_menu("Message", EDIT_OUTGOING)
        wait_until("the draft's window forward again", lambda: showing(subject), UI_WAIT)
        if len(self.subject_fields()) != windows:
            raise StepFailed(f"a second window opened: {len(self.subject_fields())} Subject fields, not {windows}")
        self.button(self.frame, "Close")
        wait_until("the browser again", lambda: self.folder_pane_rows(), UI_WAIT)
        return f"the draft {DRAFT_SUBJECT!r} opened and came forward again in the same window"

    def dismiss_introduction(self):
        """The introduction a composition window may open with."""
        self.dismiss_tip("Write the recipients or newsgroups at the top")

    def dismiss_tip(self, text):
        """A tip starting with text, when it shows, answered OK."""
        try:
            tip = self.question(text, 2.0)
        except StepFailed:
            return
        self.answer(tip, ("OK",))
        wait_until("the tip to close", lambda: not showing(tip), UI_WAIT)

    def write_mail(self, subject_text, body, recipient=COMPOSED_RCPT):
        """Message > New Mail Message...: the recipient, the subject and the text typed."""
        self.menu("Message", "New Mail Message...")
        self.dismiss_introduction()
        to = self.field_after(self.frame, "To:")
        self.fill(to, recipient)
        # Once the recipient is a contact, its completion list opens over the fields
        # below: Tab leaves To as a person would, and the list closes.
        self.desk.key("Tab")
        # No persona gives a sender here: the address is typed.
        self.fill(self.field_after(self.frame, "From:"), f"Road <{MAIL_USER}@example.org>")
        subject = self.field_after(self.frame, "Subject:")
        self.fill(subject, subject_text)
        self.click_body(subject)
        self.desk.type_text(body)
        return subject

    def mails_to_server(self, subject_text):
        return [m for m in self.smtp.kept() if f"Subject: {subject_text}".encode() in m]

    def step8f_send_now(self):
        """A new e-mail, Send Now: the window closes, the SMTP server holds the mail
        once (its recipient, subject and text), and it is filed in Sent."""
        if "8d" not in self.done:
            raise StepFailed("the outgoing mail server was not set up")
        subject = self.write_mail(SENT_NOW_SUBJECT, "Sent from the composition window.")
        self.button(self.frame, "Send Now")
        self.dismiss_tip("Send Now puts the message")
        # The address book knows no one yet: the new recipient is offered as a contact.
        offer = self.question(f"{COMPOSED_RCPT} is not in your address book. Add it as a new contact?")
        self.answer(offer, ("Yes",))
        wait_until("the composition window to close", lambda: not showing(subject), UI_WAIT)
        book = os.path.join(self.desk.env["XDG_DATA_HOME"], "Quarn", "Pelbo", "contact.xml")
        wait_until(f"{COMPOSED_RCPT} in the address book's file",
                   lambda: os.path.exists(book) and COMPOSED_RCPT in open(book, encoding="utf-8").read(), UI_WAIT)
        try:
            mail = wait_until("the mail at the SMTP server", lambda: self.mails_to_server(SENT_NOW_SUBJECT), TASK_WAIT)
        except StepFailed as failure:
            raise StepFailed(f"{failure}: SMTP server: {self.smtp.log()[-600:]!r}")
        if len(mail) != 1 or b"Sent from the composition window." not in mail[0]:
            raise StepFailed(f"the server holds {len(mail)} such mails: {mail[:1]!r}")
        if self.smtp.log().count(f"RCPT {COMPOSED_RCPT}") != 1:
            raise StepFailed(f"the recipient was not given once: {self.smtp.log()[-600:]!r}")
        self.select_folder("Sent")
        sent = wait_until("the mail in the Sent folder", lambda: next(
            (r for r in (self.message_list() or (0, 0, []))[2] if r.strip().startswith(SENT_NOW_SUBJECT)), None),
            TASK_WAIT)
        return f"mailed once to {COMPOSED_RCPT}, who became a contact; Sent shows {sent.strip()!r}"

    def step8o_reply_to_mail(self):
        """In the Inbox the first mail fetched from the mailbox, Message > Reply...: a mail
        window to its sender with "Re: " and its subject, sent from the persona the mail
        was addressed to (the account's, made by the wizard) with nothing typed, the
        mail's text quoted under the intro. Send Now: the SMTP server holds the reply
        once, answering that mail."""
        if "8d" not in self.done:
            raise StepFailed("the outgoing mail server was not set up")
        wanted = MAIL_SUBJECTS[0]
        self.choose_message("Inbox", wanted, "the Inbox's message list")
        # The item names itself after the current row when the menu opens.
        self.composition_menu("Message", ("Reply...", "Follow Up...", "Reply"))
        self.dismiss_introduction()
        to = self.field_after(self.frame, "To:")
        wait_until("To to name the mail's sender", lambda: "sender@example.org" in dk.text_of(to), UI_WAIT)
        subject = self.field_after(self.frame, "Subject:")
        wait_until(f"the Subject field to read 'Re: {wanted}'", lambda: dk.text_of(subject) == f"Re: {wanted}",
                   UI_WAIT)
        sender = dk.text_of(self.field_after(self.frame, "From:"))
        if f"{MAIL_USER}@example.org" not in sender:
            raise StepFailed(f"the reply is sent from {sender!r}, not the persona the mail was addressed to")
        self.button(self.frame, "Send Now")
        self.dismiss_tip("Send Now puts the message")
        # The sender is not in the address book yet: it is not added.
        try:
            offer = self.question("Sender <sender@example.org> is not in your address book.", 5.0)
            self.answer(offer, ("No",))
        except StepFailed:
            pass
        wait_until("the composition window to close", lambda: not showing(subject), UI_WAIT)
        try:
            mails = wait_until("the reply at the SMTP server", lambda: self.mails_to_server(f"Re: {wanted}"),
                               TASK_WAIT)
        except StepFailed as failure:
            raise StepFailed(f"{failure}: SMTP server: {self.smtp.log()[-600:]!r}")
        if len(mails) != 1:
            raise StepFailed(f"the server holds {len(mails)} replies")
        text = mails[0].decode("latin-1").replace("\r\n", "\n")
        head, _, body = text.partition("\n\n")
        if "In-Reply-To: <m0@example.org>" not in head or f"{MAIL_USER}@example.org" not in head.split("From:", 1)[-1]:
            raise StepFailed(f"the reply's header does not answer the mail from the persona: {head!r}")
        lines = [line for line in body.splitlines() if line.strip()]
        quoted = next((i for i, line in enumerate(lines) if line.startswith(">") and "Message 0 of the road." in line),
                      None)
        if quoted is None or quoted == 0 or "wrote" not in lines[quoted - 1]:
            raise StepFailed(f"the reply's text does not quote the mail under the intro: {lines!r}")
        if self.smtp.log().count("RCPT sender@example.org") != 1:
            raise StepFailed(f"the sender was not given once: {self.smtp.log()[-600:]!r}")
        return f"replied from {sender!r} to the sender, quoting the mail; the SMTP server holds it once"

    def step8i_complete_recipient(self):
        """A second new e-mail: the first letters of the recipient just mailed, typed
        into To, bring the completion list with that address first; Down takes it into
        the field and Return keeps it there. The address book's file holds the
        recipient stamped as used."""
        if "8f" not in self.done:
            raise StepFailed("no mail was sent to a recipient before")
        book = os.path.join(self.desk.env["XDG_DATA_HOME"], "Quarn", "Pelbo", "contact.xml")
        stamped = re.search(r'<contact\b[^>]*\bmru="[^"]+"[^>]*>(?:(?!</contact>).)*<email[^>]*>' +
                            re.escape(COMPOSED_RCPT) + "</email>", open(book, encoding="utf-8").read(), re.S)
        if not stamped:
            raise StepFailed(f"{COMPOSED_RCPT} has no contact with \"mru\" in {book}")
        typed = COMPOSED_RCPT[:3]
        self.complete_in_new_mail(typed, f"the first completion {COMPOSED_RCPT!r}", lambda text: text == COMPOSED_RCPT)
        return f"{typed!r} in To completed to {COMPOSED_RCPT!r}, the contact stamped as used"

    def complete_in_new_mail(self, typed, what, completed):
        """Message > New Mail Message...: typed into To, Down takes the first completion
        (what; completed tells it by the field's text) and Return keeps it; the window
        is closed without keeping the message. The completed text."""
        self.menu("Message", "New Mail Message...")
        self.dismiss_introduction()
        to = self.field_after(self.frame, "To:")
        self.click(to)
        focused = self.desk.a11y.STATE_FOCUSED
        wait_until("the caret in the To field", lambda: to.getState().contains(focused), UI_WAIT)
        self.desk.type_text(typed)
        wait_until(f"the To field to read {typed!r}", lambda: dk.text_of(to) == typed, UI_WAIT)
        self.desk.key("Down")
        wait_until(f"{what} in To", lambda: completed(dk.text_of(to)), UI_WAIT)
        self.desk.key("Return")
        wait_until(f"To to keep {what}", lambda: completed(dk.text_of(to)), UI_WAIT)
        text = dk.text_of(to)
        self.close_unsaved(to)
        return text

    def step8t_import_addresses(self):
        """File > Import Addresses...: a CSV file with a header line, chosen in the file
        dialog, is imported (the summary counts one contact added, answered OK); in a
        new e-mail the first letters of its address typed into To complete to it, as
        8i completes a kept recipient."""
        path = os.path.join(self.desk.env["HOME"], IMPORTED_CSV_NAME)
        with open(path, "w", encoding="utf-8") as f:
            f.write(f"Name,E-Mail Address\r\nQuillon Imported,{IMPORTED_RCPT}\r\n")
        self.menu("File", "Import Addresses...")
        chooser = self.window("Import Addresses")
        # As in 8m: the whole path at once into the location field.
        self.desk.key("ctrl+l")
        location = wait_until("the file dialog's location field", lambda: find(chooser, "text", pred=showing),
                              UI_WAIT)
        location.queryEditableText().setTextContents(path)
        wait_until(f"the location field to read {path!r}", lambda: dk.text_of(location) == path, UI_WAIT)
        self.desk.key("Return")
        summary = self.question("The addresses of", TASK_WAIT)
        said = " ".join(" ".join(n.name.split()) for n in find_all(summary, "label", pred=showing) if n.name)
        if "Contacts added: 1" not in said:
            raise StepFailed(f"the summary does not count one contact added: {said!r}")
        self.answer(summary, ("OK",))
        wait_until("the summary to close", lambda: not showing(summary), UI_WAIT)
        book = os.path.join(self.desk.env["XDG_DATA_HOME"], "Quarn", "Pelbo", "contact.xml")
        wait_until(f"{IMPORTED_RCPT} in {book}", lambda: IMPORTED_RCPT in open(book, encoding="utf-8").read(),
                   UI_WAIT)
        typed = IMPORTED_RCPT[:4]
        completed = self.complete_in_new_mail(typed, f"the completion of {IMPORTED_RCPT!r}",
                                              lambda text: IMPORTED_RCPT in text)
        return f"{IMPORTED_CSV_NAME} imported (one contact added); {typed!r} in To completed to {completed!r}"

    def step8s_check_spelling(self):
        """A new e-mail whose text holds "recieve": Message > Check Spelling shows the
        spelling dialog on that word with "receive" among its suggestions; Change
        replaces it and the check ends with its message; the mail sent holds the
        corrected text."""
        if "8d" not in self.done:
            raise StepFailed("the outgoing mail server was not set up")
        subject = self.write_mail(SPELL_SUBJECT, "We recieve mail.", SPELL_RCPT)
        self.composition_menu("Message", ("Check Spelling",))
        dialog = self.question("Not in dictionary:")
        word = self.field_after(dialog, "Not in dictionary:")
        wait_until("the word 'recieve' in the spelling dialog", lambda: dk.text_of(word) == "recieve", UI_WAIT)
        wait_until("'receive' among the suggestions", lambda: next(
            (n for n in dk.walk(dialog) if n.name == "receive" and n.getRoleName() != "text"), None), UI_WAIT)
        self.button(dialog, "Change")
        done = self.question("The spelling check is complete.")
        self.answer(done, ("OK",))
        wait_until("the spelling dialog to close", lambda: not showing(dialog), UI_WAIT)
        self.button(self.frame, "Send Now")
        self.dismiss_tip("Send Now puts the message")
        offer = self.question(f"{SPELL_RCPT} is not in your address book. Add it as a new contact?")
        self.answer(offer, ("No",))
        wait_until("the composition window to close", lambda: not showing(subject), UI_WAIT)
        mail = wait_until("the mail at the SMTP server", lambda: self.mails_to_server(SPELL_SUBJECT), TASK_WAIT)
        if len(mail) != 1 or b"We receive mail." not in mail[0] or b"recieve" in mail[0]:
            raise StepFailed(f"the server holds {len(mail)} such mails: {mail[:1]!r}")
        return "the dialog stopped at 'recieve', offered 'receive'; the mail went out corrected"

    def step8k_bad_address(self):
        """A new e-mail to "nobody" (a bare name the address book does not know) and
        an address: Message > Explain Advice shows the advice report, which Close
        closes; Send Now stops in the bad-address dialog on "To: nobody"; Remove
        drops the name, and the SMTP server gets the mail for the address alone."""
        if "8d" not in self.done:
            raise StepFailed("the outgoing mail server was not set up")
        subject = self.write_mail(BAD_ADDRESS_SUBJECT, "Only the address gets this.",
                                  f"nobody, {BAD_ADDRESS_RCPT}")
        self.composition_menu("Message", ("Explain Advice",))
        report = self.window(ADVICE_REPORT_TITLE)
        self.shot("8k-advice-report")
        self.button(report, "Close")
        self.gone(ADVICE_REPORT_TITLE)
        self.button(self.frame, "Send Now")
        self.dismiss_tip("Send Now puts the message")
        dialog = self.question("This name is not in your address book")
        wait_until("the dialog to name the item", lambda: find(dialog, "label", "To: nobody", showing), UI_WAIT)
        self.button(dialog, "Remove")
        offer = self.question(f"{BAD_ADDRESS_RCPT} is not in your address book. Add it as a new contact?")
        self.answer(offer, ("No",))
        wait_until("the composition window to close", lambda: not showing(subject), UI_WAIT)
        mail = wait_until("the mail at the SMTP server", lambda: self.mails_to_server(BAD_ADDRESS_SUBJECT),
                          TASK_WAIT)
        if len(mail) != 1 or b"nobody" in mail[0]:
            raise StepFailed(f"the server holds {len(mail)} such mails: {mail[:1]!r}")
        log = self.smtp.log()
        if log.count(f"RCPT {BAD_ADDRESS_RCPT}") != 1 or "RCPT nobody" in log:
            raise StepFailed(f"the recipients given were not the address alone: {log[-600:]!r}")
        return (f"the advice report shown and closed; the dialog named 'To: nobody'; Remove dropped it; mailed to "
                f"{BAD_ADDRESS_RCPT} alone")

    def step8z_persona_advice(self):
        """A new e-mail to the contact made in 8f, the persona "Road" chosen by hand,
        Send Now: the contact remembers that persona in the address book's file. A
        second new e-mail to the contact: leaving To switches the window's persona to
        "Road" by itself, with its address in From; closed without saving."""
        if "8f" not in self.done:
            raise StepFailed("no contact was made from a sent mail")

        def persona_box():
            nodes = [n for n in dk.walk(self.frame) if showing(n)]
            for i, node in enumerate(nodes):
                if node.name == "Persona:" and node.getRoleName() == "label":
                    return next((n for n in nodes[i + 1:] if n.getRoleName() == "combo box"), None)
            return None

        def new_mail_to_contact():
            self.menu("Message", "New Mail Message...")
            self.dismiss_introduction()
            box = wait_until("the persona choice", persona_box, UI_WAIT)
            if box.name == "Road":
                raise StepFailed("the new window starts with the persona already chosen")
            self.fill(self.field_after(self.frame, "To:"), COMPOSED_RCPT)
            # Tab leaves To (and takes the completion the contact brings).
            self.desk.key("Tab")

        new_mail_to_contact()
        self.choose(self.frame, "Persona:", "Road")
        sender = self.field_after(self.frame, "From:")
        wait_until("From to hold the persona's address", lambda: f"{MAIL_USER}@example.org" in dk.text_of(sender),
                   UI_WAIT)
        subject = self.field_after(self.frame, "Subject:")
        self.fill(subject, PERSONA_SUBJECT)
        self.click_body(subject)
        self.desk.type_text("Written as Road.")
        self.button(self.frame, "Send Now")
        self.dismiss_tip("Send Now puts the message")
        wait_until("the composition window to close", lambda: not showing(subject), UI_WAIT)
        wait_until("the mail at the SMTP server", lambda: self.mails_to_server(PERSONA_SUBJECT), TASK_WAIT)
        book = os.path.join(self.desk.env["XDG_DATA_HOME"], "Quarn", "Pelbo", "contact.xml")
        remembered = r'<contact\b[^>]*\bmempersonauid="\d+"[^>]*>(?:(?!</contact>).)*<email[^>]*>' + \
            re.escape(COMPOSED_RCPT) + "</email>"
        wait_until(f"{COMPOSED_RCPT}'s contact to remember a persona",
                   lambda: re.search(remembered, open(book, encoding="utf-8").read(), re.S), UI_WAIT)

        new_mail_to_contact()
        wait_until("the persona choice to switch to Road by itself",
                   lambda: getattr(persona_box(), "name", None) == "Road", UI_WAIT)
        sender = self.field_after(self.frame, "From:")
        wait_until("From to follow the persona", lambda: f"{MAIL_USER}@example.org" in dk.text_of(sender), UI_WAIT)
        self.shot("8z-persona-switched")
        self.close_unsaved(sender)
        return (f"sent as Road to {COMPOSED_RCPT}, who remembers the persona; a new mail to them switched to Road "
                f"on leaving To")

    def contact_editor(self, exclude=()):
        """The contact editor on the screen: a window with the property grid's Add button
        and the notes (not one of the windows excluded)."""
        def look():
            for app in self.desk.applications("pelbo"):
                for win in children(app):
                    if win in exclude or not showing(win):
                        continue
                    if find(win, "push button", "Add", showing) is not None and \
                            find(win, "label", "Notes:", showing) is not None:
                        return win
            return None
        return wait_until("the contact editor", look, UI_WAIT)

    def book_text(self):
        with open(os.path.join(self.data_dir(), "contact.xml"), "rb") as f:
            return f.read()

    def book_contacts(self, address):
        """The address book file's contact elements (as text) that hold the address."""
        text = self.book_text().decode("utf-8", errors="replace")
        return [c for c in re.findall(r"<contact\b.*?</contact>", text, re.S) if f">{address}</email>" in c]

    def step9a_edit_contact_from_advice(self):
        """A new e-mail to the contact of 8f, Message > Explain Advice: a click on the
        contact's link in the report opens the contact editor. A changed name and
        Cancel, No to saving: the address book's file stays byte for byte. Again, the
        name changed and OK: the file holds the new name."""
        if "8f" not in self.done:
            raise StepFailed("no contact was made from a sent mail")
        subject = self.write_mail(CONTACT_LINK_SUBJECT, "Not sent.")
        self.composition_menu("Message", ("Explain Advice",))
        report = self.window(ADVICE_REPORT_TITLE)
        import pyatspi

        def open_editor():
            box = report.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            x, y = wait_until("the contact's link drawn", lambda: self.pixel_of(
                (box.x, box.y, box.width, box.height), HTML_LINK_COLOUR), UI_WAIT)
            self.desk.click_at(x, y)
            return self.contact_editor((self.frame, report))

        before = self.book_text()
        editor = open_editor()
        self.shot("9a-contact-editor")
        self.fill(self.field_after(editor, "Name:"), "Not Kept")
        self.button(editor, "Cancel")
        self.answer(self.question("Save your changes to"), ("No",))
        wait_until("the editor to close", lambda: not showing(editor), UI_WAIT)
        if self.book_text() != before:
            raise StepFailed("Cancel changed the address book's file")

        editor = open_editor()
        self.fill(self.field_after(editor, "Name:"), CONTACT_LINK_NAME)
        self.button(editor, "OK")
        wait_until("the editor to close", lambda: not showing(editor), UI_WAIT)
        wait_until("the address book's file to hold the new name",
                   lambda: any(f"<fn>{CONTACT_LINK_NAME}</fn>" in c for c in self.book_contacts(COMPOSED_RCPT)),
                   UI_WAIT)
        self.button(report, "Close")
        self.gone(ADVICE_REPORT_TITLE)
        self.close_unsaved(subject)
        return f"Cancel left contact.xml as it was; OK stored the name {CONTACT_LINK_NAME!r}"

    def step9b_add_sender(self):
        """In the Inbox the mail from sender@example.org, whom the address book does not
        know: Message > Add Sender to Address Book... opens the contact editor on a new
        contact for the address; OK adds it to the address book's file."""
        if "3b" not in self.done:
            raise StepFailed("no mail was fetched")
        if b"sender@example.org" in self.book_text():
            raise StepFailed("the sender is in the address book already")
        self.choose_message("Inbox", MAIL_SUBJECTS[0], "the Inbox's message list")
        self.menu("Message", "Add Sender to Address Book...")
        editor = self.contact_editor((self.frame,))
        self.shot("9b-add-sender")
        self.button(editor, "OK")
        wait_until("the editor to close", lambda: not showing(editor), UI_WAIT)
        wait_until("the address book's file to hold the sender",
                   lambda: any('source="addsender"' in c for c in self.book_contacts("sender@example.org")), UI_WAIT)
        return "the editor opened on a new contact for sender@example.org; OK added it to contact.xml"

    def step8g_send_later(self):
        """A new e-mail, Send Later: the window closes and the mail waits in the Outbox
        (nothing reaches the server) until Action > Send Queued Messages sends it."""
        if "8d" not in self.done:
            raise StepFailed("the outgoing mail server was not set up")
        subject = self.write_mail(SENT_LATER_SUBJECT, "Queued from the composition window.")
        self.button(self.frame, "Send Later")
        self.dismiss_tip("Send Later puts the message")
        wait_until("the composition window to close", lambda: not showing(subject), UI_WAIT)
        wait_until("the Outbox to count one queued message", lambda: self.folder_row("Outbox") == "Outbox (1)",
                   UI_WAIT)
        if self.mails_to_server(SENT_LATER_SUBJECT):
            raise StepFailed("the mail was sent although it was to wait")
        self.menu("Action", "Send Queued Messages")
        wait_until("the mail at the SMTP server", lambda: self.mails_to_server(SENT_LATER_SUBJECT), TASK_WAIT)
        wait_until("the Outbox without a count", lambda: self.folder_row("Outbox") == "Outbox", TASK_WAIT)
        if len(self.mails_to_server(SENT_LATER_SUBJECT)) != 1:
            raise StepFailed("the queued mail arrived more than once")
        return "queued in the Outbox (1), then sent once by Send Queued Messages"

    def step8m_attach_file(self):
        """A new e-mail, Insert > Attach Files...: the file chosen in the file dialog is
        named beside the attach button; Send Now: the SMTP server holds the mail once,
        with the file as an attachment under its name and with its bytes."""
        if "8d" not in self.done:
            raise StepFailed("the outgoing mail server was not set up")
        notes = os.path.join(self.desk.env["HOME"], ATTACHED_NAME)
        content = b"Notes from the road.\r\nSecond line.\r\n"
        with open(notes, "wb") as f:
            f.write(content)
        subject = self.write_mail(ATTACHED_SUBJECT, "The notes are attached.")
        self.composition_menu("Insert", ["Attach Files..."])
        self.dismiss_tip("Files you attach are sent")
        chooser = self.window("Attach Files")
        # The file dialog takes a path in its location field, which opens with Ctrl+L.
        # The field completes names while keys come in, racing the keys still on their
        # way: the whole path goes in at once, as a paste would put it, and the field
        # must read exactly it before Return.
        self.desk.key("ctrl+l")
        location = wait_until("the file dialog's location field", lambda: find(chooser, "text", pred=showing),
                              UI_WAIT)
        location.queryEditableText().setTextContents(notes)
        wait_until(f"the location field to read {notes!r}", lambda: dk.text_of(location) == notes, UI_WAIT)
        self.desk.key("Return")
        self.gone("Attach Files")
        wait_until(f"{ATTACHED_NAME} named beside the attach button",
                   lambda: find(self.frame, "label", ATTACHED_NAME, pred=showing), UI_WAIT)
        self.button(self.frame, "Send Now")
        self.dismiss_tip("Send Now puts the message")
        wait_until("the composition window to close", lambda: not showing(subject), UI_WAIT)
        try:
            mail = wait_until("the mail at the SMTP server", lambda: self.mails_to_server(ATTACHED_SUBJECT), TASK_WAIT)
        except StepFailed as failure:
            raise StepFailed(f"{failure}: SMTP server: {self.smtp.log()[-600:]!r}")
        if len(mail) != 1:
            raise StepFailed(f"the server holds {len(mail)} such mails")
        parsed = email.message_from_bytes(mail[0])
        files = [part for part in parsed.walk() if part.get_filename() == ATTACHED_NAME]
        if len(files) != 1 or files[0].get_payload(decode=True) != content:
            parts = [(part.get_content_type(), part.get_filename()) for part in parsed.walk()]
            raise StepFailed(f"the mail's parts are {parts!r}, not the file {ATTACHED_NAME} with its bytes")
        return f"mailed once with {ATTACHED_NAME} attached ({len(content)} bytes, {files[0].get_content_type()})"

    def step8h_post_now(self):
        """Message > New Message... in a subscribed group, the group that takes posts
        typed into Newsgroups, Send Now: the window closes and nnrpd holds the article
        once, for that group, with its text."""
        self.select_folder(BIG_GROUP)
        self.menu("Message", "New Message...")
        self.dismiss_introduction()
        groups = self.field_after(self.frame, "Newsgroups:")
        wait_until(f"the Newsgroups field to read {BIG_GROUP}", lambda: dk.text_of(groups) == BIG_GROUP, UI_WAIT)
        # The group the server takes posts for.
        self.fill(groups, POST_GROUP)
        self.fill(self.field_after(self.frame, "From:"), f"Road <{MAIL_USER}@example.org>")
        subject = self.field_after(self.frame, "Subject:")
        self.fill(subject, POSTED_SUBJECT)
        self.click_body(subject)
        self.desk.type_text("Posted from the composition window.")
        self.button(self.frame, "Send Now")
        self.dismiss_tip("Send Now puts the message")
        wait_until("the composition window to close", lambda: not showing(subject), UI_WAIT)

        def posted():
            return [t for t in self.plain.spooled() if f"Subject: {POSTED_SUBJECT}" in t]
        articles = wait_until("the article in nnrpd's spool", posted, TASK_WAIT)
        if len(articles) != 1 or f"Newsgroups: {POST_GROUP}" not in articles[0] \
                or "Posted from the composition window." not in articles[0]:
            raise StepFailed(f"nnrpd holds {len(articles)} such articles: {articles[:1]!r}")
        return f"posted once to {POST_GROUP}"

    def step8r_follow_up(self):
        """In the big group an article is chosen and Message > Reply... (named Follow Up...
        for an article) opens a news window: Newsgroups names the group, the subject is
        "Re: " and the article's. Send Now posts it: nnrpd holds it once, References
        ends with the article's Message-ID, and its text quotes the article under the
        intro. Once the server files it, Group > Get New Headers shows it one level
        under the article."""
        self.select_folder(BIG_GROUP)
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("ctrl+Home")
        wait_until("the first article current", lambda: node.name.startswith("Topic 000 |"), UI_WAIT)
        # Shown in the message pane, the article's text is stored: the reply quotes it.
        header = wait_until("the message pane's header strip to name Topic 000",
                            lambda: self.message_header("Topic 000"), UI_WAIT)
        self.check_text_drawn(header)
        # Back to the list, on the same article (a click would choose the row under it).
        self.click(node)
        self.desk.key("ctrl+Home")
        wait_until("the first article current again", lambda: node.name.startswith("Topic 000 |"), UI_WAIT)
        self.composition_menu("Message", ("Follow Up...", "Reply...", "Reply"))
        self.dismiss_introduction()
        groups = self.field_after(self.frame, "Newsgroups:")
        wait_until(f"the Newsgroups field to read {BIG_GROUP}", lambda: dk.text_of(groups) == BIG_GROUP, UI_WAIT)
        subject = self.field_after(self.frame, "Subject:")
        wait_until("the Subject field to read 'Re: Topic 000'", lambda: dk.text_of(subject) == "Re: Topic 000",
                   UI_WAIT)
        # No persona gives a sender here: the address is typed.
        self.fill(self.field_after(self.frame, "From:"), f"Road <{MAIL_USER}@example.org>")
        self.button(self.frame, "Send Now")
        self.dismiss_tip("Send Now puts the message")
        wait_until("the composition window to close", lambda: not showing(subject), UI_WAIT)

        def posted():
            return [t for t in self.plain.spooled() if "Subject: Re: Topic 000\n" in t and "Road <" in t]
        articles = wait_until("the follow-up in nnrpd's spool", posted, TASK_WAIT)
        if len(articles) != 1:
            raise StepFailed(f"nnrpd holds {len(articles)} follow-ups")
        article = articles[0]
        head, _, body = article.partition("\n\n")
        fields = dict(line.split(": ", 1) for line in head.splitlines() if ": " in line)
        if fields.get("Newsgroups") != BIG_GROUP:
            raise StepFailed(f"the follow-up went to {fields.get('Newsgroups')!r}")
        if not fields.get("References", "").endswith("<a1.t0@e2e.test>"):
            raise StepFailed(f"the follow-up's References are {fields.get('References')!r}")
        lines = [line for line in body.splitlines() if line.strip()]
        quoted = next((i for i, line in enumerate(lines) if line.startswith(">") and "Article 1 of thread 0." in line),
                      None)
        if quoted is None or quoted == 0 or "wrote" not in lines[quoted - 1]:
            raise StepFailed(f"the follow-up's text does not quote the article under the intro: {lines!r}")
        # What the program posts stays in the group as an outgoing row of its own, beside
        # the server's copy once that arrives.
        self.big_rows += 1
        shown = self.file_follow_up(article, fields.get("Message-ID", ""))
        return (f"posted to {BIG_GROUP}, References end with <a1.t0@e2e.test>, the article quoted under the intro; "
                f"after Get New Headers shown as {shown!r}")

    def file_in_big_group(self, article, message_id, what):
        """Files an article nnrpd spooled as the big group's next one, as a server would,
        and runs Group > Get New Headers on the group."""
        if not message_id:
            raise StepFailed(f"nnrpd spooled {what} without a Message-ID")
        # The overview is rebuilt whole: a reader's connection open across the rebuild
        # goes on reading the files it opened before. The program's connections are
        # closed first, so that Get New Headers asks a server started after it.
        server = self.plain.server
        self.disconnect()
        wait_until("the program's connections to end", lambda: not server.live_children(), TASK_WAIT)
        number = max(self.plain.articles[BIG_GROUP]) + 1
        text = article.replace("\r\n", "\n")
        self.plain.store_articles({BIG_GROUP: {number: text}})
        wait_until(f"the server to serve {what} as article {number}",
                   lambda: self.plain.serves(BIG_GROUP, number, message_id), TASK_WAIT)
        self.big_articles[number] = text
        self.big_rows += 1
        self.select_folder(BIG_GROUP)
        self.menu("Group", "Get New Headers")

    def file_follow_up(self, article, message_id):
        """No news server takes what nnrpd spools here: the test files the follow-up as
        the group's next article, as the server would, and Get New Headers brings it
        under the article it answers."""
        self.file_in_big_group(article, message_id, "the follow-up")
        total = self.big_rows

        def expanded():
            # New headers may come with the threads closed: Shift+Right opens them all.
            found = self.message_list()
            if found and found[1] == total:
                return found
            if found:
                self.click(found[0])
                self.desk.key("shift+Right")
            return None
        node, count, rows = wait_until(f"the message list to show {total} rows", expanded, TASK_WAIT)
        start = next(i for i, row in enumerate(rows) if row.startswith("Topic 000 |"))
        end = next((i for i in range(start + 1, len(rows)) if not rows[i].startswith(" ")), len(rows))
        thread = rows[start:end]
        ours = [row for row in thread if row.split(" | ")[1:2] == ["Road"]]
        outgoing = [row for row in thread if row.split(" | ")[1:2] == [f"To: {BIG_GROUP}"]]
        if len(ours) != 1 or not ours[0].startswith("  Re: Topic 000 |"):
            raise StepFailed(f"the server's follow-up is not one level under its article: {thread!r}")
        if len(outgoing) != 1 or not outgoing[0].startswith("  Re: Topic 000 |"):
            raise StepFailed(f"the posted follow-up is not one level under its article: {thread!r}")
        return ours[0]

    def step8l_kill_filter_from_message(self):
        """An unread article of the big group without a body, shown in the message
        pane: Message > Add Kill Filter... there opens the news filter dialog with the
        article's field pasted; Apply the filter now, to this message only, OK: that row
        is marked read and no other row changes."""
        self.select_folder(BIG_GROUP)
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("shift+Right")
        self.desk.key("ctrl+Home")
        rows = wait_until("the threads open",
                          lambda: (lambda m: m and m[1] == self.big_rows and m[2])(self.message_list()),
                          UI_WAIT)
        target = next((i for i, r in enumerate(rows) if "| read, " not in r and not r.endswith(", body")), None)
        if target is None:
            raise StepFailed("no unread article without a body in the big group")
        if target:
            self.desk.key(*["Down"] * target)
        wait_until(f"the row {rows[target].strip()!r} current", lambda: node.name.strip() == rows[target].strip(),
                   UI_WAIT)
        row = node.name
        subject = row.split(" | ")[0].strip()
        header = wait_until(f"the message pane to show {subject!r}", lambda: self.message_header(subject), UI_WAIT)
        read_before = [r for r in self.message_list()[2] if "| read, " in r]
        self.article_viewer(header)
        self.menu("Message", "Add Kill Filter...")
        dialog = self.window("Add News Filter")
        text = dk.text_of(self.field_after(dialog, "Filter text:"))
        if ": " not in text:
            raise StepFailed(f"the new filter's text is {text!r}, no field of the article pasted")
        self.check(dialog, "Apply the filter now")
        self.check(dialog, "To this message only")
        self.button(dialog, "OK")
        self.gone("Add News Filter")
        wait_until(f"the row {row!r} read", lambda: "| read, " in node.name and node.name.startswith(row[:20]),
                   UI_WAIT)
        read_after = [r for r in self.message_list()[2] if "| read, " in r]
        if len(read_after) != len(read_before) + 1:
            raise StepFailed(f"{len(read_after) - len(read_before)} rows became read instead of one")
        self.unread_big -= 1
        self.kill_filter_text = text
        return f"the filter {text!r} marked {subject!r} read and nothing else"

    def step8aa_search(self):
        """Edit > Search... with a whole subject of the big group: Find All lists its
        article and the reply; Close, then Edit > Search Next shows the first of them in
        the message pane. Group > Filters... opens the Usenet filters window, which
        lists the kill filter of step 8l."""
        subject = "Topic 010"
        self.select_folder(BIG_GROUP)
        self.menu("Edit", "Search...")
        dialog = self.window("Search")
        self.fill(self.field_after(dialog, "Search for:"), f"subject: ={subject}")
        self.button(dialog, "Find All")
        found = self.window("Found: Search", TASK_WAIT)

        def counted():
            for label in find_all(found, "label"):
                match = re.fullmatch(r"(\d+) found in (\d+) messages", label.name or "")
                if match and int(match.group(1)) >= 2:
                    return label.name
            return None
        hits = wait_until("the hits counted", counted, UI_WAIT)
        self.button(found, "Close")
        self.gone("Found: Search")
        self.menu("Edit", "Search Next")
        header = wait_until(f"the message pane to show {subject!r}",
                            lambda: self.message_header(subject) or self.message_header("Re: " + subject), UI_WAIT)
        self.menu("Group", "Filters...")
        wanted = getattr(self, "kill_filter_text", None)

        def listed():
            for node, count, rows in self.list_rows(self.frame):
                if any(" | " in row and (wanted is None or row.endswith(wanted)) for row in rows):
                    return rows
            return None
        rows = wait_until("the Usenet filters window listing the kill filter", listed, UI_WAIT)
        self.menu("Window", "Close Window")
        return (f"{hits}, Search Next showed {header.name.split(' | ')[0]!r}; "
                f"the filters window lists {rows}")

    def folder_row(self, name):
        found = self.folder_pane_rows()
        return next((r.strip() for r in (found[1] if found else []) if r.strip().split(" (")[0] == name), None)

    def read_on_with_space(self):
        """Shows the big group's read reply (its body retrieved), and presses Space in
        the message pane at the end of the short article: the next unread article with
        a body is shown and the message list follows it. Gives the list, the row texts
        before and after, and a test of what the header strip names."""
        self.select_folder(BIG_GROUP)
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        # The folder opens with its threads collapsed: all are expanded.
        self.desk.key("shift+Right")
        self.desk.key("ctrl+Home")
        wait_until("the first article current", lambda: node.name.startswith("Topic 000 |"), UI_WAIT)
        self.desk.key("Down")
        wait_until("the read reply current", lambda: node.name.startswith("  Re: Topic 000 |")
                   and "| read, " in node.name, UI_WAIT)
        before = node.name
        subject, author = [field.strip() for field in before.split(" | ")[:2]]

        def shown(subject, author):
            header = self.message_header(subject)
            return header is not None and [f.strip() for f in header.name.split(" | ")][:2] == [subject, author]
        header = wait_until(f"the header strip to name {subject!r} by {author!r}",
                            lambda: shown(subject, author) and self.message_header(subject), UI_WAIT)
        self.article_viewer(header)
        self.desk.key("space")
        wait_until("the next unread article current", lambda: node.name != before, UI_WAIT)
        after = node.name
        next_subject, next_author = [field.strip() for field in after.split(" | ")[:2]]
        if next_author == author:
            raise StepFailed(f"Space went from {before!r} to {after!r}")
        wait_until(f"the header strip to name {next_subject!r} by {next_author!r}",
                   lambda: shown(next_subject, next_author), UI_WAIT)
        return node, before, after, shown

    def mark_unread_again(self, node, row):
        """The article read on the way (the third of the big group) becomes unread
        again, for the steps after this one."""
        self.click(node)
        self.desk.key("ctrl+Home")
        self.desk.key("Down")
        self.desk.key("Down")
        wait_until("the article read on the way current", lambda: node.name.split(" | ")[:2] == row.split(" | ")[:2],
                   UI_WAIT)
        if "| read, " in node.name:
            self.menu("Message", "Mark Unread")
            wait_until("the article unread again", lambda: "| read, " not in node.name, UI_WAIT)
        wanted = f"{BIG_GROUP} ({self.unread_big})"
        wait_until(f"the folder pane to show {wanted}", lambda: self.folder_row(BIG_GROUP) == wanted, UI_WAIT)

    def step7c_space(self):
        """In the message pane of the big group's read reply, Space at the end of the
        short article reads on into the next unread article with a body, and the
        message list follows; the pane draws that article's text down to its body."""
        node, before, after, shown = self.read_on_with_space()
        subject = after.split(" | ")[0].strip()
        header = wait_until("the message pane's header strip", lambda: self.message_header(subject), UI_WAIT)
        bands, lines = self.check_text_drawn(header)
        if not any(line.startswith("Article ") for line in lines):
            raise StepFailed(f"the article's body is not among its lines {lines}")
        self.mark_unread_again(node, after)
        return f"Space: from {before.strip()!r} to {after.strip()!r}, {len(lines)} lines drawn in {bands} bands"

    def step7g_skip_folder(self):
        """In the message pane of the Inbox, Navigate > Skip Folder asks whether every
        message of the folder becomes read; No keeps them as they are, and the next
        folder with unread messages (the big group, past the empty folders) opens."""
        self.select_folder("Inbox")
        before = self.folder_row("Inbox")
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        header = None
        if count:
            self.click(node)
            self.desk.key("Home")
            subject = wait_until("a current row", lambda: node.name and node.name.split(" | ")[0].strip(), UI_WAIT)
            header = wait_until("the message in the message pane", lambda: self.message_header(subject), UI_WAIT)
        if header is not None:
            self.article_viewer(header)
        self.menu("Navigate", "Skip Folder")
        self.answer(self.question("Mark every message of the folder as read?"), ("No",))
        pane, folders = wait_until("the folder pane", self.folder_pane_rows, UI_WAIT)
        wait_until("another folder to open", lambda: pane.name.strip().split(" (")[0] != "Inbox", UI_WAIT)
        opened = pane.name.strip().split(" (")[0]
        if "(" not in (self.folder_row(opened) or ""):
            raise StepFailed(f"Skip Folder opened {opened!r}, which has no unread message")
        wait_until(f"the message list of {opened}", lambda: (self.message_list() or (0, 0))[1] > 0, UI_WAIT)
        # The message shown may have become read; No marked nothing else.
        after = self.folder_row("Inbox")
        if "(" in before and "(" not in after:
            raise StepFailed(f"after No the Inbox shows {after!r} (before: {before!r})")
        return f"the question answered No; {pane.name.strip()!r} opened; the Inbox shows {after!r}"

    def step7d_back(self):
        """After Space has read on (as in step 7c), Navigate > Back shows the reply
        read before again."""
        node, before, after, shown = self.read_on_with_space()
        subject, author = [field.strip() for field in before.split(" | ")[:2]]
        self.menu("Navigate", "Back")
        wait_until(f"the header strip to name {subject!r} by {author!r} again", lambda: shown(subject, author),
                   UI_WAIT)
        self.mark_unread_again(node, after)
        return f"Back: {before.strip()!r}"

    def ini_bytes(self):
        with open(os.path.join(self.desk.env["XDG_DATA_HOME"], "Quarn", "Pelbo", "PELBO.INI"), "rb") as f:
            return f.read()

    def options_online_page(self):
        """Options > Options...: the dialog, its online page chosen in the tree with the
        keys (the first category, opened, and its first page)."""
        self.menu("Options", "Options...")
        dialog = self.window("Options")
        tree = wait_until("the page tree", lambda: find(dialog, "scroll pane", pred=showing), UI_WAIT)
        self.click(tree)
        self.desk.key("Home")
        self.desk.key("Right")
        wait_until("the online page", lambda: find(dialog, "check box", "Retry failed tasks", showing), UI_WAIT)
        return dialog

    def step7h_options(self):
        """Options > Options...: on the online page the time after which retries give up
        becomes two days; OK stores it in PELBO.INI."""
        dialog = self.options_online_page()
        field = self.field_after(dialog, "Give up after")
        if dk.text_of(field) != "1":
            raise StepFailed(f"the online page shows {dk.text_of(field)!r} as the retry period, not 1 (day)")
        self.fill(field, "2")
        self.button(dialog, "OK")
        self.gone("Options")
        ini = self.ini_bytes().decode("latin-1")
        if "RetryMaxDuration=172800\r\n" not in ini:
            lines = [line for line in ini.splitlines() if line.startswith("RetryMaxDuration")]
            raise StepFailed(f"after OK PELBO.INI holds {lines or 'no RetryMaxDuration'}, not 172800 seconds")
        return "the retry period is stored"

    def update_check_settings(self):
        """Options > Update Check Settings...: the dialog and its period field."""
        self.menu("Options", "Update Check Settings...")
        dialog = self.window("Update Check Settings")
        return dialog, self.field_after(dialog, "Check every")

    def step7k_about_and_update_checks(self):
        """Help > About Pelbo shows the splash picture with the version; a click on it
        closes it. Options > Update Check Settings...: the period of the automatic
        check becomes two weeks; OK stores it in PELBO.INI."""
        self.menu("Help", "About Pelbo")

        def about_box():
            for app in self.desk.applications("pelbo"):
                for win in children(app):
                    if showing(win) and (win.description or "").startswith("Version 7.20/32.1218"):
                        return win
            return None
        box = wait_until("the about box with the version", about_box, UI_WAIT)
        self.click(box)
        wait_until("the about box to close", lambda: about_box() is None, UI_WAIT)
        dialog, field = self.update_check_settings()
        if dk.text_of(field) != "1":
            raise StepFailed(f"the update check period reads {dk.text_of(field)!r}, not 1 (week)")
        self.fill(field, "2")
        self.button(dialog, "OK")
        self.gone("Update Check Settings")
        ini = self.ini_bytes().decode("latin-1")
        if "UpdateCheckPeriod=1209600\r\n" not in ini:
            lines = [line for line in ini.splitlines() if line.startswith("UpdateCheckPeriod")]
            raise StepFailed(f"after OK PELBO.INI holds {lines or 'no UpdateCheckPeriod'}, not 1209600 seconds")
        return "the version shown; the period is stored"

    def step8ab_update_checks_kept(self):
        """After the restart the update check settings show the stored period."""
        if "7k" not in self.done:
            raise StepFailed("the update check period was not changed before the restart")
        dialog, field = self.update_check_settings()
        if dk.text_of(field) != "2":
            raise StepFailed(f"after the restart the update check period reads {dk.text_of(field)!r}, not 2 (weeks)")
        self.button(dialog, "Cancel")
        self.gone("Update Check Settings")
        return "the period is kept"

    def options_page(self, dialog, title, shows):
        """Chooses the page of the Options dialog whose tree item starts with title
        (typed into the tree) and waits for its control that shows gives."""
        tree = wait_until("the page tree", lambda: find(dialog, "scroll pane", pred=showing), UI_WAIT)
        self.click(tree)
        self.desk.key("Home")
        self.desk.type_text(title)
        return wait_until(f"the {title} page", shows, UI_WAIT)

    def cell_named(self, dialog, name):
        return find(dialog, pred=lambda n: showing(n) and n.getRoleName() in ("table cell", "list item")
                    and n.name == name)

    def choice_offers(self, win, label, item):
        """Whether the choice that follows the label holds the item (its items are in
        the accessibility tree while it is closed too)."""
        nodes = [n for n in dk.walk(win) if showing(n)]
        for i, node in enumerate(nodes):
            if node.name == label and node.getRoleName() == "label":
                box = next((n for n in nodes[i + 1:] if n.getRoleName() == "combo box"), None)
                return box is not None and find(box, "menu item", item) is not None
        return False

    def locale_offered(self, name):
        """Message > Message Locale... on the big group's first article: the choice
        lists the locale; closed again with Cancel."""
        self.big_list_expanded()
        self.menu("Message", "Message Locale...")
        dialog = self.window("Message Locale")
        box = wait_until("the locale choice", lambda: find(dialog, "combo box", pred=showing), UI_WAIT)
        self.click(box)
        try:
            wait_until(f"{name!r} among the locales", lambda: self.showing_menu_item(name), UI_WAIT)
        finally:
            self.desk.key("Escape")
            wait_until("the list of locales to close", lambda: self.showing_menu_item(name) is None, UI_WAIT)
        self.button(dialog, "Cancel")
        self.gone("Message Locale")

    def step7i_locale_and_persona(self):
        """Options > Options...: on the Locales page Add... makes the locale "E2E"; on
        the Personas page Add... makes a persona for e-mail whose address no mail of
        the road uses; OK. Message > Message Locale... then offers "E2E"."""
        if 4 not in self.done:
            raise StepFailed("no group with headers: the locale choice needs a message")
        self.menu("Options", "Options...")
        dialog = self.window("Options")
        self.options_page(dialog, "Locales", lambda: find(dialog, "label", "Spelling language:", showing))
        self.button(dialog, "Add...")
        add = self.window("Add Message Locale")
        self.fill(self.field_after(add, "Name:"), E2E_LOCALE)
        self.button(add, "OK")
        self.gone("Add Message Locale")
        wait_until(f"{E2E_LOCALE!r} in the list of locales", lambda: self.cell_named(dialog, E2E_LOCALE), UI_WAIT)

        self.options_page(dialog, "Personas", lambda: find(dialog, "push button", "Add a Copy...", showing))
        self.button(dialog, "Add...")
        persona = self.window("Add Persona")
        self.fill(self.field_after(persona, "Persona name:"), E2E_PERSONA)
        self.fill(self.field_after(persona, "E-mail address:"), E2E_PERSONA_ADDRESS)
        self.check(persona, "E-mail")
        self.button(persona, "OK")
        self.gone("Add Persona")
        # The persona serves e-mail: the default e-mail persona may be it now.
        wait_until(f"{E2E_PERSONA!r} among the e-mail personas",
                   lambda: self.choice_offers(dialog, "E-mail:", E2E_PERSONA), UI_WAIT)
        self.button(dialog, "OK")
        self.gone("Options")
        ini = self.ini_bytes().decode("latin-1")
        if f"Name={E2E_LOCALE}\r\n" not in ini or f"<Name>{E2E_PERSONA}</Name>" not in ini:
            raise StepFailed("after OK PELBO.INI lacks the new locale or the new persona")
        self.locale_offered(E2E_LOCALE)
        return f"the locale {E2E_LOCALE!r} and the persona {E2E_PERSONA!r} are stored; the locale is offered"

    def grpprops_bytes(self):
        path = os.path.join(self.desk.env["XDG_DATA_HOME"], "Quarn", "Pelbo", "grpprops.dat")
        try:
            with open(path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def default_props_html_page(self):
        """Options > Default Folder Properties...: the dialog, its HTML Pictures page
        chosen in the tree with the keys."""
        self.menu("Options", "Default Folder Properties...")
        dialog = self.window("Default Folder Properties")
        self.options_page(dialog, "HTML Pictures",
                          lambda: find(dialog, "radio button", E2E_NEWS_PICTURES, showing))
        return dialog

    def choose_radio(self, win, name):
        radio = wait_until(f"the choice {name!r}", lambda: find(win, "radio button", name, showing), UI_WAIT)
        self.click(radio)
        wait_until(f"{name!r} chosen", lambda: dk.checked(radio), UI_WAIT)

    def step7j_default_folder_properties(self):
        """Options > Default Folder Properties...: on the HTML Pictures page the
        pictures of HTML articles are fetched for authors in the address book; OK
        rewrites grpprops.dat. Group > Schemes...: Properties... opens the properties
        of the selected scheme, Manage Folders... the list of folders and their
        schemes; all closed with Cancel."""
        before = self.grpprops_bytes()
        dialog = self.default_props_html_page()
        if dk.checked(find(dialog, "radio button", E2E_NEWS_PICTURES, showing)):
            raise StepFailed(f"a fresh profile already has {E2E_NEWS_PICTURES!r} chosen")
        self.choose_radio(dialog, E2E_NEWS_PICTURES)
        # The display pages are in the same tree: Display is its last page.
        tree = wait_until("the page tree", lambda: find(dialog, "scroll pane", pred=showing), UI_WAIT)
        self.click(tree)
        self.desk.key("End")
        wait_until("the Display page",
                   lambda: find(dialog, "label", "Long newsgroup names in the folder pane", showing), UI_WAIT)
        self.button(dialog, "OK")
        self.gone("Default Folder Properties")
        after = wait_until("grpprops.dat rewritten",
                           lambda: (lambda data: data if data is not None and data != before else None)(
                               self.grpprops_bytes()), UI_WAIT)

        self.menu("Group", "Schemes...")
        schemes = self.window("Property Schemes")
        general = wait_until("the scheme General", lambda: self.cell_named(schemes, "General"), UI_WAIT)
        self.click(general)
        self.button(schemes, "Properties...")
        props = self.window("Properties of the Scheme General")
        self.button(props, "Cancel")
        self.gone("Properties of the Scheme General")
        self.button(schemes, "Manage Folders...")
        manage = self.window("Manage Folders")
        # Where a folder sets properties of its own, a tip explains the list's marks.
        try:
            tip = self.window("Marks of the Folders", timeout=3)
        except StepFailed:
            tip = None
        if tip is not None:
            self.button(tip, "OK")
            self.gone("Marks of the Folders")
        wait_until("the sort choice", lambda: find(manage, "label", "Sort by:", showing), UI_WAIT)
        self.button(manage, "Cancel")
        self.gone("Manage Folders")
        self.button(schemes, "Cancel")
        self.gone("Property Schemes")
        if self.grpprops_bytes() != after:
            raise StepFailed("cancelling the scheme dialogs changed grpprops.dat")
        return f"{E2E_NEWS_PICTURES!r} stored in grpprops.dat; the scheme's properties and Manage Folders open"

    def step7j_default_folder_properties_kept(self):
        """After the restart the HTML Pictures page of the default folder properties
        shows the choice of step 7j; another choice cancelled leaves grpprops.dat
        byte for byte as it was."""
        if "7j" not in self.done:
            raise StepFailed("the default folder properties were not changed before the restart")
        before = self.grpprops_bytes()
        dialog = self.default_props_html_page()
        if not dk.checked(find(dialog, "radio button", E2E_NEWS_PICTURES, showing)):
            raise StepFailed(f"after the restart the page does not show {E2E_NEWS_PICTURES!r} chosen")
        self.choose_radio(dialog, E2E_NEWS_PICTURES_CANCELLED)
        self.button(dialog, "Cancel")
        self.gone("Default Folder Properties")
        if self.grpprops_bytes() != before:
            raise StepFailed("Cancel in the default folder properties changed grpprops.dat")
        return "kept; Cancel wrote nothing"

    def step8p_locale_and_persona_kept(self):
        """After the restart (no upgrade wizard for a profile of this version) the
        Personas page still offers the persona and Message > Message Locale... still
        offers the locale."""
        if "7i" not in self.done:
            raise StepFailed("the locale and the persona were not added before the restart")
        if any(win.name == "Personas Upgrade" and showing(win)
               for app in self.desk.applications("pelbo") for win in children(app)):
            raise StepFailed("the personas upgrade wizard came for a profile of this version")
        self.menu("Options", "Options...")
        dialog = self.window("Options")
        self.options_page(dialog, "Personas", lambda: find(dialog, "push button", "Add a Copy...", showing))
        wait_until(f"{E2E_PERSONA!r} among the e-mail personas",
                   lambda: self.choice_offers(dialog, "E-mail:", E2E_PERSONA), UI_WAIT)
        self.button(dialog, "Cancel")
        self.gone("Options")
        self.locale_offered(E2E_LOCALE)
        return "both kept"

    def step8j_options_kept(self):
        """After the restart the online page shows the stored retry period; a change
        cancelled leaves PELBO.INI byte for byte as it was."""
        dialog = self.options_online_page()
        field = self.field_after(dialog, "Give up after")
        if dk.text_of(field) != "2":
            raise StepFailed(f"after the restart the retry period reads {dk.text_of(field)!r}, not 2 (days)")
        before = self.ini_bytes()
        self.fill(field, "5")
        box = find(dialog, "check box", "Erase the logs on exit", showing)
        self.check(dialog, "Erase the logs on exit", not dk.checked(box))
        self.button(dialog, "Cancel")
        self.gone("Options")
        if self.ini_bytes() != before:
            raise StepFailed("Cancel in the Options dialog changed PELBO.INI")
        return "kept; Cancel wrote nothing"

    # ---- the routing statistics -------------------------------------------------

    def statistics_page(self, win):
        """The statistics window's page as text (its accessible description)."""
        def look():
            for node in dk.walk(win):
                if showing(node) and "Total Email Received" in (node.description or ""):
                    return node.description
            return None
        return wait_until("the statistics page", look, UI_WAIT)

    def step8x_routing_statistics(self):
        """Options > Options..., Toolbars: the Routing statistics button added to the
        toolbar; the button shows the Routing Statistics window with the counts of the
        Check Mail runs before it; Close closes it."""
        if "3b" not in self.done:
            raise StepFailed("no mail account: the step needs the Check Mail runs before it")
        self.menu("Options", "Options...")
        dialog = self.window("Options")
        tree = wait_until("the page tree", lambda: find(dialog, "scroll pane", pred=showing), UI_WAIT)
        self.click(tree)
        self.desk.key("Home")
        self.desk.type_text("Toolbars")
        wait_until("the Toolbars page", lambda: find(dialog, "label", "Available buttons:", showing), UI_WAIT)
        available = wait_until("the available buttons", lambda: next(
            (t for t in find_all(dialog, pred=showing) if t.getRoleName() in ("table", "tree table", "list")
             and find(t, "table cell", "Routing statistics")), None), UI_WAIT)
        # The row lies below the list's visible part: the keys go down to it from the
        # first row, and the text under the list tells the chosen button.
        cells = find_all(available, "table cell")
        def on_screen(cell):
            box = cell.queryComponent().getExtents(0)
            return showing(cell) and box.x >= 0 and box.y >= 0 and box.height > 0
        start = next(i for i, c in enumerate(cells) if on_screen(c))
        self.click(cells[start])
        target = [c.name for c in cells].index("Routing statistics")
        self.desk.key(*(["Down"] * (target - start)))
        wait_until("the statistics button chosen", lambda: find(
            dialog, "label", pred=lambda n: showing(n) and n.name.startswith("Show how received mail was routed")),
            UI_WAIT)
        self.button(dialog, "Add ->")
        self.button(dialog, "OK")
        self.gone("Options")
        tool = wait_until("the toolbar's Routing statistics button", lambda: find(
            self.frame, "push button", "Routing statistics", showing), UI_WAIT)
        self.click(tool)
        win = self.window("Routing Statistics")
        text = self.statistics_page(win)
        self.shot("8x-routing-statistics")
        total = re.search(r"Total Email Received\s*(\d+)", text)
        if not total or int(total.group(1)) != self.mails_received:
            raise StepFailed(f"the page counts {total.group(1) if total else 'no'} messages received, the Check "
                             f"Mail runs took {self.mails_received}: {text!r}")
        rows = {label: int(m.group(1)) for label in ("Route by Email Filter", "Route by Identity", "Route to Junk",
                                                     "Route to Default Folder")
                for m in [re.search(re.escape(label) + r"\s*(\d+)", text)] if m}
        if len(rows) != 4 or sum(rows.values()) != self.mails_received:
            raise StepFailed(f"the routing rows {rows} do not add up to {self.mails_received}: {text!r}")
        self.button(win, "Close")
        self.gone("Routing Statistics")
        return f"{self.mails_received} messages counted: {rows}"

    # ---- links handed over by a second start ------------------------------------

    def second_start(self, url):
        """Starts pelbo a second time with -url:<url>; it hands the URL to the running
        one and ends."""
        second = self.desk.spawn([self.program, "-url:" + url], cwd=os.path.dirname(self.program),
                                 log=os.path.join(self.root, "pelbo-second.log"))
        try:
            second.wait(UI_WAIT * 2)
        except Exception:
            self.desk.end(second)
            raise StepFailed(f"the second pelbo with -url:{url} did not end")
        return second.returncode

    def step8u_mailto_handed_over(self):
        """Options > Options...: on the default programs page the program takes mailto:
        and news: links; then a second `pelbo -url:mailto:...` while this one runs opens a
        composition window with To and Subject from the link."""
        self.menu("Options", "Options...")
        dialog = self.window("Options")
        self.options_page(dialog, "Default Programs", lambda: find(dialog, "check box", "mailto: links", showing))
        # The program takes mail and news links (the news ones for the next step).
        for name in ("mailto: links", "news: links"):
            box = wait_until(f"the {name} box", lambda: find(dialog, "check box", name, showing), UI_WAIT)
            if not dk.checked(box):
                self.check(dialog, name, True)
        self.button(dialog, "OK")
        self.gone("Options")
        status = self.second_start(f"mailto:{URL_RCPT}?subject={urllib.parse.quote(URL_SUBJECT)}")
        self.dismiss_introduction()
        to = wait_until("a composition window's To field", lambda: self.field_after(self.frame, "To:"), UI_WAIT)
        wait_until(f"To to read {URL_RCPT!r}", lambda: dk.text_of(to) == URL_RCPT, UI_WAIT)
        subject = self.field_after(self.frame, "Subject:")
        wait_until(f"Subject to read {URL_SUBJECT!r}", lambda: dk.text_of(subject) == URL_SUBJECT, UI_WAIT)
        self.close_unsaved(to)
        return f"the second start ended ({status}); To {URL_RCPT!r}, Subject {URL_SUBJECT!r}"

    def step8v_news_handed_over(self):
        """A second `pelbo -url:news:<id>` while this one runs shows that article in
        the browse window's message pane (the program takes news: links since step 8u)."""
        if 4 not in self.done or "8u" not in self.done:
            raise StepFailed("the big group's headers were not fetched, or news: links are not taken")
        status = self.second_start(f"news:<{URL_ARTICLE_ID}>")
        header = wait_until(f"the message pane's header strip to name {URL_ARTICLE_SUBJECT!r}",
                            lambda: self.message_header(URL_ARTICLE_SUBJECT), UI_WAIT)
        fields = [field.strip() for field in header.name.split(" | ")]
        if fields[1:2] != [URL_ARTICLE_AUTHOR]:
            raise StepFailed(f"the header strip shows {header.name!r}, not the article by {URL_ARTICLE_AUTHOR}")
        return f"the second start ended ({status}); the pane shows {header.name!r}"

    def step7l_default_programs(self):
        """Options > Options...: on the Default Programs page the user ticks mailto:
        links, OK; the desktop's default for mail links is then the program's entry, and
        `xdg-open mailto:...` (as a desktop session runs it) reaches the running program,
        which opens a composition window with To from the link."""
        self.menu("Options", "Options...")
        dialog = self.window("Options")
        self.options_page(dialog, "Default Programs", lambda: find(dialog, "check box", "mailto: links", showing))
        self.check(dialog, "mailto: links", True)
        self.button(dialog, "OK")
        self.gone("Options")

        def holder():
            done = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/mailto"], env=self.desk.env,
                                  capture_output=True, text=True, timeout=UI_WAIT)
            return done.stdout.strip()
        wait_until("xdg-mime to name pelbo-mailto.desktop for mailto: links",
                   lambda: holder() == "pelbo-mailto.desktop", UI_WAIT)
        # A desktop session opens links through GLib's launcher; without one xdg-open
        # would split the program's path at blanks.
        env = dict(self.desk.env, XDG_CURRENT_DESKTOP="GNOME")
        opened = subprocess.run(["xdg-open", f"mailto:{URL_RCPT}"], env=env, capture_output=True, text=True,
                                timeout=UI_WAIT * 2)
        if opened.returncode != 0:
            raise StepFailed(f"xdg-open mailto: ended with {opened.returncode}: {opened.stderr.strip()}")
        self.dismiss_introduction()
        to = wait_until("a composition window's To field", lambda: self.field_after(self.frame, "To:"), UI_WAIT)
        wait_until(f"To to read {URL_RCPT!r}", lambda: dk.text_of(to) == URL_RCPT, UI_WAIT)
        self.close_unsaved(to)
        return f"xdg-mime names pelbo-mailto.desktop; xdg-open mailto:{URL_RCPT} opened a composition window"

    def answer_service_offer(self):
        """The offer of the free news service, when a start brings it: Cancel (it comes
        again after its period)."""
        try:
            offer = self.window("Free News Service", 10)
        except StepFailed:
            return False
        self.button(offer, "Cancel")
        self.gone("Free News Service")
        return True

    def step8_restart(self):
        """Quit and start again: the servers (with their ports), the subscribed groups
        and their headers are all still there."""
        kept = []
        self.quit_program()
        self.start_program()
        # The first start that shows nothing else offers the free news service.
        self.answer_service_offer()
        self.menu("Options", "Servers...")
        dialog = self.window("Servers")
        # The server list is a tree: a person clicks into it and goes down to the server.
        tree = wait_until("the server list", lambda: find(dialog, "scroll pane", pred=showing), UI_WAIT)
        self.click(tree)
        self.desk.key("Home")
        self.desk.key("Down")
        wait_until("the server's page", lambda: find(dialog, "label", 'News server "127.0.0.1"', showing), UI_WAIT)
        self.button(dialog, "Advanced...")
        advanced = self.window("Advanced News Server Settings")
        box = find(advanced, "check box", "Use a custom port:", showing)
        port = dk.text_of(self.field_after(advanced, "Use a custom port:"))
        if not dk.checked(box) or port != str(self.plain.port):
            raise StepFailed(f"after the restart the server's custom port reads {port!r} "
                             f"({'ticked' if dk.checked(box) else 'not ticked'}), not {self.plain.port}")
        self.button(advanced, "Cancel")
        self.gone("Advanced News Server Settings")
        self.button(dialog, "Cancel")
        self.gone("Servers")
        kept.append("server and port")
        # A news server exists now: the set-up wizard does not come back.
        if self.setup_wizard_showing():
            raise StepFailed("the set-up wizard came back although a news server is set up")
        if 3 in self.done:
            for group in (BIG_GROUP, BINARIES_GROUP):
                wait_until(f"{group} in the folder pane", lambda: self.folder_row(group), UI_WAIT)
            kept.append("subscriptions")
        if 4 in self.done:
            wanted = f"{BIG_GROUP} ({self.unread_big})"
            wait_until(f"{self.unread_big} unread in the big group", lambda: self.folder_row(BIG_GROUP) == wanted,
                       UI_WAIT)
            self.select_folder(BIG_GROUP)
            threads = len(self.big_articles) // THREAD_SIZE
            node, count, rows = wait_until(f"the {threads} threads of {BIG_GROUP}", lambda: next(
                (m for m in [self.message_list()] if m and m[1] >= threads), None), UI_WAIT)
            self.click(node)
            self.desk.key("shift+Right")
            node, count, rows = wait_until("all 1,000 headers", lambda: next(
                (m for m in [self.message_list()] if m and m[1] == len(self.big_articles)), None), UI_WAIT)
            self.check_threads(rows)
            kept.append("1,000 headers threaded")
            self.rows_after_restart = rows
        return ", ".join(kept) + " kept"

    def step8b_read_marks_kept(self):
        """After the restart the articles marked read are still read (and the bodies
        retrieved are still there)."""
        rows = self.rows_after_restart
        read = [r.split(" | ")[0].strip() for r in rows if "| read, " in r]
        if read != ["Topic 000", "Re: Topic 000"]:
            raise StepFailed(f"after the restart the rows read are {read[:5]}, not the two marked")
        kept = "read marks"
        if self.binaries_read and self.folder_row(BINARIES_GROUP) != BINARIES_GROUP:
            raise StepFailed(f"after the restart {self.folder_row(BINARIES_GROUP)!r} shows unread articles again")
        if 7 in self.done:
            bodies = sum(1 for r in rows if r.endswith(", body"))
            if bodies != self.bodies_big:
                raise StepFailed(f"{bodies} bodies after the restart, not {self.bodies_big}")
            kept += " and bodies"
        return kept + " kept"

    # ---- the message list's commands: reading on, delete and undo, favourites,
    # ---- emptying the Trash, bookmarks

    def menu_path(self, top, path):
        """Opens the top menu and the submenus named in path, and clicks its last
        name: for items whose name stands in several submenus."""
        bar = wait_until("the menu bar", lambda: find(self.frame, "menu bar", into_menus=False), UI_WAIT)
        node = wait_until(f"the menu {top}", lambda: next((m for m in children(bar) if m.name == top), None), UI_WAIT)
        inside = False
        for name in path:
            parent = node
            node = self.open_menu(parent, lambda: next(
                (c for c in children(parent) if c.name == name and showing(c)), None), inside)
            inside = True
        wait_until(f"{' > '.join([top] + list(path))} enabled", lambda: enabled(node), UI_WAIT)
        self.choose_item(node)

    def big_list_expanded(self, rows=None):
        """The big group's message list (of rows articles, all by default), focused,
        its threads open."""
        wanted = self.big_rows if rows is None else rows
        self.select_folder(BIG_GROUP)
        node, count, shown = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("shift+Right")
        wait_until(f"all {wanted} rows shown", lambda: (self.message_list() or (0, 0))[1] == wanted, UI_WAIT)
        self.desk.key("ctrl+Home")
        wait_until("the first article current", lambda: node.name.startswith("Topic 000 |"), UI_WAIT)
        return node

    def row_count(self):
        found = self.message_list()
        return found[1] if found else -1

    def empty_trash(self):
        """Action > Empty Trash and Junk, keeping nothing of the last days."""
        self.menu("Action", "Empty Trash and Junk")
        dialog = self.window("Empty Trash and Junk")
        for box in find_all(dialog, "check box", pred=lambda n: showing(n) and (n.name or "").startswith("Keep")):
            if dk.checked(box) and enabled(box):
                self.click(box)
                wait_until("the keep box cleared", lambda: not dk.checked(box), UI_WAIT)
        self.button(dialog, "OK")
        self.gone("Empty Trash and Junk")

    def step8n_list_commands(self):
        """In the big group: Navigate > Next Unread walks the unread articles; the
        Delete key moves the current one to the Trash and the message pane shows the
        next; Edit > Undo brings it back. The other-folder dialog's Edit Menu... makes
        the binaries group a favourite, and Message > Move to Folder > 1 moves an
        article there. After a second delete Action > Empty Trash and Junk empties the
        Trash. Message > Add Bookmark keeps an article; after a restart Bookmarks > Go
        to Bookmark... opens it."""
        node = self.big_list_expanded()
        total = self.big_rows
        walked = []
        for _ in range(3):
            before = node.name
            self.menu("Navigate", "Next Unread")
            wait_until("another article current", lambda: node.name != before, UI_WAIT)
            if "| read, " in node.name:
                raise StepFailed(f"Next Unread stopped on a read article: {node.name!r}")
            walked.append(node.name.split(" | ")[0].strip())
        # Delete: the next article becomes current and shows in the message pane.
        self.click(node)
        deleted = node.name
        self.desk.key("Delete")
        self.answer(self.question("Move 1 message(s) to the Trash folder?"), ("Yes",))
        wait_until("one row fewer", lambda: self.row_count() == total - 1, UI_WAIT)
        wait_until("the next article current", lambda: node.name and node.name != deleted, UI_WAIT)
        shown = node.name.split(" | ")[0].strip()
        wait_until(f"the message pane to show {shown!r}", lambda: self.message_header(shown), UI_WAIT)
        # The Edit menu names its undo item after what it undoes when it opens.
        self.menu_path("Edit", ["Undo Delete"])
        # The list shows the folder again from its start, threads closed: opened again.
        wait_until("the list to change", lambda: self.row_count() != total - 1, UI_WAIT)
        self.click(node)
        self.desk.key("shift+Right")
        wait_until("the article back among all rows", lambda: self.row_count() == total, UI_WAIT)
        # A favourite through the other-folder dialog's Edit Menu..., then the move.
        node = self.big_list_expanded()
        self.menu_path("Message", ["Move to Folder", "Other Folder..."])
        chooser = self.window("Move to Folder")
        self.button(chooser, "Edit Menu...")
        manage = self.window("Copy and Move Menus")
        # The folder tree names no items to the accessibility tree: the binaries group is
        # its last folder, reached with the keys (above the folders the NZB import and
        # the message import made).
        tree = wait_until("the folder tree", lambda: find(manage, "scroll pane", pred=showing), UI_WAIT)
        self.click(tree)
        self.desk.key("End")
        if "5e" in self.done:
            self.desk.key("Up")
        if "3e" in self.done:
            self.desk.key("Up")
        self.button(manage, "Add >>")
        wait_until(f"{BINARIES_GROUP} on the menu list", lambda: any(
            n.name == BINARIES_GROUP for n in dk.walk(manage) if n.getRoleName() in ("table cell", "list item")),
                   UI_WAIT)
        self.button(manage, "OK")
        self.gone("Copy and Move Menus")
        self.button(chooser, "Cancel")
        self.gone("Move to Folder")
        self.click(node)
        moved = node.name
        self.menu_path("Message", ["Move to Folder", f"1 {BINARIES_GROUP}"])
        wait_until("the article moved away", lambda: self.row_count() == total - 1, TASK_WAIT)
        # A second delete, then the Trash emptied.
        self.click(node)
        self.desk.key("Delete")
        self.answer(self.question("Move 1 message(s) to the Trash folder?"), ("Yes",))
        wait_until("one more row fewer", lambda: self.row_count() == total - 2, UI_WAIT)
        self.empty_trash()
        self.select_folder("Trash")
        wait_until("the Trash empty", lambda: self.row_count() == 0, UI_WAIT)
        # A bookmark on an article, used after a restart.
        node = self.big_list_expanded(total - 2)
        self.desk.key("Down")
        self.desk.key("Down")
        wait_until("the third article current", lambda: node.name.split(" | ")[0].strip() != "Topic 000", UI_WAIT)
        marked = node.name.split(" | ")[0].strip()
        self.menu("Message", "Add Bookmark")
        dialog = self.window("New Bookmark")
        name = dk.text_of(self.field_after(dialog, "Name:"))
        if name != marked:
            raise StepFailed(f"the new bookmark is named {name!r}, not after the article {marked!r}")
        self.button(dialog, "OK")
        self.gone("New Bookmark")
        self.quit_program()
        self.start_program()
        self.menu("Bookmarks", "Go to Bookmark...")
        jump = self.window("Go to Bookmark")
        self.button(jump, "OK")
        self.gone("Go to Bookmark")
        wait_until(f"the message pane to show the bookmarked {marked!r}", lambda: self.message_header(marked),
                   UI_WAIT)
        return (f"Next Unread: {walked}; deleted and undone {deleted.split(' | ')[0].strip()!r}; moved "
                f"{moved.split(' | ')[0].strip()!r} to {BINARIES_GROUP}; Trash emptied; bookmark {marked!r} opened")

    # ---- routing received mail into folders ---------------------------------------

    def data_dir(self):
        return os.path.join(self.desk.env["XDG_DATA_HOME"], "Quarn", "Pelbo")

    def junk_counts(self):
        """The message counts (mail, junk) of the data directory's junk word list, read
        from its " COUNTS " record; (0, 0) while there is no list."""
        path = os.path.join(self.data_dir(), "junk.zf")
        if not os.path.exists(path):
            return 0, 0
        with open(path, "rb") as f:
            data = f.read()
        at = data.find(b"\x08 COUNTS ")
        if at < 0:
            raise StepFailed(f"the junk word list {path} has no counts")
        return struct.unpack_from("<II", data, at + 9)

    def day_log(self):
        """The text of today's routing log file."""
        path = os.path.join(self.data_dir(), "log", "RouterLog-" + time.strftime("%Y-%m-%d") + ".xml")
        if not os.path.exists(path):
            raise StepFailed(f"no routing log of the day: {os.listdir(os.path.dirname(path))}")
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def sent_mail_folder(self, subject):
        """The folder id the day's routing log records for the sent mail with the subject."""
        import xml.etree.ElementTree as ET
        for record in ET.fromstring(self.day_log()).iter("routeinfo"):
            if record.get("rule") == "Outgoing" and record.get("hdrsubject") == subject and record.get("folder"):
                return record.get("folder")
        raise StepFailed(f"the day's routing log records no folder for the sent mail {subject!r}")

    def give_contact_folder(self, address, folder):
        """Names the folder in the address book entry of the address (the program is not
        running), as the address book window will let a person do."""
        book = os.path.join(self.data_dir(), "contact.xml")
        with open(book, encoding="utf-8") as f:
            text = f.read()
        email = re.search(r"<email[^>]*>\s*" + re.escape(address) + r"\s*</email>", text, re.IGNORECASE)
        if not email:
            raise StepFailed(f"no entry for {address} in the address book")
        text = text[:email.end()] + f"<folder>{folder}</folder>" + text[email.end():]
        with open(book, "w", encoding="utf-8") as f:
            f.write(text)

    def unread_by_folder(self):
        found = wait_until("the folder pane", self.folder_pane_rows, UI_WAIT)
        counts = {}
        for row in found[1]:
            name, _, rest = row.strip().partition(" (")
            counts[name] = int(rest.rstrip(")")) if rest.rstrip(")").isdigit() else 0
        return counts

    def junk_mail(self, name, subject):
        return (f"From: Prize Desk <prizes@lottery.example>\nTo: {MAIL_USER}@example.org\nSubject: {subject}\n"
                f"Date: Tue, 15 Dec 2026 08:00:00 +0000\nMessage-ID: <{name}@lottery.example>\n\n"
                f"{JUNK_WORDS}! Claim your casino jackpot bonus now.\n")

    def routed_mail_fields(self, folder, subject):
        """The mail with the subject in the folder, shown as View > Raw Message: the
        X-Pelbo lines of its text, copied from the message pane."""
        self.choose_message(folder, subject)
        header = wait_until("the message pane's header strip", lambda: self.message_header(subject), UI_WAIT)
        self.menu("View", "Raw Message")
        try:
            self.article_viewer(header)
            self.menu("Edit", "Select All")
            self.menu("Edit", "Copy")
            text = wait_until("the raw message on the clipboard", lambda: next(
                (t for t in [self.desk.clipboard()] if t and f"Subject: {subject}" in t and "X-Pelbo-" in t), None),
                UI_WAIT)
        finally:
            self.menu("View", "Raw Message")
        return [line.strip() for line in text.splitlines() if line.startswith("X-Pelbo-")]

    def check_routed_mail(self, expected):
        """Action > Check Mail empties the mailbox; each folder named in expected gains
        that many unread messages."""
        before = self.unread_by_folder()
        sessions = self.dovecot.sessions()
        self.menu("Action", "Check Mail")
        wait_until("a POP3 session to end with the mailbox emptied",
                   lambda: self.dovecot.sessions() > sessions and not self.dovecot.messages(), TASK_WAIT)
        self.answer_mail_alert()

        def gained():
            now = self.unread_by_folder()
            return all(now.get(f, 0) - before.get(f, 0) == n for f, n in expected.items())
        try:
            wait_until(f"the folders to gain {expected}", gained, TASK_WAIT)
        except StepFailed as failure:
            raise StepFailed(f"{failure}: before {before}, now {self.unread_by_folder()}")

    def step8w_mail_routed(self):
        """Check Mail with routing: the junk filter learns what junk looks like from
        sample junk that Check Mail fetches into the Inbox and Message > Move to Junk
        moves into Junk; then a mail from a contact whose entry names a folder is filed
        into that folder, a mail like the junk into Junk, each with its X-Pelbo fields;
        the day's routing log holds both; after quitting and starting again the training
        is kept and junk still goes to Junk."""
        if "8f" not in self.done or "3b" not in self.done:
            raise StepFailed("the mail account and the colleague's contact were not made")
        # The colleague's entry gets the folder the mail sent to them was filed in (Sent).
        folder = self.sent_mail_folder(SENT_NOW_SUBJECT)
        self.quit_program()
        self.give_contact_folder(COMPOSED_RCPT, folder)
        mail, junk = self.junk_counts()
        self.start_program()
        samples = [f"Sample {n}: casino jackpot" for n in range(3)]
        for n, subject in enumerate(samples):
            self.dovecot.deliver_text(f"s{n}", self.junk_mail(f"sample{n}", subject))
        self.check_routed_mail({"Inbox": len(samples)})
        for subject in samples:
            self.choose_message("Inbox", subject)
            self.menu("Message", "Move to Junk")
            # The first move into Junk says what the Junk folder is for.
            self.dismiss_tip("Messages moved into the Junk folder")
            wait_until(f"{subject!r} to leave the Inbox", lambda: not self.listed_now(subject), UI_WAIT)
        self.dovecot.deliver_text("w1", f"From: Colleague <{COMPOSED_RCPT}>\nTo: {MAIL_USER}@example.org\n"
                                        f"Subject: {ROUTED_KNOWN_SUBJECT}\nDate: Tue, 15 Dec 2026 08:00:00 +0000\n"
                                        f"Message-ID: <known8w@example.org>\n\nThe minutes of the meeting.\n")
        self.dovecot.deliver_text("w2", self.junk_mail("junk8w", ROUTED_JUNK_SUBJECTS[0]))
        self.check_routed_mail({"Junk": 1, "Inbox": 0})
        # The folder is the one the sent mail was filed in.
        known = self.routed_mail_fields("Sent", ROUTED_KNOWN_SUBJECT)
        if f"X-Pelbo-Folder: {folder}" not in known or "X-Pelbo-Folder-Reason: Sender" not in known:
            raise StepFailed(f"the colleague's mail in Sent has {known}, its contact names {folder}")
        junk_fields = self.routed_mail_fields("Junk", ROUTED_JUNK_SUBJECTS[0])
        if "X-Pelbo-Folder-Reason: Junk" not in junk_fields or not any(
                f.startswith("X-Pelbo-Junk-Probability: ") for f in junk_fields):
            raise StepFailed(f"the junk mail has {junk_fields}")
        logged = self.day_log()
        if "known8w@example.org" not in logged or "junk8w@lottery.example" not in logged:
            raise StepFailed(f"the day's routing log does not hold both mails: {logged[-600:]!r}")
        # Exit saves what the moves and routing trained; the next start takes it up again.
        self.quit_program()
        kept_mail, kept_junk = self.junk_counts()
        if kept_mail < mail + 1 or kept_junk < junk + len(samples) + 1:
            raise StepFailed(f"the saved word list counts {kept_mail} mail and {kept_junk} junk messages, "
                             f"after {mail} and {junk} before the moves and routing trained")
        self.start_program()
        self.dovecot.deliver_text("w3", self.junk_mail("junk8w2", ROUTED_JUNK_SUBJECTS[1]))
        self.check_routed_mail({"Junk": 1, "Inbox": 0})
        return (f"{len(samples)} samples moved to Junk trained the filter; the colleague's mail in Sent ({folder}), "
                f"junk in Junk; the day's log holds both; {kept_mail} mail and {kept_junk} junk messages trained "
                f"are kept, and junk goes to Junk again")

    def step8a_explain_and_route_log(self):
        """Message > Explain Filters and Routing on the mail routing filed into Junk shows
        the Filter and Routing Explanation, which names Junk; Window > Routing Log lists
        the colleague's mail and the junk of the routing step."""
        if "8w" not in self.done:
            raise StepFailed("the routing step did not run")
        subject = ROUTED_JUNK_SUBJECTS[0]
        self.choose_message("Junk", subject)
        self.menu("Message", "Explain Filters and Routing")
        win = self.window("Filter and Routing Explanation")

        def page():
            for n in dk.walk(win):
                if showing(n) and "Summary" in (n.description or ""):
                    return n.description
            return None
        text = wait_until("the explanation page", page, UI_WAIT)
        self.shot("8a-explanation")
        # The summary's verdict, and routing by identity's folder: Junk.
        if "Folder determined by Junk Filter" not in text or not re.search(r"Route by identity\s+Junk\s", text):
            raise StepFailed(f"the explanation does not name Junk: {text[:800]!r}")
        self.button(win, "Close")
        self.gone("Filter and Routing Explanation")

        self.menu("Window", "Routing Log")
        log = self.window("Routing Log")

        def both():
            for _, count, rows in self.list_rows(log):
                if any(ROUTED_KNOWN_SUBJECT in r for r in rows) and any(subject in r for r in rows):
                    return rows
            return None
        rows = wait_until("both routed mails in the routing log", both, UI_WAIT)
        self.shot("8a-routing-log")
        self.button(log, "Close")
        self.gone("Routing Log")
        return f"the explanation names Junk; the routing log lists {len(rows)} records"

    def step8ac_junk_move_undone(self):
        """The colleague's mail moved into Junk: the question about their contact is
        answered with its first choice (check their mail for junk), which the address
        book keeps; Edit > Undo Move brings the mail back and switches the check off."""
        if "8w" not in self.done:
            raise StepFailed("the routing step did not run")
        listed = self.choose_message("Sent", ROUTED_KNOWN_SUBJECT)
        self.menu("Message", "Move to Junk")
        self.dismiss_tip("Messages moved into the Junk folder")
        question = self.window("Junk From a Contact")
        self.shot("8ac-junk-contact-question")
        self.button(question, "OK")
        self.gone("Junk From a Contact")
        wait_until("the mail to leave Sent", lambda: not self.listed_now(ROUTED_KNOWN_SUBJECT), UI_WAIT)
        if not self.contact_junk_detect(COMPOSED_RCPT):
            raise StepFailed(f"the contact of {COMPOSED_RCPT} does not check for junk after the answer")
        # The list, where the move was made, undoes it (the questions took the focus).
        self.click(listed)
        self.menu_path("Edit", ["Undo Move"])
        wait_until("the mail back in Sent", lambda: self.listed_now(ROUTED_KNOWN_SUBJECT), UI_WAIT)
        wait_until("the contact's junk check off again", lambda: not self.contact_junk_detect(COMPOSED_RCPT),
                   UI_WAIT)
        return f"moved to Junk and undone: the mail is back in Sent, {COMPOSED_RCPT}'s junk check off again"

    def listed_now(self, subject):
        """Whether the message list shown now has a row with the subject."""
        found = self.message_list()
        return bool(found) and any(r.split(" | ")[0].strip() == subject for r in found[2])

    def contact_junk_detect(self, address):
        """Whether the address book file's contact holding the address checks for junk."""
        import xml.etree.ElementTree as ET
        with open(os.path.join(self.data_dir(), "contact.xml"), "rb") as f:
            root = ET.fromstring(f.read())
        for contact in root.iter("contact"):
            if any((e.text or "").strip().lower() == address for e in contact.iter("email")):
                return contact.get("junkdetect") == "true"
        raise StepFailed(f"no contact holds {address}")

    def step9_exit_with_stalled_server(self):
        """A news server that stops answering in the middle of the group list: File >
        Exit, Yes to stopping the tasks, and pelbo has ended within 2 s."""
        self.stalling = ns.StallingNewsServer(STALLING_ADDRESS)
        self.servers.append(self.stalling)
        self.add_server(STALLING_ADDRESS, self.stalling.port, ssl=False)
        wait_until("the stalled command", self.stalling.stalled.is_set, TASK_WAIT)
        self.menu("File", "Exit")
        question = self.question("Pelbo is still running tasks")
        self.answer(question, ("Yes", "OK"))
        asked = time.monotonic()
        try:
            self.proc.wait(EXIT_LIMIT + UI_WAIT)
        except subprocess.TimeoutExpired:
            raise StepFailed(f"pelbo still runs {EXIT_LIMIT + UI_WAIT:.0f} s after Yes to stopping its tasks")
        seconds = time.monotonic() - asked
        status, self.proc = self.proc.returncode, None
        if status != 0:
            raise StepFailed(f"pelbo ended with status {status} after File > Exit")
        if seconds > EXIT_LIMIT:
            raise StepFailed(f"pelbo took {seconds:.1f} s to end (at most {EXIT_LIMIT:.0f} s)")
        return f"ended {seconds:.2f} s after Yes"

    # ---- running ------------------------------------------------------------------

    def servers_up(self):
        trace("news servers")
        self.plain = ns.NnrpdServer(os.path.join(self.root, "news-plain"), GROUPS, posting=True)
        self.servers.append(self.plain)
        # Recent articles, as a server's are: when new headers arrive, a group's stored
        # bodies older than its purge age (30 days unless set) are purged.
        articles = ns.threaded_articles(BIG_GROUP, 1000, THREAD_SIZE, start=int(time.time()) // 60 * 60 - 2 * 86400)
        self.big_articles = articles
        self.binary, parts = ns.yenc_post(os.path.join(self.root, "yenc"), "road.bin", 120000, 200,
                                          "Road binary", BINARIES_GROUP, 5, 1)
        if len(parts) != 5:
            raise RuntimeError(f"uuenview made {len(parts)} parts instead of five")
        self.plain.store_articles({BIG_GROUP: articles, BINARIES_GROUP: parts})
        self.name_opener()
        self.certs = ns.TestCertificates(os.path.join(self.root, "certificates"))
        # The test authority stands in for the system's store of trusted authorities.
        self.desk.env["SSL_CERT_FILE"] = self.certs.ca
        self.tls = ns.NnrpdServer(os.path.join(self.root, "news-tls"), TLS_GROUPS, *self.certs.good)
        self.servers.append(self.tls)
        # On an address of its own, so that it has a name of its own in the dialogs.
        self.wrong_host = ns.NnrpdServer(os.path.join(self.root, "news-wrong-host"), WRONG_HOST_GROUPS,
                                         *self.certs.wrong, address=WRONG_HOST_ADDRESS)
        self.servers.append(self.wrong_host)
        trace("mail server")
        why = ms.missing()
        if why:
            raise RuntimeError(why)
        why = ms.unavailable()
        if why:
            self.unreachable.update({"3b": why, "3c": why, "8y": why, "3d": why, "8c": why, "8d": why, "8w": why,
                                     "10": why, "8q": why, "8a": why, "8ac": why})
        else:
            self.dovecot = ms.DovecotServer(os.path.join(self.root, "dovecot"), MAIL_USER, MAIL_PASSWORD)
            self.servers.append(self.dovecot)
            self.dovecot.start()
            for n, subject in enumerate(MAIL_SUBJECTS):
                self.dovecot.deliver(f"m{n}", subject, f"Message {n} of the road.")
        trace("SMTP server")
        self.smtp = ms.SmtpServer(os.path.join(self.root, "smtp"), *self.certs.good, SMTP_USER, SMTP_PASSWORD)
        self.servers.append(self.smtp)

    def shot(self, name):
        try:
            self.desk.screenshot(os.path.join(self.shots, name + ".png"))
        except Exception as error:
            print(f"  (no screenshot {name}: {error})")

    def run(self):
        steps = [
            (1, "fresh start", self.step1_fresh_start),
            ("2a", "add a news server through the dialogs", self.step2_add_server),
            ("2b", "the group directory fills with the server's groups", self.step2b_group_list),
            (3, "subscribe to two groups from the group directory window", self.step3_subscribe),
            ("3b", "add a mail account through the wizard; Check Mail fills the Inbox", self.step3b_mail_account),
            ("3c", "a mail with a PNG attachment: Save Attachments To... writes the picture",
             self.step3c_save_mail_picture),
            ("8y", "the picture mail: View > Image Preview shows its picture in a floating window; again hides it",
             self.step8y_image_preview),
            ("3d", "an HTML mail: View > HTML shows the page and the advice line about its web picture; its link's "
                   "menu copies the link",
             self.step3d_html_mail),
            ("3e", "File > Import Messages... files a three-message mbox into the folder its X-Folder lines name; "
                   "Save As... of the three writes an mbox that Python's mailbox reads back the same",
             self.step3e_import_messages),
            (4, "get the headers of a group of 1,000 articles", self.step4_headers),
            ("4b", "a row chosen in the message list shows in the message pane", self.step4b_show_article),
            ("4c", "the message pane's text: Select All and Copy to the clipboard, Find", self.step4c_copy_and_find),
            ("4d", "the message pane's text: Find says when a text is not in it", self.step4d_find_missing),
            (5, "retrieve a five-part yEnc post, saving its attachment", self.step5_save_attachment),
            ("5b", "the stored post's Launch Attachments hands the file to the program for its type",
             self.step5b_launch_attachment),
            ("5d", "the message pane's attachment line, Edit > Copy: the clipboard lists the decoded file",
             self.step5d_copy_attachment),
            ("5c", "two rows of a file split across articles: Retrieve Bodies, then Join Parts... saves the file",
             self.step5c_join_parts),
            ("5e", "File > Import NZB Files... of an NZB naming the five-part post: fetched into a new folder and saved; "
                   "Export NZB File... writes an NZB that xmllint accepts",
             self.step5e_import_nzb),
            (6, "TLS: a server whose certificate the trusted test authority signed", self.step6_tls),
            ("6b", "TLS: the certificate question for a certificate naming another host",
             self.step6b_certificate_question),
            (7, "a server stopped mid-fetch, then Retry", self.step7_server_stopped),
            ("4e", "File > Page Setup... stores the left margin; File > Print... prints three articles with their "
                   "bodies to a PDF file through the print dialog", self.step4e_page_setup_and_print),
            ("7a", "a failed task's Task Monitor button shows it in the monitor's errors pane; Window > Task "
                   "Monitor keeps one monitor; Help > Contents opens the help on its contents",
             self.step7a_task_monitor),
            ("7b", "mark articles read by menu and key", self.step7b_mark_read),
            ("7c", "the message pane: Space reads on into the next unread article and draws it to its body",
             self.step7c_space),
            ("7d", "the message pane: Navigate > Back returns to the article read before", self.step7d_back),
            ("7g", "the message pane: Navigate > Skip Folder asks to mark the folder read; the next folder opens",
             self.step7g_skip_folder),
            ("7e", "Message > New Message... in a subscribed group opens a news window for the group",
             self.step7e_new_message),
            ("7f", "closing the new message keeps it as a draft in the Drafts folder", self.step7f_keep_draft),
            ("7h", "Options > Options...: the online page's retry period changed, OK", self.step7h_options),
            ("7k", "Help > About Pelbo shows the version, a click closes it; Options > Update Check Settings...: "
                   "the period changed, OK", self.step7k_about_and_update_checks),
            ("7l", "Options > Options... > Default Programs: mailto: links ticked, OK; xdg-mime names the "
                   "program's entry and `xdg-open mailto:a@b` opens a composition window in the running program",
             self.step7l_default_programs),
            ("7i", "Options > Options...: a locale added on the Locales page and a persona on the Personas page, OK; "
                   "Message > Message Locale... offers the locale", self.step7i_locale_and_persona),
            ("7j", "Options > Default Folder Properties...: the HTML Pictures page's choice for articles changed, OK "
                   "writes grpprops.dat; Group > Schemes...: Properties... and Manage Folders... open",
             self.step7j_default_folder_properties),
            (8, "quit and start again: servers, subscriptions and headers are still there", self.step8_restart),
            ("8p", "after the restart the persona and the locale are still there", self.step8p_locale_and_persona_kept),
            ("7j-kept", "after the restart the default folder properties show the choice of 7j; Cancel writes nothing",
             self.step7j_default_folder_properties_kept),
            ("8b", "quit and start again: read marks are still there", self.step8b_read_marks_kept),
            ("8c", "quit and start again: the mail account is still there; Check Mail adds nothing",
             self.step8c_mail_kept),
            ("8x", "the toolbar's Routing statistics button shows the counts of the Check Mail runs; Close closes it",
             self.step8x_routing_statistics),
            ("8d", "Action > Send Queued Messages posts a queued article and mails a queued e-mail",
             self.step8d_send_queued),
            ("8q", "the queued mail and article read back through Check Mail and Get New Headers: the list and "
                   "the header strip show their subjects in Cyrillic, Greek, Japanese and emoji as written",
             self.step8q_scripts_read_back),
            ("8e", "after a restart Edit Outgoing Message opens the draft; again, it brings the same window forward",
             self.step8e_edit_draft),
            ("8f", "a new e-mail, Send Now: the new recipient becomes a contact; the SMTP server holds it once and "
                   "it is filed in Sent",
             self.step8f_send_now),
            ("8o", "Message > Reply... on a mail fetched from the mailbox: sent from the persona it was addressed "
                   "to, quoting it; the SMTP server holds the reply",
             self.step8o_reply_to_mail),
            ("8i", "a second new e-mail: the first letters of that recipient in To complete to its address",
             self.step8i_complete_recipient),
            ("8t", "File > Import Addresses...: a CSV file's address completes in a new message's To field",
             self.step8t_import_addresses),
            ("8s", "a new e-mail with a misspelt word: Check Spelling offers the right word, Change corrects it",
             self.step8s_check_spelling),
            ("8k", "a new e-mail to \"nobody\" and an address: Message > Explain Advice shows the report, Close "
                   "closes it; Send Now shows the bad-address dialog, Remove drops the name and the mail goes to "
                   "the address alone",
             self.step8k_bad_address),
            ("8z", "a contact remembers the persona chosen for a mail to it; a new mail to the contact switches to "
                   "that persona on leaving To",
             self.step8z_persona_advice),
            ("9a", "Message > Explain Advice of a mail to a contact: the contact's link opens the contact editor; "
                   "Cancel leaves contact.xml as it was, OK writes the new name",
             self.step9a_edit_contact_from_advice),
            ("9b", "Message > Add Sender to Address Book... on a mail from an unknown sender: the contact editor "
                   "opens on a new contact, OK adds it", self.step9b_add_sender),
            ("8g", "a new e-mail, Send Later: it waits in the Outbox until Send Queued Messages",
             self.step8g_send_later),
            ("8m", "a new e-mail, Insert > Attach Files...: Send Now mails the file as an attachment",
             self.step8m_attach_file),
            ("8h", "a new article, Send Now: nnrpd holds it once", self.step8h_post_now),
            ("8l", "an article shown in the message pane: Add Kill Filter..., applied now to this message only, "
                   "marks that row read", self.step8l_kill_filter_from_message),
            ("8aa", "Edit > Search... finds an article of the big group by its subject, Search Next shows it in "
                   "the message pane; Group > Filters... lists the kill filter of 8l", self.step8aa_search),
            ("8r", "Message > Reply... on an article of the big group: a follow-up with its References and "
                   "quoted text, posted; Get New Headers shows it under the article",
             self.step8r_follow_up),
            ("8j", "after the restart the Options dialog shows the retry period; Cancel writes nothing",
             self.step8j_options_kept),
            ("8ab", "after the restart Options > Update Check Settings... shows the period kept",
             self.step8ab_update_checks_kept),
            ("8n", "the message list's commands: Next Unread, Delete and Undo, Move to Folder > a favourite, "
                   "Empty Trash and Junk; a bookmark opens its article after a restart", self.step8n_list_commands),
            ("8u", "a second `pelbo -url:mailto:a@b?subject=x` while the first runs opens a composition window with "
                   "To and Subject filled", self.step8u_mailto_handed_over),
            ("8v", "a second `pelbo -url:news:<id>` while the first runs opens that article in a browse window",
             self.step8v_news_handed_over),
            ("8w", "Check Mail with routing: a contact's mail into its folder, trained junk into Junk with the "
                   "X-Pelbo fields; the day's routing log; quit and start again keep the training",
             self.step8w_mail_routed),
            ("8a", "Message > Explain Filters and Routing on the junk mail names Junk; Window > Routing Log lists "
                   "both routed mails", self.step8a_explain_and_route_log),
            ("8ac", "the colleague's mail moved into Junk with its contact set to check for junk; Edit > Undo Move "
                    "brings it back and the check off", self.step8ac_junk_move_undone),
            (9, "a news server that stalls: File > Exit ends pelbo within 2 s", self.step9_exit_with_stalled_server),
            ("10", "a second fresh start: the set-up wizard in front; news, POP3 and SMTP servers typed as "
                   "127.0.0.1:PORT reach the servers",
             self.step10_setup_wizard),
        ]
        failed = None
        pending = []
        try:
            started = time.monotonic()
            self.desk.start()
            trace("desktop up")
            self.servers_up()
            # The statistics step counts the mail of the mail checks before it.
            if "3b" in self.unreachable:
                self.unreachable["8x"] = self.unreachable["3b"]
            print(f"desktop and news servers up in {time.monotonic() - started:.1f} s", flush=True)
            for number, title, fn in steps:
                key = number
                if key in self.unreachable:
                    # CI has everything a step needs: there a step that cannot run fails.
                    if os.environ.get("CI") == "true":
                        failed = (number, title, self.unreachable[key])
                        print(f"step {number}: {title}: FAILED: cannot run ({self.unreachable[key]})", flush=True)
                        break
                    pending.append((number, title, self.unreachable[key]))
                    print(f"step {number}: {title}: CANNOT RUN HERE ({self.unreachable[key]})", flush=True)
                    continue
                if key in PENDING and not self.args.pending:
                    pending.append((number, title, PENDING[key]))
                    print(f"step {number}: {title}: NOT YET REACHABLE ({PENDING[key]})", flush=True)
                    continue
                if fn is None:
                    pending.append((number, title, "not written"))
                    print(f"step {number}: {title}: NOT YET REACHABLE (not written)", flush=True)
                    continue
                started = time.monotonic()
                try:
                    note = fn()
                except Exception as error:
                    failed = (number, title, error)
                    print(f"step {number}: {title}: FAILED after {time.monotonic() - started:.1f} s: {error}",
                          flush=True)
                    self.shot(f"step{number}-failed")
                    self.keep_evidence(traceback.format_exc())
                    break
                self.done.add(key)
                self.shot(f"step{number}")
                print(f"step {number}: {title}: passed in {time.monotonic() - started:.1f} s"
                      + (f" ({note})" if note else ""), flush=True)
        finally:
            self.stop()
        if pending:
            print("not yet reachable: " + ", ".join(str(p[0]) for p in pending))
        # What a failure leaves to look at has been copied to the artefacts directory.
        if not self.args.keep:
            shutil.rmtree(self.root, ignore_errors=True)
        return 1 if failed else 0

    def keep_evidence(self, failure):
        out = self.args.artifacts
        os.makedirs(out, exist_ok=True)
        if self.proc is not None and self.proc.poll() is not None:
            failure += f"\npelbo had ended with exit status {self.proc.returncode}\n"
        with open(os.path.join(self.root, "failure.txt"), "w") as f:
            f.write(failure)
        try:
            lines = []
            for app in self.desk.applications("pelbo"):
                dk.dump(app, out=lines)
            with open(os.path.join(self.root, "accessibility-tree.txt"), "w") as f:
                f.write("\n".join(lines) + "\n")
        except Exception as error:
            print(f"  (no accessibility tree: {error})")
        run = os.path.join(out, time.strftime("%Y%m%d-%H%M%S") + f"-{os.getpid()}")
        shutil.copytree(self.shots, run)
        for name in ("failure.txt", "accessibility-tree.txt", "pelbo.log"):
            if os.path.exists(os.path.join(self.root, name)):
                shutil.copy(os.path.join(self.root, name), run)
        # A fault ends the program with a report in its data directory, which goes
        # with the run's home.
        try:
            for report in glob.glob(os.path.join(self.data_dir(), "pelbo-*.dmp")):
                shutil.copy(report, run)
        except (AttributeError, KeyError, OSError) as error:
            print(f"  (no crash reports copied: {error})")
        print(f"  screenshots, the accessibility tree and pelbo's output are in {run}", flush=True)

    def stop(self):
        if self.proc is not None:
            self.desk.end(self.proc)
        for server in self.servers:
            server.stop()
        self.desk.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the pelbo to run (PELBO.XRS beside it)")
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "e2e-artifacts"),
                        help="where a failed run leaves its screenshots and logs")
    parser.add_argument("--pending", action="store_true", help="also run the steps not yet reachable")
    parser.add_argument("--keep", action="store_true", help="keep the run's directory")
    parser.add_argument("--queue-tool", required=True,
                        help="pelbo_queue_outbox, which writes queued messages into a data directory's Outbox")
    args = parser.parse_args()
    if not os.access(args.program, os.X_OK):
        print(f"no program at {args.program}")
        return 1
    return Road(args).run()


if __name__ == "__main__":
    sys.exit(main())
