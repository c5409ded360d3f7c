#!/usr/bin/env python3
"""Writes the code files of the shared directory (resources/shared/*.cod).

Each file's header comes from the table below; the byte table of a single-byte
charset is read from glibc iconv (the `iconv` program), one byte at a time, so the
files agree with the system's converters. Run it again after changing the table and
commit the files it writes:  tools/codfiles/gen_codfiles.py resources/shared
"""
import os
import subprocess
import sys

# name, description, codepage, MIME names, iconv name (None: no byte table),
# outbound lists ("name description, charset names"), inbound charset names.
CHARSETS = [
    ("cp1252", "Western European (Windows)", "1252", "windows-1252, cp1252, x-cp1252", "CP1252",
     ["latin1 Western (ISO-8859-1), ascii, iso-8859-1, iso-8859-15, UTF8",
      "latin1old Western (ISO-8859-1 only), ascii, iso-8859-1",
      "norwegian Norwegian (7-bit), ascii, norwegian, iso-8859-1",
      "swedish Swedish (7-bit), ascii, swedish, iso-8859-1",
      "ascii ASCII only, ascii"],
     "ascii, iso-8859-1, iso-8859-15, cp1252, norwegian, swedish, UTF8, UTF7"),
    ("cp1250", "Central European (Windows)", "1250", "windows-1250, cp1250, x-cp1250", "CP1250",
     ["latin2 Central European (ISO-8859-2), ascii, iso-8859-2, UTF8",
      "ascii ASCII only, ascii"],
     "ascii, iso-8859-2, iso-8859-16, cp1250, UTF8, UTF7"),
    ("cp1251", "Cyrillic (Windows)", "1251", "windows-1251, cp1251, x-cp1251", "CP1251",
     ["koi8 Cyrillic (KOI8-R), ascii, koi8, UTF8",
      "ascii ASCII only, ascii"],
     "ascii, koi8, koi8-u, cp1251, iso-8859-5, UTF8, UTF7"),
    ("koi8", "Cyrillic (KOI8-R)", "20866", "koi8-r, koi8", "KOI8-R",
     ["koi8 Cyrillic (KOI8-R), ascii, koi8, UTF8",
      "ascii ASCII only, ascii"],
     "ascii, koi8, cp1251, iso-8859-5, UTF8, UTF7"),
    ("cp932", "Japanese (Shift_JIS)", "932", "shift_jis, x-sjis, ms_kanji, windows-31j", None,
     ["iso-2022-jp Japanese (ISO-2022-JP), ascii, iso-2022-jp",
      "utf8 Japanese (UTF-8), ascii, UTF8",
      "ascii ASCII only, ascii"],
     "ascii, iso-2022-jp, cp932, euc-jp, UTF8, UTF7"),
    ("iso-8859-1", "Western European (ISO-8859-1)", "28591",
     "iso-8859-1, latin1, iso_8859-1, iso8859-1, l1, iso-ir-100, cp819", "ISO-8859-1",
     ["latin1 Western (ISO-8859-1), ascii, iso-8859-1, UTF8", "ascii ASCII only, ascii"],
     "ascii, iso-8859-1, iso-8859-15, cp1252, UTF8, UTF7"),
    ("iso-8859-15", "Western European (ISO-8859-15)", "28605", "iso-8859-15, latin-9, latin9, iso_8859-15",
     "ISO-8859-15", ["latin9 Western (ISO-8859-15), ascii, iso-8859-15, UTF8", "ascii ASCII only, ascii"],
     "ascii, iso-8859-1, iso-8859-15, cp1252, UTF8, UTF7"),
    ("iso-8859-2", "Central European (ISO-8859-2)", "28592", "iso-8859-2, latin2, iso_8859-2, l2",
     "ISO-8859-2", ["latin2 Central European (ISO-8859-2), ascii, iso-8859-2, UTF8", "ascii ASCII only, ascii"],
     "ascii, iso-8859-2, cp1250, UTF8, UTF7"),
    ("iso-8859-5", "Cyrillic (ISO-8859-5)", "28595", "iso-8859-5, iso_8859-5, cyrillic", "ISO-8859-5",
     ["cyrillic Cyrillic (ISO-8859-5), ascii, iso-8859-5, koi8, UTF8", "ascii ASCII only, ascii"],
     "ascii, iso-8859-5, koi8, cp1251, UTF8, UTF7"),
    ("cp1253", "Greek (Windows)", "1253", "windows-1253, cp1253, x-cp1253", "CP1253",
     ["greek Greek (ISO-8859-7), ascii, iso-8859-7, UTF8", "ascii ASCII only, ascii"],
     "ascii, iso-8859-7, cp1253, UTF8, UTF7"),
    ("cp1254", "Turkish (Windows)", "1254", "windows-1254, cp1254, x-cp1254", "CP1254",
     ["latin5 Turkish (ISO-8859-9), ascii, iso-8859-9, UTF8", "ascii ASCII only, ascii"],
     "ascii, iso-8859-9, iso-8859-3, cp1254, UTF8, UTF7"),
    ("cp1255", "Hebrew (Windows)", "1255", "windows-1255, cp1255, x-cp1255", "CP1255",
     ["hebrew Hebrew (ISO-8859-8), ascii, iso-8859-8, UTF8", "ascii ASCII only, ascii"],
     "ascii, iso-8859-8, cp1255, UTF8, UTF7"),
    ("cp1256", "Arabic (Windows)", "1256", "windows-1256, cp1256, x-cp1256", "CP1256",
     ["arabic Arabic (Windows), ascii, cp1256, UTF8", "ascii ASCII only, ascii"],
     "ascii, iso-8859-6, cp1256, UTF8, UTF7"),
    ("cp1257", "Baltic (Windows)", "1257", "windows-1257, cp1257, x-cp1257", "CP1257",
     ["latin7 Baltic (ISO-8859-13), ascii, iso-8859-13, UTF8", "ascii ASCII only, ascii"],
     "ascii, iso-8859-13, iso-8859-4, iso-8859-10, cp1257, UTF8, UTF7"),
    ("cp1258", "Vietnamese (Windows)", "1258", "windows-1258, cp1258, x-cp1258", "CP1258",
     ["vietnamese Vietnamese (Windows), ascii, cp1258, UTF8", "ascii ASCII only, ascii"],
     "ascii, cp1258, UTF8, UTF7"),
    ("cp874", "Thai (Windows)", "874",
     "windows-874, cp874, dos-874, iso-8859-11, iso8859-11, tis-620", "CP874",
     ["thai Thai (Windows), ascii, cp874, UTF8", "ascii ASCII only, ascii"],
     "ascii, cp874, UTF8, UTF7"),
    ("cp936", "Chinese Simplified (GBK)", "936",
     "gbk, gb2312, cp936, windows-936, x-gbk, csgb2312, chinese, gb_2312-80, iso-ir-58", None,
     ["gb2312 Chinese Simplified (GB2312), ascii, cp936, UTF8", "ascii ASCII only, ascii"],
     "ascii, cp936, gb18030, iso-2022-cn, UTF8, UTF7"),
    ("cp950", "Chinese Traditional (Big5)", "950", "big5, cp950, cn-big5, x-x-big5, csbig5, big5-hkscs", None,
     ["big5 Chinese Traditional (Big5), ascii, cp950, UTF8", "ascii ASCII only, ascii"],
     "ascii, cp950, iso-2022-cn, UTF8, UTF7"),
    ("cp949", "Korean", "949",
     "euc-kr, cp949, windows-949, ks_c_5601-1987, ks_c_5601-1989, ksc5601, ksc_5601, korean, csksc56011987, "
     "iso-ir-149", None,
     ["euc-kr Korean (EUC-KR), ascii, cp949, UTF8", "ascii ASCII only, ascii"],
     "ascii, cp949, UTF8, UTF7"),
    ("euc-jp", "Japanese (EUC)", "51932", "euc-jp, x-euc-jp, cseucpkdfmtjapanese", None, [], ""),
    ("gb18030", "Chinese Simplified (GB18030)", "54936", "gb18030", None, [], ""),
    ("koi8-u", "Cyrillic (KOI8-U)", "21866", "koi8-u, koi8-ru", "KOI8-U", [], ""),
    ("iso-8859-3", "South European (ISO-8859-3)", "28593", "iso-8859-3, latin3, iso_8859-3, l3, iso-ir-109",
     "ISO-8859-3", [], ""),
    ("iso-8859-4", "Baltic (ISO-8859-4)", "28594", "iso-8859-4, latin4, iso_8859-4, l4, iso-ir-110",
     "ISO-8859-4", [], ""),
    ("iso-8859-6", "Arabic (ISO-8859-6)", "28596",
     "iso-8859-6, arabic, iso_8859-6, asmo-708, ecma-114, iso-ir-127, csisolatinarabic", "ISO-8859-6", [], ""),
    ("iso-8859-7", "Greek (ISO-8859-7)", "28597",
     "iso-8859-7, greek, greek8, iso_8859-7, elot_928, ecma-118, iso-ir-126, sun_eu_greek, csisolatingreek",
     "ISO-8859-7", [], ""),
    ("iso-8859-8", "Hebrew (ISO-8859-8)", "28598",
     "iso-8859-8, hebrew, iso_8859-8, iso-8859-8-i, iso-8859-8-e, logical, visual, iso-ir-138",
     "ISO-8859-8", [], ""),
    ("iso-8859-9", "Turkish (ISO-8859-9)", "28599", "iso-8859-9, latin5, iso_8859-9, l5, iso-ir-148",
     "ISO-8859-9", [], ""),
    ("iso-8859-10", "Nordic (ISO-8859-10)", "28600", "iso-8859-10, latin6, iso_8859-10, l6, iso-ir-157",
     "ISO-8859-10", [], ""),
    ("iso-8859-13", "Baltic (ISO-8859-13)", "28603", "iso-8859-13, iso_8859-13", "ISO-8859-13", [], ""),
    ("iso-8859-14", "Celtic (ISO-8859-14)", "28604", "iso-8859-14, iso_8859-14", "ISO-8859-14", [], ""),
    ("iso-8859-16", "South-Eastern European (ISO-8859-16)", "28606", "iso-8859-16, iso_8859-16",
     "ISO-8859-16", [], ""),
    ("norwegian", "Norwegian (ISO 646-NO)", None, "iso646-no, ns_4551-1", "NS_4551-1", [], ""),
    ("swedish", "Swedish (ISO 646-SE)", None, "iso646-se, sen_850200_b", "SEN_850200_B", [], ""),
]


# The converters of glibc iconv whose alias names a charset also answers to: real mail
# names its charsets by them ("sjis", "euc-cn", "ks_c_5601-1987" ...). The aliases are
# read from glibc's gconv-modules files when the files are written.
GLIBC_MODULES = {
    "cp932": ["SJIS", "CP932"],
    "cp936": ["GBK", "EUC-CN"],
    "cp950": ["BIG5", "BIG5HKSCS"],
    "cp949": ["UHC", "EUC-KR"],
    "euc-jp": ["EUC-JP", "EUC-JP-MS"],
    "gb18030": ["GB18030"],
    "cp874": ["IBM874", "TIS-620", "ISO-8859-11"],
    "koi8": ["KOI8-R"],
}

# Names of the IANA character-sets registry that glibc does not list, and names that
# mail programs write for a charset although neither registry has them.
EXTRA_ALIASES = {
    "cp932": ["csWindows31J"],
    "cp936": ["csGBK", "eucgb2312_cn"],
    "cp950": ["csBig5", "csBig5HKSCS", "big5_tw"],
    "cp949": ["csEUCKR"],
    "euc-jp": ["Extended_UNIX_Code_Packed_Format_for_Japanese"],
    "gb18030": ["csGB18030"],
    "cp874": ["cswindows874", "csTIS620"],
    "koi8-u": ["csKOI8U"],
    "iso-8859-13": ["csISO885913"],
    "iso-8859-14": ["csISO885914"],
    "iso-8859-15": ["csISO885915"],
    "iso-8859-16": ["csISO885916"],
    "cp1250": ["cswindows1250"], "cp1251": ["cswindows1251"], "cp1252": ["cswindows1252"],
    "cp1253": ["cswindows1253"], "cp1254": ["cswindows1254"], "cp1255": ["cswindows1255"],
    "cp1256": ["cswindows1256"], "cp1257": ["cswindows1257"], "cp1258": ["cswindows1258"],
}

GCONV_DIR = "/usr/lib/x86_64-linux-gnu/gconv"


def glibc_aliases():
    """alias name -> module name, from gconv-modules and gconv-modules.d/*.conf."""
    files = [os.path.join(GCONV_DIR, "gconv-modules")]
    conf = os.path.join(GCONV_DIR, "gconv-modules.d")
    if os.path.isdir(conf):
        files += [os.path.join(conf, f) for f in sorted(os.listdir(conf)) if f.endswith(".conf")]
    aliases = {}
    for path in files:
        if not os.path.exists(path):
            continue
        for line in open(path, encoding="ascii", errors="replace"):
            fields = line.split()
            if len(fields) >= 3 and fields[0] == "alias":
                aliases[fields[1].rstrip("/")] = fields[2].rstrip("/")
    return aliases


def alias_list(row, aliases):
    """The charset row's MIME names, then the glibc and registry names it lacks."""
    name, _, _, charset, iconv_name, _, _ = row
    names = [n.strip() for n in charset.split(",") if n.strip()]
    modules = GLIBC_MODULES.get(name, [iconv_name] if iconv_name else [])
    extra = list(modules)
    for alias, module in sorted(aliases.items()):
        # Vendor registry numbers name no charset a message would write.
        if module in modules and not alias.startswith("OSF"):
            extra.append(alias)
    extra += EXTRA_ALIASES.get(name, [])
    seen = {n.lower() for n in names}
    for alias in extra:
        if alias.lower() not in seen and not alias.isdigit():
            seen.add(alias.lower())
            names.append(alias.lower())
    return ", ".join(names)


def byte_table(iconv_name):
    table = []
    for b in range(256):
        r = subprocess.run(["iconv", "-f", iconv_name, "-t", "UTF-16LE"], input=bytes([b]),
                           capture_output=True)
        if r.returncode != 0 or len(r.stdout) != 2:
            continue
        table.append((b, int.from_bytes(r.stdout, "little")))
    return table


def write(folder, row, aliases):
    name, description, codepage, charset, iconv_name, outbound, inbound = row
    charset = alias_list(row, aliases)
    lines = ["# Generated by tools/codfiles/gen_codfiles.py from glibc iconv; do not edit.",
             "Version: 1", "Name: " + name, "Description: " + description]
    if codepage:
        lines.append("Codepage: " + codepage)
    lines.append("Charset: " + charset)
    for entry in outbound:
        lines.append("Outbound-Charsets: " + entry)
    if codepage and not inbound:
        # A charset read only in messages still shows its own text.
        inbound = "ascii, %s, UTF8, UTF7" % name
    if inbound:
        lines.append("Inbound-Charsets: " + inbound)
    lines.append("")
    if iconv_name:
        for b, u in byte_table(iconv_name):
            lines.append("0x%02X 0x%04X" % (b, u))
    with open(os.path.join(folder, name + ".cod"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "resources/shared"
    aliases = glibc_aliases()
    for row in CHARSETS:
        write(folder, row, aliases)


if __name__ == "__main__":
    main()
