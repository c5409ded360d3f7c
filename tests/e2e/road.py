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

The steps live in the package beside this script: roads/driver.py drives the program
(starts and ends it, finds windows, opens menus, fills dialogs, waits, screenshots),
roads/data.py holds the limits and the texts the road uses, and one module per road
(start, news, binaries, mailin, compose, posting, addressbook, options) holds that
road's steps and the helpers only it uses. Road below puts them together and lists
the steps in the order they run: a new step is a method in its road's module and a
row in that list.

    road.py --program build/pelbo [--artifacts DIR] [--pending] [--keep] [--steps 1,2a,3]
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

from roads.driver import Driver  # noqa: E402
from roads.start import StartRoad  # noqa: E402
from roads.news import NewsRoad  # noqa: E402
from roads.binaries import BinariesRoad  # noqa: E402
from roads.mailin import MailInRoad  # noqa: E402
from roads.compose import ComposeRoad  # noqa: E402
from roads.posting import PostingRoad  # noqa: E402
from roads.addressbook import AddressBookRoad  # noqa: E402
from roads.options import OptionsRoad  # noqa: E402
from roads.data import (GROUPS, TLS_GROUPS, WRONG_HOST_GROUPS, WRONG_HOST_ADDRESS, BIG_GROUP, THREAD_SIZE,
                        BINARIES_GROUP, MAIL_USER, MAIL_PASSWORD, MAIL_SUBJECTS, SMTP_USER, SMTP_PASSWORD)  # noqa: E402
from roads.driver import trace  # noqa: E402
import newsservers as ns  # noqa: E402
import mailservers as ms  # noqa: E402

# Steps the running program cannot do yet, with what is missing. Remove a step from
# here once the program reaches it.
PENDING = {}


class Road(Driver, StartRoad, NewsRoad, BinariesRoad, MailInRoad, ComposeRoad, PostingRoad, AddressBookRoad,
           OptionsRoad):
    # ---- running ------------------------------------------------------------------

    def servers_up(self):
        trace("news servers")
        self.plain = ns.NnrpdServer(os.path.join(self.root, "news-plain"), GROUPS, posting=True)
        self.servers.append(self.plain)
        # Recent articles, as a server's are: when new headers arrive, a group's stored
        # bodies older than its purge age (30 days unless set) are purged.
        articles = ns.threaded_articles(BIG_GROUP, 1000, THREAD_SIZE, start=int(time.time()) // 60 * 60 - 2 * 86400)
        self.big_articles = articles
        # Its lines as many posters write them (some past the length, blanks escaped at
        # both ends, leading dots doubled on the wire): saved without a damage report.
        self.binary, parts = ns.yenc_post(os.path.join(self.root, "yenc"), "road.bin", 120000, 200,
                                          "Road binary", BINARIES_GROUP, 5, 1, restyle=True)
        if len(parts) != 5:
            raise RuntimeError(f"uuenview made {len(parts)} parts instead of five")
        body_lines = [l for text in parts.values() for l in text.split("\n\n", 1)[1].split("\n")]
        if not any(len(l) > 128 and l[127] != "=" for l in body_lines) or \
                not any(l.startswith(".") for l in body_lines):
            raise RuntimeError("the post holds no line past its length without a pair there, or none that "
                               "begins with a dot")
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

    def run(self):
        steps = [
            (1, "fresh start", self.step1_fresh_start),
            ("1b", "a right click on the folder pane's desk header shows All Desks checked and the desks; "
                   "no toolkit assertion", self.step1b_desk_header_menu),
            ("1c", "View > Manage Views...: No to changing an expression the check boxes cannot show keeps the "
                   "Expression page", self.step1c_views_expression_kept),
            ("1d", "Options > Options..., Signatures: Return in the signature's text breaks the line",
             self.step1d_signature_return),
            ("1e", "Options > Default Folder Properties..., Purging: the choices say what they do",
             self.step1e_purge_words),
            ("2a", "add a news server through the dialogs", self.step2_add_server),
            ("2b", "the group directory fills with the server's groups", self.step2b_group_list),
            ("server-fields", "Options > Servers..., the news server's log-in: User name and Password each typed "
                              "at once after its click keep their own texts; OK stores both", self.step_server_fields),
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
            ("filter-word", "Window > Mail Filters: a new filter on a Cyrillic word files a mail whose KOI8-R "
                            "Subject holds the word into its folder", self.step_filter_word),
            (4, "get the headers of a group of 1,000 articles", self.step4_headers),
            ("4b", "a row chosen in the message list shows in the message pane", self.step4b_show_article),
            ("4c", "the message pane's text: Select All and Copy to the clipboard, Find", self.step4c_copy_and_find),
            ("pane-commands", "the message pane's text clicked: Message > Reply by Mail..., Delete and Keep stay "
                              "enabled, its context menu offers them; Keep keeps the article shown",
             self.step_pane_commands),
            ("4d", "the message pane's text: Find says when a text is not in it", self.step4d_find_missing),
            ("4f", "the news server's port changed while a connection is open: the next Get New Headers "
                   "connects to the new port and the old connection ends; set back, the old port again",
             self.step4f_server_port_changed),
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
            ("5f", "Export NZB File... appended to the exported file keeps its element first and a file of the "
                   "user's beside it; a damaged file's append is refused, the file kept",
             self.step5f_append_nzb),
            ("5g", "File > Import NZB Files... of an NZB whose third part the server does not have: Save Attachments "
                   "To... names the missing part and saves the file at its size with a hole",
             self.step5g_nzb_part_missing),
            ("5h", "File > Import NZB Files... of an NZB that is not well-formed, Yes: the Message-IDs its recovery "
                   "changed are left out and counted; the row names only the intact one",
             self.step5h_damaged_nzb_ids),
            (6, "TLS: a server whose certificate the trusted test authority signed", self.step6_tls),
            ("6b", "TLS: the certificate question for a certificate naming another host",
             self.step6b_certificate_question),
            (7, "a server stopped mid-fetch, then Retry", self.step7_server_stopped),
            ("body-after-click", "Return on the big group's last row: its body arrives after the key and the "
                                 "message pane draws it", self.step_body_after_click),
            ("4e", "File > Page Setup... stores the left margin; File > Print... prints three articles with their "
                   "bodies to a PDF file through the print dialog", self.step4e_page_setup_and_print),
            ("4g", "File > Print... of three rows without their bodies prints their headers, says on the page that "
                   "their bodies have not been retrieved, and a notice names them", self.step4g_print_headers_only),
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
            ("hide-all-folders", "Options > Options..., Folder Pane: Hide the All Folders desk ticked, OK",
             self.step_hide_all_folders),
            (8, "quit and start again: servers, subscriptions and headers are still there", self.step8_restart),
            ("hide-all-folders-kept", "after the restart the All Folders desk is still hidden and its box ticked; "
                                      "cleared again", self.step_hide_all_folders_kept),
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
            ("pick-to", "a new e-mail, Ctrl+K: Pick Addresses finds the contact of 8f by its first letters, its To "
                        "button fills To; Send Now mails the picked address",
             self.step_pick_to),
            ("8o", "Message > Reply... on a mail fetched from the mailbox: sent from the persona it was addressed "
                   "to, quoting it; the SMTP server holds the reply",
             self.step8o_reply_to_mail),
            ("8i", "a second new e-mail: the first letters of that recipient in To complete to its address",
             self.step8i_complete_recipient),
            ("click-fields", "a new e-mail: the completion list opened in To, a click into Subject and one into the "
                             "body each take the keys typed right after them", self.step_click_fields),
            ("click-body-keymap", "a new e-mail: a Subject typed with characters beyond the keyboard's map (each "
                                  "one a change of the keymap), then a click into the body takes the keys typed "
                                  "right after it", self.step_click_body_after_keymap),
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
            ("adrsbook-window", "Window > Address Book lists the contact of 8f, its search finds it, Action > New "
                                "Message To addresses a new e-mail to it; a contact made with File > New Contact... "
                                "lands in contact.xml and is listed when the window opens again",
             self.stepadrsbook_window),
            ("outbound-list", "in the address-book window a new outbound distribution list: Check... and OK "
                              "report a member the book cannot resolve; the contact of 8f and a plain address "
                              "check OK and the list lands in contact.xml",
             self.stepoutbound_list),
            ("adrsbook-undo", "in the address-book window a contact deleted with Action > Delete after a question "
                              "titled with the program's name; Edit > Undo Delete of the window, and then of the "
                              "main window, brings it back into the list and contact.xml",
             self.stepadrsbook_undo),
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
            ("8r-latin1", "a follow-up with a Latin-1 subject and text: the raw article on the server declares "
                          "ISO-8859-1, its text is ISO-8859-1 bytes and its Subject ISO-8859-1 encoded words",
             self.step8r_latin1_follow_up),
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
            ("8ad", "a second `pelbo -url:news:<group>` while the first runs shows that group's folder and ends "
                    "with 0",
             self.step8ad_news_group_handed_over),
            ("8af", "a second `pelbo -url:nntp://host:port/group/number` while the first runs opens that article, "
                    "not the group's first row", self.step8af_nntp_handed_over),
            ("8ae", "with a news folder current, Window > Usenet Filters opens the Usenet filters window and "
                    "Options > Junk Filter Settings... the junk filter's settings", self.step8ae_main_window_reach),
            ("8w", "Check Mail with routing: a contact's mail into its folder, trained junk into Junk with the "
                   "X-Pelbo fields; the day's routing log; quit and start again keep the training",
             self.step8w_mail_routed),
            ("8a", "Message > Explain Filters and Routing on the junk mail names Junk; Window > Routing Log lists "
                   "both routed mails", self.step8a_explain_and_route_log),
            ("8ac", "the colleague's mail, unread, moved into Junk with its contact set to check for junk; Edit > "
                    "Undo Move brings it back unread and the check off", self.step8ac_junk_move_undone),
            ("purge-desks", "the folder pane's commands: a new folder renamed by the pane's Rename..., Action > Purge "
                            "Desks and Compress All Folders; the big group opens after", self.step_purge_desks),
            ("drag-row", "a row of the big group dragged with the mouse onto a folder of the folder pane moves the "
                         "article there; Edit > Undo Move brings it back to its place", self.step_drag_row),
            ("drag-group", "a newsgroup dragged from the group directory window onto the folder pane is subscribed, "
                           "its folder made where it was dropped", self.step_drag_group),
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
            if self.args.steps:
                # Only the steps named, in the road's order: the caller names the steps
                # the wanted ones build on (a server before its groups, say).
                wanted = {w.strip() for w in self.args.steps.split(",") if w.strip()}
                unknown = wanted - {str(number) for number, _, _ in steps}
                if unknown:
                    raise SystemExit("no such step: " + ", ".join(sorted(unknown)))
                steps = [row for row in steps if str(row[0]) in wanted]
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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the pelbo to run (PELBO.XRS beside it)")
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "e2e-artifacts"),
                        help="where a failed run leaves its screenshots and logs")
    parser.add_argument("--pending", action="store_true", help="also run the steps not yet reachable")
    parser.add_argument("--keep", action="store_true", help="keep the run's directory")
    parser.add_argument("--steps", default="",
                        help="comma-separated steps to run, with those they build on (e.g. 1,2a,3,8i)")
    parser.add_argument("--queue-tool", required=True,
                        help="pelbo_queue_outbox, which writes queued messages into a data directory's Outbox")
    args = parser.parse_args()
    if not os.access(args.program, os.X_OK):
        print(f"no program at {args.program}")
        return 1
    return Road(args).run()


if __name__ == "__main__":
    sys.exit(main())
