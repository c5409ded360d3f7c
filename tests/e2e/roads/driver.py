"""The driver of the road: starts and ends the program, finds its windows, opens its menus,
fills and answers its dialogs, waits on what it shows, reads the screen and keeps
screenshots. Every road's steps drive the program through these.
"""

import glob
import os
import shutil
import time

import desktop as dk
from desktop import StepFailed, wait_until, find, find_all, centre, children, showing, enabled
from .data import (UI_WAIT, SCREEN_HEIGHT, MENU_ARROW_CLEARANCE, MENU_PRESS_GAP, DOUBLE_CLICK_GAP, MAIL_SUBJECTS,
                   SUBMENU_WAIT, png_bytes)


TRACE = os.environ.get("PELBO_E2E_TRACE")
T0 = time.monotonic()


def trace(text):
    if TRACE:
        print(f"  {time.monotonic() - T0:7.2f} {text}", flush=True)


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


class Driver:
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
            # The splash screen carries the program's name too, and goes while the main
            # window comes: the main window is the one with the menu bar.
            for app in self.desk.applications("pelbo"):
                for frame in children(app):
                    if (frame.getRoleName() == "frame" and frame.name == "Pelbo" and showing(frame)
                            and find(frame, "menu bar", into_menus=False) is not None):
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
        find_item = opens if callable(opens) else lambda: opens if showing(opens) else None
        if inside:
            self.choose_item(node)
            # The pointer resting on a submenu's item opens it; a click that comes
            # long after (a loaded machine) closes it again and leaves the item
            # selected. Right opens the selected item's submenu, open or not.
            try:
                item = wait_until(f"an item of {node.name!r} on the screen", find_item, SUBMENU_WAIT)
            except StepFailed:
                self.desk.key("Right")
                item = None
        else:
            self.click(node)
            item = None
        if item is None:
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

    def windows(self):
        """The program's top-level windows (dialogs too) that show."""
        return (win for app in self.desk.applications("pelbo") for win in children(app) if showing(win))

    def window_where(self, what, test, timeout=UI_WAIT):
        """Waits for a top-level window of the program that shows and passes test."""
        return wait_until(what, lambda: next((win for win in self.windows() if test(win)), None), timeout)

    def window(self, title, timeout=UI_WAIT):
        """A top-level window of the program (dialogs too) showing with this title."""
        return self.window_where(f"the window {title!r}", lambda win: win.name == title, timeout)

    def gone(self, title, timeout=UI_WAIT):
        """Waits until no window of the program shows this title. A look that finds no
        window at all proves nothing: the accessibility bus can answer with an empty
        list for a moment under load, while the dialog still shows."""
        def closed():
            names = [win.name for win in self.windows()]
            return bool(names) and title not in names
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
        """Clicks into a text field, selects what it holds and types text over it. Each
        key waits for what the one before it did (the caret in the field, all its text
        selected): on a loaded machine a key that comes too soon is lost, and the text
        is typed beside what the field held."""
        self.click(field)
        focused = self.desk.a11y.STATE_FOCUSED
        wait_until("the caret in the field", lambda: field.getState().contains(focused), UI_WAIT)
        for attempt in range(3):
            self.desk.key("ctrl+a")
            try:
                wait_until("the field's text selected", lambda: self.all_selected(field), UI_WAIT / 3)
                break
            except StepFailed:
                if attempt == 2:
                    raise
        self.desk.type_text(text)
        wait_until(f"the field to read {text!r}", lambda: dk.text_of(field) == text, UI_WAIT)

    @staticmethod
    def all_selected(field):
        """All of a text field's text is selected (an empty field has nothing to select)."""
        text = field.queryText()
        if text.characterCount == 0:
            return True
        return text.getNSelections() > 0 and tuple(text.getSelection(0)) == (0, text.characterCount)

    def put_path(self, field, path, what):
        """Puts a whole path into a file dialog's field at once, as a paste would, and
        waits until the field reads exactly it: the field completes names while keys
        come in, racing the keys still on their way."""
        field.queryEditableText().setTextContents(path)
        wait_until(f"the {what} to read {path!r}", lambda: dk.text_of(field) == path, UI_WAIT)

    def file_name(self, win, path):
        """A save dialog's name field (above the files, before the options' fields)
        given the whole path."""
        name = wait_until("the file name field", lambda: find(win, "text", pred=showing), UI_WAIT)
        self.put_path(name, path, "name field")

    def file_location(self, chooser, path, header=None):
        """An open dialog's location field, which Ctrl+L opens, given the whole path
        (in the panel header when one is named)."""
        self.desk.key("ctrl+l")
        inside = chooser
        if header is not None:
            inside = wait_until("the file dialog's header", lambda: find(chooser, "panel", header), UI_WAIT)
        location = wait_until("the file dialog's location field", lambda: find(inside, "text", pred=showing),
                              UI_WAIT)
        self.put_path(location, path, "location field")

    def dialog_with_tree(self, top, item, title, what):
        """Opens the dialog of the menu item top > item and clicks into its tree."""
        self.menu(top, item)
        dialog = self.window(title)
        self.tree_clicked(dialog, what)
        return dialog

    def tree_clicked(self, dialog, what):
        """Clicks into the dialog's tree (a scroll pane), as a person does before using
        the keys on it."""
        tree = wait_until(f"the {what}", lambda: find(dialog, "scroll pane", pred=showing), UI_WAIT)
        self.click(tree)
        return tree

    def options_page(self, dialog, title, shows):
        """Chooses the page of the Options dialog whose tree item starts with title
        (typed into the tree) and waits for its control that shows gives."""
        self.tree_clicked(dialog, "page tree")
        # The tree finds an item by the letters typed within a second of each other:
        # on a loaded machine a pause between two keys starts a new search, which
        # lands elsewhere. A person types the name again.
        for attempt in range(2):
            self.desk.key("Home")
            self.desk.type_text(title)
            try:
                return wait_until(f"the {title} page", shows, UI_WAIT / 3)
            except StepFailed:
                pass
        # Each letter may select a page on the way, and on a heavily loaded machine
        # building it outlasts the search's pause: walk the tree down from its top
        # instead, one page at a time, each key sent once the page before has shown.
        def page():
            return tuple((n.getRoleName(), n.name) for n in dk.walk(dialog)
                         if n.getRoleName() in ("check box", "radio button", "label", "push button") and showing(n))
        def settled(before):
            # The page differs from the one before the key and stays so for a moment
            # (a key sent while pages are still being built is taken in its turn).
            try:
                now = wait_until("the page to change", lambda: (lambda p: p if p != before else None)(page()), UI_WAIT)
            except StepFailed:
                now = page()
            while True:
                time.sleep(0.4)
                again = page()
                if again == now:
                    return now
                now = again
        self.desk.key("Home")
        shown = None
        for _ in range(80):
            shown = settled(shown)
            found = shows()
            if found:
                return found
            self.desk.key("Down")
        raise StepFailed(f"the {title} page did not show, neither typed nor walked to")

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

    def status_text(self):
        """What the status bar shows (its fields' texts), or None when it does not show."""
        bar = find(self.frame, "status bar", pred=showing)
        return bar.name if bar is not None else None

    def question(self, text_start, timeout=UI_WAIT):
        """A message box of the program whose text starts with text_start."""
        # Long texts are wrapped onto lines.
        return self.window_where(f"the question {text_start!r}", lambda win: any(
            " ".join(label.name.split()).startswith(text_start) for label in find_all(win, "label")), timeout)

    def answer(self, win, names):
        for name in names:
            node = find(win, "push button", name, showing)
            if node is not None:
                self.click(node)
                return
        raise StepFailed(f"the message box has none of the buttons {names}")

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

    def filters_window_closed_listing(self, ending, window):
        """Waits for the filters window shown to list a filter whose row ends with the
        text, closes it with Window > Close Window and gives the rows it listed."""
        def listed():
            for node, count, rows in self.list_rows(self.frame):
                if any(" | " in row and row.endswith(ending) for row in rows):
                    return rows
            return None
        rows = wait_until(f"{window} listing the filter", listed, UI_WAIT)
        self.menu("Window", "Close Window")
        wait_until("the browser after the filters window closed",
                   lambda: self.folder_pane_rows() is not None and listed() is None, UI_WAIT)
        return rows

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

    def message_header(self, subject):
        """The message pane's header strip when it names a message with the subject."""
        return find(self.frame, "header", pred=lambda n: (n.name or "").startswith(subject + " | "))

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

    def dismiss_tip_for_good(self, text):
        """A tip starting with text, when it shows: "Do not show this message again"
        ticked, then OK, as a person who has read it once does."""
        try:
            tip = self.question(text, 2.0)
        except StepFailed:
            return
        self.check(tip, "Do not show this message again")
        self.answer(tip, ("OK",))
        wait_until("the tip to close", lambda: not showing(tip), UI_WAIT)

    def folder_row(self, name):
        found = self.folder_pane_rows()
        return next((r.strip() for r in (found[1] if found else []) if r.strip().split(" (")[0] == name), None)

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

    def data_dir(self):
        return os.path.join(self.desk.env["XDG_DATA_HOME"], "Quarn", "Pelbo")

    def shot(self, name):
        try:
            self.desk.screenshot(os.path.join(self.shots, name + ".png"))
        except Exception as error:
            print(f"  (no screenshot {name}: {error})")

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
