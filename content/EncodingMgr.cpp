/*
 * Maps the names of transfer encodings, dispositions and MIME types to small integer codes, and
 * estimates sizes and line counts for the attachment formats. A CTE is a row index of kCteRows; a
 * MSGFMT is 0 for MIME, 1 for uuencode, 2 for yEnc, and CteForFormat leads from the second to the
 * first. The type look-ups compare bare names, so parameters must be stripped first, as
 * IsMessagePartial does with HeaderParams.
 */
#include "content/EncodingMgr.h"

#include "base/Format.h"
#include "base/StringUtil.h"
#include "content/HeaderParams.h"
#include "content/MsgFields.h"

#include <cstdlib>

namespace encodingmgr {

// The name put out for a code and the name recognised for it differ in some rows, so each row
// keeps both.
struct CteRow {
    const char* written;
    const char* read;
};
// Rows 4, 6 and 7 are read from "-", which no field carries: they stand in the
// table so that the first matching row is the value.
constexpr CteRow kCteRows[] = {
    {"7bit", "7bit"},   {"8bit", "8bit"},       {"quoted-printable", "quoted-printable"},
    {"base64", "base64"}, {"uuencoded", "-"},   {"uuencoded", "x-uuencode"},
    {"", "-"},          {"", "-"},              {"yEnc", "yenc"},
};

// Callers pass the count as the fallback, so an unknown word gives the index just past the last
// name.
int IndexOf(std::string_view word, const char* const* names, int count, int otherwise)
{
    for (int i = 0; i < count; ++i)
        if (EqualsAsciiNoCase(word, names[i]))
            return i;
    return otherwise;
}

} // namespace encodingmgr

namespace EncodingMgr {

std::string CteName(CTE cte)
{
    return cte >= 0 && cte < 9 ? encodingmgr::kCteRows[cte].written : "";
}

CTE ParseCte(std::string_view name)
{
    for (int i = 0; i < 9; ++i)
        if (EqualsAsciiNoCase(name, encodingmgr::kCteRows[i].read))
            return i;
    // Mail programs name uuencoded parts in several ways; reading them as 8bit would
    // store the attachment undecoded.
    for (const char* alias : {"x-uue", "uue", "uuencode"})
        if (EqualsAsciiNoCase(name, alias))
            return 5;
    // Unknown and empty names count as 8bit.
    return 1;
}

DISPOSITION ParseDisposition(std::string_view name)
{
    // Only 0 or 1 comes from a field; the value 2, default, exists just as a choice in the
    // controls.
    return EqualsAsciiNoCase(name, "attachment") ? 0 : 1;
}

bool IsInlineBinary(CTE cte) { return cte == 4 || cte == 8; }

// Estimates from full lines: 63 uuencoded characters (length byte, 60 data, CR LF) carry 45 bytes,
// and 78 of base64 carry 57, so 780 give 570. Multiplying before dividing keeps the precision. For
// yEnc the escapes and line ends are ignored.
int64_t DecodedSize(int64_t n, CTE cte)
{
    switch (cte) {
    case 0:
    case 1:
    case 2:
    case 8:
        return n;
    case 4:
    case 5:
        return n * 45 / 63;
    default:
        return n * 57 / 78;
    }
}

int BytesPerLine(MSGFMT format) { return format == 1 ? 45 : format == 2 ? 128 : 57; }

int EncodedLineLength(MSGFMT format) { return format == 1 ? 63 : format == 2 ? 130 : 78; }

int64_t EncodedSize(int64_t n, MSGFMT format)
{
    // Rounds down, so a partial last line adds no line overhead: 100 bytes in MIME give 133 + 2 =
    // 135.
    const int64_t lines = n / BytesPerLine(format);
    if (format == 1)
        return n * 4 / 3 + lines + 2 * lines;  // the length byte and CR LF of each line
    if (format == 2)
        return n + 2 * lines;
    return n * 4 / 3 + 2 * lines;
}

std::string FormatLineCount(int64_t n, MSGFMT format)
{
    if (format == 1)
        return FormatMsg(10694, int(n / 63));
    // yEnc length depends on how many bytes are escaped, so two counts are given: 258 is a line of
    // 128 bytes all escaped plus CR LF, 130 one with none. An encoded size of 2580 gives 10 and
    // 19.
    if (format == 2)
        return FormatMsg(10695, int(n / 258), int(n / 130));
    return FormatMsg(10694, int(n / 78));
}

bool IsNonMimeFormat(MSGFMT format) { return format == 1 || format == 2; }

CTE CteForFormat(MSGFMT format) { return CteForFormatOr(format, 3); }

// MIME alone leaves the encoding open, so the caller's value passes through.
CTE CteForFormatOr(MSGFMT format, CTE cte) { return format == 1 ? 4 : format == 2 ? 8 : cte; }

int MimeMainTypeIndex(std::string_view type)
{
    static const char* const kMain[] = {"text", "application", "image", "audio", "video", "message", "multipart"};
    // Without a slash the whole string is compared, so a plain "text" also gives 0.
    return encodingmgr::IndexOf(type.substr(0, type.find('/')), kMain, 7, 7);
}

int MultipartSubtypeIndex(std::string_view type)
{
    static const char* const kSub[] = {"mixed",  "parallel", "alternative", "related",
                                       "digest", "partial",  "appledouble", "single"};
    const size_t slash = type.find('/');
    if (slash == std::string_view::npos)
        return 8;
    // The main type is not checked here, which lets IsMessagePartial use the "partial" row for a
    // message type.
    return encodingmgr::IndexOf(type.substr(slash + 1), kSub, 8, 8);
}

bool IsTextType(std::string_view type) { return MimeMainTypeIndex(type) == 0; }

std::string GetSubtype(std::string_view type)
{
    const size_t slash = type.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(type.substr(slash + 1));
}

bool IsOctetStream(std::string_view type) { return EqualsAsciiNoCase(type, "application/octet-stream"); }

bool IsMessagePartial(const MsgFields& fields, int* partIndex, bool* isLast, std::string* id)
{
    std::string value;
    if (!fields.LookupByName("Content-Type", value))
        return false;
    const HeaderParams params(value);
    const std::string& type = params.GetValue();
    // Both fives are table positions: "message" among the main types and "partial" among the
    // subtypes.
    if (MimeMainTypeIndex(type) != 5 || MultipartSubtypeIndex(type) != 5)
        return false;
    const std::string number = params.Get("number");
    // Part numbers start at 1 in the field and at 0 here; a number that does not parse gives -1.
    if (partIndex)
        *partIndex = std::atoi(number.c_str()) - 1;
    // Without a "total" parameter the part is not taken as the last; with number=3 and total=3 it
    // is.
    if (isLast)
        *isLast = params.Has("total") && std::atoi(params.Get("total").c_str()) == std::atoi(number.c_str());
    if (id)
        *id = params.Get("id");
    return true;
}

} // namespace EncodingMgr
