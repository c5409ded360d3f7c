// Subjects of multi-part posts: the part counter ("(03/12)", "[3 of 12]"), the
// subject key that stands for every part of a post (the part number replaced by "*"),
// and the subject hash kept in every index record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ArticleRec;

struct PartCounter {
    int32_t partIndex = 0;     // the part number less one
    int32_t total = 0;
    int32_t numberOffset = 0;  // where the part number's first digit stands
    int32_t numberLength = 0;  // its digits
};

// The counter of a subject that names a file (or yEnc), when it has one that may
// count; [Attachment] RequireFilenameWithTag decides whether the file name is needed.
bool ParsePartCounter(std::string_view subject, bool allowPartZero, bool allowSinglePart, PartCounter& out);
// Whether text[begin, end) names a file (a point with one to four letters or digits
// after it and a letter or digit before it) or holds the word yEnc.
bool HasFileNameTag(std::string_view text, size_t begin, size_t end);
std::string MakeSubjectKey(std::string_view subject, int32_t numberOffset, int32_t numberLength);
// The text with its runs of blanks (space, tab, CR, LF) made one space and trimmed:
// the text itself when it has nothing to collapse, else built in the buffer.
std::string_view CollapseSubject(std::string_view text, std::string& buffer);
// HashStringPrime of the text with its blanks collapsed and trimmed.
uint32_t CollapseAndHashSubject(std::string_view text);
void CutTrailingBlanks(std::string& text);
// Cuts the subject's trailing blanks, sets the record's reply-subject flag and its
// subject hash (of the key for the first part of a post, else of the subject without
// its reply prefixes). With a counter asked for, fills it and the key and returns
// true when the subject has one. With a Message-ID given, sets the record's
// Message-ID hash of it too (hashed beside the subject).
bool ComputeSubjectKey(std::string& subject, ArticleRec& record, PartCounter* counter = nullptr,
                       size_t* prefixLength = nullptr, std::string* key = nullptr,
                       const std::string_view* msgId = nullptr);
// The counter and key of a row's subject (trailing blanks cut, reply prefixes kept),
// for finding the parts of one post among rows; a part number 0 and a single part may
// be allowed. The outputs are set only on true.
bool ExtractSubjectKey(const std::string& subject, bool allowPartZero, bool allowSinglePart, int32_t& partIndex,
                       int32_t& total, std::string& key);
