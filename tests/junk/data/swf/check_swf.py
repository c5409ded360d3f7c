# Parses each SWF file with yaswfp and prints its signature and tags; fails when a tag
# does not parse within its declared length. yaswfp reads the tags it knows field by
# field (DefineText, DefineEditText, DoAction, FrameLabel, DefineFont2) and the others
# (DefineFont, DefineFontInfo) by their length alone.
import sys

from yaswfp import swfparser

ok = True
for name in sys.argv[1:]:
    parsed = swfparser.parsefile(name)
    names = []
    for t in parsed.tags:
        failed = type(t).__name__ == 'FailingObject'
        ok = ok and not failed
        names.append(('!' if failed else '') + t.name)
    print(name.rsplit('/', 1)[-1], parsed.header.Signature, ' '.join(names))
sys.exit(0 if ok else 1)
