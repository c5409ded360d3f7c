// One e-mail address out of a text typed or pasted by the user, the test whether a
// text is a plain address or an address list, and the split of a one-line mail
// server text. They rest on the address-list parser and fall back to a scan around
// the first '@' when the text does not parse.
#pragma once

#include <cstdint>
#include <string>

// A character that may stand in an address word when scanning outward from '@':
// not a control code below 27, no byte from 128 on, none of ()<>,;:\"[] and blank.
bool IsAddressWordChar(char c);

// The word around the first '@' of the text; empty (outputs untouched) when there is
// none. The display name output is set only when the text holds a '<' after its
// first character (the trimmed text before the first '<').
std::string FindAddressInText(const std::string& text, std::string* displayName = nullptr,
                              std::string* localPart = nullptr, std::string* domain = nullptr);

// The bare address (local part, '@', domain) of the text. A text that parses as no
// address falls back to FindAddressInText; a single word without '@' (a host name)
// gives an empty address with the word as domain.
std::string ExtractAddress(const std::string& text, std::string* displayName = nullptr,
                           std::string* localPart = nullptr, std::string* domain = nullptr,
                           std::string* route = nullptr);

// A domain alone ("example.com"): no local part, no display name, a domain. Such an
// entry stands for every address of that domain.
bool IsDomainAddress(const std::string& text);
// A local part and a domain and no display name.
bool IsValidEmailAddress(const std::string& text);
// The text parses as an address list whose last address has a local part.
bool IsAddressList(const std::string& text);

// "server[:port]:second[:APOP]" (it may end with a carriage return). False when the
// text has no ':'; otherwise the first field, the port (110 unless a non-zero number
// follows the first ':' and another ':' comes after it) and the second field. The
// APOP flag is set (never cleared) when the text after the last ':' begins with
// "apop" in any case.
bool ParseServerSpec(const std::string& text, std::string* first = nullptr, std::string* second = nullptr,
                     uint32_t* port = nullptr, bool* apop = nullptr);
