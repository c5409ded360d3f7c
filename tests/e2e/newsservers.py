"""Real news servers on loopback for the end-to-end test.

INN's nnrpd in a private tree, started inetd style for every connection to a loopback
port (plain, or TLS from the first byte with nnrpd -S), with a spool filled from whole
articles (history and overview rebuilt by INN's own tools). Test certificates come from
the openssl tool, multi-part yEnc posts from uuenview.
"""

import os
import pwd
import grp
import random
import shutil
import socket
import subprocess
import threading
import time

NNRPD = "/usr/lib/news/bin/nnrpd"
TDX_UTIL = "/usr/lib/news/bin/tdx-util"
MAKEHISTORY = "/usr/lib/news/bin/makehistory"
OPENSSL = "/usr/bin/openssl"
UUENVIEW = "/usr/bin/uuenview"
SH = "/bin/sh"


def _run(argv, env=None, **kwargs):
    result = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed: {result.stdout.decode(errors='replace')}")
    return result.stdout


def _loopback_pair(address):
    """Two ends of a TCP connection on loopback: nnrpd asks its input for the peer's
    address, which a local socket pair has not."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
        listener.bind((address, 0))
        listener.listen(1)
        ours = socket.create_connection(listener.getsockname())
        theirs, _ = listener.accept()
    return ours, theirs


class SpawningServer:
    """Starts a program for every connection to a loopback port, the connection as its
    standard input and output. Stop() closes the port and ends every program it
    started; Start() again listens on the same port. Cut_after(n) makes the server
    stop by itself in the middle of a transfer: the connections accepted from then on
    are relayed, and once n bytes went to the client the server stops, cutting every
    connection where it stands."""

    def __init__(self, argv, env, address="127.0.0.1", port=0):
        self.address = address
        self.argv = argv
        self.env = env
        self.port = port
        self._sock = None
        self._thread = None
        self._stop = threading.Event()
        self._children = []
        self._lock = threading.Lock()
        self.connections = 0
        self._cut_limit = None
        self._sent = 0
        self._relayed = []
        self.cut = threading.Event()

    def cut_after(self, limit):
        with self._lock:
            self._cut_limit = limit
            self._sent = 0
            self.cut.clear()

    def start(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((self.address, self.port))
        sock.listen(16)
        sock.settimeout(0.05)
        self.port = sock.getsockname()[1]
        self._sock = sock
        self._stop.clear()
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        while not self._stop.is_set():
            try:
                conn, _ = self._sock.accept()
            except (socket.timeout, OSError):
                continue
            with self._lock:
                if self._stop.is_set():
                    conn.close()
                    break
                conn.setblocking(True)
                if self._cut_limit is None:
                    child = subprocess.Popen(self.argv, env=self.env, stdin=conn.fileno(), stdout=conn.fileno(),
                                             stderr=subprocess.DEVNULL, start_new_session=True)
                else:
                    ours, theirs = _loopback_pair(self.address)
                    child = subprocess.Popen(self.argv, env=self.env, stdin=theirs.fileno(),
                                             stdout=theirs.fileno(), stderr=subprocess.DEVNULL,
                                             start_new_session=True)
                    theirs.close()
                    self._relayed += [conn, ours]
                    threading.Thread(target=self._relay, args=(conn, ours, False), daemon=True).start()
                    threading.Thread(target=self._relay, args=(ours, conn, True), daemon=True).start()
                    conn = None
                self._children.append(child)
                self.connections += 1
            if conn is not None:
                conn.close()

    def _relay(self, source, target, to_client):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                if to_client:
                    with self._lock:
                        room = self._cut_limit - self._sent if self._cut_limit is not None else len(data)
                        self._sent += len(data)
                    if room <= len(data):
                        target.sendall(data[:max(room, 0)])
                        threading.Thread(target=self._cut, daemon=True).start()
                        break
                target.sendall(data)
        except OSError:
            pass
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def _cut(self):
        with self._lock:
            if self._cut_limit is None:
                return
            self._cut_limit = None
        self.stop()
        self.cut.set()

    def stop(self):
        """Closes the port and ends every connection's server at once."""
        with self._lock:
            self._stop.set()
        if self._thread:
            self._thread.join()
            self._thread = None
        if self._sock:
            self._sock.close()
            self._sock = None
        with self._lock:
            children, self._children = self._children, []
            relayed, self._relayed = self._relayed, []
        for sock in relayed:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            sock.close()
        for child in children:
            if child.poll() is None:
                child.kill()
            child.wait()

    def live_children(self):
        with self._lock:
            return [c for c in self._children if c.poll() is None]


class StallingNewsServer:
    """A news server that greets, answers MODE READER, and then never answers another
    command: the connection stays open and silent until stop()."""

    def __init__(self, address="127.0.0.1"):
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._sock.bind((address, 0))
        self._sock.listen(4)
        self._sock.settimeout(0.05)
        self.port = self._sock.getsockname()[1]
        self.stalled = threading.Event()  # a command went unanswered
        self._stop = threading.Event()
        self._threads = [threading.Thread(target=self._accept, daemon=True)]
        self._threads[0].start()

    def _accept(self):
        while not self._stop.is_set():
            try:
                conn, _ = self._sock.accept()
            except (socket.timeout, OSError):
                continue
            thread = threading.Thread(target=self._serve, args=(conn,), daemon=True)
            self._threads.append(thread)
            thread.start()

    def _serve(self, conn):
        conn.settimeout(0.05)
        with conn:
            conn.sendall(b"200 stall.test ready\r\n")
            pending = b""
            while not self._stop.is_set():
                try:
                    data = conn.recv(4096)
                except socket.timeout:
                    continue
                except OSError:
                    return
                if not data:
                    return
                pending += data
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    if line.strip().upper() == b"MODE READER":
                        conn.sendall(b"200 reader\r\n")
                    else:
                        self.stalled.set()

    def stop(self):
        self._stop.set()
        for thread in self._threads:
            thread.join()
        self._sock.close()


class NnrpdServer:
    """nnrpd with a private configuration giving loopback clients read access to every
    group, listening on a loopback address (127.0.0.1 unless told another) and port (a
    free one unless told another)."""

    def __init__(self, root, groups, tls_cert=None, tls_key=None, address="127.0.0.1", port=0,
                 posting=False):
        """With posting, loopback clients may post too: nnrpd spools each article it
        accepts into spool/incoming (no innd runs to take it)."""
        self.dir = root
        user = pwd.getpwuid(os.geteuid()).pw_name
        group = grp.getgrgid(os.getegid()).gr_name
        for sub in ("etc", "run", "db", "spool", "log", "tmp", "overview", "spool/articles", "spool/incoming",
                    "spool/incoming/bad"):
            os.makedirs(os.path.join(root, sub), mode=0o700)
        conf = (f"domain: localdomain\npathhost: pelbo.test\npathnews: /usr/lib/news\n"
                f"pathetc: {root}/etc\npathrun: {root}/run\npathdb: {root}/db\npathspool: {root}/spool\n"
                f"pathlog: {root}/log\npathtmp: {root}/tmp\npathoverview: {root}/overview\n"
                "ovmethod: tradindexed\nhismethod: hisv6\nenableoverview: true\nmta: \"/bin/true %s\"\n"
                f"nnrpdloadlimit: 0\nrunasuser: {user}\nrunasgroup: {group}\n")
        if tls_cert:
            conf += f"tlscertfile: {tls_cert}\ntlskeyfile: {tls_key}\n"
        self._write("etc/inn.conf", conf)
        self._write("etc/readers.conf", "auth \"local\" {\n  hosts: \"127.*\"\n  default: \"<local>\"\n}\n"
                                        "access \"local\" {\n  users: \"<local>\"\n  newsgroups: \"*\"\n"
                                        f"  access: {'RP' if posting else 'R'}\n}}\n")
        self._write("etc/storage.conf", "method tradspool {\n  newsgroups: *\n  class: 0\n}\n")
        self.groups = list(groups)
        self._write("db/active", "".join(f"{g} 0000000000 0000000001 y\n" for g in self.groups))
        self._write("db/active.times", "")
        self._write("db/newsgroups", "".join(f"{g}\tThe {g} group\n" for g in self.groups))
        self.env = dict(os.environ, INNCONF=f"{root}/etc/inn.conf")
        self.articles = {}
        _run([TDX_UTIL, "-c", "-n", self.groups[0]], self.env)
        argv = [NNRPD, "-n"] + (["-o"] if posting else []) + (["-S"] if tls_cert else [])
        self.server = SpawningServer(argv, self.env, address, port)
        self.server.start()

    @property
    def port(self):
        return self.server.port

    def _write(self, rel, text):
        with open(os.path.join(self.dir, rel), "w", encoding="latin-1") as f:
            f.write(text)

    def store_articles(self, groups):
        """Stores whole articles {group: {number: text}} (headers, blank line, body; LF
        line ends) and rebuilds history and overview from the whole spool once."""
        for group, articles in groups.items():
            path = os.path.join(self.dir, "spool/articles", *group.split("."))
            os.makedirs(path, mode=0o700, exist_ok=True)
            for number, text in articles.items():
                with open(os.path.join(path, str(number)), "wb") as f:
                    f.write(f"Xref: pelbo.test {group}:{number}\n".encode() + text.encode("latin-1"))
            self.articles.setdefault(group, {}).update(articles)
        lines = []
        with open(os.path.join(self.dir, "db/active"), encoding="latin-1") as f:
            for line in f.read().splitlines():
                group = line.split(" ")[0]
                if group in self.articles:
                    numbers = self.articles[group].keys()
                    line = f"{group} {max(numbers):010d} {min(numbers):010d} y"
                lines.append(line)
        self._write("db/active", "\n".join(lines) + "\n")
        total = sum(len(a) for a in self.articles.values())
        # History sized for the articles (the default size takes seconds to write), the
        # overview in one batch.
        script = ('rm -rf "$0"/db/history* "$0"/overview/* && for g in $2; do ' + TDX_UTIL +
                  ' -c -n "$g" || exit 1; done && ' + MAKEHISTORY + ' -O -s "$1" -l "$1"')
        _run([SH, "-c", script, self.dir, str(total + 1000), " ".join(self.articles.keys())], self.env)

    def serves(self, group, number, message_id):
        """Whether a reader's new connection finds the article in the group's overview
        under its number with this Message-ID (GROUP, STAT number): what a newsreader
        asking for new headers now is given."""
        with socket.create_connection((self.server.address, self.port), timeout=10) as conn:
            reader = conn.makefile("rb")

            def command(line):
                if line:
                    conn.sendall(line.encode() + b"\r\n")
                return reader.readline().decode("latin-1").split()
            if command(None)[:1] not in (["200"], ["201"]):
                return False
            answer = command(f"GROUP {group}")
            if answer[:1] != ["211"] or int(answer[3]) < number:
                return False
            answer = command(f"STAT {number}")
            command("QUIT")
            return answer[:3] == ["223", str(number), message_id]

    def spooled(self):
        """The texts of the articles posted to it (spooled by nnrpd), oldest first."""
        d = os.path.join(self.dir, "spool/incoming")
        paths = [os.path.join(d, n) for n in os.listdir(d) if not n.startswith(".")]
        paths = sorted((p for p in paths if os.path.isfile(p)), key=os.path.getmtime)
        out = []
        for path in paths:
            with open(path, encoding="latin-1") as f:
                out.append(f.read())
        return out

    def stop(self):
        self.server.stop()


# ---- certificates ----------------------------------------------------------------

class TestCertificates:
    """A test certificate authority and two server certificates it signs: one for
    127.0.0.1 and localhost, one that names another host."""

    def __init__(self, root):
        self.dir = root
        os.makedirs(root, mode=0o700, exist_ok=True)
        self.ca = self.path("ca.crt")
        _run([OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "30",
              "-subj", "/CN=Pelbo E2E Test CA",
              "-keyout", self.path("ca.key"), "-out", self.ca])
        self.good = self._server("good", "/CN=localhost", "subjectAltName=DNS:localhost,IP:127.0.0.1")
        self.wrong = self._server("wrong", "/CN=news.other-host.test", "subjectAltName=DNS:news.other-host.test")

    def path(self, name):
        return os.path.join(self.dir, name)

    def _server(self, name, subject, san):
        key, csr, crt, ext = (self.path(name + s) for s in (".key", ".csr", ".crt", ".ext"))
        _run([OPENSSL, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", subject, "-keyout", key, "-out", csr])
        with open(ext, "w") as f:
            f.write(san + "\n")
        _run([OPENSSL, "x509", "-req", "-in", csr, "-CA", self.ca, "-CAkey", self.path("ca.key"), "-CAcreateserial",
              "-days", "30", "-extfile", ext, "-out", crt])
        return crt, key


# ---- articles ----------------------------------------------------------------------

def _date(seconds):
    return time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(seconds))


def threaded_articles(group, count, thread_size, start=1_700_000_000):
    """count articles in threads of thread_size, as {number: text}: each thread's first
    article ("Topic NNN") starts it, each later one ("Re: Topic NNN") answers the one
    before it (References lists the chain)."""
    articles = {}
    for n in range(1, count + 1):
        thread, place = divmod(n - 1, thread_size)
        msgid = f"<a{n}.t{thread}@e2e.test>"
        chain = [f"<a{thread * thread_size + i + 1}.t{thread}@e2e.test>" for i in range(place)]
        subject = f"Topic {thread:03d}" if place == 0 else f"Re: Topic {thread:03d}"
        headers = [f"From: Writer {n % 7} <writer{n % 7}@e2e.test>", f"Newsgroups: {group}", f"Subject: {subject}",
                   f"Date: {_date(start + n * 60)}", f"Message-ID: {msgid}", "Path: pelbo.test!not-for-mail"]
        if chain:
            headers.append("References: " + " ".join(chain))
        body = f"Article {n} of thread {thread}.\n"
        headers.append(f"Lines: {body.count(chr(10))}")
        articles[n] = "\n".join(headers) + "\n\n" + body
    return articles


def _yenc_decode(line):
    out = bytearray()
    escaped = False
    for c in line:
        if escaped:
            out.append((c - 64 - 42) & 0xFF)
            escaped = False
        elif c == 0x3D:
            escaped = True
        else:
            out.append((c - 42) & 0xFF)
    return bytes(out)


def restyle_yenc(text, line=128):
    """The data lines of a yEnc post written again as many posters write them: only
    NUL, LF, CR and '=' escaped while the line is filled (an escape pair at the last
    place runs one past the length), then a TAB or SPACE at either end of the cut line
    escaped, so that good lines run one or two past the length; a leading '.' is left
    to the transport, which doubles it."""
    lines = text.encode("latin-1").split(b"\n")
    out, data, in_data = [], bytearray(), False

    def flush():
        current = bytearray()
        cut = []
        for b in data:
            c = (b + 42) & 0xFF
            if c in (0, 0x0A, 0x0D, 0x3D):
                current += bytes((0x3D, (c + 64) & 0xFF))
            else:
                current.append(c)
            if len(current) >= line:
                cut.append(current)
                current = bytearray()
        if current:
            cut.append(current)
        for piece in cut:
            if piece[-1] in (0x09, 0x20) and not (len(piece) > 1 and piece[-2] == 0x3D):
                piece[-1:] = bytes((0x3D, piece[-1] + 64))
            if piece[0] in (0x09, 0x20):
                piece[:1] = bytes((0x3D, piece[0] + 64))
            out.append(bytes(piece))
        data.clear()

    for raw in lines:
        if raw.startswith(b"=ypart") or (raw.startswith(b"=ybegin") and b" part=" not in raw):
            out.append(raw)
            in_data = True
        elif raw.startswith(b"=yend"):
            flush()
            out.append(raw)
            in_data = False
        elif in_data:
            data += _yenc_decode(raw)
        else:
            out.append(raw)
    return b"\n".join(out).decode("latin-1")


def yenc_post(work, name, size, lines_per_part, subject, group, seed, start_number, date=1_700_100_000,
              restyle=False):
    """A file of size random bytes posted by uuenview as a multi-part yEnc post (with
    restyle, its data lines as restyle_yenc writes them).
    Returns the file's bytes and {number: article} for the parts in order."""
    os.makedirs(work, mode=0o700, exist_ok=True)
    rng = random.Random(seed)
    data = rng.randbytes(size)
    source = os.path.join(work, name)
    with open(source, "wb") as f:
        f.write(data)
    posts = os.path.join(work, "posts")
    os.makedirs(posts, mode=0o700)
    # uuenview pipes each post into the program INEWS names: this one numbers them.
    keeper = os.path.join(work, "keep-post.sh")
    with open(keeper, "w") as f:
        f.write(f"#!/bin/sh\nn=$(ls \"{posts}\" | wc -l)\ncat > \"{posts}/$(printf %03d $n)\"\n")
    os.chmod(keeper, 0o700)
    _run([UUENVIEW, "-y", f"-{lines_per_part}", "-s", subject, "-f", "Poster <poster@e2e.test>", "-p", group, source],
         env={"INEWS": keeper, "PATH": "/usr/bin:/bin", "HOME": work})
    articles = {}
    for i, post in enumerate(sorted(os.listdir(posts))):
        with open(os.path.join(posts, post), "rb") as f:
            text = f.read().decode("latin-1")
        if restyle:
            text = restyle_yenc(text)
        body = text.split("\n\n", 1)[1] if "\n\n" in text else ""
        head = (f"Path: pelbo.test!not-for-mail\nMessage-ID: <part{i + 1}.{seed}@e2e.test>\n"
                f"Date: {_date(date + i)}\nLines: {body.count(chr(10))}\n")
        articles[start_number + i] = head + text
    shutil.rmtree(posts)
    return data, articles
