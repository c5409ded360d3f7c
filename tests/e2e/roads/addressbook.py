"""The address-book road: recipients picked from the book and completed from it and
from imported addresses, a contact's persona, the contact editor opened from advice
and from a sender.
"""

import os
import re

import desktop as dk
from desktop import StepFailed, wait_until, find, find_all, showing
from .data import (UI_WAIT, TASK_WAIT, MAIL_USER, MAIL_SUBJECTS, COMPOSED_RCPT, IMPORTED_CSV_NAME, IMPORTED_RCPT,
                   ADVICE_REPORT_TITLE, CONTACT_LINK_SUBJECT, CONTACT_LINK_NAME, HTML_LINK_COLOUR, PERSONA_SUBJECT,
                   PICKED_SUBJECT, ADDRESS_BOOK_TITLE, WINDOW_CONTACT_NAME, OUTBOUND_LIST_NAME,
                   OUTBOUND_UNKNOWN_MEMBER, OUTBOUND_CHECK_TITLE)


class AddressBookRoad:
    def step_pick_to(self):
        """A new e-mail, Ctrl+K in To: "Pick Addresses" opens over the address book with
        the caret in its search box; the first letters of the contact made in 8f leave
        its address alone in the list, selected, and the dialog's To button puts it into
        To. Close hides the dialog; Send Now mails the message to the picked address."""
        if "8f" not in self.done:
            raise StepFailed("no contact was made from a sent mail")
        to = self.new_mail_caret_in_to()
        self.desk.key("ctrl+k")
        picker = self.window("Pick Addresses")
        search = wait_until("the picker's search box", lambda: find(picker, "text", pred=showing), UI_WAIT)
        focused = self.desk.a11y.STATE_FOCUSED
        wait_until("the caret in the search box", lambda: search.getState().contains(focused), UI_WAIT)
        typed = COMPOSED_RCPT[:4]
        self.desk.type_text(typed)
        wait_until(f"the search box to read {typed!r}", lambda: dk.text_of(search) == typed, UI_WAIT)
        self.shot("pick-to-searched")
        self.button(picker, "To")
        wait_until(f"To to read {COMPOSED_RCPT!r}", lambda: dk.text_of(to) == COMPOSED_RCPT, UI_WAIT)
        self.button(picker, "Close")
        self.gone("Pick Addresses")
        self.fill(self.field_after(self.frame, "From:"), f"Road <{MAIL_USER}@example.org>")
        subject = self.field_after(self.frame, "Subject:")
        self.fill(subject, PICKED_SUBJECT)
        self.click_body(subject)
        self.desk.type_text("Addressed from the address book.")
        self.send_now()
        wait_until("the composition window to close", lambda: not showing(subject), UI_WAIT)
        try:
            mails = wait_until("the mail at the SMTP server", lambda: self.mails_to_server(PICKED_SUBJECT), TASK_WAIT)
        except StepFailed as failure:
            raise StepFailed(f"{failure}: SMTP server: {self.smtp.log()[-600:]!r}")
        head = mails[0].decode("latin-1").replace("\r\n", "\n").partition("\n\n")[0]
        if len(mails) != 1 or not re.search(r"^To: .*" + re.escape(COMPOSED_RCPT), head, re.M):
            raise StepFailed(f"the server holds {len(mails)} such mails, the first headed {head!r}")
        return f"{typed!r} in the picker found {COMPOSED_RCPT}; its To button filled To and the mail went there"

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

    def new_mail_caret_in_to(self):
        """Message > New Mail Message...: the To field, once it has the caret."""
        self.menu("Message", "New Mail Message...")
        self.dismiss_introduction()
        to = self.field_after(self.frame, "To:")
        self.click(to)
        wait_until("the caret in the To field", lambda: to.getState().contains(self.desk.a11y.STATE_FOCUSED), UI_WAIT)
        return to

    def complete_in_new_mail(self, typed, what, completed):
        """Message > New Mail Message...: typed into To, Down takes the first completion
        (what; completed tells it by the field's text) and Return keeps it; the window
        is closed without keeping the message. The completed text."""
        to = self.new_mail_caret_in_to()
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
        self.file_location(chooser, path)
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
        self.send_now()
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
        return self.window_where("the contact editor", lambda win: win not in exclude
                                 and find(win, "push button", "Add", showing) is not None
                                 and find(win, "label", "Notes:", showing) is not None)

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

    def in_window_menu(self, win, top, item):
        """As menu(), on the menu bar of another top-level window of the program."""
        main = self.frame
        self.frame = win
        try:
            self.menu(top, item)
        finally:
            self.frame = main

    def book_search(self, book):
        """The address-book window's search box: its first text field (the labels of
        the row come after their fields in the tree)."""
        return wait_until("the search box", lambda: find(book, "text", pred=showing), UI_WAIT)

    def book_window_rows(self, book):
        rows = self.list_rows(book)
        if not rows:
            raise StepFailed("the address-book window shows no list")
        return rows[0][2]

    def stepadrsbook_window(self):
        """Window > Address Book opens "Pelbo Address Book" listing the contact made in
        8f; its address in the search box leaves that contact alone in the list; Edit >
        Select All and Action > New Message To open a composition window addressed to
        it. File > New Contact... opens the contact editor; a name and OK put the
        contact into contact.xml. Closed and opened again, the window lists the new
        contact with the search started afresh."""
        if "8f" not in self.done:
            raise StepFailed("no contact was made from a sent mail")
        self.menu("Window", "Address Book")
        book = self.window(ADDRESS_BOOK_TITLE)
        name = CONTACT_LINK_NAME if "9a" in self.done else COMPOSED_RCPT
        wait_until(f"{name!r} among the rows", lambda: any(name in row for row in self.book_window_rows(book)),
                   UI_WAIT)
        search = self.book_search(book)
        self.fill(search, COMPOSED_RCPT)
        wait_until(f"the list to show {name!r} alone",
                   lambda: [row for row in self.book_window_rows(book) if row.strip()] and all(
                       name in row for row in self.book_window_rows(book) if row.strip()), UI_WAIT)
        self.shot("adrsbook-window")
        self.in_window_menu(book, "Edit", "Select All")
        self.in_window_menu(book, "Action", "New Message To")
        self.dismiss_introduction()
        to = self.field_after(self.frame, "To:")
        wait_until(f"To to name {name!r}", lambda: name in dk.text_of(to), UI_WAIT)
        addressed = dk.text_of(to)
        self.close_unsaved(to)

        # The main window came forward with the message: Window > Address Book raises
        # the open address-book window again.
        self.menu("Window", "Address Book")
        book = self.window(ADDRESS_BOOK_TITLE)
        active = self.desk.a11y.STATE_ACTIVE
        wait_until("the address-book window active", lambda: book.getState().contains(active), UI_WAIT)
        self.in_window_menu(book, "File", "New Contact...")
        editor = self.contact_editor((self.frame, book))
        self.fill(self.field_after(editor, "Name:"), WINDOW_CONTACT_NAME)
        self.button(editor, "OK")
        wait_until("the editor to close", lambda: not showing(editor), UI_WAIT)
        wait_until("the address book's file to hold the new contact",
                   lambda: f"<fn>{WINDOW_CONTACT_NAME}</fn>".encode() in self.book_text(), UI_WAIT)

        self.in_window_menu(book, "File", "Close")
        self.gone(ADDRESS_BOOK_TITLE)

        def search_cleared(book):
            # [AddressBook] ClearSearchOnOpen (on by default) starts the search afresh.
            search = self.book_search(book)
            wait_until("the search box empty", lambda: dk.text_of(search) == "", UI_WAIT)
        self.reopened_book_lists(WINDOW_CONTACT_NAME, search_cleared)
        return (f"the window listed {name!r}; New Message To addressed {addressed!r}; the new contact "
                f"{WINDOW_CONTACT_NAME!r} is in contact.xml and listed on reopening")

    def reopened_book_lists(self, name, on_open=None):
        """Window > Address Book opened again (on_open called with the window first)
        lists the contact of that name among its rows; the window closed after."""
        self.menu("Window", "Address Book")
        book = self.window(ADDRESS_BOOK_TITLE)
        if on_open:
            on_open(book)
        wait_until(f"{name!r} among the rows",
                   lambda: any(name in row for row in self.book_window_rows(book)), UI_WAIT)
        self.in_window_menu(book, "File", "Close")
        self.gone(ADDRESS_BOOK_TITLE)

    def outbound_report(self, editor, button, needed, shot=None):
        """Presses the list editor's button, waits for the check's report, reads its
        page (the view's accessible description), which must hold every text of
        needed, and closes it."""
        self.button(editor, button)
        report = self.window(OUTBOUND_CHECK_TITLE)
        page = wait_until("the report's text", lambda: next(
            (n.description for n in dk.walk(report) if showing(n) and "Contact" in (n.description or "")), None),
            UI_WAIT)
        missing = [text for text in needed if text not in page]
        if missing:
            raise StepFailed(f"the report after {button} lacks {missing}: {page!r}")
        if shot:
            self.shot(shot)
        self.button(report, "Close")
        self.gone(OUTBOUND_CHECK_TITLE)

    def stepoutbound_list(self):
        """In the address-book window File > New Outbound Distribution List... opens the
        list's editor. A member the book cannot resolve: Check... lists it under
        Unresolved Contacts, and OK keeps the editor open with the same report. The
        contact of 8f and an address the book does not hold: Check... says the
        addresses are OK with the contact's row; OK stores the list in contact.xml."""
        if "8f" not in self.done:
            raise StepFailed("no contact was made from a sent mail")
        self.menu("Window", "Address Book")
        book = self.window(ADDRESS_BOOK_TITLE)
        self.in_window_menu(book, "File", "New Outbound Distribution List...")
        editor = self.window("New Outbound Distribution List")
        self.fill(self.field_after(editor, "Name:"), OUTBOUND_LIST_NAME)
        members = self.field_after(editor, "Hide this list in the address pickers")
        self.put_path(members, OUTBOUND_UNKNOWN_MEMBER, "member list")
        unresolved = ("Unresolved Contacts", OUTBOUND_UNKNOWN_MEMBER)
        self.outbound_report(editor, "Check...", unresolved, "outbound-list-unresolved")
        self.outbound_report(editor, "OK", unresolved)
        if not showing(editor) or f"<fn>{OUTBOUND_LIST_NAME}</fn>".encode() in self.book_text():
            raise StepFailed("OK stored a list with an unresolved member")

        stranger = "stranger@example.net"
        self.put_path(members, f"{COMPOSED_RCPT}\n{stranger}", "member list")
        self.outbound_report(editor, "Check...", ("The addresses are OK", COMPOSED_RCPT), "outbound-list-ok")
        self.button(editor, "OK")
        wait_until("the editor to close", lambda: not showing(editor), UI_WAIT)
        stored = f"<outboundaddresslist>{COMPOSED_RCPT}\n{stranger}</outboundaddresslist>"

        def list_stored():
            text = self.book_text().decode("utf-8", errors="replace")
            return any(f"<fn>{OUTBOUND_LIST_NAME}</fn>" in c and stored in c and 'type="outboundmailinglist"' in c
                       for c in re.findall(r"<contact\b.*?</contact>", text, re.S))
        wait_until("contact.xml to hold the list with its members", list_stored, UI_WAIT)
        wait_until(f"{OUTBOUND_LIST_NAME!r} among the rows",
                   lambda: any(OUTBOUND_LIST_NAME in row for row in self.book_window_rows(book)), UI_WAIT)
        self.in_window_menu(book, "File", "Close")
        self.gone(ADDRESS_BOOK_TITLE)
        return (f"Check... and OK reported {OUTBOUND_UNKNOWN_MEMBER!r} unresolved and kept the editor open; "
                f"{COMPOSED_RCPT} and {stranger} checked OK and the list {OUTBOUND_LIST_NAME!r} is in contact.xml")

    def stepadrsbook_undo(self):
        """In the address-book window the contact made there by File > New Contact...
        found by its name and deleted with Action > Delete: the question is titled with
        the program's name, and Yes takes the contact out of the list and of
        contact.xml. The window's Edit > Undo Delete puts it back into both. Deleted
        once more and the window closed, the main window's Edit > Undo Delete brings it
        back too: contact.xml holds it and the window lists it when it opens again."""
        if "adrsbook-window" not in self.done:
            raise StepFailed("the address-book window made no contact to delete")
        stored = f"<fn>{WINDOW_CONTACT_NAME}</fn>".encode()
        undone = []
        for where in ("address-book window", "main window"):
            self.menu("Window", "Address Book")
            book = self.window(ADDRESS_BOOK_TITLE)
            self.fill(self.book_search(book), WINDOW_CONTACT_NAME)

            def listed():
                rows = [row for row in self.book_window_rows(book) if row.strip()]
                return bool(rows) and all(WINDOW_CONTACT_NAME in row for row in rows)
            wait_until(f"the list to show {WINDOW_CONTACT_NAME!r} alone", listed, UI_WAIT)
            if stored not in self.book_text():
                raise StepFailed(f"contact.xml lacks {WINDOW_CONTACT_NAME!r} before the delete")
            self.in_window_menu(book, "Edit", "Select All")
            self.in_window_menu(book, "Action", "Delete")
            box = self.question("Delete the 1 selected item(s)")
            if box.name != self.frame.name:
                raise StepFailed(f"the question is titled {box.name!r}, not with the program's name "
                                 f"{self.frame.name!r}")
            self.answer(box, ["Yes"])
            wait_until(f"{WINDOW_CONTACT_NAME!r} to leave the list",
                       lambda: not any(WINDOW_CONTACT_NAME in row for row in self.book_window_rows(book)), UI_WAIT)
            wait_until(f"contact.xml to lose {WINDOW_CONTACT_NAME!r}", lambda: stored not in self.book_text(),
                       UI_WAIT)
            # The Undo item is named for what it takes back as its menu opens.
            if where == "address-book window":
                main = self.frame
                self.frame = book
                try:
                    self.menu_path("Edit", ["Undo Delete"])
                finally:
                    self.frame = main
                wait_until(f"{WINDOW_CONTACT_NAME!r} listed again", listed, UI_WAIT)
                self.in_window_menu(book, "File", "Close")
                self.gone(ADDRESS_BOOK_TITLE)
            else:
                self.in_window_menu(book, "File", "Close")
                self.gone(ADDRESS_BOOK_TITLE)
                self.menu_path("Edit", ["Undo Delete"])
            wait_until(f"contact.xml to hold {WINDOW_CONTACT_NAME!r} again", lambda: stored in self.book_text(),
                       UI_WAIT)
            undone.append(where)
        self.reopened_book_lists(WINDOW_CONTACT_NAME)
        return (f"{WINDOW_CONTACT_NAME!r} deleted after a question titled {self.frame.name!r}; Edit > Undo Delete of "
                f"the {' and then of the '.join(undone)} put it back into contact.xml and the list")
