"""A real POP3 server on loopback for the end-to-end test.

Dovecot with a private configuration: one account from a passwd-file with a plain
password, its mail in a maildir, plain POP3 on a free loopback port. As root its mail
processes switch to "nobody" (Dovecot serves no mail as root); as any other user
everything runs as that user, without chroot.
"""

import grp
import os
import pwd
import socket
import subprocess
import tempfile
import threading
import time

DOVECOT = "/usr/sbin/dovecot"
DOVECOT_POP3 = "/usr/lib/dovecot/pop3"
NOBODY = 65534


def missing():
    """What is not installed (the packages to install), or None."""
    if not (os.access(DOVECOT, os.X_OK) and os.access(DOVECOT_POP3, os.X_OK)):
        return "Dovecot's POP3 server is not installed (Debian packages dovecot-core, dovecot-pop3d)"
    return None


def unavailable():
    """Why it cannot run here, or None."""
    return None


def _mail_owner():
    """The user and group ids the mail belongs to: "nobody" for root, else the user."""
    if os.geteuid() == 0:
        return NOBODY, NOBODY
    return os.geteuid(), os.getegid()


def _free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


class DovecotServer:
    def __init__(self, root, user, password):
        self.root = root
        self.user = user
        self.password = password
        self.port = 0
        self.proc = None
        self.maildir = os.path.join(root, "home", user, "Maildir")

    def start(self):
        os.makedirs(self.root, exist_ok=True)
        os.chmod(self.root, 0o755)
        # Dovecot's own user reads the account file: the private directories above
        # must let it pass.
        parent = os.path.dirname(os.path.abspath(self.root))
        while parent.startswith(tempfile.gettempdir() + os.sep) and os.stat(parent).st_uid == os.geteuid():
            os.chmod(parent, os.stat(parent).st_mode | 0o711)
            parent = os.path.dirname(parent)
        for sub in ("run", "state", "home"):
            os.makedirs(os.path.join(self.root, sub), exist_ok=True)
        # The mail processes run as "nobody", which keeps the mail folders there.
        os.chmod(os.path.join(self.root, "home"), 0o777)
        with open(os.path.join(self.root, "users"), "w") as f:
            f.write(f"{self.user}:{{PLAIN}}{self.password}\n")
        self.port = _free_port()
        uid, gid = _mail_owner()
        if os.geteuid() == 0:
            as_user = ""
        else:
            # Dovecot's internal and login users are the invoking user; nothing is
            # chrooted (that needs root).
            user = pwd.getpwuid(uid).pw_name
            group = grp.getgrgid(gid).gr_name
            as_user = (f"default_internal_user = {user}\n"
                       f"default_internal_group = {group}\n"
                       f"default_login_user = {user}\n"
                       f"first_valid_uid = {uid}\nfirst_valid_gid = {gid}\n"
                       "service anvil {\n  chroot =\n}\n")
        conf = os.path.join(self.root, "dovecot.conf")
        with open(conf, "w") as f:
            f.write(f"base_dir = {self.root}/run\n"
                    f"state_dir = {self.root}/state\n"
                    f"instance_name = pelboe2e{os.getpid()}\n"
                    f"log_path = {self.root}/log\n"
                    "protocols = pop3\n"
                    "listen = 127.0.0.1\n"
                    "ssl = no\n"
                    "auth_mechanisms = plain\n"
                    "disable_plaintext_auth = no\n"
                    f"passdb {{\n  driver = passwd-file\n  args = scheme=PLAIN {self.root}/users\n}}\n"
                    f"userdb {{\n  driver = static\n  args = uid={uid} gid={gid} home={self.root}/home/%u\n}}\n"
                    "mail_location = maildir:~/Maildir\n"
                    + as_user +
                    f"service pop3-login {{\n  inet_listener pop3 {{\n    port = {self.port}\n  }}\n"
                    "  inet_listener pop3s {\n    port = 0\n  }\n"
                    + ("" if os.geteuid() == 0 else "  chroot =\n") + "}\n")
        self.proc = subprocess.Popen([DOVECOT, "-F", "-c", conf], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        until = time.monotonic() + 10
        while time.monotonic() < until:
            if self.proc.poll() is not None:
                break
            if _accepts(self.port):
                return
            time.sleep(0.02)
        raise RuntimeError(f"dovecot did not listen on {self.port}: {self.log()[-2000:]}")

    def deliver(self, name, subject, body):
        """Places a message into the account's maildir as a new message."""
        home = os.path.dirname(self.maildir)
        for d in (home, self.maildir) + tuple(os.path.join(self.maildir, s) for s in ("cur", "new", "tmp")):
            os.makedirs(d, exist_ok=True)
            os.chown(d, *_mail_owner())
        path = os.path.join(self.maildir, "new", name + ".pelboe2e")
        with open(path, "w") as f:
            f.write(f"From: Sender <sender@example.org>\nTo: {self.user}@example.org\nSubject: {subject}\n"
                    f"Date: Mon, 7 Dec 2026 10:00:00 +0000\nMessage-ID: <{name}@example.org>\n\n{body}\n")
        os.chown(path, *_mail_owner())

    def deliver_text(self, name, text):
        """Places a whole message (its header and body as given, text or bytes) into the
        maildir."""
        home = os.path.dirname(self.maildir)
        for d in (home, self.maildir) + tuple(os.path.join(self.maildir, s) for s in ("cur", "new", "tmp")):
            os.makedirs(d, exist_ok=True)
            os.chown(d, *_mail_owner())
        path = os.path.join(self.maildir, "new", name + ".pelboe2e")
        with open(path, "wb" if isinstance(text, bytes) else "w") as f:
            f.write(text)
        os.chown(path, *_mail_owner())

    def messages(self):
        """The names of the messages in the maildir, new and seen."""
        names = []
        for sub in ("cur", "new"):
            d = os.path.join(self.maildir, sub)
            if os.path.isdir(d):
                names += os.listdir(d)
        return names

    def sessions(self):
        """How many POP3 sessions logged in and ended."""
        return self.log().count("Disconnected: Logged out")

    def log(self):
        try:
            with open(os.path.join(self.root, "log")) as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None


SMTP_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "smtp-server.py")


class SmtpServer:
    """A real SMTP server (tests/support/smtp-server.py over python3-aiosmtpd) on a free
    loopback port: STARTTLS with the certificate given, AUTH LOGIN for the one user
    inside TLS; each accepted message is kept as a file."""

    def __init__(self, root, cert, key, user, password):
        self.root = root
        os.makedirs(os.path.join(root, "kept"), exist_ok=True)
        self.log_path = os.path.join(root, "log")
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", SMTP_SERVER, "--cert", cert, "--key", key, "--user", user, "--password", password,
             "--log", self.log_path, "--keep", os.path.join(root, "kept")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            start_new_session=True)
        line = self.proc.stdout.readline().split()
        if len(line) != 2 or line[0] != "PORT":
            self.stop()
            raise RuntimeError("the SMTP server did not start (python3-aiosmtpd)")
        self.port = int(line[1])
        # What it says after the port: a line per log-in ("AUTH LOGIN ok") and message.
        self.said = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.said.append(line.strip())

    def log(self):
        try:
            with open(self.log_path) as f:
                return f.read()
        except OSError:
            return ""

    def kept(self):
        """The messages accepted, as bytes, in the order they came."""
        d = os.path.join(self.root, "kept")
        out = []
        for name in sorted(os.listdir(d)):
            with open(os.path.join(d, name), "rb") as f:
                out.append(f.read())
        return out

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None
