#!/usr/bin/python3
# A real SMTP server for the tests (Debian's python3-aiosmtpd) on 127.0.0.1: the first
# line of its output is "PORT <n>"; it serves until its standard input closes.
# With --cert and --key it offers STARTTLS and takes a log-in only inside TLS;
# AUTH LOGIN and PLAIN accept the one user and password given.
import argparse
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Handler:
    async def handle_DATA(self, server, session, envelope):
        print("DATA from %s to %s" % (envelope.mail_from, ",".join(envelope.rcpt_tos)), flush=True)
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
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
    controller = Controller(Handler(), hostname="127.0.0.1", port=port, tls_context=context,
                            require_starttls=context is not None, authenticator=authenticate,
                            auth_require_tls=context is not None)
    controller.start()
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
