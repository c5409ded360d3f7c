"""The news road: a news server added, its group list, subscriptions, headers of a big
group, reading in the message pane, TLS, a stopped server, marks, search, filters
and the message list's commands.
"""

import os
import re
import subprocess
import time

import desktop as dk
import newsservers as ns
from desktop import StepFailed, wait_until, find, find_all, showing, enabled
from .data import (UI_WAIT, TASK_WAIT, GROUPS, TLS_GROUPS, WRONG_HOST_GROUPS, WRONG_HOST_ADDRESS, BIG_GROUP,
                   THREAD_SIZE, RETRIEVED, BINARIES_GROUP, DOUBLE_CLICK_GAP, VIEW_EXPRESSION,
                   VIEW_CONVERT_QUESTION)


class NewsRoad:
    def program_output(self):
        """What the program wrote to its standard output and error so far."""
        with open(os.path.join(self.root, "pelbo.log"), errors="replace") as f:
            return f.read()

    def step1b_desk_header_menu(self):
        """A right click on the folder pane's desk header ("All Desks") shows its menu:
        All Desks checked, then the desks; Escape closes it. The program goes on and
        has logged no toolkit assertion."""
        import pyatspi
        pane = wait_until("the folder pane", lambda: find(self.frame, "list", "All Folders", showing), UI_WAIT)
        extents = pane.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        # The header is drawn right above the list; the accessibility tree has no node
        # of its own for it.
        self.desk.click_at(extents.x + 40, extents.y - 10, button=3)

        def item(name):
            for app in self.desk.applications("pelbo"):
                for win in dk.children(app):
                    found = find(win, "check menu item", name, showing, into_menus=True)
                    if found is not None:
                        return found
            return None
        all_desks = wait_until("the header's menu with All Desks", lambda: item("All Desks"), UI_WAIT)
        if not dk.checked(all_desks):
            raise StepFailed("All Desks is not checked while every desk shows")
        wait_until("the desk All Folders in the menu", lambda: item("All Folders"), UI_WAIT)
        self.desk.key("Escape")
        wait_until("the menu closed", lambda: item("All Desks") is None, UI_WAIT)
        if self.proc.poll() is not None:
            raise StepFailed(f"pelbo ended with status {self.proc.returncode} after the header's menu")
        logged = [line for line in self.program_output().splitlines() if "Toolkit assertion failed" in line]
        if logged:
            raise StepFailed(f"the program logged toolkit assertions: {logged[:3]}")
        return "All Desks checked above the desk All Folders; no toolkit assertion"

    def step1c_views_expression_kept(self):
        """View > Manage Views...: the first view written on the Expression page as
        "read or kept", which the check boxes cannot show; a click on the Simple tab
        asks whether to change it, and No keeps the Expression page in front with the
        text as typed. Cancel leaves the views as they were."""
        import pyatspi
        self.menu("View", "Manage Views...")
        dialog = self.window("Manage Views")
        self.click(wait_until("the Expression tab", lambda: find(dialog, "page tab", "Expression", showing), UI_WAIT))
        field = self.field_after(dialog, "Expression:")
        self.fill(field, VIEW_EXPRESSION)
        self.click(find(dialog, "page tab", "Simple", showing))
        self.answer(self.question(VIEW_CONVERT_QUESTION), ["No"])

        def expression_in_front():
            tab = find(dialog, "page tab", "Expression")
            return tab is not None and tab.getState().contains(pyatspi.STATE_SELECTED) and showing(field)
        wait_until("the Expression page in front", expression_in_front, UI_WAIT)
        # The toolkit turns the page after the answer, and the program turns it back:
        # it stays in front.
        time.sleep(1.0)
        if not expression_in_front():
            raise StepFailed("the Simple page came to the front after No")
        if dk.text_of(field) != VIEW_EXPRESSION:
            raise StepFailed(f"the expression reads {dk.text_of(field)!r} after No")
        self.button(dialog, "Cancel")
        self.gone("Manage Views")
        return f"No kept {VIEW_EXPRESSION!r} on the Expression page"

    def step2_add_server(self):
        """Options > Servers... > Add... > News Server...: host; Advanced...: custom
        port; OK; the offer to fetch the group list accepted."""
        self.add_server("127.0.0.1", self.plain.port, ssl=False)
        return f"news server 127.0.0.1:{self.plain.port} added"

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

    def step4_headers(self):
        """Group > Get New Headers on the big group: the message list shows all 1,000
        rows, each reply under the article it answers; the status bar shows the task."""
        self.select_folder(BIG_GROUP)
        seen = set()
        self.menu("Group", "Get New Headers")
        # The first folder command's tip about the chosen folders, silenced for good.
        self.dismiss_tip_for_good("The command acts on the chosen folder")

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

    def find_dialog(self):
        """The find dialog, known by its field's label (a second one opened may not
        yet name its title in the accessibility tree)."""
        return self.window_where("the find dialog", lambda win: find(win, "label", "Find what:", showing))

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

    def menu_items_enabled(self, top, names):
        """Opens the top menu and reads whether its items called names are enabled
        (their state is brought up to date when the menu opens); Escape closes it.
        Gives the names of those that are greyed."""
        bar = wait_until("the menu bar", lambda: find(self.frame, "menu bar", into_menus=False), UI_WAIT)
        menu = wait_until(f"the menu {top}", lambda: next((m for m in dk.children(bar) if m.name == top), None),
                          UI_WAIT)
        items = {}
        for name in names:
            chain = self._menu_chain(menu, name)
            if not chain:
                raise StepFailed(f"the menu {top} has no item {name!r}")
            items[name] = chain[-1]
        first = items[names[0]]
        self.open_menu(menu, first)
        try:
            wait_until(f"{top} > {', '.join(names)} enabled", lambda: all(enabled(i) for i in items.values()), 2.0)
        except StepFailed:
            pass
        greyed = [name for name, item in items.items() if not enabled(item)]
        self.desk.key("Escape")
        wait_until(f"the menu {top} to close", lambda: not showing(first), UI_WAIT)
        return greyed

    def header_strip_pixels(self, header):
        """The pixels of the left half of the message pane's header strip: the state
        icons (kept, watched, ...) and the subject; the right half holds buttons that
        the pointer may light up."""
        import pyatspi
        box = header.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return self.desk.grab(box.x, box.y, box.width // 2, box.height)[2]

    def step_pane_commands(self):
        """In the message pane of step 4b, a click into the article's text keeps the
        commands of the article shown: the Message menu's Reply by Mail..., Delete and
        Keep stay enabled, and the text's context menu offers them too. Message > Keep
        from there keeps the article (the header strip draws its keep mark), and again
        takes the mark off."""
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        subject = node.name.split(" | ")[0].strip()
        header = wait_until("the message pane's header strip", lambda: self.message_header(subject), UI_WAIT)
        names = ("Reply by Mail...", "Delete", "Keep")
        self.article_viewer(header)
        greyed = self.menu_items_enabled("Message", names)
        if greyed:
            raise StepFailed(f"after a click into the article's text Message > {', '.join(greyed)} is greyed")

        # The context menu of the text, opened left on its first line (the header
        # block's "Subject:" there is no link).
        x, y, width, height = self.viewer_box(header)
        self.desk.click_at(x + 12, y + 10, button=3)
        keep = wait_until("the text's context menu with Keep", lambda: self.showing_menu_item("Keep"), UI_WAIT)
        offered = {name: self.showing_menu_item(name) for name in names}
        missing = [name for name, item in offered.items() if item is None or not enabled(item)]
        self.desk.key("Escape")
        wait_until("the context menu to close", lambda: not showing(keep), UI_WAIT)
        if missing:
            raise StepFailed(f"the text's context menu lacks or greys {missing}")

        before = self.header_strip_pixels(header)
        self.article_viewer(header)
        self.menu("Message", "Keep")
        wait_until("the keep mark drawn in the header strip", lambda: self.header_strip_pixels(header) != before,
                   UI_WAIT)
        self.article_viewer(header)
        self.menu("Message", "Keep")
        wait_until("the header strip as before Keep", lambda: self.header_strip_pixels(header) == before, UI_WAIT)
        # The pane keeps the keyboard for what follows.
        self.article_viewer(header)
        return f"Message > {', '.join(names)} enabled from the text and in its context menu; Keep kept {subject!r}"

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
        self.ini_holds("LeftMargin", 125)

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
        path, text = self.print_to_pdf("road-print.pdf")
        missing = [s for s in ["Page 1"] + subjects if s not in text]
        if missing:
            raise StepFailed(f"the printed PDF lacks {missing}:\n{text[:2000]}")
        # Printed at a readable size: the page number's letters are some points high.
        boxes = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, text=True).stdout
        word = re.search(r'yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">Page<', boxes)
        if not word or float(word.group(2)) - float(word.group(1)) < 6:
            raise StepFailed(f"the page number is printed {word and word.group(0)!r}: smaller than 6 points")
        return f"the left margin is stored; {path} shows Page 1 and {subjects}"

    def print_to_pdf(self, name):
        """File > Print... of the rows selected, through the print dialog's "Print to
        File" as PDF into the home folder under the name; gives the path and the PDF's
        text."""
        self.menu("File", "Print...")
        printing = self.window("Print")
        target = wait_until('the printer "Print to File"', lambda: find(printing, "table cell", "Print to File", showing),
                            UI_WAIT)
        self.click(target)
        # The file's button opens the toolkit's file chooser, where the whole path is typed.
        path = os.path.join(self.desk.env["HOME"], name)
        chooser_button = wait_until("the print file's button", lambda: next(
            (n for n in dk.walk(printing) if showing(n) and n.getRoleName() == "push button" and
             n.name.endswith(".pdf")), None), UI_WAIT)
        self.click(chooser_button)
        chooser = self.window("Select a filename")
        self.file_name(chooser, path)
        self.desk.key("Return")
        self.gone("Select a filename")
        wait_until("the print file's button to name the file", lambda: chooser_button.name.endswith(name), UI_WAIT)
        pdf_format = wait_until("the output format PDF", lambda: find(printing, "radio button", "PDF", showing),
                                UI_WAIT)
        if not dk.checked(pdf_format):
            self.click(pdf_format)
        self.button(printing, "Print")
        self.gone("Print", TASK_WAIT)
        wait_until(f"{path} written", lambda: os.path.exists(path) and os.path.getsize(path) > 0, TASK_WAIT)
        text = wait_until("the PDF's text", lambda: subprocess.run(["pdftotext", "-layout", path, "-"],
                                                                   capture_output=True, text=True).stdout, UI_WAIT)
        return path, text

    def step4g_print_headers_only(self):
        """Three rows of the big group whose bodies were never retrieved: File > Print...
        to a PDF prints each one's header (subject and author) and says that its body has
        not been retrieved; then a notice names the messages printed without a body.
        The rows are left unread, as the steps after this one count."""
        node, rows = self.big_group_threads_open()
        # The last three rows without a body (the very last got one in an earlier step).
        bare = [i for i, row in enumerate(rows) if not row.endswith(", body")]
        first = next((i for i in reversed(bare) if i + 2 in bare and i + 1 in bare), None)
        if first is None:
            raise StepFailed("the big group has no three rows in a row without their bodies")
        self.walk_to_row(node, first, rows)
        wait_until("the first of the three rows current",
                   lambda: node.name.strip().split(" | ")[:3] == rows[first].strip().split(" | ")[:3], UI_WAIT)
        self.desk.key("shift+Down", "shift+Down")
        wait_until("the third row current",
                   lambda: node.name.strip().split(" | ")[:3] == rows[first + 2].strip().split(" | ")[:3], UI_WAIT)
        picked = [rows[i].split(" | ") for i in range(first, first + 3)]
        path, text = self.print_to_pdf("road-print-headers.pdf")
        flat = " ".join(text.split())
        for cells in picked:
            subject, author = cells[0].strip(), cells[1].strip()
            if f"Subject: {subject}" not in flat or f"From: {author} <" not in flat:
                raise StepFailed(f"the printed PDF lacks the header of {subject!r} by {author}:\n{text[:2000]}")
        said = flat.count("has not been retrieved")
        if said != 3:
            raise StepFailed(f"the printed PDF says {said} times, not 3, that a body has not been retrieved:\n"
                             f"{text[:2000]}")
        # The notice after printing names them.
        notice = self.question("Only the headers of these messages were printed")
        told = " ".join(" ".join(n.name.split()) for n in dk.walk(notice) if n.getRoleName() == "label")
        if told.count(picked[0][0].strip()) < 1:
            raise StepFailed(f"the notice does not name the messages: {told!r}")
        self.answer(notice, ("OK",))
        # Showing a row may have marked it read: the three stay unread for the steps after.
        wanted = f"{BIG_GROUP} ({self.unread_big})"
        if self.folder_row(BIG_GROUP) != wanted:
            self.menu("Message", "Mark Unread")
        wait_until(f"the folder pane to show {wanted}", lambda: self.folder_row(BIG_GROUP) == wanted, UI_WAIT)
        return f"{path}: the headers of {[c[0].strip() for c in picked]}, each said to lack its body; the notice named them"

    def big_group_at_first(self):
        """The big group's message list, focused, its threads expanded and its first
        article current."""
        self.select_folder(BIG_GROUP)
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        # The folder opens with its threads collapsed: all are expanded.
        self.desk.key("shift+Right")
        self.desk.key("ctrl+Home")
        wait_until("the first article current", lambda: node.name.startswith("Topic 000 |"), UI_WAIT)
        return node

    def step7b_mark_read(self):
        """Message > Mark Read on the first article of the big group and its key
        (Ctrl+Shift+R) on the next: both show read, and the folder pane counts two
        unread fewer. (A body retrieved makes its article unread again, so this comes
        after the retrieval of the bodies.)"""
        node = self.big_group_at_first()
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

    def news_server_page(self):
        """Options > Servers...: the dialog on the news server's page (the first of the
        list)."""
        dialog = self.dialog_with_tree("Options", "Servers...", "Servers", "server list")
        # The list opens with the kinds of server, each server under its kind: the
        # first news server is the row below the first kind. A key lost on a loaded
        # machine is pressed again, as a person would.
        for attempt in range(3):
            self.desk.key("Home")
            self.desk.key("Down")
            try:
                wait_until("the news server's page",
                           lambda: find(dialog, "label", 'News server "127.0.0.1"', showing),
                           UI_WAIT if attempt == 2 else UI_WAIT / 3)
                break
            except StepFailed:
                if attempt == 2:
                    raise
        return dialog

    def news_server_port(self, port=None):
        """Options > Servers... on the news server's page, Advanced...: the custom port,
        set to port when one is given (OK), else read (Cancel). Returns the port the
        dialog showed."""
        dialog = self.news_server_page()
        self.button(dialog, "Advanced...")
        advanced = self.window("Advanced News Server Settings")
        field = self.field_after(advanced, "Use a custom port:")
        shown = dk.text_of(field)
        if port is not None:
            self.fill(field, str(port))
        self.button(advanced, "OK" if port is not None else "Cancel")
        self.gone("Advanced News Server Settings")
        self.button(dialog, "OK" if port is not None else "Cancel")
        self.gone("Servers")
        return shown

    def step4f_server_port_changed(self):
        """With a connection to the news server open, its port changed under Options >
        Servers... > Advanced...: Group > Get New Headers connects to the new port, and
        the idle connection to the old one ends. Set back, the next update connects to
        the old port again and the connection to the other one ends."""
        server = self.plain.server
        self.select_folder(BIG_GROUP)
        self.menu("Group", "Get New Headers")
        wait_until("a connection open to the news server", lambda: server.live_children(), TASK_WAIT)
        # The same news server's spool behind a second port.
        other = ns.SpawningServer(server.argv, server.env)
        other.start()
        try:
            self.news_server_port(other.port)
            if self.news_server_port() != str(other.port):
                raise StepFailed(f"the Advanced dialog does not show the port {other.port} set")
            self.select_folder(BIG_GROUP)
            self.menu("Group", "Get New Headers")
            wait_until(f"the update to connect to the new port {other.port}", lambda: other.connections >= 1,
                       TASK_WAIT)
            wait_until("the idle connection to the old port to end", lambda: not server.live_children(), TASK_WAIT)
            before = server.connections
            self.news_server_port(self.plain.port)
            self.select_folder(BIG_GROUP)
            self.menu("Group", "Get New Headers")
            wait_until(f"the update to connect to port {self.plain.port} again",
                       lambda: server.connections > before, TASK_WAIT)
            wait_until("the idle connection to the other port to end", lambda: not other.live_children(), TASK_WAIT)
            used = other.connections
        finally:
            other.stop()
        return f"the update after the change connected to port {other.port} ({used} connection), then back"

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
        for other in self.windows():
            if other.name not in ("Pelbo", "Newsgroups"):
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
        if any(find(win, "label", pred=lambda n: "could not be verified" in n.name) for win in self.windows()):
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
        # On a busy machine the cut can come before the status bar is read: the task's
        # text is gone by then, and the cut itself shows the retrieval began.
        wait_until(f"the status bar to show the retrieval of {task}",
                   lambda: task in (self.status_text() or "") or server.cut.is_set(), TASK_WAIT)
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

    def big_group_threads_open(self):
        """The big group's message list with every thread opened: the list and its rows."""
        self.select_folder(BIG_GROUP)
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("shift+Right")
        rows = wait_until("the threads open",
                          lambda: (lambda m: m and m[1] == self.big_rows and m[2])(self.message_list()), UI_WAIT)
        return node, rows

    def step_body_after_click(self):
        """Return on the big group's last row, whose body was never fetched: the body
        is retrieved, the row says so, and the message pane draws the article down to
        its body. The article is left unread, as the steps after this one count."""
        node, rows = self.big_group_threads_open()
        last = len(rows) - 1
        if rows[last].endswith(", body"):
            raise StepFailed(f"the last row {rows[last]!r} has its body already")
        self.walk_to_row(node, last, rows)
        subject = rows[last].split(" | ")[0].strip()
        header = wait_until(f"the message pane to show {subject!r}", lambda: self.message_header(subject), UI_WAIT)
        self.desk.key("Return")
        wait_until(f"the row {subject!r} to have its body", lambda: node.name.endswith(", body"), TASK_WAIT)
        header = wait_until(f"the message pane to show {subject!r}", lambda: self.message_header(subject), UI_WAIT)
        bands, lines = self.check_text_drawn(header)
        if not any(line.startswith("Article ") for line in lines):
            raise StepFailed(f"the article's body is not among its lines {lines}")
        self.bodies_big += 1
        # Back to the list's last row, unread again.
        self.click(node)
        self.walk_to_row(node, last, rows)
        wait_until("the last row current", lambda: node.name.strip().split(" | ")[:3]
                   == rows[last].strip().split(" | ")[:3], UI_WAIT)
        if "| read, " in node.name:
            self.menu("Message", "Mark Unread")
            wait_until("the article unread again", lambda: "| read, " not in node.name, UI_WAIT)
        wanted = f"{BIG_GROUP} ({self.unread_big})"
        wait_until(f"the folder pane to show {wanted}", lambda: self.folder_row(BIG_GROUP) == wanted, UI_WAIT)
        return f"{subject!r}: its body after Return, {len(lines)} lines drawn in {bands} bands"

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

        import pyatspi
        window = self.window_where("the help window on its contents page", lambda win: find(
            win, "page tab", "Contents", lambda n: n.getState().contains(pyatspi.STATE_SELECTED)))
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
        # From the first row, once it is the current one: keys that come before the
        # list is at its top are counted from another row.
        self.walk_to_row(node, target, rows)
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

    def read_on_with_space(self):
        """Shows the big group's read reply (its body retrieved), and presses Space in
        the message pane at the end of the short article: the next unread article with
        a body is shown and the message list follows it. Gives the list, the row texts
        before and after, and a test of what the header strip names."""
        node = self.big_group_at_first()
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
        # its last folder, reached with the keys (above the folders the NZB import, the
        # mail filter and the message import made).
        self.tree_clicked(manage, "folder tree")
        self.desk.key("End")
        for made in ("5e", "filter-word", "3e"):
            if made in self.done:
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

    def step_drag_row(self):
        """A row of the big group's message list dragged with the mouse onto the folder
        the purge-desks step made, in the folder pane: the article leaves the big group
        and the folder lists it; Edit > Undo Move brings it back."""
        if "purge-desks" not in self.done:
            raise StepFailed("the purge-desks step, which makes the target folder, did not run")
        target = "Road Renamed"
        pane = self.select_folder(BIG_GROUP)
        # The folder pane's rows are as high as the band its current row is drawn in
        # while it has the focus; the target lies that many rows from the big group's.
        folder_y, folder_height = self.current_row_band(pane)
        names = [r.strip().split(" (")[0] for r in self.folder_pane_rows()[1]]
        drop = (dk.centre(pane)[0],
                folder_y + (names.index(target) - names.index(BIG_GROUP)) * folder_height + folder_height // 2)
        node, count, shown = wait_until("the message list", self.message_list, UI_WAIT)
        # A thread's first article (not indented): it stays in sight with the threads
        # closed, as the list shows them again after the undo.
        at = next(i for i, r in enumerate(shown) if i >= 1 and not r.startswith(" "))
        key = shown[at].strip().split(" | ")[:3]
        self.click(node)
        self.desk.key("ctrl+Home")
        wait_until("the first row current", lambda: node.name.strip().split(" | ")[:3] == shown[0].strip().split(
            " | ")[:3], UI_WAIT)
        for _ in range(at):
            self.desk.key("Down")
        wait_until(f"{key[0]!r} current", lambda: node.name.strip().split(" | ")[:3] == key, UI_WAIT)
        row_y, row_height = self.current_row_band(node)
        self.drag_with_mouse((dk.centre(node)[0], row_y + row_height // 2), drop, "drag-row-over")

        def listed():
            found = self.message_list()
            return bool(found) and any(r.strip().split(" | ")[:3] == key for r in found[2])
        wait_until(f"{key[0]!r} to leave {BIG_GROUP}", lambda: not listed(), TASK_WAIT)
        self.select_folder(target)
        wait_until(f"{key[0]!r} listed in {target}", listed, UI_WAIT)
        self.menu_path("Edit", ["Undo Move"])
        wait_until(f"{key[0]!r} to leave {target} again", lambda: not listed(), TASK_WAIT)
        self.select_folder(BIG_GROUP)
        wait_until(f"{key[0]!r} back in {BIG_GROUP}", listed, UI_WAIT)

        # Back in its place among the threads, not at the end of the list; whichever
        # threads are open, the threads' first articles keep their order.
        def firsts(rows):
            return [r.strip().split(" | ")[:3] for r in rows if not r.startswith(" ")]
        place = firsts(shown).index(key)

        def in_place():
            found = self.message_list()
            return bool(found) and key in firsts(found[2]) and firsts(found[2]).index(key) == place
        try:
            wait_until(f"{key[0]!r} back at its place among the threads", in_place, UI_WAIT)
        except StepFailed:
            now = firsts(self.message_list()[2])
            raise StepFailed(f"{key[0]!r} came back as thread {now.index(key) + 1} of {len(now)}, "
                             f"not {place + 1} as before the move")
        return (f"{' | '.join(key)!r} dragged from {BIG_GROUP} onto {target}; Edit > Undo Move brought it back "
                f"to its place, thread {place + 1} of the list")

    def step_drag_group(self):
        """A newsgroup dragged from the group directory window onto the folder pane,
        between the big group and the binaries group, far to the right: the group is
        subscribed without a question, its folder made there under the big group."""
        group = GROUPS[5]
        pane = self.select_folder(BIG_GROUP)
        folder_y, folder_height = self.current_row_band(pane)
        rows = self.folder_pane_rows()[1]
        names = [r.strip().split(" (")[0] for r in rows]
        big = names.index(BIG_GROUP)
        box = pane.queryComponent().getExtents(0)
        drop = (box.x + box.width - 30,
                folder_y + (names.index(BINARIES_GROUP) - big) * folder_height + folder_height // 2)
        win = self.open_group_directory()
        self.fill(self.field_after(win, "Search for:"), group.rsplit(".", 1)[1])
        self.button(win, "Search")

        def found():
            lists = self.list_rows(win)
            return (find(win, "label", "1 group matches", showing) and lists and lists[0][1] == 1
                    and lists[0][2][0].startswith(group + " ") and lists[0][0])
        grouplist = wait_until(f"the search to find {group} alone", found, UI_WAIT)
        self.click(grouplist)
        self.desk.key("Home")
        wait_until(f"{group} current", lambda: (grouplist.name or "").startswith(group + " "), UI_WAIT)
        row_y, row_height = self.current_row_band(grouplist)
        self.drag_with_mouse((dk.centre(grouplist)[0], row_y + row_height // 2), drop, "drag-group-over")

        def placed():
            found = self.folder_pane_rows()
            if not found:
                return None
            shown = found[1]
            at = [r.strip().split(" (")[0] for r in shown].index(BIG_GROUP)
            after = shown[at + 1] if at + 1 < len(shown) else ""
            indent = len(after) - len(after.lstrip())
            return after.strip().split(" (")[0] == group and indent > len(shown[at]) - len(shown[at].lstrip())
        wait_until(f"{group} in the folder pane under {BIG_GROUP}", placed, TASK_WAIT)
        self.button(win, "Close")
        self.gone("Newsgroups")
        return f"{group} dragged from the group directory under {BIG_GROUP}: subscribed there"

    def current_row_band(self, node):
        """The top and the height on the screen of the band a list draws its current
        row in: the longest run of pixel lines whose commonest colour is not the
        list's background."""
        import pyatspi
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        width, height, rgb = self.desk.grab(box.x, box.y, box.width, box.height)
        line = width * 3
        commonest = []
        for y in range(height):
            pixels = [rgb[y * line + i:y * line + i + 3] for i in range(0, line, 3)]
            commonest.append(max(set(pixels), key=pixels.count))
        background = max(set(commonest), key=commonest.count)
        best, start = (0, 0), None
        for y, colour in enumerate(commonest + [background]):
            if colour != background and start is None:
                start = y
            elif colour == background and start is not None:
                if y - start > best[1]:
                    best = (start, y - start)
                start = None
        if best[1] < 8:
            raise StepFailed(f"no band of a current row in the list {node.name!r}")
        return box.y + best[0], best[1]

    def drag_with_mouse(self, start, end, shot):
        """Presses the left button at start, moves the pointer in steps to end, as a
        hand does, and lets go there."""
        time.sleep(DOUBLE_CLICK_GAP)
        self.desk.xdotool("mousemove", str(start[0]), str(start[1]))
        self.desk.xdotool("mousedown", "1")
        steps = 12
        for n in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * n // steps
            y = start[1] + (end[1] - start[1]) * n // steps
            self.desk.xdotool("mousemove", str(x), str(y))
            time.sleep(0.05)
        # Held there a moment: the target shows where the drop goes.
        time.sleep(0.3)
        self.shot(shot)
        self.desk.xdotool("mouseup", "1")
        self.last_click = (end, time.monotonic())

    def step_purge_desks(self):
        """The folder pane's own commands: Group > New Folder... on a desk row makes a
        folder, the pane's context menu renames it with Rename...; Action > Purge Desks
        on every desk and Action > Compress All Folders run to their end; the big group
        opens after them with its articles."""
        made, renamed = "Road Made", "Road Renamed"
        pane, rows = wait_until("the folder pane", self.folder_pane_rows, UI_WAIT)
        self.click(pane)
        self.desk.key("Home")
        self.menu("Group", "New Folder...")
        dialog = self.window("New Folder")
        self.fill(self.field_after(dialog, "Folder name:"), made)
        self.button(dialog, "OK")
        self.gone("New Folder")
        wait_until(f"{made!r} in the folder pane", lambda: self.folder_row(made), UI_WAIT)
        self.select_folder(made)
        self.desk.key("shift+F10")
        self.popup_item("Rename...")
        dialog = self.window("Rename Folder")
        self.fill(self.field_after(dialog, "New name:"), renamed)
        self.shot("purge-desks-rename")
        self.button(dialog, "OK")
        self.gone("Rename Folder")
        wait_until(f"{renamed!r} in place of {made!r}",
                   lambda: self.folder_row(renamed) and not self.folder_row(made), UI_WAIT)
        # Maintenance waits for the tasks to end.
        wait_until("no task running", self.tasks_done, TASK_WAIT)
        self.menu("Action", "Purge Desks")
        dialog = self.window("Purge Desks")
        self.button(dialog, "Select All")
        self.shot("purge-desks-choice")
        self.button(dialog, "OK")
        self.gone("Purge Desks")
        self.gone("Purging Folders", TASK_WAIT)
        # The purge runs in the command itself: a click while it runs is lost, as a
        # person's is, and the person opens the menu again.
        for attempt in range(3):
            try:
                self.menu("Action", "Compress All Folders")
                break
            except StepFailed:
                if attempt == 2:
                    raise
                self.desk.key("Escape")
        texts = ("Compressing the folders saves", "Every folder is compact already")

        def asked():
            for text in texts:
                try:
                    return text, self.question(text, 0.5)
                except StepFailed:
                    continue
            return None
        text, box = wait_until("the compression's question", asked, UI_WAIT)
        self.answer(box, ("Yes", "OK"))
        self.gone("Compressing Folders", TASK_WAIT)
        # The run keeps the main window disabled until its end (its progress window
        # may come and go between two looks); then the folder pane, which had the
        # focus before the commands, has it again and takes the keys at once.
        pane, rows = wait_until("the folder pane", self.folder_pane_rows, UI_WAIT)
        wait_until("the main window to take input again", lambda: enabled(pane), TASK_WAIT)
        self.desk.key("Home")
        first = rows[0].strip().split(" (")[0]
        wait_until(f"Home to make {first!r} the folder pane's current row",
                   lambda: pane.name.strip().split(" (")[0] == first, UI_WAIT)
        self.select_folder(BIG_GROUP)
        wait_until(f"{BIG_GROUP}'s articles listed", lambda: self.row_count() > 0, UI_WAIT)
        return (f"{made!r} made and renamed {renamed!r} from the pane's menu; desks purged; compression "
                f"answered ({text}); {BIG_GROUP} opens with {self.row_count()} rows")
