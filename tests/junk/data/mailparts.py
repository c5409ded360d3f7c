# The outside view of the message reader's input, from Python's email package:
#   mailparts.py parts FILE...     each text part's decoded payload:
#                                  "PART <file> <charset>" and the payload in hex
#   mailparts.py mbox OUT FILE...  the messages written to one mbox by mailbox.mbox;
#                                  prints how many it wrote
import email
import email.policy
import mailbox
import sys


def parts(files):
    for name in files:
        with open(name, 'rb') as f:
            msg = email.message_from_binary_file(f, policy=email.policy.compat32)
        for part in msg.walk():
            if part.is_multipart() or part.get_content_maintype() != 'text':
                continue
            payload = part.get_payload(decode=True)
            if payload is None:
                continue
            charset = part.get_param('charset') or '-'
            if isinstance(charset, tuple):  # an RFC 2231 parameter
                charset = charset[2]
            charset = charset.lower().replace(' ', '_')
            print('PART %s %s' % (name, charset))
            print(payload.hex())


def mbox(out, files):
    box = mailbox.mbox(out, create=True)
    box.lock()
    for name in files:
        with open(name, 'rb') as f:
            box.add(mailbox.mboxMessage(f.read()))
    box.flush()
    box.unlock()
    print(len(files))


if __name__ == '__main__':
    if sys.argv[1] == 'parts':
        parts(sys.argv[2:])
    else:
        mbox(sys.argv[2], sys.argv[3:])
