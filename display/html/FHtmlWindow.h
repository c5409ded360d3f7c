// The program's HTML window and its tab stops.
//
// FHtmlWindow takes its fonts from a message locale, sends followed links to the URL
// manager and keeps the link cursor working from the program's idle work. The HTML
// message viewer derives from it.
//
// The module "wxHTML_ModulePelboHtml" gives every HTML parser of the program the tags
// that only the program's own pages carry: <t> (a tab stop, here) and the section
// tags of display/html/HtmlSectionTags.h.
#pragma once

#include "content/FontMgr.h"
#include "ui/Idle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>

class FHtmlWindow : public wxHtmlWindow {
public:
    static constexpr int kFontModeNormal = 0;
    // Lifts HTML font size 2 to the normal text size (mail programs that write their
    // text in tiny fonts).
    static constexpr int kFontModeSmallFonts = 1;

    // Default construction: the caller creates the window (wxHtmlWindow::Create).
    FHtmlWindow();
    ~FHtmlWindow() override;

    // Sets the page with the fonts of the message locale (its id; 0 is the default
    // locale). When the font mode or either font differs from the ones applied, an
    // empty page is set first and the new fonts applied; otherwise the fonts stay.
    void SetPageWithLocale(const wxString& text, uint32_t localeId, int fontMode);
    // Re-reads the two fonts of the current locale and applies them when either
    // changed (after the settings changed).
    void RefreshFonts();
    // Only a left release or a left double click counts among mouse events; a link
    // without a mouse event (the keyboard) counts. "#name" scrolls to that anchor of
    // the page; any other address goes to the URL manager.
    void OnLinkClicked(const wxHtmlLinkInfo& link) override;

    std::optional<uint32_t> GetPageLocale() const { return m_locale; }
    int GetFontMode() const { return m_fontMode; }
    // The point sizes of HTML font sizes 1 to 7 last applied (zeros before the first).
    const std::array<int, 7>& GetFontSizes() const { return m_sizes; }

    // The seven point sizes for a proportional font of `tenths` tenths of a point:
    // 7, 8, 10, 12, 16, 22, 30 scaled by tenths / 100, halves away from zero; mode 1
    // takes size 2 from the third base value.
    static std::array<int, 7> ComputeFontSizes(int tenths, int fontMode);

private:
    bool OnIdleWork();
    void ApplyFonts();

    std::unique_ptr<IdleFunctorPtr<FHtmlWindow>> m_idle;
    std::optional<uint32_t> m_locale;
    int m_fontMode = kFontModeNormal;
    FontSpec m_proportional;
    FontSpec m_fixed;
    bool m_fontsApplied = false;
    std::array<int, 7> m_sizes{};
};

// The tab stops of the page being laid out. The page formatter sets the width in
// characters for each new page, which drops the width in pixels worked out for the
// page before; the first <t> of a page works it out from the parser's font.
void SetHtmlTabWidth(int characters);
int GetHtmlTabWidth();
// -1 until the first tab cell of the page.
int GetHtmlTabPixels();

// A tab stop: as wide as the distance from its position to the next multiple of the
// tab width (a whole tab width on a multiple, nothing for a width of 0). Draws no
// glyph; copies as a tab character.
class TabCell : public wxHtmlWordCell {
public:
    TabCell(const wxDC& dc, int tabPixels);
    void SetPos(int x, int y) override;
    void Draw(wxDC& dc, int x, int y, int view_y1, int view_y2, wxHtmlRenderingInfo& info) override;
    wxString ConvertToText(wxHtmlSelection* sel) const override;
    int GetTabPixels() const { return m_tabPixels; }

private:
    int m_tabPixels;
};
