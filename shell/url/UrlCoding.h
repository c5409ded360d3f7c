// The text codings of URLs: decoding the values of a URL's query, and the two
// encodings the program writes (an address made into a mailto: URL, a text put into a
// URL's query).
#pragma once

#include <string>
#include <string_view>

// With raw the text unchanged. Otherwise a literal CR becomes a blank (a LF right after
// it is dropped), a literal LF a blank, and '%' with the two characters after it the
// byte (first * 16) | second, where a character that is no hex digit counts 63; a '%'
// at the very end stays, a '%' with one character left gives that character * 16.
// '+' is left alone: the query of a mailto: URL is no form submission.
std::string UrlDecode(std::string_view text, bool raw = false);

// The characters blank ? = & < > % as '%' and two upper-case hex digits: what an
// address needs to stand in a mailto: URL.
std::string MailtoEncode(std::string_view text);

// Control bytes, DEL, bytes from 128 and the characters that delimit or quote parts of
// a URL as '%' and two upper-case hex digits.
std::string UrlEncode(std::string_view text);
