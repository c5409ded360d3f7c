/*
 * Shortens a text to a given width by one of several modes, with all widths taken from a
 * TextMeasure. Fit returns a text that fits, or that cannot be measured, unchanged. Otherwise
 * Path, Words and End cut it at character boundaries, within the width that the ellipsis leaves,
 * while DottedName first tries initials within the full width. Some leading characters are kept
 * however narrow the width is, so the result can still be too wide.
 */
#include "base/TextFit.h"

#include "base/Regexp.h"
#include "platform/CodePage.h"

#include <vector>

namespace textfit {

const char* const kEllipsis = "...";
// A name of at least two components of letters, digits, '_', '+' and '-' joined by
// dots, between the start or a blank or tab and the end or a blank or tab.
const char* const kDottedName = "(^|[ \t])([a-zA-Z0-9_\\+\\-]+(\\.[a-zA-Z0-9_\\+\\-]+)+)($|[ \t])";

class Fitter {
public:
    Fitter(TextMeasure& measure, int maxWidth) : m_measure(measure), m_maxWidth(maxWidth) {}

    int Width(std::string_view text)
    {
        int width = 0;
        return m_measure.Measure(text, width) ? width : 0;
    }
    // A failed measurement counts as not fitting, whereas Width gives 0 for it.
    bool Fits(std::string_view text, int maxWidth)
    {
        int width = 0;
        return m_measure.Measure(text, width) && width <= maxWidth;
    }

    // The byte offsets where the text's characters start, and its end: a cut is made
    // only there, never inside a multi-byte character.
    static std::vector<size_t> Boundaries(std::string_view text)
    {
        std::vector<size_t> cuts;
        cuts.reserve(text.size() + 1);
        for (size_t at = 0; at < text.size(); at += platform::AnsiCharSize(text.data() + at, text.size() - at))
            cuts.push_back(at);
        // Even an empty text has this one entry, so cuts.size() - 1 is a valid index.
        cuts.push_back(text.size());
        return cuts;
    }

    std::string Path(const std::string& text, int maxWidth)
    {
        std::string_view source = text;
        std::string tail;
        size_t slash = text.find_last_of("/\\");
        if (slash != std::string::npos) {
            int tailWidth = Width(std::string_view(text).substr(slash));
            // The last component is kept whole, with its slash, only when the first three bytes of
            // the text still fit beside it. Otherwise the text is cut at its end like any other.
            if (Fits(std::string_view(text).substr(0, 3), maxWidth - tailWidth)) {
                tail = text.substr(slash);
                maxWidth -= tailWidth;
                source = std::string_view(text).substr(0, slash > 0 ? slash - 1 : 0);
            }
        }
        const std::vector<size_t> cuts = Boundaries(source);
        size_t index = cuts.size() >= 2 ? cuts.size() - 2 : 0;
        while (index > 3 && !Fits(source.substr(0, cuts[index]), maxWidth))
            --index;
        return std::string(source.substr(0, cuts[index])) + kEllipsis + tail;
    }

    std::string Words(const std::string& text, int maxWidth)
    {
        size_t position = text.size();
        const std::vector<size_t> cuts = Boundaries(text);
        const size_t threeCharacters = cuts[std::min<size_t>(3, cuts.size() - 1)];
        for (;;) {
            // Steps back from blank to blank: "one two three" is tried as "one two" and then cut
            // to "one". With no blank at offset 3 or later, the first three characters are kept.
            size_t blank = position > 3 ? text.find_last_of(" \t", position - 1) : std::string::npos;
            position = blank != std::string::npos && blank >= 3 ? blank : threeCharacters;
            if (position <= threeCharacters || Fits(std::string_view(text).substr(0, position), maxWidth))
                break;
        }
        return text.substr(0, position) + kEllipsis;
    }

    std::string End(const std::string& text, int maxWidth)
    {
        // By characters: three at least, then as many as fit.
        const std::vector<size_t> cuts = Boundaries(text);
        const size_t last = cuts.size() - 1;
        size_t best = std::min<size_t>(3, last);
        size_t low = 3, high = last;
        // A binary search, which relies on longer beginnings being no narrower. With ten
        // characters it tries 6, then 8 or 4. As low starts at 3, high cannot wrap below zero; a
        // text under three characters skips the loop and is kept whole.
        while (low <= high) {
            size_t middle = (low + high) / 2;
            if (Fits(std::string_view(text).substr(0, cuts[middle]), maxWidth)) {
                best = middle;
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        return text.substr(0, cuts[best]) + kEllipsis;
    }

    std::string DottedName(const std::string& text)
    {
        Regexp pattern(kDottedName);
        if (!pattern.Match(text.c_str()))
            return Fit(text, FIT_End);
        std::string prefix = text.substr(0, size_t(pattern.MatchStart(2)));
        std::string suffix = text.substr(size_t(pattern.MatchEnd(2)));
        std::vector<std::string> parts;
        std::string name = text.substr(size_t(pattern.MatchStart(2)), size_t(pattern.MatchLength(2)));
        for (size_t start = 0;;) {
            size_t dot = name.find('.', start);
            // For the last component dot is npos, and substr cuts the huge count down to the end
            // of the name.
            parts.push_back(name.substr(start, dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        std::string initials;
        // One more component becomes its initial each time, the last one never:
        // "alt.binaries.sounds" is tried as "a.binaries.sounds" and then "a.b.sounds". The pattern
        // allows no empty component, so the first character exists.
        for (size_t k = 0; k + 1 < parts.size(); ++k) {
            initials += parts[k][0];
            std::string shortened = prefix;
            for (char initial : initials) {
                shortened += initial;
                shortened += '.';
            }
            for (size_t i = k + 1; i < parts.size(); ++i)
                shortened += parts[i] + (i + 1 < parts.size() ? "." : "");
            shortened += suffix;
            if (Fits(shortened, m_maxWidth))
                return shortened;
        }
        // The last try drops the dots between the initials, as in "ab.sounds". Passing FIT_End on
        // keeps Fit from coming back here.
        std::string joined = prefix + initials + "." + parts.back() + suffix;
        return Fits(joined, m_maxWidth) ? joined : Fit(joined, FIT_End);
    }

    std::string Fit(const std::string& text, int mode)
    {
        int width = 0;
        if (!m_measure.Measure(text, width) || width <= m_maxWidth)
            return text;
        if (mode == FIT_DottedName)
            return DottedName(text);
        // Can be negative when the ellipsis alone is too wide; the modes then fall back to their
        // few leading characters.
        int maxWidth = m_maxWidth - Width(kEllipsis);
        if (mode == FIT_Path)
            return Path(text, maxWidth);
        if (mode == FIT_Words)
            return Words(text, maxWidth);
        return End(text, maxWidth);
    }

private:
    TextMeasure& m_measure;
    int m_maxWidth;
};

} // namespace textfit

std::string FitText(TextMeasure& measure, int maxWidth, int mode, const std::string& text)
{
    return textfit::Fitter(measure, maxWidth).Fit(text, mode);
}
