// The small vocabularies of MIME handling: transfer encodings, the formats in which
// attachments are posted, content dispositions, MIME type names, and the size
// arithmetic of those formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class MsgFields;

namespace EncodingMgr {

// Transfer encodings: 0 7bit, 1 8bit, 2 quoted-printable, 3 base64, 4 uuencode, 5
// uuencode named in the header, 6 raw, 7 text stored as composed, 8 yEnc.
using CTE = int32_t;
// Attachment formats: 0 MIME, 1 uuencode, 2 yEnc.
using MSGFMT = int32_t;
// Content dispositions: 0 attachment, 1 inline, 2 none chosen.
using DISPOSITION = int32_t;

// The name a Content-Transfer-Encoding field carries; empty for 6, 7 and unknown values.
std::string CteName(CTE cte);
// The first row whose name matches without regard to case; 1 (8bit) for others.
CTE ParseCte(std::string_view name);
// "attachment" 0, anything else (also "inline") 1.
DISPOSITION ParseDisposition(std::string_view name);
bool IsInlineBinary(CTE cte);

// Estimates in whole bytes (integer arithmetic, multiplication first).
int64_t DecodedSize(int64_t n, CTE cte);
int BytesPerLine(MSGFMT format);
int EncodedLineLength(MSGFMT format);
int64_t EncodedSize(int64_t n, MSGFMT format);
// The estimated line count of n encoded bytes as a UI text.
std::string FormatLineCount(int64_t n, MSGFMT format);
bool IsNonMimeFormat(MSGFMT format);
CTE CteForFormat(MSGFMT format);
CTE CteForFormatOr(MSGFMT format, CTE cte);

// "text" 0, "application" 1, "image" 2, "audio" 3, "video" 4, "message" 5,
// "multipart" 6, else 7 (the part before '/').
int MimeMainTypeIndex(std::string_view type);
// "mixed" 0 … "single" 7 after the first '/'; 8 without '/' or for others.
int MultipartSubtypeIndex(std::string_view type);
bool IsTextType(std::string_view type);
std::string GetSubtype(std::string_view type);
bool IsOctetStream(std::string_view type);
// A message/partial fragment: its part index (number − 1), whether it is the last
// (a total equal to its number) and its id. False, with nothing set, otherwise.
bool IsMessagePartial(const MsgFields& fields, int* partIndex, bool* isLast = nullptr,
                      std::string* id = nullptr);

} // namespace EncodingMgr
