#!/usr/bin/python3
"""The news road, walked in the real program as a person walks it.

Starts the pelbo that users run as a process of its own on a private desktop (its own
X server and session bus, a fresh home, configuration and data directory), with real
news servers on loopback (INN's nnrpd: plain, TLS with a test certificate authority the
program trusts, and TLS with a certificate naming another host). It drives the program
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
import os
import shutil
import sys
import time
import traceback

# The helpers beside this script; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop as dk  # noqa: E402
from desktop import StepFailed, wait_until, find, find_all, centre, children, showing, enabled  # noqa: E402
import newsservers as ns  # noqa: E402

# Steps the running program cannot do yet, with what is missing. Remove a step from
# here once the program reaches it.
PENDING = {
    "2b": "Yes to the offer of the group list is not heard, and no menu command opens the group directory",
    3: "no menu command opens the group directory window, whose list has no accessible rows",
    4: "no group can be subscribed, so no headers can be fetched",
    5: "no headers, so no post can be marked and retrieved",
    6: "the certificate question is not asked through the task manager",
    7: "no headers or bodies are fetched, so there is no fetch to interrupt",
}

TRACE = os.environ.get("PELBO_E2E_TRACE")
T0 = time.monotonic()


def trace(text):
    if TRACE:
        print(f"  {time.monotonic() - T0:7.2f} {text}", flush=True)


START_LIMIT = 3.0      # the main window is up within this many seconds
UI_WAIT = 10.0         # a window or widget reacting to input
TASK_WAIT = 60.0       # a task against the loopback server

GROUPS = [f"local.e2e.group{i:02d}" for i in range(25)] + ["local.e2e.big", "local.e2e.binaries"]
BIG_GROUP = "local.e2e.big"
BINARIES_GROUP = "local.e2e.binaries"


class Road:
    def __init__(self, args):
        self.args = args
        self.root = dk.temp_root("pelbo-e2e-")
        self.shots = os.path.join(self.root, "shots")
        os.makedirs(self.shots)
        self.desk = dk.Desktop(os.path.join(self.root, "desktop"))
        self.program = os.path.abspath(args.program)
        self.proc = None
        self.app = None
        self.frame = None
        self.servers = []
        self.done = set()

    # ---- the program ------------------------------------------------------------

    def start_program(self):
        """Starts pelbo; the seconds until its main window is on the screen (mapped on
        the X server), then waits for the window in the accessibility tree."""
        started = time.monotonic()
        self.proc = self.desk.spawn([self.program], cwd=os.path.dirname(self.program),
                                    log=os.path.join(self.root, "pelbo.log"))

        def mapped():
            if self.proc.poll() is not None:
                raise StepFailed(f"pelbo ended with status {self.proc.returncode} while starting")
            return self.desk.visible_window("^Pelbo$")

        wait_until("the main window on the screen", mapped, 30)
        seconds = time.monotonic() - started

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
        trace(f"click {node.getRoleName()} {node.name!r} at {at}")
        self.desk.click_at(*at)

    def menu(self, top, item):
        """Opens the top menu, the submenus on the way to item, and clicks item, as a
        person does with the mouse."""
        bar = wait_until("the menu bar", lambda: find(self.frame, "menu bar", into_menus=False), UI_WAIT)
        menu = wait_until(f"the menu {top}", lambda: next((m for m in children(bar) if m.name == top), None), UI_WAIT)
        chain = self._menu_chain(menu, item)
        if not chain:
            raise StepFailed(f"the menu {top} has no item {item!r}")
        path = " > ".join(n.name for n in chain)
        if not enabled(chain[-1]):
            raise StepFailed(f"{path} is disabled")
        for node in chain:
            wait_until(f"{node.name!r} on the screen", lambda: showing(node), UI_WAIT)
            self.click(node)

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

    def popup_item(self, name):
        def look():
            for app in self.desk.applications("pelbo"):
                for win in children(app):
                    item = find(win, "menu item", name, showing, into_menus=True)
                    if item is not None:
                        return item
            return None
        self.click(wait_until(f"the menu item {name!r}", look, UI_WAIT))

    def fill(self, field, text):
        """Clicks into a text field, selects what it holds and types text over it."""
        self.click(field)
        self.desk.key("ctrl+a")
        self.desk.type_text(text)
        wait_until(f"the field to read {text!r}", lambda: dk.text_of(field) == text, UI_WAIT)

    def field_after(self, win, label):
        """The text field that follows the label (or check box) named label."""
        nodes = [n for n in dk.walk(win) if showing(n)]
        for i, node in enumerate(nodes):
            if node.name == label and node.getRoleName() in ("label", "check box"):
                for later in nodes[i + 1:]:
                    if later.getRoleName() in ("text", "password text"):
                        return later
        raise StepFailed(f"no field after {label!r}")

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
        if seconds > START_LIMIT:
            raise StepFailed(f"the main window took {seconds:.1f} s to show (at most {START_LIMIT:.0f} s)")
        return f"main window in {seconds:.2f} s, status bar {status!r}"

    def status_text(self):
        """What the status bar shows (its fields' texts), or None when it does not show."""
        bar = find(self.frame, "status bar", pred=showing)
        return bar.name if bar is not None else None

    def step2_add_server(self):
        """Options > Servers... > Add... > News Server...: host; Advanced...: custom
        port; OK; the offer to fetch the group list accepted."""
        server = self.plain
        self.menu("Options", "Servers...")
        dialog = self.window("Servers")
        self.button(dialog, "Add...")
        self.popup_item("News Server...")
        wizard = self.window("New News Server")
        self.fill(self.field_after(wizard, "News server:"), "127.0.0.1")
        self.button(wizard, "Next >")
        wait_until("the last page of the wizard", lambda: find(wizard, "label", "127.0.0.1", showing), UI_WAIT)
        self.button(wizard, "Finish")
        self.gone("New News Server")
        # The new server's page shows in the dialog.
        wait_until("the new server's page", lambda: find(dialog, "label", 'News server "127.0.0.1"', showing), UI_WAIT)
        self.button(dialog, "Advanced...")
        advanced = self.window("Advanced News Server Settings")
        self.check(advanced, "Use a custom port:")
        self.fill(self.field_after(advanced, "Use a custom port:"), str(server.port))
        self.button(advanced, "OK")
        self.gone("Advanced News Server Settings")
        self.button(dialog, "OK")
        question = self.question("Do you want to download the list of newsgroups")
        self.answer(question, ("Yes", "OK"))
        self.gone("Servers")
        return f"news server 127.0.0.1:{server.port} added"

    def question(self, text_start, timeout=UI_WAIT):
        """A message box of the program whose text starts with text_start."""
        def look():
            for app in self.desk.applications("pelbo"):
                for win in children(app):
                    if not showing(win):
                        continue
                    for label in find_all(win, "label"):
                        if label.name.startswith(text_start):
                            return win
            return None
        return wait_until(f"the question {text_start!r}", look, timeout)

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
        """In the group directory window: search for the two groups, select both,
        Subscribe; both appear in the folder pane."""
        win = self.groupdir
        self.fill(self.field_after(win, "Search for:"), "e2e.b")
        self.button(win, "Search")
        wait_until("the search to find two groups", lambda: find(win, "label", "2 groups match", showing), UI_WAIT)
        grouplist = wait_until("the group list", lambda: self.list_rows(win), UI_WAIT)[0][0]
        self.click(grouplist)
        self.desk.key("ctrl+a")
        self.button(win, "Subscribe")
        dialog = self.window("Subscribe to Newsgroups")
        self.button(dialog, "OK")
        self.gone("Subscribe to Newsgroups")
        wanted = {BIG_GROUP, BINARIES_GROUP}

        def subscribed():
            found = self.folder_pane_rows()
            return found and wanted <= {row.strip().split(" (")[0] for row in found[1]}
        wait_until("both groups in the folder pane", subscribed, TASK_WAIT)
        self.button(win, "Close")
        return "folders " + ", ".join(sorted(wanted))

    def step4_headers(self):
        """The big group's headers: the message list shows all 1,000 rows, replies under
        what they answer; the status bar showed the task."""
        pane, rows = self.folder_pane_rows()
        row = next(i for i, r in enumerate(rows) if r.strip().startswith(BIG_GROUP))
        raise StepFailed(f"selecting folder row {row} is not written yet")

    def step8_restart(self):
        """Quit and start again: the server (with its port) is still set up."""
        self.quit_program()
        self.start_program()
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
        return "server and port kept"

    # ---- running ------------------------------------------------------------------

    def servers_up(self):
        trace("news servers")
        self.plain = ns.NnrpdServer(os.path.join(self.root, "news-plain"), GROUPS)
        self.servers.append(self.plain)
        articles, self.parents = ns.threaded_articles(BIG_GROUP, 1000, 5)
        self.binary, parts = ns.yenc_post(os.path.join(self.root, "yenc"), "road.bin", 120000, 200,
                                          "Road binary", BINARIES_GROUP, 5, 1)
        if len(parts) != 5:
            raise RuntimeError(f"uuenview made {len(parts)} parts instead of five")
        self.plain.store_articles({BIG_GROUP: articles, BINARIES_GROUP: parts})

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
            (4, "get the headers of a group of 1,000 articles", self.step4_headers),
            (5, "retrieve a five-part yEnc post, saving its attachment", None),
            (6, "TLS: a trusted server, and the certificate question", None),
            (7, "a server stopped mid-fetch, then Retry", None),
            (8, "quit and start again: everything is still there", self.step8_restart),
        ]
        failed = None
        pending = []
        try:
            started = time.monotonic()
            self.desk.start()
            trace("desktop up")
            self.servers_up()
            print(f"desktop and news servers up in {time.monotonic() - started:.1f} s", flush=True)
            for number, title, fn in steps:
                key = number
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
        if failed:
            return 1
        if not self.args.keep:
            shutil.rmtree(self.root, ignore_errors=True)
        return 0

    def keep_evidence(self, failure):
        out = self.args.artifacts
        os.makedirs(out, exist_ok=True)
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
    args = parser.parse_args()
    if not os.access(args.program, os.X_OK):
        print(f"no program at {args.program}")
        return 1
    return Road(args).run()


if __name__ == "__main__":
    sys.exit(main())
