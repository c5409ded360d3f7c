"""The road's limits, and the names and texts that its servers hold and that it types
and looks for."""

import email
import email.header
import email.message
import re
import struct
import zlib



START_LIMIT = 3.0      # the main window is up within this many seconds
UI_WAIT = 10.0         # a window or widget reacting to input
SCREEN_HEIGHT = 1024   # the desktop's screen (desktop.py starts Xvfb 1280x1024)
MENU_ARROW_CLEARANCE = 40  # pixels above the screen's bottom where a long menu's scroll arrow may lie
TASK_WAIT = 60.0       # a task against the loopback server
EXIT_LIMIT = 2.0       # the program ends within this many seconds of the user's request
# GTK takes a button release on a menu item within half a second of the press that
# opened the menu from the menu bar for a quick click on the bar, and leaves the menu
# open with nothing chosen: a click into an open menu comes this long after the menu
# showed (which follows that press).
MENU_PRESS_GAP = 0.55
SUBMENU_WAIT = 3.0     # a submenu clicked open, before the keyboard opens it instead
DOUBLE_CLICK_GAP = 0.45  # the toolkit's double-click time (400 ms) and a margin
SETUP_TITLE = "Pelbo Setup"  # the first-run set-up wizard
SETUP_CANCEL_QUESTION = "Pelbo is not set up yet."
SETUP_MAIL_SUBJECT = "Road mail for the set-up wizard's account"

GROUPS = [f"local.e2e.group{i:02d}" for i in range(25)] + ["local.e2e.big", "local.e2e.binaries"]
TLS_GROUPS = [f"local.tls.group{i}" for i in range(3)]
WRONG_HOST_GROUPS = [f"local.other.group{i}" for i in range(2)]
WRONG_HOST_ADDRESS = "127.0.0.2"
STALLING_ADDRESS = "127.0.0.3"
BIG_GROUP = "local.e2e.big"
DRAFT_SUBJECT = "A draft from the road"
THREAD_SIZE = 5
# What the second starts hand over: a mail link, and an article of the big group by
# its Message-ID (number 21: the first of thread 4, by Writer 0).
URL_RCPT = "linked@e2e.test"
URL_SUBJECT = "From a link"
URL_ARTICLE_ID = "a21.t4@e2e.test"
URL_ARTICLE_SUBJECT = "Topic 004"
URL_ARTICLE_AUTHOR = "Writer 0"
# An nntp: link names an article of the big group by its number: number 33, the third
# of thread 6, by Writer 5 (the group's first row is "Topic 000" by Writer 1).
URL_ARTICLE_NUMBER = 33
URL_NUMBERED_SUBJECT = "Re: Topic 006"
URL_NUMBERED_AUTHOR = "Writer 5"
# The articles of the big group whose bodies are retrieved across a stopped server:
# each body's filing waits its turn (a quarter of a second by default), so a part of
# the group keeps the step short.
RETRIEVED = 100
BINARIES_GROUP = "local.e2e.binaries"
MAIL_USER = "mrose"
MAIL_PASSWORD = " tan staaf "  # blanks at both ends are part of it
MAIL_SUBJECTS = [f"Road mail {n}" for n in range(1, 4)]
PICTURE_SUBJECT = "Road picture"
# The floating window of the image previewer.
PREVIEW_TITLE = "Image Preview"
PAGE_LINK = "http://road.example.invalid/more.html"
PAGE_LINK_COLOUR = (255, 0, 255)  # no other part of the window is drawn in it
POST_GROUP = "local.e2e.group01"
# A follow-up whose subject and text the ISO-8859-1 charset holds.
LATIN1_SUBJECT = "Re: Gr\u00fc\u00dfe aus K\u00f6ln"
LATIN1_BODY = "Sch\u00f6ne Gr\u00fc\u00dfe, \u00e0 bient\u00f4t."
# The queued messages carry scripts no 8-bit page holds together, and an emoji.
QUEUED_ARTICLE = "Road queued article \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u65e5\u672c\u8a9e \U0001f600"
QUEUED_MAIL = "Road queued mail \u041f\u0440\u0438\u0432\u0435\u0442 Pr\u00fcfung \u263a \U0001f389"
QUEUED_RCPT = "friend@example.org"
DRAFT_BODY = "A draft written on the road."
SENT_NOW_SUBJECT = "Road mail sent now"
SENT_LATER_SUBJECT = "Road mail sent later"
POSTED_SUBJECT = "Road article posted now"
COMPOSED_RCPT = "colleague@example.org"
SPELL_SUBJECT = "Road mail checked for spelling"
SPELL_RCPT = "speller@example.org"
# A Subject with characters beyond the keyboard's map (xdotool maps each onto a spare
# key as it types it) and the body typed right after a click into the body.
KEYMAP_SUBJECT = "Gr\u00fc\u00dfe \u2013 Pr\u00fcfung \u263a w45b"
KEYMAP_BODY = "Hello, a body line."
# The address file 8p imports through File > Import Addresses..., and its one address.
IMPORTED_CSV_NAME = "road-addresses.csv"
IMPORTED_RCPT = "quillon.imported@example.net"
BAD_ADDRESS_SUBJECT = "Road mail with a name the book does not know"
BAD_ADDRESS_RCPT = "checked@example.org"
ATTACHED_SUBJECT = "Road mail with a file"
ATTACHED_NAME = "road-notes.txt"
ADVICE_REPORT_TITLE = "Persona and Folder Advice Explained"
CONTACT_LINK_SUBJECT = "Road mail to open a contact from"
CONTACT_LINK_NAME = "Road Colleague"
ADDRESS_BOOK_TITLE = "Pelbo Address Book"
WINDOW_CONTACT_NAME = "Window Newcomer"
# The outbound distribution list made in the address-book window, the member the book
# cannot resolve, and the title of its check's report.
OUTBOUND_LIST_NAME = "Road Colleagues"
OUTBOUND_UNKNOWN_MEMBER = "Nobody On The Road"
OUTBOUND_CHECK_TITLE = "Distribution List Addresses"
HTML_LINK_COLOUR = (0, 0, 255)  # a page's links where it names no colour
PERSONA_SUBJECT = "Road mail from a chosen persona"
PICKED_SUBJECT = "Road mail to a picked contact"
# A locale and a persona made in the Options dialog; no mail of the road is sent from
# or to the persona's address.
E2E_LOCALE = "E2E"
E2E_PERSONA = "E2E Persona"
E2E_PERSONA_ADDRESS = "someone.else@e2e.invalid"
# The default folder properties' choice for pictures of HTML articles that the road
# changes (no later step reads HTML articles), and another one it only tries.
E2E_NEWS_PICTURES = "Fetch them for authors in the address book"
E2E_NEWS_PICTURES_CANCELLED = "Fetch them for authors in the address book or your own domains"
# The command names itself after the row: the draft is an article.
EDIT_OUTGOING = ("Edit Outgoing Article...", "Edit Outgoing Message...")
SMTP_USER = "roadsender"
SMTP_PASSWORD = "s3nd it"
# Typed into the news server's log-in fields each at once after its click; the
# password has a capital and a blank, keys the user name must not catch.
NEWS_USER = "roadreader"
NEWS_PASSWORD = "Open Sesame 7"
PAGE_SUBJECT = "Road page"
# The mbox file of the import step: three messages whose X-Folder line names a folder
# the import makes.
IMPORT_FOLDER = "Road Import"
IMPORT_SUBJECTS = ["Imported one", "Imported two", "Imported three"]
# A file posted uuencoded in two articles whose subjects count no parts: two rows that
# only the user can join.
SPLIT_NAME = "split.bin"
SPLIT_SUBJECTS = ("Road split file, beginning", "Road split file, rest")
# An NZB file names the five-part post under a group of the server that has no folder:
# the import makes the folder.
NZB_GROUP = "local.e2e.group24"
NZB_SUBJECT = "Road binary from an NZB file"
# Mail that routing files: one from a contact of the address book, and junk like the
# mail the junk filter was trained on.
ROUTED_KNOWN_SUBJECT = "Road minutes from a colleague"
# A mail filter on a Cyrillic word, in lower case, files mail whose subject has the word
# in any case and encoding (here KOI8-R quoted-printable) into a folder of its own. The
# filter stays: no other mail of the road may hold the word.
FILTER_WORD = "здравствуй"
FILTER_FOLDER = "Road Greetings"
FILTER_SUBJECT = "Здравствуй, мир"
FILTER_SUBJECT_ENCODED = "=?koi8-r?Q?=FA=C4=D2=C1=D7=D3=D4=D7=D5=CA=2C_=CD=C9=D2?="
ROUTED_JUNK_SUBJECTS = ("Road casino jackpot winner", "Road casino jackpot winner again")
JUNK_WORDS = "casino jackpot winner lottery bonus prize claim jackpot casino"


def png_bytes(width, height):
    """A small true-colour PNG, as a sender's program would attach it."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    # Each row: filter byte 0, then red, green, blue per pixel.
    rows = b"".join(b"\0" + b"".join(bytes((x * 40 % 256, y * 60 % 256, 200)) for x in range(width))
                    for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def subject_of(message):
    """The decoded Subject of a message's text or bytes: RFC 2047 words read, raw 8-bit
    text (news may carry the subject so) read as UTF-8."""
    # Spooled articles are read as Latin-1: that gives their bytes back.
    data = message if isinstance(message, bytes) else message.encode("latin-1")
    head = re.split(rb"\r?\n\r?\n", data, maxsplit=1)[0]
    unfolded = re.sub(rb"\r?\n[ \t]", b" ", head)
    found = re.search(rb"(?im)^Subject:[ \t]*(.*?)\r?$", unfolded)
    if not found:
        return ""
    text = found.group(1).decode("utf-8", "replace").strip()
    return str(email.header.make_header(email.header.decode_header(text))) if "=?" in text else text


def text_lines(body):
    """The lines of a message's text that are not blank."""
    return [line for line in body.splitlines() if line.strip()]


def quoted_under_intro(body, text):
    """A reply's text quotes the line holding text right under its intro line (the
    one saying who wrote it)."""
    lines = text_lines(body)
    quoted = next((i for i, line in enumerate(lines) if line.startswith(">") and text in line), None)
    return quoted is not None and quoted != 0 and "wrote" in lines[quoted - 1]

# Return in a multi-line field: the signature typed in two lines (plain letters: typed
# through XTEST, a character that needs a remapped key is dropped now and then).
E2E_SIGNATURE = "Road signature"
E2E_SIGNATURE_LINES = ("First line of the road", "second line")
# The views dialog: an expression the check boxes cannot show, and the question asked
# before it is changed into what they can show.
VIEW_EXPRESSION = "read or kept"
VIEW_CONVERT_QUESTION = "The check boxes cannot show this expression exactly."
# The purge choices of the default folder properties (read headers, read bodies,
# unread headers, unread bodies): by default, and after the preset Keep nothing.
PURGE_DEFAULT_WORDS = ["Delete when no longer on the server", "Delete after"] * 2
PURGE_AT_ONCE_WORDS = ["Delete at once", "Delete the message"] * 2
# The line under the purge choices: what the ages count from and what "Delete after" removes.
PURGE_AGE_NOTE = ("Ages count from each message's date, not from when it was fetched. "
                  "\"Delete after\" removes the whole message, header and body.")
