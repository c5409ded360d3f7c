"""The options road: the Options dialog's pages, update checks, default programs,
locales and personas, default folder properties, and that each is kept after a
restart.
"""

import os
import subprocess

import desktop as dk
from desktop import StepFailed, wait_until, find, showing, enabled
from .data import (UI_WAIT, BIG_GROUP, URL_RCPT, E2E_LOCALE, E2E_PERSONA, E2E_PERSONA_ADDRESS,
                   E2E_NEWS_PICTURES, E2E_NEWS_PICTURES_CANCELLED, E2E_SIGNATURE, E2E_SIGNATURE_LINES,
                   PURGE_DEFAULT_WORDS, PURGE_AT_ONCE_WORDS, PURGE_AGE_NOTE, NEWS_USER, NEWS_PASSWORD)


class OptionsRoad:
    def ini_bytes(self):
        with open(os.path.join(self.desk.env["XDG_DATA_HOME"], "Quarn", "Pelbo", "PELBO.INI"), "rb") as f:
            return f.read()

    def ini_holds(self, key, value, unit=""):
        """After OK, PELBO.INI holds the line key=value."""
        ini = self.ini_bytes().decode("latin-1")
        if f"{key}={value}\r\n" not in ini:
            lines = [line for line in ini.splitlines() if line.startswith(key)]
            raise StepFailed(f"after OK PELBO.INI holds {lines or 'no ' + key}, not {value}{unit}")

    def options_online_page(self):
        """Options > Options...: the dialog, its online page chosen in the tree with the
        keys (the first category, opened, and its first page)."""
        dialog = self.dialog_with_tree("Options", "Options...", "Options", "page tree")
        self.desk.key("Home")
        self.desk.key("Right")
        wait_until("the online page", lambda: find(dialog, "check box", "Retry failed tasks", showing), UI_WAIT)
        return dialog

    def step1d_signature_return(self):
        """Options > Options..., Signatures: a new signature's text typed with Return
        between its two lines keeps both lines and the dialog open (Return in a
        multi-line field breaks the line); Cancel."""
        self.menu("Options", "Options...")
        dialog = self.window("Options")
        self.options_page(dialog, "Signatures", lambda: find(dialog, "label", "Text file:", showing))
        self.button(dialog, "Add...")
        add = self.window("Add Signature")
        self.fill(self.field_after(add, "Name:"), E2E_SIGNATURE)
        self.button(add, "OK")
        self.gone("Add Signature")
        text = self.field_after(dialog, "Text:")
        self.click(text)
        focused = self.desk.a11y.STATE_FOCUSED
        wait_until("the caret in the signature's text", lambda: text.getState().contains(focused), UI_WAIT)
        first, second = E2E_SIGNATURE_LINES
        self.desk.type_text(first)
        self.desk.key("Return")
        self.desk.type_text(second)
        wanted = f"{first}\n{second}"
        wait_until("both lines in the signature's text", lambda: dk.text_of(text) == wanted, UI_WAIT)
        if not any(win.name == "Options" for win in self.windows()):
            raise StepFailed("Return in the signature's text closed the Options dialog")
        self.button(dialog, "Cancel")
        self.gone("Options")
        return "Return broke the line; the dialog stayed"

    def step1e_purge_words(self):
        """Options > Default Folder Properties..., Purging: headers are deleted when no
        longer on the server and bodies after 30 days, read and unread; the line under
        the choices says that ages count from the message's date and that "Delete
        after" removes the whole message; the preset Keep nothing shows "Delete at
        once" and "Delete the message" in all four choices; Cancel leaves grpprops.dat
        as it was."""
        before = self.grpprops_bytes()
        self.menu("Options", "Default Folder Properties...")
        dialog = self.window("Default Folder Properties")
        # The category Purging comes before its page of that name: the page above
        # Purge Timing is the one.
        self.options_page(dialog, "Purge Timing", lambda: find(dialog, "label", "% unused space", showing))
        self.desk.key("Up")
        wait_until("the Purging page", lambda: find(dialog, "label", "Remove from this folder:", showing), UI_WAIT)

        def choices():
            return [node.name for node in dk.find_all(dialog, "combo box") if showing(node)]
        shown = wait_until("the four purge choices", lambda: (lambda c: c if len(c) == 4 else None)(choices()),
                           UI_WAIT)
        if shown != PURGE_DEFAULT_WORDS:
            raise StepFailed(f"the purge choices show {shown}, not {PURGE_DEFAULT_WORDS}")
        # The line is wrapped to the page: its words read as one.
        notes = [" ".join(n.name.split()) for n in dk.find_all(dialog, "label", pred=showing) if n.name]
        if PURGE_AGE_NOTE not in notes:
            raise StepFailed(f"the Purging page does not say what the ages count from: its labels are {notes}")
        self.button(dialog, "Keep nothing")
        wait_until(f"the choices showing {PURGE_AT_ONCE_WORDS}", lambda: choices() == PURGE_AT_ONCE_WORDS, UI_WAIT)
        self.button(dialog, "Cancel")
        self.gone("Default Folder Properties")
        if self.grpprops_bytes() != before:
            raise StepFailed("Cancel in the default folder properties changed grpprops.dat")
        return f"{shown[0]!r} and {shown[1]!r} by default; Keep nothing shows {PURGE_AT_ONCE_WORDS[:2]}"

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
        self.ini_holds("RetryMaxDuration", 172800, " seconds")
        return "the retry period is stored"

    def step_server_fields(self):
        """Options > Servers..., the news server's page: log-in by user name and password,
        the password kept; a click into User name and the name typed at once, a click
        into Password and the password typed right after the click. Each field holds
        its own text alone; OK stores both (read back from the page opened again),
        and the server is set back to no log-in for the steps after."""
        dialog = self.news_server_page()
        self.choose(dialog, "Login:", "User name and password")
        self.check(dialog, "Save the password")
        user = self.field_after(dialog, "User name:")
        password = self.field_after(dialog, "Password:")
        wait_until("both log-in fields enabled", lambda: enabled(user) and enabled(password), UI_WAIT)
        if password.getRoleName() != "password text":
            raise StepFailed("the news server's password is shown as it is typed")
        if dk.text_of(user) or password.queryText().characterCount:
            raise StepFailed(f"the log-in fields are not empty: {dk.text_of(user)!r}, "
                             f"{password.queryText().characterCount} characters of password")
        # No wait between a click and its keys: the keys belong to the field clicked.
        self.click(user)
        self.desk.type_text(NEWS_USER)
        self.click(password)
        self.desk.type_text(NEWS_PASSWORD)

        def hidden_as_typed(field):
            # The accessibility tree may give a password field's text as a mask of
            # one character per character typed.
            text = dk.text_of(field)
            return text == NEWS_PASSWORD or (len(text) == len(NEWS_PASSWORD) and len(set(text)) == 1
                                             and text[0] not in NEWS_PASSWORD)
        try:
            wait_until("the password typed into its field", lambda: hidden_as_typed(password), UI_WAIT)
        except StepFailed:
            raise StepFailed(f"after the typing the password field holds {dk.text_of(password)!r}, "
                             f"the user name {dk.text_of(user)!r}")
        if dk.text_of(user) != NEWS_USER:
            raise StepFailed(f"the user name reads {dk.text_of(user)!r} after the password was typed")
        self.button(dialog, "OK")
        self.gone("Servers")

        # Opened again: the page shows what OK stored.
        dialog = self.news_server_page()
        user = self.field_after(dialog, "User name:")
        password = self.field_after(dialog, "Password:")
        stored = (dk.text_of(user), hidden_as_typed(password), dk.checked(find(dialog, "check box",
                                                                                "Save the password", showing)))
        if stored != (NEWS_USER, True, True):
            raise StepFailed(f"opened again the page shows the user name {dk.text_of(user)!r}, the password "
                             f"{dk.text_of(password)!r} and 'Save the password' {stored[2]}")
        shown = "as typed" if dk.text_of(password) == NEWS_PASSWORD else "masked"
        self.choose(dialog, "Login:", "No login")
        self.button(dialog, "OK")
        self.gone("Servers")
        return (f"the user name {NEWS_USER!r} and the password ({len(NEWS_PASSWORD)} characters, {shown} in the "
                f"accessibility tree) kept apart and stored")

    def update_check_settings(self):
        """Options > Update Check Settings...: the dialog and its period field."""
        self.menu("Options", "Update Check Settings...")
        dialog = self.window("Update Check Settings")
        return dialog, self.field_after(dialog, "Check every")

    def step7k_about_and_update_checks(self):
        """Help > About Pelbo shows the splash picture with the version in a window
        titled "About Pelbo"; Escape closes it. Options > Update Check Settings...: the
        period of the automatic check becomes two weeks; OK stores it in PELBO.INI."""
        self.menu("Help", "About Pelbo")

        def about_box():
            return next((win for win in self.windows()
                         if (win.description or "").startswith("Version 7.20/32.1218")), None)
        box = wait_until("the about box with the version", about_box, UI_WAIT)
        if box.name != "About Pelbo":
            raise StepFailed(f"the about box is titled {box.name!r}, not 'About Pelbo'")
        import pyatspi
        wait_until("the about box active", lambda: box.getState().contains(pyatspi.STATE_ACTIVE), UI_WAIT)
        self.desk.key("Escape")
        wait_until("the about box to close on Escape", lambda: about_box() is None, UI_WAIT)
        dialog, field = self.update_check_settings()
        if dk.text_of(field) != "1":
            raise StepFailed(f"the update check period reads {dk.text_of(field)!r}, not 1 (week)")
        self.fill(field, "2")
        self.button(dialog, "OK")
        self.gone("Update Check Settings")
        self.ini_holds("UpdateCheckPeriod", 1209600, " seconds")
        return "the version shown; the period is stored"

    def step8ae_main_window_reach(self):
        """In the browse window with a news folder current: Window > Usenet Filters opens
        the Usenet filters window, which lists the kill filter of step 8l (Window > Close
        Window closes it); Options > Junk Filter Settings... opens the junk filter's
        settings (Cancel)."""
        wanted = getattr(self, "kill_filter_text", None)
        if wanted is None:
            raise StepFailed("no kill filter was added (step 8l)")
        self.select_folder(BIG_GROUP)
        self.menu("Window", "Usenet Filters")
        rows = self.filters_window_closed_listing(wanted, "the Usenet filters window")
        self.menu("Options", "Junk Filter Settings...")
        dialog = self.window("Junk Filter Settings")
        self.button(dialog, "Cancel")
        self.gone("Junk Filter Settings")
        return f"the Usenet filters window listed {rows}; the junk filter's settings opened and closed"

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
        self.tree_clicked(dialog, "page tree")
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

    HIDE_ALL_FOLDERS = "Hide the All Folders desk"
    ROAD_DESK = "Road Desk"

    def folder_pane_page(self):
        """Options > Options..., its Folder Pane page."""
        self.menu("Options", "Options...")
        dialog = self.window("Options")
        self.options_page(dialog, "Folder Pane", lambda: find(dialog, "check box", self.HIDE_ALL_FOLDERS, showing))
        return dialog

    def desk_rows(self):
        """The desks the folder pane shows (its rows that are no folder's)."""
        found = self.folder_pane_rows()
        if not found:
            return None
        return [r.strip() for r in found[1] if r.strip() in ("All Folders", self.ROAD_DESK)]

    @staticmethod
    def desk_folders(rows, desk):
        """The folder rows the folder pane shows under a desk: the indented rows after
        the desk's own row, up to the next desk (other steps may have made desks)."""
        names = [r.strip() for r in rows]
        if desk not in names:
            return []
        folders = []
        for row in rows[names.index(desk) + 1:]:
            if not row.startswith(" "):
                break
            folders.append(row.strip())
        return folders

    def step_hide_all_folders(self):
        """The folder pane's context menu: New Desk... makes a desk, Desks of Folder...
        puts the folders on it that are on no other desk. Options > Options..., Folder Pane: "Hide the
        All Folders desk" ticked, OK: PELBO.INI holds it and the folder pane shows the
        new desk alone."""
        pane, rows = wait_until("the folder pane", self.folder_pane_rows, UI_WAIT)
        self.click(pane)
        self.desk.key("Home")
        self.desk.key("shift+F10")
        self.popup_item("New Desk...")
        dialog = self.window("New Desk")
        self.fill(self.field_after(dialog, "Name of the new desk:"), self.ROAD_DESK)
        self.button(dialog, "OK")
        self.gone("New Desk")
        wait_until("the new desk in the folder pane", lambda: self.ROAD_DESK in (self.desk_rows() or []), UI_WAIT)
        # The All Folders desk's folders go on the new desk as well, those on another
        # desk left out (the dialog would put the others on that desk too): a run of
        # rows at a time, each chosen with the arrow keys from the top.
        pane, rows = wait_until("the folder pane", self.folder_pane_rows, UI_WAIT)
        if rows[0].strip() != "All Folders":
            raise StepFailed(f"the folder pane does not start with the All Folders desk: {rows}")
        mine = self.desk_folders(rows, "All Folders")
        elsewhere = {f for r in rows if not r.startswith(" ") and r.strip() not in ("All Folders", self.ROAD_DESK)
                     for f in self.desk_folders(rows, r.strip())}
        runs, run = [], []
        for at, folder in enumerate(mine, start=1):
            if folder in elsewhere:
                runs, run = runs + [run] if run else runs, []
            else:
                run.append((at, folder))
        runs = runs + [run] if run else runs
        for run in runs:
            self.click(pane)
            self.desk.key("Home")
            self.desk.key(*["Down"] * run[0][0])
            wait_until(f"{run[0][1]!r} current", lambda: pane.name.strip() == run[0][1], UI_WAIT)
            if len(run) > 1:
                self.desk.key(*["shift+Down"] * (len(run) - 1))
                wait_until(f"{run[-1][1]!r} current", lambda: pane.name.strip() == run[-1][1], UI_WAIT)
            self.desk.key("shift+F10")
            self.popup_item("Desks of Folder...")
            dialog = self.window("Desks of the Folders")

            # The desk list's rows: a check box cell, then the desk's name.
            def box_of_new_desk():
                cells = [n for n in dk.walk(dialog) if showing(n) and n.getRoleName() == "table cell"]
                at = next((i for i, n in enumerate(cells) if n.name == self.ROAD_DESK), None)
                return cells[at - 1] if at else None
            box = wait_until("the new desk in the list", box_of_new_desk, UI_WAIT)
            self.click(box)
            wait_until("the new desk ticked", lambda: dk.checked(box_of_new_desk()), UI_WAIT)
            self.button(dialog, "OK")
            self.gone("Desks of the Folders")
        wanted = sorted(folder for run in runs for _, folder in run)
        wait_until(f"{len(wanted)} folders on the new desk as well",
                   lambda: sorted(self.desk_folders((self.folder_pane_rows() or (None, []))[1], self.ROAD_DESK))
                   == wanted, UI_WAIT)

        dialog = self.folder_pane_page()
        self.check(dialog, self.HIDE_ALL_FOLDERS, True)
        self.button(dialog, "OK")
        self.gone("Options")
        self.ini_holds("HideAllFoldersDesk", 1)
        wait_until("the folder pane without the All Folders desk",
                   lambda: self.desk_rows() == [self.ROAD_DESK], UI_WAIT)
        return f"stored; the folder pane shows {self.ROAD_DESK!r} with its {len(wanted)} folders alone"

    def step_hide_all_folders_kept(self):
        """After the restart PELBO.INI still holds "Hide the All Folders desk", the
        folder pane still hides the desk and the Folder Pane page shows the box ticked.
        Cleared again, OK, and the new desk deleted: the folder pane is as it was for
        the steps after."""
        ini = self.ini_bytes().decode("latin-1")
        if "HideAllFoldersDesk=1\r\n" not in ini:
            lines = [line for line in ini.splitlines() if line.startswith("HideAllFoldersDesk")]
            raise StepFailed(f"after the restart PELBO.INI holds {lines}, not HideAllFoldersDesk=1")
        desks = wait_until("the folder pane", self.desk_rows, UI_WAIT)
        if desks != [self.ROAD_DESK]:
            raise StepFailed(f"after the restart the folder pane shows the desks {desks}")
        dialog = self.folder_pane_page()
        box = find(dialog, "check box", self.HIDE_ALL_FOLDERS, showing)
        if not dk.checked(box):
            raise StepFailed("after the restart the Folder Pane page shows the All Folders desk not hidden")
        self.check(dialog, self.HIDE_ALL_FOLDERS, False)
        self.button(dialog, "OK")
        self.gone("Options")
        self.ini_holds("HideAllFoldersDesk", 0)
        wait_until("the All Folders desk back", lambda: self.desk_rows() == ["All Folders", self.ROAD_DESK], UI_WAIT)
        # The new desk goes again; its folders stay on the All Folders desk.
        pane, rows = wait_until("the folder pane", self.folder_pane_rows, UI_WAIT)
        # A row at a time, each read back, until the new desk's row is current: down
        # from the top, and up again should the list end first. The first row is
        # made current again should the pane not have taken the click and the key
        # yet (just after the Options window closed, on a busy machine).
        for _ in range(3):
            self.click(pane)
            self.desk.key("Home")
            try:
                wait_until("the first row current", lambda: pane.name.strip() == rows[0].strip(), 3)
                break
            except StepFailed:
                pass
        seen = []
        for key in ("Down", "Up"):
            for _ in range(2 * len(rows)):
                current = pane.name.strip()
                seen.append(current)
                if current == self.ROAD_DESK:
                    break
                self.desk.key(key)
                try:
                    wait_until("the next row current", lambda: pane.name.strip() != current, 2)
                except StepFailed:
                    break  # the list's end
            if pane.name.strip() == self.ROAD_DESK:
                break
        if pane.name.strip() != self.ROAD_DESK:
            raise StepFailed(f"the arrow keys never made {self.ROAD_DESK!r} current; rows {rows}, passed {seen}")
        self.desk.key("shift+F10")
        self.popup_item("Delete Desk")
        self.answer(self.question(f"Delete the desk {self.ROAD_DESK}?"), ("Yes",))
        wait_until("the folder pane without the new desk", lambda: self.desk_rows() == ["All Folders"], UI_WAIT)
        return "kept over the restart; cleared again"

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
        if any(win.name == "Personas Upgrade" for win in self.windows()):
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
