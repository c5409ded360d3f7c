"""The compose-and-send road: queued messages sent, new mails sent now or later, with an
attachment, a reply, spelling and the bad-address dialog.
"""

import email
import email.header
import email.message
import os
import subprocess

import desktop as dk
from desktop import StepFailed, wait_until, find, children, showing, enabled
from .data import (UI_WAIT, TASK_WAIT, BIG_GROUP, MAIL_USER, MAIL_SUBJECTS, QUEUED_ARTICLE, QUEUED_MAIL,
                   QUEUED_RCPT, SENT_NOW_SUBJECT, SENT_LATER_SUBJECT, COMPOSED_RCPT, SPELL_SUBJECT, SPELL_RCPT,
                   KEYMAP_SUBJECT, KEYMAP_BODY,
                   BAD_ADDRESS_SUBJECT, BAD_ADDRESS_RCPT, ATTACHED_SUBJECT, ATTACHED_NAME, ADVICE_REPORT_TITLE,
                   SMTP_USER, SMTP_PASSWORD, subject_of, quoted_under_intro, text_lines)
from .driver import trace


class ComposeRoad:
    def close_unsaved(self, field):
        """Closes the composition window holding the field without keeping its message:
        the question it may ask (naming the window by its title) is answered No."""
        self.button(self.frame, "Close")
        try:
            self.answer(self.question('The message "', 3.0), ("No",))
        except StepFailed:
            pass
        wait_until("the composition window to close", lambda: not showing(field), UI_WAIT)

    def step8d_send_queued(self):
        """Action > Send Queued Messages: an article and an e-mail waiting in the Outbox
        (written there while the program was not running) go out, the article to
        nnrpd, the e-mail to the SMTP server (STARTTLS required, AUTH LOGIN), each
        once; the Outbox's count falls to 0 and both are filed as sent."""
        if "3b" not in self.done:
            raise StepFailed("the mail account was not added")
        # The account's SMTP server: the loopback server's port, STARTTLS and a log-in.
        dialog = self.smtp_server_page()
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

    def click_body(self, subject):
        """Clicks into the composition window's body editor: the largest part of the
        window below its Subject field."""
        self.desk.click_at(*self.body_point(subject))

    def body_point(self, subject):
        """The middle of the composition window's body editor: the largest part of the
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
        return best.x + best.width // 2, best.y + best.height // 2

    def body_text(self):
        """The body editor's text, read through the clipboard: Select All and Copy by
        their keys in the editor, which has the caret."""
        self.desk.set_clipboard("-")
        self.desk.key("ctrl+a")
        self.desk.key("ctrl+c")
        return wait_until("the body's text on the clipboard", lambda: (
            self.desk.clipboard() if self.desk.clipboard() not in (None, "-") else None), UI_WAIT)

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

    def send_now(self):
        """The composition window's Send Now; the tip it shows the first time closed."""
        self.button(self.frame, "Send Now")
        self.dismiss_tip("Send Now puts the message")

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
        self.tab_from_subject_into_body(subject, body)
        return subject

    def tab_from_subject_into_body(self, subject, body):
        """Tab from the Subject goes down the window into the body, never back up to
        the recipients: each stop lies below the one before (or beside it, to the
        right), through the sender's and the attachment's rows when they show. The
        text typed there lands in the body: the Subject and the other fields keep
        theirs (the server's copy of the mail shows the body)."""
        import pyatspi
        focused = self.desk.a11y.STATE_FOCUSED
        wait_until("the caret in the Subject field", lambda: subject.getState().contains(focused), UI_WAIT)
        written = dk.text_of(subject)
        fields = dk.find_all(self.frame, "text", pred=showing)
        before = [dk.text_of(n) for n in fields]
        box = subject.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        below = box.y + box.height
        stops = []
        for _ in range(16):
            last = box
            self.desk.key("Tab")

            def moved():
                node = dk.find(self.frame, pred=lambda n: n.getState().contains(focused))
                if node is None:
                    return None
                extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                return (node, extents) if (extents.x, extents.y) != (last.x, last.y) else None
            try:
                node, box = wait_until("the focus on a control that tells it", moved, 2.0)
            except StepFailed:
                # A choice list keeps its focus to a button the tree does not show:
                # the next stop that tells is checked against the last that did.
                stops.append("(a choice)")
                box = last
                continue
            stops.append(f"{node.getRoleName()} '{node.name}' at {box.x},{box.y}")
            if box.y + box.height // 2 < last.y and box.x < last.x + last.width:
                raise StepFailed(f"Tab went back up from the Subject: {stops}")
            # The body: the large part of the window below the Subject.
            if box.y >= below and box.width >= 100 and box.height >= 60:
                break
        else:
            raise StepFailed(f"Tab from the Subject never reached the body: {stops}")
        trace(f"Tab from the Subject: {stops}")
        self.desk.type_text(body)
        # The body says nothing to the accessibility tree; the fields do, and the
        # steps find the mail at the server by its Subject, with the body's text.
        if dk.text_of(subject) != written:
            raise StepFailed(f"the Subject reads {dk.text_of(subject)!r} after typing in the body")
        changed = [(b, dk.text_of(n)) for n, b in zip(fields, before) if dk.text_of(n) != b]
        if changed:
            raise StepFailed(f"the text typed in the body went into a header field: {changed}")

    def mails_to_server(self, subject_text):
        return [m for m in self.smtp.kept() if f"Subject: {subject_text}".encode() in m]

    def step8f_send_now(self):
        """A new e-mail, Send Now: the window closes, the SMTP server holds the mail
        once (its recipient, subject and text), and it is filed in Sent."""
        if "8d" not in self.done:
            raise StepFailed("the outgoing mail server was not set up")
        subject = self.write_mail(SENT_NOW_SUBJECT, "Sent from the composition window.")
        self.send_now()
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
        self.send_now()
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
        if not quoted_under_intro(body, "Message 0 of the road."):
            raise StepFailed(f"the reply's text does not quote the mail under the intro: {text_lines(body)!r}")
        if self.smtp.log().count("RCPT sender@example.org") != 1:
            raise StepFailed(f"the sender was not given once: {self.smtp.log()[-600:]!r}")
        return f"replied from {sender!r} to the sender, quoting the mail; the SMTP server holds it once"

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
        self.send_now()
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
        self.send_now()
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
        self.file_location(chooser, notes)
        # The button, as a person would: a Return that comes while the field still
        # completes the path can be taken by its completion.
        self.button(chooser, "Open")
        self.gone("Attach Files")
        wait_until(f"{ATTACHED_NAME} named beside the attach button",
                   lambda: find(self.frame, "label", ATTACHED_NAME, pred=showing), UI_WAIT)
        self.send_now()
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

    def step_click_fields(self):
        """A new e-mail: the first letters of the contact of 8f typed into To open its
        completion list over the fields below. A click into Subject closes the list and
        the keys typed right after the click land in Subject; a click into the body and
        the keys typed right after it land in the body. Each field holds exactly what was
        typed into it; the window is closed without keeping the message."""
        import pyatspi
        if "8f" not in self.done:
            raise StepFailed("no contact was made from a sent mail")

        def completion_popup(to):
            """The completion list's window under the To field, or None: a window of the
            program without a title whose top left corner lies at the field's bottom left."""
            field = to.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            for win in self.windows():
                try:
                    if win.name:
                        continue
                    box = win.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                except Exception:
                    continue
                if abs(box.y - (field.y + field.height)) <= 8 and abs(box.x - field.x) <= 8:
                    return win
            return None

        typed_to, typed_subject, typed_body = COMPOSED_RCPT[:3], "Clicked into", "Typed below"
        to = self.new_mail_caret_in_to()
        self.desk.type_text(typed_to)
        wait_until(f"the To field to read {typed_to!r}", lambda: dk.text_of(to) == typed_to, UI_WAIT)
        wait_until("the completion list under To", lambda: completion_popup(to), UI_WAIT)
        subject = self.field_after(self.frame, "Subject:")
        # No wait between the click and the keys: the keys follow as a person's do.
        self.click(subject)
        self.desk.type_text(typed_subject)
        wait_until(f"the Subject field to read {typed_subject!r}", lambda: dk.text_of(subject) == typed_subject,
                   UI_WAIT)
        wait_until("the completion list to close", lambda: completion_popup(to) is None, UI_WAIT)
        self.click_body(subject)
        self.desk.type_text(typed_body)
        body = self.body_text()
        fields = {"To": (dk.text_of(to), typed_to), "Subject": (dk.text_of(subject), typed_subject),
                  "the body": (body.rstrip("\r\n"), typed_body)}
        wrong = {name: held for name, (held, typed) in fields.items() if held != typed}
        if wrong:
            raise StepFailed(f"fields hold other than what was typed into them: {wrong!r} "
                             f"(typed {[typed for _, typed in fields.values()]!r})")
        self.close_unsaved(subject)
        return f"To {typed_to!r}, Subject {typed_subject!r} and the body {typed_body!r} each as typed"

    def step_click_body_after_keymap(self):
        """A new e-mail: an address typed into To, a click into Subject and a Subject
        with characters beyond the keyboard's map typed there, then at once a click into
        the body and the body's text typed right after it. xdotool maps each such
        character onto a spare key as it types it, two changes of the keymap each, as an
        input tool or a layout switch makes them; the window manager reloads its key
        bindings for each and meanwhile holds back the click, which it grabs to raise
        the window. The body holds exactly the text typed after the click; the Subject
        holds what was typed into it and none of the body's text (a character beyond
        the map that xdotool's remapping lost is left out of the comparison: the
        program reads a remapped key after xdotool has mapped it back). The window is
        closed without keeping the message."""
        to = self.new_mail_caret_in_to()
        self.desk.type_text(COMPOSED_RCPT)
        wait_until(f"the To field to read {COMPOSED_RCPT!r}", lambda: dk.text_of(to) == COMPOSED_RCPT, UI_WAIT)
        subject = self.field_after(self.frame, "Subject:")
        # Found before the Subject is typed: the click follows its keys at once.
        body_at = self.body_point(subject)
        self.click(subject)
        wait_until("the caret in the Subject field", lambda: subject.getState().contains(self.desk.a11y.STATE_FOCUSED),
                   UI_WAIT)
        self.desk.type_text(KEYMAP_SUBJECT)
        self.desk.click_at(*body_at)
        self.desk.type_text(KEYMAP_BODY)
        # The window manager has let the click through once the Subject lost the focus
        # (the keys of Select All and Copy would find the button still held and press
        # it again after them).
        focused = self.desk.a11y.STATE_FOCUSED
        wait_until("the click into the body to take the focus from the Subject",
                   lambda: not subject.getState().contains(focused), UI_WAIT)
        try:
            body = self.body_text().rstrip("\r\n")
        except StepFailed:
            body = ""  # an empty body puts nothing on the clipboard
        held = dk.text_of(subject)

        def in_map(text):
            return "".join(c for c in text if c.isascii())
        if body != KEYMAP_BODY or in_map(held) != in_map(KEYMAP_SUBJECT):
            raise StepFailed(f"the Subject reads {held!r} and the body {body!r} (typed {KEYMAP_SUBJECT!r} into the "
                             f"Subject, {KEYMAP_BODY!r} after the click into the body)")
        self.close_unsaved(subject)
        lost = "" if held == KEYMAP_SUBJECT else f" (xdotool's remapping lost some of {KEYMAP_SUBJECT!r})"
        return f"the body {body!r}, the Subject {held!r}{lost}"
