"""The program's starts and its end: the first and the second fresh start (the set-up
wizard), the restart that keeps what was set up, the second start that hands a link
over to the running program, and the exit with a stalling server.
"""

import os
import subprocess
import time
import urllib.parse

import desktop as dk
from desktop import StepFailed, wait_until, find, find_all, children, showing
import newsservers as ns
from .data import (START_LIMIT, UI_WAIT, TASK_WAIT, EXIT_LIMIT, SETUP_TITLE, SETUP_CANCEL_QUESTION,
                   SETUP_MAIL_SUBJECT, GROUPS, STALLING_ADDRESS, BIG_GROUP, THREAD_SIZE, URL_RCPT, URL_SUBJECT,
                   URL_ARTICLE_ID, URL_ARTICLE_SUBJECT, URL_ARTICLE_AUTHOR, URL_ARTICLE_NUMBER,
                   URL_NUMBERED_SUBJECT, URL_NUMBERED_AUTHOR, BINARIES_GROUP, MAIL_USER,
                   MAIL_PASSWORD, COMPOSED_RCPT, SMTP_USER, SMTP_PASSWORD)
from .driver import load_average


class StartRoad:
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

        try:
            wizard = self.window_where("the set-up wizard as the active window", lambda win: win.name == SETUP_TITLE
                                       and win.getState().contains(pyatspi.STATE_ACTIVE), START_LIMIT)
        except StepFailed as failure:
            raise StepFailed(f"{failure}; the windows that show: "
                             + ", ".join(f"{w.name!r}{' (active)' if w.getState().contains(pyatspi.STATE_ACTIVE) else ''}"
                                         for w in self.windows()))
        return wizard, time.monotonic() - started

    def setup_wizard_showing(self):
        return any(win.name == SETUP_TITLE for win in self.windows())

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
            if any(win.name == "Task Error" for win in self.windows()):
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
            self.send_now()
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
        self.handed_over(status)
        return f"the second start ended ({status}); To {URL_RCPT!r}, Subject {URL_SUBJECT!r}"

    def step8v_news_handed_over(self):
        """A second `pelbo -url:news:<id>` while this one runs shows that article in
        the browse window's message pane (the program takes news: links since step 8u)."""
        if 4 not in self.done or "8u" not in self.done:
            raise StepFailed("the big group's headers were not fetched, or news: links are not taken")
        status = self.second_start(f"news:<{URL_ARTICLE_ID}>")
        header = self.shown_article(URL_ARTICLE_SUBJECT, URL_ARTICLE_AUTHOR)
        self.handed_over(status)
        return f"the second start ended ({status}); the pane shows {header.name!r}"

    def step8af_nntp_handed_over(self):
        """A second `pelbo -url:nntp://host:port/group/number` while this one runs shows
        that article (not the group's first row) in the browse window's message pane."""
        if 4 not in self.done:
            raise StepFailed("the big group's headers were not fetched")
        # Another folder current first: the link has to move the browser.
        self.select_folder(BINARIES_GROUP)
        url = f"nntp://127.0.0.1:{self.plain.port}/{BIG_GROUP}/{URL_ARTICLE_NUMBER}"
        status = self.second_start(url)
        header = self.shown_article(URL_NUMBERED_SUBJECT, URL_NUMBERED_AUTHOR)
        self.handed_over(status)
        return f"{url}: the second start ended ({status}); the pane shows {header.name!r}"

    def shown_article(self, subject, author):
        """Waits for the message pane's header strip to show the article with this
        subject by this author; gives the strip."""
        header = wait_until(f"the message pane's header strip to name {subject!r}",
                            lambda: self.message_header(subject), UI_WAIT)
        fields = [field.strip() for field in header.name.split(" | ")]
        if fields[1:2] != [author]:
            raise StepFailed(f"the header strip shows {header.name!r}, not the article by {author}")
        return header

    def handed_over(self, status):
        """A second start that handed its link over ends with 0."""
        if status != 0:
            raise StepFailed(f"the second start handed the link over but ended with {status}, not 0")

    def step8ad_news_group_handed_over(self):
        """A second `pelbo -url:news:<group>` while this one runs shows the group's
        folder in the browse window, its messages listed; the second start ends with 0."""
        if 3 not in self.done or 4 not in self.done:
            raise StepFailed("the big group was not subscribed or its headers not fetched")
        # Another folder current first: the link has to move the browser.
        self.select_folder(BINARIES_GROUP)
        status = self.second_start(f"news:{BIG_GROUP}")

        def shown():
            pane = self.folder_pane_rows()
            listed = self.message_list()
            if not pane or not listed or pane[0].name.strip().split(" (")[0] != BIG_GROUP:
                return None
            # The big group's threads, "Topic NNN" each, not the binaries' posts.
            return listed if any(row.strip().startswith("Topic ") for row in listed[2]) else None
        node, count, rows = wait_until(f"{BIG_GROUP} current with its messages listed", shown, UI_WAIT)
        self.handed_over(status)
        return f"the second start ended ({status}); {BIG_GROUP} shows {count} rows"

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
        # The server list is a tree: a person clicks into it and goes down to the server.
        dialog = self.dialog_with_tree("Options", "Servers...", "Servers", "server list")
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
