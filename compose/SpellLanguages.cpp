/*
 * Translates between Hunspell dictionary names and three-letter codes, and lists the known
 * dictionaries that a folder holds. All three functions scan the one constant table, so a new
 * language needs just one new row there. The two translations look at the table alone and also
 * answer for a dictionary that is not installed. A static registrar hands the listing to
 * SetSpellLanguageList during static initialisation.
 */
#include "compose/SpellLanguages.h"

#include "base/DirWalk.h"
#include "content/FontMgr.h"

namespace spelllanguages {

// Codes must be lower case and exactly three letters: DictionaryForSpellCode folds its argument
// but not the table.
struct Language {
    const char* dictionary;
    const char* code;
    const char* name;
};

// The languages the program offers, by dictionary name.
constexpr Language kLanguages[] = {
    {"en_US", "enu", "English (US)"},       {"en_GB", "eng", "English (UK)"},
    {"en_AU", "ena", "English (Australia)"}, {"en_CA", "enc", "English (Canada)"},
    {"en_NZ", "enz", "English (New Zealand)"}, {"en_ZA", "ens", "English (South Africa)"},
    {"de_DE", "deu", "German"},             {"de_AT", "dea", "German (Austria)"},
    {"de_CH", "des", "German (Switzerland)"}, {"fr_FR", "fra", "French"},
    {"fr_CA", "frc", "French (Canada)"},    {"fr_BE", "frb", "French (Belgium)"},
    {"fr_CH", "frs", "French (Switzerland)"}, {"es_ES", "esn", "Spanish"},
    {"es_MX", "esm", "Spanish (Mexico)"},   {"it_IT", "ita", "Italian"},
    {"nl_NL", "nld", "Dutch"},              {"nl_BE", "nlb", "Dutch (Belgium)"},
    {"pt_PT", "ptg", "Portuguese"},         {"pt_BR", "ptb", "Portuguese (Brazil)"},
    {"sv_SE", "sve", "Swedish"},            {"da_DK", "dan", "Danish"},
    {"nb_NO", "nor", "Norwegian (Bokmal)"}, {"nn_NO", "non", "Norwegian (Nynorsk)"},
    {"fi_FI", "fin", "Finnish"},            {"pl_PL", "plk", "Polish"},
    {"cs_CZ", "csy", "Czech"},              {"sk_SK", "sky", "Slovak"},
    {"hu_HU", "hun", "Hungarian"},          {"ru_RU", "rus", "Russian"},
    {"uk_UA", "ukr", "Ukrainian"},          {"el_GR", "ell", "Greek"},
    {"tr_TR", "trk", "Turkish"},            {"hr_HR", "hrv", "Croatian"},
    {"sl_SI", "slv", "Slovenian"},          {"ca_ES", "cat", "Catalan"},
};

// The program's start-up finds the dictionaries through this.
struct Registrar {
    Registrar()
    {
        // The lambda supplies the default folder, since a default argument is no part of a
        // function's type. The folder is read when the callback runs, not here.
        SetSpellLanguageList([] { return InstalledSpellLanguages(); });
    }
};
Registrar g_registrar;

} // namespace spelllanguages

std::string SpellCodeForDictionary(const std::string& dictionary)
{
    // The match is exact, case included: "en_US" gives "enu", but "en_us" gives an empty string.
    for (const auto& l : spelllanguages::kLanguages)
        if (dictionary == l.dictionary)
            return l.code;
    return std::string();
}

std::string DictionaryForSpellCode(const std::string& code)
{
    // Setting bit 0x20 turns an ASCII capital into its small letter ('E' 0x45 becomes 'e' 0x65),
    // so "ENU" finds "en_US" as well. The size test comes first and keeps the three indexes in
    // range.
    for (const auto& l : spelllanguages::kLanguages)
        if (code.size() == 3 && (code[0] | 0x20) == l.code[0] && (code[1] | 0x20) == l.code[1] &&
            (code[2] | 0x20) == l.code[2])
            return l.dictionary;
    return std::string();
}

std::vector<std::pair<std::string, std::string>> InstalledSpellLanguages(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> out;
    DirEnumerator files(folder, true, false, ".dic");
    for (std::string file = files.Next(); !file.empty(); file = files.Next()) {
        // Cuts the four characters of ".dic", so "de_DE.dic" becomes "de_DE". This relies on the
        // enumerator's suffix filter: a shorter name would make the subtraction wrap.
        std::string name = file.substr(0, file.size() - 4);
        // A dictionary without a row in the table is left out, because it has no code to store.
        for (const auto& l : spelllanguages::kLanguages)
            if (name == l.dictionary)
                out.emplace_back(l.name, l.code);
    }
    return out;
}
