"""The posting road: a new article in a group, kept as a draft and opened again, posted,
and a follow-up to an article of the big group.
"""

import email.header

import desktop as dk
from desktop import StepFailed, wait_until, find_all, showing
from .data import (UI_WAIT, TASK_WAIT, BIG_GROUP, DRAFT_SUBJECT, MAIL_USER, POST_GROUP, DRAFT_BODY, POSTED_SUBJECT,
                   EDIT_OUTGOING, LATIN1_SUBJECT, LATIN1_BODY, quoted_under_intro, text_lines)


class PostingRoad:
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
        self.send_now()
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
        self.send_now()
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
        if not quoted_under_intro(body, "Article 1 of thread 0."):
            raise StepFailed(f"the follow-up's text does not quote the article under the intro: {text_lines(body)!r}")
        # What the program posts stays in the group as an outgoing row of its own, beside
        # the server's copy once that arrives.
        self.big_rows += 1
        shown = self.file_follow_up(article, fields.get("Message-ID", ""))
        return (f"posted to {BIG_GROUP}, References end with <a1.t0@e2e.test>, the article quoted under the intro; "
                f"after Get New Headers shown as {shown!r}")

    def step8r_latin1_follow_up(self):
        """A follow-up to the big group's second thread whose subject and text are
        Latin-1: nnrpd takes the post, the raw article declares ISO-8859-1, its text is
        ISO-8859-1 bytes and its Subject encoded words in ISO-8859-1 (a news server
        refuses 8-bit header text that is not UTF-8), read back as typed."""
        self.select_folder(BIG_GROUP)
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("ctrl+Home")
        wait_until("the first article current", lambda: node.name.startswith("Topic 000 |"), UI_WAIT)
        # Down to the second thread's first article (the first thread may be open).
        for _ in range(20):
            if node.name.startswith("Topic 001 |"):
                break
            before = node.name
            self.desk.key("Down")
            wait_until("the next row current", lambda: node.name != before, UI_WAIT)
        if not node.name.startswith("Topic 001 |"):
            raise StepFailed(f"Down did not reach Topic 001: {node.name!r}")
        self.composition_menu("Message", ("Follow Up...", "Reply...", "Reply"))
        self.dismiss_introduction()
        groups = self.field_after(self.frame, "Newsgroups:")
        wait_until(f"the Newsgroups field to read {BIG_GROUP}", lambda: dk.text_of(groups) == BIG_GROUP, UI_WAIT)
        subject = self.field_after(self.frame, "Subject:")
        wait_until("the Subject field to read 'Re: Topic 001'", lambda: dk.text_of(subject) == "Re: Topic 001",
                   UI_WAIT)
        # Characters beyond the keyboard's map are typed by remapping a key for each,
        # which loses some on a loaded machine: the subject is put into its field at
        # once, and the text pasted.
        subject.queryEditableText().setTextContents(LATIN1_SUBJECT)
        wait_until(f"the Subject field to read {LATIN1_SUBJECT!r}", lambda: dk.text_of(subject) == LATIN1_SUBJECT,
                   UI_WAIT)
        self.fill(self.field_after(self.frame, "From:"), f"Road <{MAIL_USER}@example.org>")
        self.desk.set_clipboard(LATIN1_BODY)
        self.click_body(subject)
        self.desk.key("ctrl+End")
        self.desk.key("ctrl+v")
        self.send_now()
        wait_until("the composition window to close", lambda: not showing(subject), UI_WAIT)

        def posted():
            # nnrpd's spool, read byte for byte (each byte one character).
            return [t for t in self.plain.spooled() if "<a6.t1@e2e.test>\n" in t and "Road <" in t]
        articles = wait_until("the follow-up in nnrpd's spool", posted, TASK_WAIT)
        if len(articles) != 1:
            raise StepFailed(f"nnrpd holds {len(articles)} such follow-ups")
        raw = articles[0].encode("latin-1")
        head, _, body = raw.partition(b"\n\n")
        fields = {}
        name = None
        for line in head.split(b"\n"):
            if line[:1] in (b" ", b"\t") and name:
                fields[name] += line  # a folded field goes on
                continue
            name, colon, value = line.partition(b": ")
            name = name.decode("ascii", "replace").lower() if colon else None
            if name:
                fields[name] = value
        if b"charset=iso-8859-1" not in fields.get("content-type", b"").lower():
            raise StepFailed(f"the follow-up declares {fields.get('content-type')!r}")
        subject_bytes = fields.get("subject", b"")
        if b"=?iso-8859-1?" not in subject_bytes.lower() or any(b > 0x7f for b in subject_bytes):
            raise StepFailed(f"the Subject is {subject_bytes!r}, not ISO-8859-1 encoded words")
        words = email.header.decode_header(subject_bytes.decode("ascii"))
        read_back = "".join(t.decode(c or "ascii") if isinstance(t, bytes) else t for t, c in words)
        if read_back != LATIN1_SUBJECT:
            raise StepFailed(f"the Subject reads back as {read_back!r}, not {LATIN1_SUBJECT!r}")
        if LATIN1_BODY.encode("latin-1") not in body:
            raise StepFailed(f"the text lacks {LATIN1_BODY!r} in ISO-8859-1: {body[-200:]!r}")
        # The posted article stays in the group as an outgoing row.
        self.big_rows += 1
        return f"nnrpd holds the Subject {subject_bytes.decode()!r} and the text in ISO-8859-1, as declared"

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
