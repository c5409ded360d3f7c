// The spelling languages the program offers: the installed Hunspell dictionaries
// (/usr/share/hunspell/<name>.dic) that have a three-letter language code here. The
// message locales keep these codes ("enu" is en_US); spelling opens the dictionary of
// a locale's code through the same table.
#pragma once

#include <string>
#include <utility>
#include <vector>

// "enu" for "en_US"; empty for a dictionary the program does not offer.
std::string SpellCodeForDictionary(const std::string& dictionary);
// "en_US" for "enu"; empty for an unknown code.
std::string DictionaryForSpellCode(const std::string& code);
// (display name, code) of every offered dictionary in the folder, in name order.
std::vector<std::pair<std::string, std::string>> InstalledSpellLanguages(const std::string& folder =
                                                                             "/usr/share/hunspell");
