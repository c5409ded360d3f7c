"""The mail-in road: a mail account added, Check Mail, the mail's attachments, pictures
and pages, imported messages, routing and the junk filter.
"""

import base64
import email
import email.header
import email.message
import mailbox
import os
import re
import struct
import time

import desktop as dk
from desktop import StepFailed, wait_until, find, find_all, showing
from .data import (UI_WAIT, TASK_WAIT, MAIL_USER, MAIL_PASSWORD, MAIL_SUBJECTS, PICTURE_SUBJECT, PREVIEW_TITLE,
                   PAGE_LINK, PAGE_LINK_COLOUR, SENT_NOW_SUBJECT, COMPOSED_RCPT, PAGE_SUBJECT, IMPORT_FOLDER,
                   IMPORT_SUBJECTS, ROUTED_KNOWN_SUBJECT, ROUTED_JUNK_SUBJECTS, JUNK_WORDS, FILTER_WORD,
                   FILTER_FOLDER, FILTER_SUBJECT, FILTER_SUBJECT_ENCODED)


class MailInRoad:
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
        self.file_location(chooser, source, header="Browse Header Stack")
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
        self.file_name(save, saved)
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

    def step_filter_word(self):
        """Window > Mail Filters, Filter > New Watch Filter...: the filter text is a
        Cyrillic word in lower case (given whole through the accessibility interface, as
        a field takes characters beyond the keyboard's map), its folder a new one made
        with the dialog's New...; OK lists the filter. A mail whose KOI8-R encoded
        Subject holds the word with a capital arrives with Action > Check Mail in that
        folder, not in the Inbox, its subject shown decoded; Message > Explain Filters and
        Routing names the filter."""
        if "3b" not in self.done:
            raise StepFailed("no mail account (step 3b)")
        self.menu("Window", "Mail Filters")
        self.menu("Filter", "New Watch Filter...")
        dialog = self.window("Add Mail Filter")
        text = self.field_after(dialog, "Filter text:")
        text.queryEditableText().setTextContents(FILTER_WORD)
        wait_until(f"the filter text to read {FILTER_WORD!r}", lambda: dk.text_of(text) == FILTER_WORD, UI_WAIT)
        self.button(dialog, "New...")
        made = self.window("New Folder")
        self.fill(self.field_after(made, "Folder name:"), FILTER_FOLDER)
        self.button(made, "OK")
        self.gone("New Folder")
        folder = self.field_after(dialog, "Folder:")
        wait_until(f"the filter's folder to read {FILTER_FOLDER!r}", lambda: dk.text_of(folder) == FILTER_FOLDER,
                   UI_WAIT)
        self.button(dialog, "OK")
        self.gone("Add Mail Filter")
        rows = self.filters_window_closed_listing(FILTER_WORD, "the mail filters window")
        self.dovecot.deliver_text("greeting", f"From: Sender <sender@example.org>\nTo: {MAIL_USER}@example.org\n"
                                              f"Subject: {FILTER_SUBJECT_ENCODED}\n"
                                              "Date: Tue, 8 Dec 2026 09:00:00 +0000\n"
                                              "Message-ID: <greeting@example.org>\n\nA greeting of the road.\n")
        self.check_routed_mail({FILTER_FOLDER: 1, "Inbox": 0})
        # The routing statistics count every mail a check took.
        self.mails_received += 1
        self.choose_message(FILTER_FOLDER, FILTER_SUBJECT)
        # The explanation replays the filters on the stored mail: the filter matches.
        win, text = self.explanation_page()
        self.button(win, "Close")
        self.gone("Filter and Routing Explanation")
        if "did not match any email filters" in text or f"- {FILTER_WORD}" not in text:
            raise StepFailed(f"the explanation does not name the filter: {text[:800]!r}")
        return (f"the filter {rows}; the mail {FILTER_SUBJECT!r} was filed into {FILTER_FOLDER!r}; the explanation "
                f"names the filter")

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

    def smtp_server_page(self):
        """Options > Servers...: the dialog on its SMTP server's page (the last of the
        server list)."""
        dialog = self.dialog_with_tree("Options", "Servers...", "Servers", "server list")
        self.desk.key("End")
        wait_until("the SMTP server's page", lambda: find(dialog, "label", pred=lambda n: showing(n)
                                                          and n.name.startswith('SMTP server "')), UI_WAIT)
        return dialog

    def step8c_mail_kept(self):
        """After the restart the mail account is still there (its POP3 page with the
        custom port), and a second Check Mail adds nothing to the Inbox."""
        dialog = self.smtp_server_page()
        self.button(dialog, "Cancel")
        self.gone("Servers")
        if "3b" not in self.done:
            raise StepFailed("the mail account was not added before the restart")
        return self.check_mail(self.inbox_count, "a second check", first=False)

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
        self.options_page(dialog, "Toolbars", lambda: find(dialog, "label", "Available buttons:", showing))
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

    # ---- routing received mail into folders ---------------------------------------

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
        win, text = self.explanation_page()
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
        """The colleague's mail, marked unread, moved into Junk (which marks it read):
        the question about their contact is answered with its first choice (check their
        mail for junk), which the address book keeps; Edit > Undo Move brings the mail
        back unread, with the folder's unread count as it was, and switches the check
        off."""
        if "8w" not in self.done:
            raise StepFailed("the routing step did not run")
        listed = self.choose_message("Sent", ROUTED_KNOWN_SUBJECT)
        if "| read, " in listed.name:
            # The folder pane counts the mail a moment after the row shows it unread.
            counted = self.unread_by_folder().get("Sent", 0)
            self.menu("Message", "Mark Unread")
            wait_until("the mail unread", lambda: "| read, " not in listed.name, UI_WAIT)
            wait_until("Sent to count the mail unread",
                       lambda: self.unread_by_folder().get("Sent", 0) == counted + 1, UI_WAIT)
        unread_before = self.unread_by_folder().get("Sent", 0)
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
        rows = wait_until("the mail back in Sent", lambda: self.listed_now(ROUTED_KNOWN_SUBJECT), UI_WAIT)
        # Back as it was before the move, not as Junk left it.
        row = next(r for r in rows if r.split(" | ")[0].strip() == ROUTED_KNOWN_SUBJECT)
        if "| read, " in row:
            raise StepFailed(f"the mail came back read: {row!r}")
        try:
            wait_until(f"Sent to show {unread_before} unread again",
                       lambda: self.unread_by_folder().get("Sent", 0) == unread_before, UI_WAIT)
        except StepFailed as failure:
            raise StepFailed(f"{failure}: now {self.unread_by_folder()}")
        self.shot("8ac-junk-move-undone")
        wait_until("the contact's junk check off again", lambda: not self.contact_junk_detect(COMPOSED_RCPT),
                   UI_WAIT)
        return (f"moved to Junk and undone: the mail is back in Sent unread, Sent shows {unread_before} unread, "
                f"{COMPOSED_RCPT}'s junk check off again")

    def explanation_page(self):
        """Message > Explain Filters and Routing on the current message: its window and
        the text of the page once it holds the summary."""
        self.menu("Message", "Explain Filters and Routing")
        win = self.window("Filter and Routing Explanation")

        def page():
            for n in dk.walk(win):
                if showing(n) and "Summary" in (n.description or ""):
                    return n.description
            return None
        return win, wait_until("the explanation page", page, UI_WAIT)

    def listed_now(self, subject):
        """The rows of the message list shown now when one has the subject."""
        found = self.message_list()
        if found and any(r.split(" | ")[0].strip() == subject for r in found[2]):
            return found[2]
        return None

    def contact_junk_detect(self, address):
        """Whether the address book file's contact holding the address checks for junk."""
        import xml.etree.ElementTree as ET
        with open(os.path.join(self.data_dir(), "contact.xml"), "rb") as f:
            root = ET.fromstring(f.read())
        for contact in root.iter("contact"):
            if any((e.text or "").strip().lower() == address for e in contact.iter("email")):
                return contact.get("junkdetect") == "true"
        raise StepFailed(f"no contact holds {address}")
