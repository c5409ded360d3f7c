#include "display/html/FHtmlWindow.h"

#include "display/text/UrlScan.h"
#include "ui/WxText.h"

#include <wx/log.h>

namespace fhtmlwin {

constexpr int kBaseSizes[7] = {7, 8, 10, 12, 16, 22, 30};

// The parser keeps its font sizes in points; a proportional font without a size
// counts as 10 points, which gives the base values.
int ScaleHalfAway(int base, int tenths)
{
    const long long product = (long long)base * tenths;
    return int(product >= 0 ? (product + 50) / 100 : -((-product + 50) / 100));
}

} // namespace fhtmlwin

FHtmlWindow::FHtmlWindow() : m_idle(std::make_unique<IdleFunctorPtr<FHtmlWindow>>(this, &FHtmlWindow::OnIdleWork)) {}

// The idle functor goes first, so that no idle pass reaches a half-destroyed window.
FHtmlWindow::~FHtmlWindow() { m_idle.reset(); }

bool FHtmlWindow::OnIdleWork()
{
    // The toolkit's idle pass only reaches windows of its own top-level windows; the
    // hover handling that sets the link cursor runs here on every pass of the
    // program's idle work too.
    if (GetHandle())
        OnInternalIdle();
    return false;
}

std::array<int, 7> FHtmlWindow::ComputeFontSizes(int tenths, int fontMode)
{
    if (tenths <= 0)
        tenths = 100;
    std::array<int, 7> sizes{};
    for (int i = 0; i < 7; ++i)
        sizes[i] = fhtmlwin::ScaleHalfAway(fhtmlwin::kBaseSizes[i], tenths);
    if (fontMode == kFontModeSmallFonts)
        sizes[1] = fhtmlwin::ScaleHalfAway(fhtmlwin::kBaseSizes[2], tenths);
    return sizes;
}

void FHtmlWindow::ApplyFonts()
{
    m_sizes = ComputeFontSizes(m_proportional.size, m_fontMode);
    int sizes[7];
    std::copy(m_sizes.begin(), m_sizes.end(), sizes);
    SetFonts(AnsiToWx(m_proportional.face), AnsiToWx(m_fixed.face), sizes);
    m_fontsApplied = true;
}

void FHtmlWindow::SetPageWithLocale(const wxString& text, uint32_t localeId, int fontMode)
{
    m_locale = localeId;
    const FontSpec proportional = GetLocaleFont(FK_Variable, localeId, 0);
    const FontSpec fixed = GetLocaleFont(FK_Fixed, localeId, 0);
    // A message page's own faults (a picture that is not ready yet, an unknown
    // picture format) are no business of the log windows.
    wxLogNull quiet;
    if (!m_fontsApplied || fontMode != m_fontMode || proportional != m_proportional || fixed != m_fixed) {
        m_fontMode = fontMode;
        m_proportional = proportional;
        m_fixed = fixed;
        // The old page must not be laid out again with the new fonts.
        SetPage(wxString());
        ApplyFonts();
    }
    // The page arrives already converted from its charset (the toolkit has no hook
    // for the entity parser's converter), so the text is set as it stands.
    SetPage(text);
}

void FHtmlWindow::RefreshFonts()
{
    if (!m_locale)
        return;
    const FontSpec proportional = GetLocaleFont(FK_Variable, *m_locale, 0);
    const FontSpec fixed = GetLocaleFont(FK_Fixed, *m_locale, 0);
    if (m_fontsApplied && proportional == m_proportional && fixed == m_fixed)
        return;
    m_proportional = proportional;
    m_fixed = fixed;
    ApplyFonts();
}

void FHtmlWindow::OnLinkClicked(const wxHtmlLinkInfo& link)
{
    if (const wxMouseEvent* event = link.GetEvent()) {
        if (!event->LeftUp() && !event->LeftDClick())
            return;
    }
    const wxString href = link.GetHref();
    if (href.StartsWith("#")) {
        // A link to an anchor the page does not have (common in mail) is ignored
        // instead of raising the toolkit's warning.
        const wxString anchor = href.Mid(1);
        const wxHtmlContainerCell* root = GetInternalRepresentation();
        if (root && root->Find(wxHTML_COND_ISANCHOR, &anchor))
            LoadPage(href);
        return;
    }
    HandUrlToManager(this, WxToAnsi(href), false, URLACTION_OPEN);
}
