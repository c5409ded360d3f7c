"""The binaries road: a multi-part post retrieved, saved, launched and copied; a file
split across articles joined; an NZB file imported and exported.
"""

import binascii
import os
import re
import subprocess
import time
import urllib.parse

import desktop as dk
from desktop import StepFailed, wait_until, find, find_all, showing, enabled
from .data import UI_WAIT, TASK_WAIT, BINARIES_GROUP, SPLIT_NAME, SPLIT_SUBJECTS, NZB_GROUP, NZB_SUBJECT


class BinariesRoad:
    def get_headers(self, folder, rows_wanted):
        """Selects the folder and runs Group > Get New Headers; waits for the rows."""
        self.select_folder(folder)
        self.menu("Group", "Get New Headers")
        return wait_until(f"{rows_wanted} rows in the message list of {folder}",
                          lambda: next((m for m in [self.message_list()] if m and m[1] == rows_wanted), None),
                          TASK_WAIT)

    def step5_save_attachment(self):
        """The five-part yEnc post shows as one row; Message > Mark for Retrieval marks
        it, and Message > Save Attachments To... into the download folder retrieves its
        bodies and saves the decoded file, byte-equal to the one posted."""
        node, count, rows = self.get_headers(BINARIES_GROUP, 1)
        if "Road binary" not in rows[0]:
            raise StepFailed(f"the post shows as {rows[0]!r}")
        self.click(node)
        self.desk.key("Home")
        wait_until("the post to be the current row", lambda: "Road binary" in node.name, UI_WAIT)
        self.menu("Message", "Mark for Retrieval")
        # Marking reads on; past the folder's last unread article it would leave the
        # folder for the next one with unread articles (the big group, the Inbox) after
        # asking whether to mark it read: Cancel stays.
        self.answer(self.question("Mark every message of the folder as read?"), ("Cancel",))
        wait_until("the post marked for retrieval", lambda: node.name.endswith(", marked for retrieval"), UI_WAIT)
        target = self.save_attachments_into("Downloads", "road.bin", self.binary, "the posted file", TASK_WAIT)
        wait_until("the post's body stored", lambda: node.name.endswith(", body"), TASK_WAIT)
        return f"{len(self.binary)} bytes decoded from five parts into {target}"

    def step5b_launch_attachment(self):
        """Message > Launch Attachments on the stored post: the question asked before
        opening a kind of file that can run code is answered Yes, and the program the
        home names for the file's type gets the decoded file, byte-equal to the one
        posted."""
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("Home")
        wait_until("the post to be the current row", lambda: "Road binary" in node.name, UI_WAIT)
        self.menu("Message", "Launch Attachments")
        self.answer(self.question("Opening an attachment can run"), ("Yes",))
        received = self.opener + ".file"

        def opened():
            if not os.path.exists(received):
                return False
            with open(received, "rb") as f:
                return f.read() == self.binary
        wait_until(f"{self.opener} to get the decoded file", opened, TASK_WAIT)
        with open(self.opener + ".args") as f:
            args = f.read().splitlines()
        # An opened message is read; the steps after this one want the post unread.
        wait_until("the opened post read", lambda: "| read, " in node.name, UI_WAIT)
        self.menu("Message", "Mark Unread")
        wait_until("the post unread again", lambda: "| read, " not in node.name, UI_WAIT)
        return f"{os.path.basename(self.opener)} got {args} ({len(self.binary)} bytes)"

    def step5d_copy_attachment(self):
        """In the message pane showing the stored post, the user selects its attachment
        line and chooses Edit > Copy: another program reading the clipboard's
        "text/uri-list" gets the post's file, byte-equal to the one posted: decoded
        from the message into a file of its own, and (saved in step 5) the saved file."""
        node, count, rows = wait_until("the message list", self.message_list, UI_WAIT)
        self.click(node)
        self.desk.key("Home")
        wait_until("the post to be the current row", lambda: "Road binary" in node.name, UI_WAIT)
        subject = node.name.split(" | ")[0].strip()
        header = wait_until("the message pane's header strip", lambda: self.message_header(subject), UI_WAIT)
        # The attachment line is the text's last: from the end, Shift+Up reaches the end
        # of the line above it and Shift+Right the attachment line's start.
        self.article_viewer(header)
        self.desk.key("ctrl+End")
        self.desk.key("shift+Up")
        self.desk.key("shift+Right")
        self.menu("Edit", "Copy")
        downloads = os.path.join(self.desk.env["HOME"], "Downloads")

        def listed():
            data = self.desk.clipboard_target("text/uri-list")
            if not data:
                return None
            lines = [line for line in data.decode("utf-8", "replace").splitlines() if line]
            return lines if lines and all(line.startswith("file:///") for line in lines) else None
        lines = wait_until("files in the clipboard's text/uri-list", listed, UI_WAIT)
        paths = [urllib.parse.unquote(line[len("file://"):]) for line in lines]
        decoded = [path for path in paths if not path.startswith(downloads + os.sep)]
        if len(decoded) != 1:
            raise StepFailed(f"the clipboard lists {paths}: not one file decoded from the message")
        for path in paths:
            with open(path, "rb") as f:
                if f.read() != self.binary:
                    raise StepFailed(f"{path} is not the posted file")
        if "| read, " in node.name:
            self.menu("Message", "Mark Unread")
            wait_until("the post unread again", lambda: "| read, " not in node.name, UI_WAIT)
        return f"the clipboard lists {paths} ({len(self.binary)} bytes each)"

    def split_articles(self, first_number):
        """The file uuencoded, the begin line and half its lines in one article, the
        rest and the end line in the next."""
        data = bytes((i * 37 + 11) % 256 for i in range(3000))
        lines = [binascii.b2a_uu(data[i:i + 45]).decode("ascii").rstrip("\n") for i in range(0, len(data), 45)]
        half = len(lines) // 2
        bodies = ([f"begin 644 {SPLIT_NAME}"] + lines[:half], lines[half:] + ["`", "end"])
        articles = {}
        for i, (subject, body) in enumerate(zip(SPLIT_SUBJECTS, bodies)):
            text = "\n".join(body) + "\n"
            articles[first_number + i] = (
                f"Path: pelbo.test!not-for-mail\nFrom: Poster <poster@e2e.test>\nNewsgroups: {BINARIES_GROUP}\n"
                f"Subject: {subject}\nMessage-ID: <split{i + 1}@e2e.test>\n"
                f"Date: {time.strftime('%a, %d %b %Y %H:%M:%S +0000', time.gmtime(1_700_200_000 + 60 * i))}\n"
                f"Lines: {text.count(chr(10))}\n\n{text}")
        return data, articles

    def step5c_join_parts(self):
        """Two articles of a file uuencoded across them show as two rows; chosen
        together, Message > Retrieve Bodies fetches both, and Message > Join Parts...
        with Join and Save makes one message of them and saves the file decoded from
        both parts, byte-equal to the one posted."""
        data, articles = self.split_articles(len(self.plain.articles[BINARIES_GROUP]) + 1)
        self.plain.store_articles({BINARIES_GROUP: articles})
        # A news server reads its group list when a connection starts: the connection
        # kept open since the last step would not see the new articles.
        self.menu("Action", "Disconnect")
        node, count, rows = self.get_headers(BINARIES_GROUP, 2)
        at = [next((i for i, r in enumerate(rows) if subject in r), None) for subject in SPLIT_SUBJECTS]
        if None in at or abs(at[0] - at[1]) != 1:
            raise StepFailed(f"the two parts do not show as neighbouring rows: {rows}")
        top = min(at)
        self.click(node)
        self.desk.key("Home")
        for _ in range(top):
            self.desk.key("Down")
        wait_until("the upper part to be the current row", lambda: rows[top].split(" | ")[0].strip() in node.name,
                   UI_WAIT)
        self.desk.key("shift+Down")
        self.menu("Message", "Retrieve Bodies")

        def both_bodies():
            found = self.message_list()
            return found and sum(1 for r in found[2] if any(s in r for s in SPLIT_SUBJECTS) and r.endswith(", body")) == 2
        wait_until("both parts' bodies stored", both_bodies, TASK_WAIT)
        self.menu("Message", "Join Parts...")
        dialog = self.window("Join Parts")
        # The parts are listed in the folder's order: the beginning goes first.
        items = wait_until("the parts in the dialog", lambda: [
            n for n in dk.walk(dialog) if n.getRoleName() in ("table cell", "list item") and
            any(s in (n.name or "") for s in SPLIT_SUBJECTS)] or None, UI_WAIT)
        if len(items) != 2:
            raise StepFailed(f"the dialog lists {[n.name for n in items]}")
        if SPLIT_SUBJECTS[0] not in items[0].name:
            self.click(items[0])
            self.button(dialog, "Move Down")
        self.button(dialog, "Join and Save")
        self.gone("Join Parts")

        def saved():
            for base in {self.root, self.desk.env["HOME"]}:
                for folder, _, names in os.walk(base):
                    if SPLIT_NAME in names:
                        with open(os.path.join(folder, SPLIT_NAME), "rb") as f:
                            if f.read() == data:
                                return os.path.join(folder, SPLIT_NAME)
            return None
        target = wait_until(f"{SPLIT_NAME} saved, byte-equal to the posted file", saved, TASK_WAIT)
        # The list shows unread messages: the post read in the steps before is not among them.
        wait_until("one row for the joined parts", lambda: next(
            (m for m in [self.message_list()] if m and m[1] == 1), None), UI_WAIT)
        return f"{len(data)} bytes decoded from two joined parts into {target}"

    def post_parts(self):
        """The five-part yEnc post's articles, in order, as the server spools them."""
        texts = [text for number, text in sorted(self.plain.articles[BINARIES_GROUP].items())
                 if re.search(r"^Subject: .*Road binary \(", text, re.M)]
        if len(texts) != 5:
            raise StepFailed(f"the spool holds {len(texts)} parts of the post")
        return texts

    def post_ids(self, texts=None):
        """The post's parts by their Message-IDs (of the parts' texts, when given)."""
        return [re.search(r"^Message-ID: <([^>]+)>", text, re.M).group(1) for text in texts or self.post_parts()]

    def import_nzb_file(self, name, subject, ids):
        """Writes an NZB file in the home folder naming one file of the newsgroup NZB_GROUP
        with a segment for each id (written into the XML as it stands), then opens it
        with File > Import NZB Files...; gives its path."""
        segments = "".join(f'<segment bytes="24000" number="{i}">{id_}</segment>' for i, id_ in enumerate(ids, 1))
        nzb = os.path.join(self.desk.env["HOME"], name)
        with open(nzb, "w") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">\n'
                    f'<file poster="Poster &lt;poster@e2e.test&gt;" date="1700100000" '
                    f'subject="{subject} (1/{len(ids)})">'
                    f'<groups><group>{NZB_GROUP}</group></groups><segments>{segments}</segments></file>\n</nzb>\n')
        self.menu("File", "Import NZB Files...")
        chooser = self.window("Import NZB Files")
        self.file_location(chooser, nzb)
        self.button(chooser, "Open")
        self.gone("Import NZB Files")
        return nzb

    def step5e_import_nzb(self):
        """File > Import NZB Files... takes an NZB file written for the five-part yEnc post
        of the binaries group, naming a newsgroup that has no folder yet; in the options
        dialog "Make the missing newsgroup folders" and "Retrieved" are chosen, OK: the
        parts are fetched into the new folder, and Message > Save Attachments To... writes
        the posted file. Message > Export NZB File... of that row writes an NZB file that
        xmllint accepts, naming the same parts, and puts it on the clipboard."""
        ids = self.post_ids()
        # A reader opened before the last step's articles were spooled keeps the
        # history it opened: the parts are asked for by Message-ID on a new connection.
        self.menu("Action", "Disconnect")
        self.import_nzb_file("road.nzb", NZB_SUBJECT, ids)
        node = self.import_into_group_and_walk_to(NZB_SUBJECT, "Retrieved", make_folders=True)
        wait_until("its five parts fetched", lambda: node.name.endswith(", body"), TASK_WAIT)
        self.save_attachments_into("NzbDownloads", "road.bin", self.binary, "the posted file", TASK_WAIT)

        exported = self.export_nzb("exported.nzb")
        lint = subprocess.run(["xmllint", "--noout", "--nonet", exported], capture_output=True, text=True)
        if lint.returncode != 0:
            raise StepFailed(f"xmllint refuses {exported}: {lint.stderr}")
        with open(exported, encoding="utf-8") as f:
            text = f.read()
        named = re.findall(r">([^<>]+)</segment>", text)
        if named != ids:
            raise StepFailed(f"the exported file names {named}:\n{text}")
        listed = wait_until("the exported file on the clipboard", lambda: (
            self.desk.clipboard_target("text/uri-list") or b"").decode("utf-8", "replace"), UI_WAIT)
        if urllib.parse.quote(exported) not in listed and exported not in listed:
            raise StepFailed(f"the clipboard lists {listed!r}")
        return (f"{len(self.binary)} bytes fetched into the new folder {NZB_GROUP} and saved; "
                f"{os.path.basename(exported)} names the five parts")

    def import_into_group_and_walk_to(self, subject, retrieval, make_folders=False):
        """The NZB Import Options after File > Import NZB Files...: the rows go into
        their newsgroups' folders (made where missing, when asked) with the retrieval
        choice given, OK; then that folder's row with the subject is made the current
        row. Gives the message list."""
        options = self.window("NZB Import Options")
        # The default folder is the Inbox until one is chosen: a tip says so.
        self.dismiss_tip("No folder for imported NZB files")
        self.check(options, "Into the folders of their newsgroups", True)
        if make_folders:
            self.check(options, "Make the missing newsgroup folders", True)
        self.check(options, "Use these settings instead of the folders' own", True)
        choice = wait_until(f"the choice {retrieval}", lambda: find(options, "radio button", retrieval, showing),
                            UI_WAIT)
        wait_until(f"the choice {retrieval} enabled", lambda: enabled(choice), UI_WAIT)
        self.click(choice)
        wait_until(f"{retrieval} chosen", lambda: dk.checked(choice), UI_WAIT)
        self.button(options, "OK")
        self.gone("NZB Import Options")
        if make_folders:
            wait_until(f"the folder {NZB_GROUP} in the folder pane", lambda: self.folder_row(NZB_GROUP), TASK_WAIT)
        self.select_folder(NZB_GROUP)

        def imported():
            found = self.message_list()
            if not found:
                return None
            at = next((i for i, row in enumerate(found[2]) if subject in row), None)
            return (found[0], at, found[2]) if at is not None else None
        node, target, rows = wait_until("the imported row", imported, UI_WAIT)
        self.click(node)
        self.walk_to_row(node, target, rows)
        wait_until("the imported row to be the current row", lambda: subject in node.name, UI_WAIT)
        return node

    def step5g_nzb_part_missing(self):
        """File > Import NZB Files... of an NZB naming the five-part post again, its third
        segment a Message-ID the server does not have: the other four parts are fetched.
        Message > Save Attachments To... asks about the decoding errors, naming the bytes
        and the part that are missing; Keep: the file is the post's size, every part
        that came at its place and the third a hole of zeros."""
        texts = self.post_parts()
        ids = self.post_ids(texts)
        places = [tuple(int(n) for n in re.search(r"=ypart begin=(\d+) end=(\d+)", text).groups())
                  for text in texts]
        ids[2] = "gone.part3@e2e.test"
        subject = f"{NZB_SUBJECT}, part 3 gone"
        self.import_nzb_file("gone.nzb", subject, ids)
        node = self.import_into_group_and_walk_to(subject, "Retrieved")
        wait_until("its four parts fetched", lambda: node.name.endswith(", body"), TASK_WAIT)

        target = self.ask_save_attachments("GoneDownloads", "road.bin")
        errors = self.window("Decoding Errors", TASK_WAIT)
        begin, end = places[2]
        told = f"bytes {begin} to {end} are missing (part 3)"
        labels = wait_until(f"the dialog's words {told!r}", lambda: (lambda names: names if any(
            told in name for name in names) else None)([" ".join(label.name.split())
                                                        for label in find_all(errors, "label")]), UI_WAIT)
        self.button(errors, "OK")
        self.gone("Decoding Errors")
        expected = bytearray(self.binary)
        expected[begin - 1:end] = bytes(end - begin + 1)
        self.wait_for_bytes(target, bytes(expected), "the post with part 3 a hole of zeros", UI_WAIT)
        return (f"{len(self.binary)} bytes saved with bytes {begin} to {end} zero; the dialog said "
                f"{next(name for name in labels if told in name)!r}")

    def step5h_damaged_nzb_ids(self):
        """File > Import NZB Files... of an NZB that is not well-formed: a segment's
        Message-ID holds a character reference to NUL, another an ESC byte. Yes keeps
        the entries that can still be read; the message that follows counts the two
        Message-IDs the recovery could not read as written among what was left out, and
        the imported row, exported again, names only the intact segment."""
        intact = self.post_ids()[0]
        subject = f"{NZB_SUBJECT}, damaged file"
        # The ids written as they stand: a character reference and a control byte.
        self.import_nzb_file("damaged.nzb", subject, [intact, "nul&#0;part2@e2e.test", "esc\x1b[2Jpart3@e2e.test"])
        self.answer(self.question("The file damaged.nzb is not well-formed XML"), ("Yes",))
        left = self.question("Some entries of the NZB file")
        told = "Message-ID the damaged file's recovery could not read as written: 2"
        words = " ".join(" ".join(label.name.split()) for label in find_all(left, "label"))
        if told not in words:
            raise StepFailed(f"the message says {words!r}, not {told!r}")
        self.answer(left, ("OK",))
        self.import_into_group_and_walk_to(subject, "Only added")
        exported = self.export_nzb("damaged-export.nzb")
        with open(exported, encoding="utf-8") as f:
            named = re.findall(r">([^<>]+)</segment>", f.read())
        if named != [intact]:
            raise StepFailed(f"the imported row names {named}, not only {intact}")
        return f"{told!r}; the row names only {intact}"

    def export_nzb_appending(self, path):
        """Message > Export NZB File... of the current row to an existing file, choosing
        Append in the question the save dialog asks; waits until both windows are gone."""
        self.menu("Message", "Export NZB File...")
        save = self.window("Export NZB File")
        self.file_name(save, path)
        self.desk.key("Return")
        query = self.question(f"The file {os.path.basename(path)} exists")
        append = wait_until("the choice Append", lambda: find(query, "radio button", "Append the messages to it",
                                                             showing), UI_WAIT)
        self.click(append)
        wait_until("Append chosen", lambda: dk.checked(append), UI_WAIT)
        self.button(query, "OK")
        wait_until("the export's windows closed", lambda: not any(
            w.name == "Export NZB File" for w in self.windows()), UI_WAIT)

    def step5f_append_nzb(self):
        """Export NZB File... of the imported row again, to the file the last step wrote,
        appended: the old element stays first, the new one follows, xmllint accepts the
        file, and a file of the user's named "exported.nzb.tmp" beside it is untouched.
        The same append to a copy whose element lost its date attribute is refused with
        a message naming the line, and the file stays byte for byte as it was."""
        exported = os.path.join(self.desk.env["HOME"], "exported.nzb")
        if not os.path.exists(exported):
            raise StepFailed(f"{exported} is not there: the step before wrote nothing")
        users = exported + ".tmp"
        with open(users, "w") as f:
            f.write("the user's own notes\n")
        with open(exported, encoding="utf-8") as f:
            before = f.read()
        self.export_nzb_appending(exported)
        text = wait_until(f"{exported} to hold two file elements", lambda: (
            lambda t: t if t.count("<file ") == 2 else None)(open(exported, encoding="utf-8").read()), UI_WAIT)
        lint = subprocess.run(["xmllint", "--noout", "--nonet", exported], capture_output=True, text=True)
        if lint.returncode != 0:
            raise StepFailed(f"xmllint refuses the appended {exported}: {lint.stderr}")
        # The old file was written in the program's own layout: rewritten, it is the
        # same bytes up to its end tag, and the new element follows.
        if not text.startswith(before[:before.index("</nzb>")]):
            raise StepFailed(f"the old element is not kept first:\n{text}")
        with open(users, encoding="utf-8") as f:
            if f.read() != "the user's own notes\n":
                raise StepFailed(f"{users} was changed")
        left = [n for n in os.listdir(self.desk.env["HOME"]) if ".pelbo-" in n]
        if left:
            raise StepFailed(f"temporary files left: {left}")

        damaged = text.replace(' date="', ' datd="', 1)
        with open(exported, "w", encoding="utf-8", newline="") as f:
            f.write(damaged)
        self.export_nzb_appending(exported)
        refusal = self.question("Nothing was appended to the NZB file")
        self.answer(refusal, ("OK",))
        with open(exported, encoding="utf-8", newline="") as f:
            if f.read() != damaged:
                raise StepFailed(f"{exported} was changed although the append was refused")
        return "appended after the old element; a damaged file refused and kept as it was"

    def save_attachments_into(self, folder, name, expected, what, timeout):
        """Message > Save Attachments To... into the folder of the home given; waits until
        the file name there holds the expected bytes, and returns its path."""
        target = self.ask_save_attachments(folder, name)
        self.wait_for_bytes(target, expected, what, timeout)
        return target

    def ask_save_attachments(self, folder, name):
        """Message > Save Attachments To... into the folder of the home given, OK; gives
        the path the file name takes there."""
        self.menu("Message", "Save Attachments To...")
        dialog = self.window("Save Attachments")
        directory = os.path.join(self.desk.env["HOME"], folder)
        os.makedirs(directory, exist_ok=True)
        self.fill(find(dialog, "text", pred=showing), directory)
        self.button(dialog, "OK")
        self.gone("Save Attachments")
        return os.path.join(directory, name)

    def wait_for_bytes(self, target, expected, what, timeout):
        """Waits until the file holds the expected bytes."""
        def saved():
            if not os.path.exists(target):
                return False
            with open(target, "rb") as f:
                return f.read() == expected
        wait_until(f"{target} byte-equal to {what}", saved, timeout)

    def export_nzb(self, name):
        """Message > Export NZB File... of the current row into a new file of the home;
        gives its path once it is written."""
        self.menu("Message", "Export NZB File...")
        save = self.window("Export NZB File")
        exported = os.path.join(self.desk.env["HOME"], name)
        self.file_name(save, exported)
        self.desk.key("Return")
        self.gone("Export NZB File")
        wait_until(f"{exported} written", lambda: os.path.exists(exported), UI_WAIT)
        return exported

    def name_opener(self):
        """The fresh home's settings name a program for the post's kind of file (its
        own row of the program's file types, for the extension "bin"): a program that
        records the words it was started with and the file it was given."""
        self.opener = os.path.join(self.root, "record-open")
        with open(self.opener, "w") as f:
            f.write('#!/bin/sh\nfor word in "$@"; do printf \'%s\\n\' "$word"; done > "$0.args"\n'
                    'cat "$1" > "$0.part" && mv "$0.part" "$0.file"\n')
        os.chmod(self.opener, 0o755)
        data = os.path.join(self.desk.env["XDG_DATA_HOME"], "Quarn", "Pelbo")
        os.makedirs(data, mode=0o700, exist_ok=True)
        with open(os.path.join(data, "PELBO.INI"), "w") as f:
            f.write(f'[MIMETypes]\r\nType1=application|x-pelbo-road|{self.opener} "%1"|bin|0|0\r\n')
