#!/usr/bin/python3
# A real SMTP server for the tests (Debian's python3-aiosmtpd) on 127.0.0.1: the first
# line of its output is "PORT <n>"; it serves until its standard input closes.
# With --cert and --key it offers STARTTLS and takes a log-in only inside TLS;
# AUTH LOGIN and PLAIN accept the one user and password given.
# With --log it appends a line per MAIL, RCPT and accepted message to that file;
# --refuse names a sender or recipient refused with 550; --cut-at-mail N drops the connection
# (without a reply) on the N-th MAIL command it is sent; each --data-reply is the reply to
# one message's end (in turn, then "250 OK"), logged as "DATAREPLY <reply>" instead of
# "DATA ...": the message was not taken.
import argparse
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Handler:
    def __init__(self, args):
        self.args = args
        self.mails = 0

    def log(self, text):
        if self.args.log:
            with open(self.args.log, "a") as out:
                out.write(text + "\n")

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.mails += 1
        if self.mails == self.args.cut_at_mail:
            self.log("CUT")
            server.transport.abort()
            return "421 gone"
        if address in self.args.refuse:
            self.log("REFUSED " + address)
            return "550 5.7.1 Sender not allowed"
        self.log("MAIL " + address)
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.args.refuse:
            self.log("REFUSED " + address)
            return "550 5.1.1 No such user here"
        self.log("RCPT " + address)
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        print("DATA from %s to %s" % (envelope.mail_from, ",".join(envelope.rcpt_tos)), flush=True)
        if self.args.data_reply:
            reply = self.args.data_reply.pop(0)
            self.log("DATAREPLY " + reply)
            return reply
        content = envelope.original_content or b""
        subject = ""
        for line in content.split(b"\r\n"):
            if not line:
                break
            if line.lower().startswith(b"subject:"):
                subject = line[8:].strip().decode("latin-1")
        self.log("DATA %d %s" % (len(content), subject))
        if self.args.keep:
            self.mails_kept = getattr(self, "mails_kept", 0) + 1
            with open("%s/%03d.eml" % (self.args.keep, self.mails_kept), "wb") as out:
                out.write(content)
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--log")
    parser.add_argument("--keep")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--cut-at-mail", type=int, default=0)
    parser.add_argument("--data-reply", action="append", default=[])
    args = parser.parse_args()

    def authenticate(server, session, envelope, mechanism, data):
        ok = isinstance(data, LoginPassword) and data.login.decode() == args.user and \
            data.password.decode() == args.password
        print("AUTH %s %s" % (mechanism, "ok" if ok else "refused"), flush=True)
        return AuthResult(success=ok)

    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    controller = Controller(Handler(args), hostname="127.0.0.1", port=port, tls_context=context,
                            require_starttls=context is not None, authenticator=authenticate,
                            auth_require_tls=context is not None)
    controller.start()
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
