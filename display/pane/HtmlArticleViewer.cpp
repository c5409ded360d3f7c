/*
 * Shows an HTML message in a wxWidgets HTML window and adds text search, attachment icons, link
 * commands and speed menus to it. For searching, the page's cells are flattened on demand into one
 * UTF-8 string with a map from byte ranges back to cells, and a hit in the string becomes a
 * visible selection through that map. Both are cached for the current page, so ResetText has to
 * drop them when the page changes. A right click records the icon or link under the pointer, runs
 * the menu while its commands can read that record, and then clears it. Keys, focus and wheel
 * clicks are offered to the hosting pane where there is one.
 */
#include "display/pane/HtmlArticleViewer.h"

#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/framework/Pane.h"
#include "display/article/AttachmentIconBox.h"
#include "display/text/UrlScan.h"
#include "display/view/ArticleViewHost.h"
#include "display/view/ArticleWinView.h"
#include "settings/Params.h"
#include "shell/frame/MainWin.h"
#include "shell/frame/NewsMDIChild.h"
#include "ui/CommandIds.h"
#include "ui/Menus.h"
#include "ui/WxText.h"
#include "ui/base/BusyCursor.h"

#include <algorithm>
#include <cctype>

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sstream.h>

namespace htmlviewer {

// A page for a message shown as plain text: nothing of an earlier message stays.
constexpr char kEmptyPage[] = "<html><body></body></html>";
// The pane shows its header as inactive when the viewer loses the focus.
constexpr int kFocusLostCommand = 20218;
constexpr size_t kFindTextLimit = 100;

std::string ToUtf8(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // The length is passed along so that a null character inside the text does not cut the result
    // short.
    return std::string(utf8.data(), utf8.length());
}

// Offsets of a match, case folded byte by byte (the page text is UTF-8: multibyte
// characters compare as they are).
size_t FindFolded(const std::string& haystack, const std::string& needle, size_t from)
{
    // An empty needle would match at once at any offset, so it counts as not found. An offset
    // equal to the size is allowed and simply finds nothing.
    if (needle.empty() || from > haystack.size())
        return std::string::npos;
    auto it = std::search(haystack.begin() + std::ptrdiff_t(from), haystack.end(), needle.begin(), needle.end(),
                          [](char a, char b) {
                              // The cast to unsigned char is required: tolower is undefined for
                              // negative values, which bytes above 127 have where char is signed.
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
    // The offset counts from the start of the haystack, not from the point where the search began:
    // "world" in "Hello World" gives 6 for a start of 0 as well as of 3.
    return it == haystack.end() ? std::string::npos : size_t(it - haystack.begin());
}

// The buffer of an owned stream, a base so that it is built before the stream.
struct OwnedText {
    explicit OwnedText(const std::string& text) { buffer.AppendText(text.data(), int32_t(text.size())); }
    TextBuf buffer;
};

// The input stream over a copy of the selected text.
class OwnedTextStream : private OwnedText, public ITextBufStream {
public:
    explicit OwnedTextStream(const std::string& text) : OwnedText(text), ITextBufStream(buffer) {}
};

HtmlArticleViewer::MenuRunner& MenuRunner()
{
    // One runner serves all viewers. It is created on first use and starts out empty, which
    // ShowSpeedMenu takes as the sign to pop the menu up itself.
    static HtmlArticleViewer::MenuRunner runner;
    return runner;
}

// The address of a word cell that carries a link; empty for any other cell.
wxString LinkOfWord(const wxHtmlCell* cell)
{
    // dynamic_cast gives null for a null cell too, so that case also ends in the empty address.
    if (!dynamic_cast<const wxHtmlWordCell*>(cell))
        return wxString();
    const wxHtmlLinkInfo* link = cell->GetLink();
    return link ? link->GetHref() : wxString();
}

} // namespace htmlviewer

// ---- the find dialog ------------------------------------------------------------------------

HtmlBodyFindDlg::HtmlBodyFindDlg(HtmlArticleViewer* viewer, const std::string& initialText)
    : FindDlg(Resources::GetString(kTitle), initialText, htmlviewer::kFindTextLimit), m_viewer(viewer)
{
}

// The dialog passes itself as the monitor, which lets FindFor ask after the search whether it was
// cancelled.
bool HtmlBodyFindDlg::DoFind(bool fromStart, const std::string& text) { return m_viewer->FindFor(this, fromStart, text); }

// ---- the viewer ---------------------------------------------------------------------------

HtmlArticleViewer::HtmlArticleViewer(wxWindow* parentPane, ArticleViewHost* pane, ArticleWinView* view)
    : m_pane(pane), m_view(view)
{
    Create(parentPane, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_DEFAULT_STYLE, "htmlWindow");
    SetBorders(m_horizontalBorder);
    // Handlers bound here run before the toolkit's own. One that returns without calling Skip
    // therefore replaces the default behaviour, and one that calls Skip adds to it.
    Bind(wxEVT_SIZE, &HtmlArticleViewer::OnViewerSize, this);
    Bind(wxEVT_KEY_DOWN, &HtmlArticleViewer::OnViewerKeyDown, this);
    Bind(wxEVT_CHAR, &HtmlArticleViewer::OnViewerChar, this);
    Bind(wxEVT_LEFT_DOWN, &HtmlArticleViewer::OnViewerLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &HtmlArticleViewer::OnViewerLeftDouble, this);
    Bind(wxEVT_MIDDLE_DOWN, &HtmlArticleViewer::OnViewerMiddleDown, this);
    Bind(wxEVT_MIDDLE_UP, &HtmlArticleViewer::OnViewerMiddleUp, this);
    Bind(wxEVT_MOUSEWHEEL, &HtmlArticleViewer::OnViewerWheel, this);
    Bind(wxEVT_SET_FOCUS, &HtmlArticleViewer::OnViewerFocus, this);
    Bind(wxEVT_KILL_FOCUS, &HtmlArticleViewer::OnViewerFocusLost, this);
    Bind(wxEVT_MENU, &HtmlArticleViewer::OnFind, this, CM_EDITFIND);
    Bind(wxEVT_MENU, &HtmlArticleViewer::OnFindNext, this, CM_EDITFINDNEXT);
    Bind(wxEVT_UPDATE_UI, &HtmlArticleViewer::OnUpdateFind, this, CM_EDITFIND);
    Bind(wxEVT_UPDATE_UI, &HtmlArticleViewer::OnUpdateFindNext, this, CM_EDITFINDNEXT);
    Bind(wxEVT_MENU, &HtmlArticleViewer::OnCopy, this, CM_EDITCOPY);
    Bind(wxEVT_UPDATE_UI, &HtmlArticleViewer::OnUpdateCopy, this, CM_EDITCOPY);
    Bind(wxEVT_MENU, &HtmlArticleViewer::OnSelectAll, this, CM_EDITSELECTALL);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, CM_EDITSELECTALL);
    Bind(wxEVT_RIGHT_DOWN, &HtmlArticleViewer::OnViewerRightDown, this);
    Bind(wxEVT_RIGHT_UP, &HtmlArticleViewer::OnViewerRightUp, this);
    Bind(wxEVT_CONTEXT_MENU, &HtmlArticleViewer::OnViewerContextMenu, this);
    const struct {
        int id;
        bool asMessageId;
        int action;
    } urlCommands[] = {
        {CM_LAUNCHURL, false, URLACTION_OPEN},     {CM_ADDTOFAVORITES, false, URLACTION_FAVORITES},
        {CM_COPYURL, false, URLACTION_COPY},       {CM_JUMPTOMSG, true, URLACTION_OPEN},
        {CM_ADDURLTOADRSBOOK, false, URLACTION_ADDRESSBOOK},
    };
    // The lambda copies the table row, because the table is a local that is gone by the time a
    // command arrives.
    for (const auto& c : urlCommands) {
        Bind(wxEVT_MENU, [this, c](wxCommandEvent&) { UrlCommand(c.asMessageId, c.action); }, c.id);
        // Favourites keep whatever state the windows around give them.
        if (c.id != CM_ADDTOFAVORITES)
            Bind(wxEVT_UPDATE_UI, &HtmlArticleViewer::OnUpdateFind, this, c.id);
    }
    Bind(wxEVT_MENU,
         [](wxCommandEvent&) {
             MessageBoxMsg(PelboMainWinX::Get(), wxOK | wxICON_INFORMATION, 0, kRot13PlainOnly);
         },
         CM_EDITROT13);
    // Gives the window an empty page from the start, with no sections and no cached text.
    ClearPage();
}

HtmlArticleViewer::~HtmlArticleViewer() = default;

HtmlArticleViewer::MenuRunner HtmlArticleViewer::SetMenuRunner(MenuRunner runner)
{
    // The previous runner is handed back so that the caller can put it in place again later.
    // Passing an empty runner restores the real popup menus.
    MenuRunner previous = std::move(htmlviewer::MenuRunner());
    htmlviewer::MenuRunner() = std::move(runner);
    return previous;
}

void HtmlArticleViewer::SetHorizontalBorder(int pixels)
{
    // The value is kept as well as applied because a menu opened from the keyboard uses it as its
    // position.
    m_horizontalBorder = pixels;
    // The toolkit's page has one border for all four sides.
    SetBorders(pixels);
}

// Forgets the extracted text so that the next ExtractText builds it anew. It must run whenever the
// page is replaced, since m_cellMap holds plain pointers to the old page's cells, which the
// toolkit deletes.
void HtmlArticleViewer::ResetText()
{
    m_textExtracted = false;
    m_pageText.clear();
    m_cellMap.clear();
}

void HtmlArticleViewer::ClearPage()
{
    // The cache goes before SetPage destroys the cells it points to.
    ResetText();
    m_sections.Clear();
    SetPage(htmlviewer::kEmptyPage);
}

wxHtmlOpeningStatus HtmlArticleViewer::OnOpeningURL(wxHtmlURLType type, const wxString& url, wxString* redirect) const
{
    std::string to;
    // The decision is made outside the viewer and translated here into the toolkit's answer. A
    // verdict other than open or redirect blocks the address.
    switch (JudgeHtmlUrl(int(type), htmlviewer::ToUtf8(url), to)) {
    case HtmlUrlVerdict::Open: return wxHTML_OPEN;
    case HtmlUrlVerdict::Redirect:
        if (redirect)
            *redirect = wxString::FromUTF8(to);
        return wxHTML_REDIRECT;
    default: return wxHTML_BLOCK;
    }
}

wxCursor HtmlArticleViewer::GetHTMLCursor(HTMLCursor type) const
{
    // Without the hand cursor setting, a link shows the ordinary pointer like the rest of the
    // page; the other cursor types are left to the base class.
    if (type == HTMLCursor_Link && !m_handCursor)
        return *wxSTANDARD_CURSOR;
    return FHtmlWindow::GetHTMLCursor(type);
}

// ---- the viewer slots -------------------------------------------------------------------------

bool HtmlArticleViewer::PageDown()
{
    // Scrolls down by a bit less than a window and returns true when there is nothing further to
    // show, either because the page fits or because the scroll moved nothing.
    wxHtmlContainerCell* page = GetInternalRepresentation();
    const wxSize client = GetClientSize();
    if (!page || client.y >= page->GetHeight() + GetCharHeight())
        return true;
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    // The step is in scroll units, not pixels: a window 768 pixels high moves by 768 * 5 / 96 = 40
    // units.
    Scroll(x, y + client.y * 5 / 96);
    int afterX = 0, afterY = 0;
    GetViewStart(&afterX, &afterY);
    // The toolkit stops scrolling at the end of the page, so an unchanged position means that the
    // bottom was already reached.
    return afterY == y;
}

// The selection object may be missing or may exist without cells; both count as no selection. The
// methods below rely on this check before they read its cells.
bool HtmlArticleViewer::HasSelection() { return m_selection && !m_selection->IsEmpty(); }

bool HtmlArticleViewer::IsAttachmentSelection()
{
    // An icon recorded by a right click wins over whatever is selected, so the commands of its
    // menu act on that icon.
    if (m_sectionUnderPointer >= 0)
        return true;
    if (!HasSelection())
        return false;
    // Icons alone designate attachments; any selected text designates text.
    if (!SelectionToText().empty())
        return false;
    // One end on an icon is enough, as the selection is already known to contain no text.
    return IconHtmlCell::GetSectionOf(m_selection->GetFromCell()) >= 0 ||
           IconHtmlCell::GetSectionOf(m_selection->GetToCell()) >= 0;
}

std::string HtmlArticleViewer::GetSelectedText()
{
    return HasSelection() ? htmlviewer::ToUtf8(SelectionToText()) : std::string();
}

std::unique_ptr<ITextBufStream> HtmlArticleViewer::OpenSelectionStream()
{
    // Without a selection there is no stream at all, so the caller has to expect null rather than
    // an empty stream.
    if (!HasSelection())
        return nullptr;
    return std::make_unique<htmlviewer::OwnedTextStream>(GetSelectedText());
}

void HtmlArticleViewer::ScrollToSection(int32_t index)
{
    // Depends on the page carrying anchors named by this pattern: index 3 scrolls to
    // "xmsganchor.3".
    ScrollToAnchor(wxString::Format("xmsganchor.%u", unsigned(index)));
}

// Reports the selection as vertical page positions in pixels, not as character offsets. OnCopy
// passes them on to the view to say which sections are meant.
void HtmlArticleViewer::GetSelection(int* caret, int* anchor)
{
    int position = 0;
    if (m_sectionUnderPointer >= 0) {
        // The icon under the pointer counts as a single point, so both ends get the same position.
        position = m_sections.GetPosition(m_sectionUnderPointer);
        *caret = *anchor = position;
        return;
    }
    if (HasSelection()) {
        *anchor = m_selection->GetFromCell()->GetAbsPos().y;
        *caret = m_selection->GetToCell()->GetAbsPos().y;
        return;
    }
    // With nothing selected, the top of the visible part stands for the position. GetViewStart
    // answers in scroll units, hence the multiplication.
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    *caret = *anchor = y * kScrollUnit;
}

void HtmlArticleViewer::Refresh()
{
    // The scroll position is read before the new layout and set again after it, as laying out may
    // change the scroll range.
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    if (GetInternalRepresentation()) {
        const wxHtmlCell* from = HasSelection() ? m_selection->GetFromCell() : nullptr;
        const wxHtmlCell* to = HasSelection() ? m_selection->GetToCell() : nullptr;
        CreateLayout();
        Scroll(x, y);
        if (from && to) {
            // The cells survive a new layout but their positions do not, so the selection is set
            // again from the cells. Its character positions are dropped with it, which means a
            // partly selected word is selected whole afterwards.
            m_selection->Set(from, to);
            m_selection->ClearFromToCharacterPos();
        }
    }
    // The qualified call reaches the base class's repaint; an unqualified one would find this
    // method's name first.
    FHtmlWindow::Refresh(true, nullptr);
}

// ---- page text and find -------------------------------------------------------------------

void HtmlArticleViewer::ExtractText()
{
    // The work is done once per page. Find and the update handlers can therefore call this freely,
    // also when the menus are refreshed over and over.
    if (m_textExtracted)
        return;
    m_pageText.clear();
    m_cellMap.clear();
    if (wxHtmlContainerCell* page = GetInternalRepresentation()) {
        for (wxHtmlTerminalCellsInterator i(page->GetFirstTerminal(), nullptr); i; ++i) {
            const std::string text = htmlviewer::ToUtf8((*i)->ConvertToText(nullptr));
            const int32_t start = int32_t(m_pageText.size());
            m_pageText += text;
            // The runs follow each other without gaps and nothing is put between them: cells
            // "Hello " and "World" give 0 to 6 and 6 to 11, so a match may span cells. A cell
            // without text, such as a font change, gets an empty run.
            m_cellMap.push_back({start, int32_t(m_pageText.size()), *i});
        }
    }
    // This is set for a missing or empty page as well, which then counts as extracted with no
    // text.
    m_textExtracted = true;
}

const HtmlArticleViewer::TextRun* HtmlArticleViewer::RunAt(int32_t offset) const
{
    // The search relies on the runs being sorted by their ends. It takes the first run that ends
    // after the offset, which passes over empty runs: with 0 to 6, 6 to 6 and 6 to 11, offset 6
    // gives the third.
    auto it = std::upper_bound(m_cellMap.begin(), m_cellMap.end(), offset,
                               [](int32_t value, const TextRun& run) { return value < run.end; });
    return it != m_cellMap.end() && it->start <= offset ? &*it : nullptr;
}

// Finds the run by cell address. The result is null for a cell that the extracted text does not
// cover, and FindFor then starts at the beginning of the page.
const HtmlArticleViewer::TextRun* HtmlArticleViewer::RunOf(const wxHtmlCell* cell) const
{
    for (const TextRun& run : m_cellMap)
        if (run.cell == cell)
            return &run;
    return nullptr;
}

void HtmlArticleViewer::Find(bool withDialog)
{
    ExtractText();
    // Find Next needs an earlier search text, while with the dialog the user can still type one.
    if (m_pageText.empty() || (!withDialog && m_lastSearchText.empty()))
        return;
    HtmlBodyFindDlg dialog(this, m_lastSearchText);
    dialog.FindAgain(withDialog);
}

bool HtmlArticleViewer::FindFor(FindMonitor* monitor, bool fromStart, const std::string& text)
{
    // Stored before the search runs, so Find Next can repeat a text that was not found.
    m_lastSearchText = text;
    ExtractText();
    size_t start = 0;
    if (!fromStart && HasSelection()) {
        // After the selection: the end of its last cell's run, or, for a selection
        // this viewer made, the end of that match.
        if (const TextRun* run = RunOf(m_selection->GetToCell()))
            start = m_matchEnd >= run->start && m_matchEnd <= run->end ? size_t(m_matchEnd) : size_t(run->end);
    }
    // The search runs to the end of the page and does not wrap around to the start.
    const size_t found = htmlviewer::FindFolded(m_pageText, text, start);
    // A cancelled search ends quietly, without the message that the text was not found.
    if (monitor && monitor->IsCancelled())
        return false;
    // Folding compares byte against byte, so a match is exactly as long as the search text.
    if (found != std::string::npos && SelectTextRange(int32_t(found), int32_t(text.size())))
        return true;
    MessageBoxMsg(nullptr, wxOK, HtmlBodyFindDlg::kTitle, kNotFound, text.c_str());
    return false;
}

bool HtmlArticleViewer::SelectTextRange(int32_t start, int32_t length)
{
    if (length <= 0)
        return false;
    const TextRun* first = RunAt(start);
    // The end of the range is exclusive, so the last byte is looked up. For a match from 0 to 6,
    // offset 6 would already belong to the next cell.
    const TextRun* last = RunAt(start + length - 1);
    if (!first || !last)
        return false;
    // The base window owns this selection and deletes it.
    if (!m_selection)
        m_selection = new wxHtmlSelection();
    // The end cells are selected from the match's first character and up to its last
    // one: the toolkit finds those characters again from the points when it draws the
    // cells, so the points lie where the cells' own fonts put the characters.
    const int32_t fromChars = CharsOf(first->start, start);
    // Counted from the start of the last cell, not of the match. With runs "Hello " at 0 and
    // "World" at 6, the match "lo Wo" covers bytes 3 to 8, so fromChars is 3 and toChars is 2.
    const int32_t toChars = CharsOf(last->start, start + length);
    const wxPoint from = first->cell->GetAbsPos() + wxPoint(PrefixWidth(first->cell, fromChars), 0);
    const wxPoint to = last->cell->GetAbsPos() + wxPoint(PrefixWidth(last->cell, toChars), last->cell->GetHeight());
    m_selection->Set(from, first->cell, to, last->cell);
    m_selection->SetFromCharacterPos(fromChars);
    m_selection->SetToCharacterPos(toChars);
    // The next search starts right after the match.
    m_matchEnd = start + length;
    ScrollToSelection();
    return true;
}

int32_t HtmlArticleViewer::CharsOf(int32_t from, int32_t to) const
{
    // The page text is UTF-8: a character is every byte that does not continue one.
    int32_t chars = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted: "née" takes 4 bytes and gives
    // 3 characters.
    for (int32_t at = from; at < to && at < int32_t(m_pageText.size()); ++at)
        chars += (static_cast<unsigned char>(m_pageText[size_t(at)]) & 0xC0) != 0x80;
    return chars;
}

// Measures how far into a cell a given number of characters reaches, in pixels. SelectTextRange
// places both ends of a match with it.
int HtmlArticleViewer::PrefixWidth(const wxHtmlCell* cell, int32_t chars)
{
    const auto* word = dynamic_cast<const wxHtmlWordCell*>(cell);
    if (chars <= 0)
        return 0;
    const wxString text = word ? word->ConvertToText(nullptr) : wxString();
    // A cell that is not a word cannot be divided, and a prefix of the full text needs no
    // measuring; both take the cell's own width.
    if (!word || size_t(chars) >= text.length())
        return cell->GetWidth();
    // The cell draws with the font the last font cell before it chose.
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    const wxHtmlCell* font = nullptr;
    // Font cells change the font for the cells after them, so the last one on the way to this cell
    // decides. The window's font remains for a page that has none before it.
    for (wxHtmlTerminalCellsInterator i(GetInternalRepresentation()->GetFirstTerminal(), cell); i; ++i)
        if (dynamic_cast<const wxHtmlFontCell*>(*i))
            font = *i;
    wxHtmlRenderingInfo info;
    // Drawing the font cell invisibly is what puts its font into the device context; without it
    // the text would be measured in the wrong size.
    if (font)
        const_cast<wxHtmlCell*>(font)->DrawInvisible(dc, 0, 0, info);
    wxCoord width = 0, height = 0;
    dc.GetTextExtent(text.Left(size_t(chars)), &width, &height);
    return width;
}

void HtmlArticleViewer::ScrollToSelection()
{
    if (!HasSelection())
        return;
    const wxHtmlCell* firstCell = m_selection->GetFromCell();
    const wxHtmlCell* lastCell = m_selection->GetToCell();
    const wxPoint f = firstCell->GetAbsPos();
    const wxPoint l = lastCell->GetAbsPos();
    const int h = firstCell->GetHeight();
    const int w = lastCell->GetWidth();
    // Window positions decide whether the selection is visible, while the scroll targets below are
    // computed from page positions.
    const wxPoint fc = CalcScrolledPosition(f);
    const wxPoint lc = CalcScrolledPosition(l);
    const wxSize client = GetClientSize();
    // A value of -1 leaves that axis where it is. For a cell 20 high at page position 900 in a
    // window 400 high, top becomes 900 + 20 - 400 + 32 = 552, which leaves some room below the
    // cell.
    int top = -1, left = -1;
    if (fc.y < 0)
        top = f.y;
    else if (fc.y + h > client.y)
        top = f.y + h - client.y + 32;
    if (fc.x < 0)
        left = f.x;
    else if (lc.x + w > client.x)
        left = std::max(f.x, l.x + w - client.x + 16);
    if (top >= 0 || left >= 0)
        Scroll(left >= 0 ? left / kScrollUnit : -1, top >= 0 ? top / kScrollUnit : -1);
    FHtmlWindow::Refresh(true, nullptr);
}

// ---- events -----------------------------------------------------------------------------

void HtmlArticleViewer::OnViewerSize(wxSizeEvent& event)
{
    // The cell at the top-left corner stays there: the page is laid out for the new
    // width, then scrolled back to that cell.
    wxHtmlContainerCell* page = GetInternalRepresentation();
    const wxHtmlCell* anchor = nullptr;
    wxPoint offset;
    if (page) {
        int x = 0, y = 0;
        GetViewStart(&x, &y);
        const wxPoint corner(x * kScrollUnit, y * kScrollUnit);
        // The anchor has to be found before the toolkit lays the page out again, as the cell
        // positions change then. The distance from the cell to the corner is kept with it.
        anchor = page->FindCellByPos(corner.x, corner.y, wxHTML_FIND_NEAREST_BEFORE);
        if (anchor)
            offset = corner - anchor->GetAbsPos();
    }
    wxHtmlWindow::OnSize(event);
    // The anchor belongs to the old page, so it is used only if that page is still the one shown.
    if (anchor && GetInternalRepresentation() == page) {
        // With the corner at 320 and the cell at 310 the offset is 10; if the new layout puts the
        // cell at 500, the view goes to 510, rounded down to a scroll unit.
        const wxPoint at = anchor->GetAbsPos() + offset;
        Scroll(std::max(0, at.x) / kScrollUnit, std::max(0, at.y) / kScrollUnit);
    }
}

void HtmlArticleViewer::OnViewerKeyDown(wxKeyEvent& event)
{
    if (m_pane)
        m_pane->OnViewerKeyDown(event);
    else
        event.Skip();
}

void HtmlArticleViewer::OnViewerChar(wxKeyEvent& event)
{
    // Alt and Meta combinations are left to the toolkit before any key of the viewer is looked at.
    if (event.AltDown() || event.MetaDown()) {
        event.Skip();
        return;
    }
    if (event.GetKeyCode() == WXK_CONTROL_F) {
        Find(true);
        return;
    }
    if (event.GetKeyCode() == WXK_CONTROL_U) {
        // Ctrl+U opens the address and Ctrl+Shift+U copies it, both by the same search for a link
        // as the menu commands.
        UrlCommand(false, event.ShiftDown() ? URLACTION_COPY : URLACTION_OPEN);
        return;
    }
    if (m_pane)
        m_pane->OnViewerChar(event);
    else
        event.Skip();
}

void HtmlArticleViewer::OnViewerLeftDown(wxMouseEvent& event)
{
    SetFocus();
    event.Skip();
}

void HtmlArticleViewer::OnViewerLeftDouble(wxMouseEvent& event)
{
    // With this option on, the double click belongs to the pane alone, even on a link, and does
    // not select a word either.
    if (GetParamBool(PRM_Article_DblClkOpensIndex)) {
        if (m_pane)
            m_pane->OnViewerDoubleClick();
        return;
    }
    if (wxHtmlContainerCell* page = GetInternalRepresentation()) {
        const wxPoint at = CalcUnscrolledPosition(event.GetPosition());
        wxHtmlCell* cell = page->FindCellByPos(at.x, at.y);
        // GetLink expects a point relative to the cell, so the cell's page position is subtracted.
        if (cell && cell->GetLink(at.x - cell->GetAbsPos().x, at.y - cell->GetAbsPos().y)) {
            // A link opens on a double click only.
            FHtmlWindow::OnLinkClicked(*cell->GetLink(at.x - cell->GetAbsPos().x, at.y - cell->GetAbsPos().y));
            return;
        }
    }
    // Skip only marks the event: the toolkit selects the double-clicked word after this handler
    // returns. HasSelection below therefore sees the state before that.
    event.Skip();
    if (m_pane && (!HasSelection() || IsAttachmentSelection()))
        m_pane->OnViewerDoubleClick();
}

void HtmlArticleViewer::OnViewerMiddleDown(wxMouseEvent& event)
{
    if (m_wheel.OnMiddleDown(GetParamBool(PRM_Browser_EnableWheelButton), true) && m_pane)
        m_pane->OnWheelButton(GetParamBool(PRM_Browser_WheelButtonPagesDown));
    else
        event.Skip();
}

void HtmlArticleViewer::OnViewerMiddleUp(wxMouseEvent& event)
{
    if (m_wheel.OnMiddleUp(GetParamBool(PRM_Browser_EnableWheelButton), true) && m_pane)
        m_pane->OnWheelButton(GetParamBool(PRM_Browser_WheelButtonPagesDown));
    else
        event.Skip();
}

void HtmlArticleViewer::OnViewerWheel(wxMouseEvent& event)
{
    m_wheel.OnWheel();
    // Shift with the wheel turned toward the user goes to the message list.
    if (event.ShiftDown() && event.GetWheelRotation() < 0 && m_pane) {
        // Returning without Skip keeps this wheel turn from scrolling the page as well.
        m_pane->ActivateListPane();
        return;
    }
    event.Skip();
}

void HtmlArticleViewer::OnViewerRightDown(wxMouseEvent& event)
{
    m_rightPressed = true;
    SendActivateFrameEvent(this);
    SetFocus();
    // A selection clicked into stays for the speed menu of the release.
    if (HasSelection() && IsInSelection(CalcUnscrolledPosition(event.GetPosition())))
        return;
    event.Skip();
}

void HtmlArticleViewer::OnViewerRightUp(wxMouseEvent& event)
{
    m_rightPressed = false;
    bool wasSelecting = false;
    if (m_makingSelection) {
        // The selection being made is complete.
        m_makingSelection = false;
        // Releasing a capture that the window does not hold is an error in the toolkit, hence the
        // check.
        if (HasCapture())
            ReleaseMouse();
        wasSelecting = true;
    }
    SetFocus();
    // The menu is chosen before it is shown, because the choice records the icon or link that the
    // menu's commands read.
    ShowSpeedMenu(ChooseSpeedMenu(event.GetPosition(), wasSelecting), event.GetPosition());
}

void HtmlArticleViewer::OnViewerContextMenu(wxContextMenuEvent& event)
{
    wxPoint point = event.GetPosition();
    // The toolkit reports a right press as a context-menu request too; its menu is
    // the one of the release.
    if (point != wxDefaultPosition && m_rightPressed)
        return;
    // A request from the keyboard carries no position, so the menu opens at the page's top-left
    // border; a mouse position arrives in screen coordinates and is converted.
    if (point == wxDefaultPosition)
        point = wxPoint(m_horizontalBorder, m_horizontalBorder);
    else
        point = ScreenToClient(point);
    ShowSpeedMenu(FolderSpeedMenu(), point);
}

int HtmlArticleViewer::FolderSpeedMenu()
{
    Pane* pane = m_pane ? m_pane->GetHostPane() : nullptr;
    return ChooseArticleSpeedMenu(false, false, false, pane ? pane->GetFolderKind() : 0);
}

int HtmlArticleViewer::ChooseSpeedMenu(const wxPoint& clientPoint, bool wasSelecting)
{
    // The old record must be cleared first: IsAttachmentSelection answers true as long as a
    // section is recorded, and every click would get the icon menu.
    m_cellUnderPointer = nullptr;
    m_sectionUnderPointer = -1;
    m_linkUnderPointer.clear();
    const wxPoint at = CalcUnscrolledPosition(clientPoint);
    if (IsAttachmentSelection())
        return SPEED_ArticleIcon;
    // A selection just finished with the right button gets its menu even when the pointer ends
    // outside it.
    if (HasSelection() && (wasSelecting || IsInSelection(at)))
        return SPEED_ArticleSel;
    if (wxHtmlContainerCell* page = GetInternalRepresentation()) {
        wxHtmlCell* cell = page->FindCellByPos(at.x, at.y);
        m_cellUnderPointer = cell;
        if (cell) {
            const int32_t section = IconHtmlCell::GetSectionOf(cell);
            if (section >= 0) {
                m_sectionUnderPointer = section;
                return SPEED_ArticleIcon;
            }
            const wxPoint inside = at - cell->GetAbsPos();
            if (const wxHtmlLinkInfo* link = cell->GetLink(inside.x, inside.y)) {
                m_linkUnderPointer = WxToAnsi(link->GetHref());
                return SPEED_ArticleUrl;
            }
        }
    }
    // Plain page area, or no page at all, gets the menu that depends on the folder.
    return FolderSpeedMenu();
}

void HtmlArticleViewer::ShowSpeedMenu(int index, const wxPoint& clientPoint)
{
    // The destructor clears the record on every way out of this method, yet not before the menu
    // has run, since UrlCommand and OnCopy need it until then.
    struct Forget {
        HtmlArticleViewer& viewer;
        ~Forget()
        {
            viewer.m_cellUnderPointer = nullptr;
            viewer.m_sectionUnderPointer = -1;
            viewer.m_linkUnderPointer.clear();
        }
    } forget{*this};
    // Guards the lookup in the table of menu names below.
    if (index < 0 || index >= SPEED_Count)
        return;
    // The view keeps the menus it loaded; a viewer without one loads its own.
    std::unique_ptr<wxMenu> own;
    wxMenu* menu = m_view ? m_view->GetSpeedMenu(index) : nullptr;
    if (!menu) {
        // A menu loaded here is owned by this call and deleted at its end; one that came from the
        // view is not.
        own.reset(Resources::LoadMenu(kArticleSpeedMenuNames[index]));
        menu = own.get();
    }
    if (!menu)
        return;
    // A runner that has been set takes the place of the popup and receives the point in client
    // coordinates.
    if (const MenuRunner& runner = htmlviewer::MenuRunner()) {
        runner(*this, *menu, index, clientPoint);
        return;
    }
    if (auto* frame = dynamic_cast<PelboMainWinX*>(wxGetTopLevelParent(this)))
        frame->PopupSpeedMenu(menu, frame->ScreenToClient(ClientToScreen(clientPoint)), false);
    else
        PopupMenu(menu, clientPoint);
}

// Expects a point in page coordinates, so callers convert from the window first.
bool HtmlArticleViewer::IsInSelection(const wxPoint& point)
{
    if (!HasSelection())
        return false;
    const wxHtmlCell* first = m_selection->GetFromCell();
    const wxHtmlCell* last = m_selection->GetToCell();
    if (!first || !last)
        return false;
    // The iteration includes the last cell. The first and last cell count only from and up to the
    // selection's own edges, so a click beside a partly selected word is outside.
    for (wxHtmlTerminalCellsInterator i(first, last); i; ++i) {
        const wxHtmlCell* cell = *i;
        const wxPoint at = cell->GetAbsPos();
        const int left = cell == first ? m_selection->GetFromPos().x : at.x;
        const int right = cell == last ? m_selection->GetToPos().x : at.x + cell->GetWidth();
        if (point.x >= left && point.x < right && point.y >= at.y && point.y < at.y + cell->GetHeight())
            return true;
    }
    return false;
}

// ---- URL commands ---------------------------------------------------------------------------

const wxHtmlCell* HtmlArticleViewer::FindLinkCell(const wxHtmlCell* from)
{
    // Looks from the given cell, itself included, to the end of the page and does not start over
    // at the top.
    for (wxHtmlTerminalCellsInterator i(from, nullptr); i; ++i) {
        if (!htmlviewer::LinkOfWord(*i).empty())
            return *i;
    }
    return nullptr;
}

// Extends the given link cell to all the neighbouring words with the same address and selects
// them. The cell must belong to the current page, which is therefore not checked for null.
void HtmlArticleViewer::SelectLinkRun(const wxHtmlCell* found)
{
    wxHtmlContainerCell* page = GetInternalRepresentation();
    const wxString address = htmlviewer::LinkOfWord(found);
    // A link of several words is several word cells; the cells between them that
    // draw no text (fonts, colours) do not end it.
    const wxHtmlCell* first = nullptr;
    for (wxHtmlTerminalCellsInterator i(page->GetFirstTerminal(), found); i; ++i) {
        if (!dynamic_cast<const wxHtmlWordCell*>(*i))
            continue;
        if (htmlviewer::LinkOfWord(*i) == address) {
            if (!first)
                first = *i;
        } else {
            // A word with another address breaks the run, so an earlier link to the same place is
            // not joined to this one.
            first = nullptr;
        }
    }
    const wxHtmlCell* last = found;
    wxHtmlTerminalCellsInterator after(found, nullptr);
    for (++after; after; ++after) {
        if (!dynamic_cast<const wxHtmlWordCell*>(*after))
            continue;
        if (htmlviewer::LinkOfWord(*after) != address)
            break;
        last = *after;
    }
    if (!m_selection)
        m_selection = new wxHtmlSelection();
    m_selection->Set(first ? first : found, last);
    m_selection->ClearFromToCharacterPos();
    // This selection is no search match. With -1 the next search starts after the link's last
    // cell.
    m_matchEnd = -1;
    ScrollToSelection();
}

void HtmlArticleViewer::UrlCommand(bool asMessageId, int action)
{
    // The link that was clicked comes before the selected text. Selected text is handed on as it
    // stands, whether or not it is a link.
    std::string text = !m_linkUnderPointer.empty() ? m_linkUnderPointer : WxToAnsi(SelectionToText());
    // Copying takes this way even with text at hand, because it needs the link's cell to select it
    // and copies that cell's address.
    if (text.empty() || action == URLACTION_COPY) {
        const wxHtmlCell* found = nullptr;
        if (wxHtmlContainerCell* page = GetInternalRepresentation()) {
            BusyCursor busy;
            const wxHtmlCell* from = nullptr;
            // A link chosen with the right button is the one meant, wherever the
            // selection lies.
            if (!m_linkUnderPointer.empty() && m_cellUnderPointer) {
                from = m_cellUnderPointer;
            } else if (HasSelection()) {
                // From the selection's last cell when the selection ends inside its
                // text, else from the cell after it.
                const wxHtmlCell* last = m_selection->GetToCell();
                from = last;
                if (last && m_selection->GetToPos().x >= last->GetAbsPos().x + last->GetWidth()) {
                    wxHtmlTerminalCellsInterator next(last, nullptr);
                    // For a last cell at 40 with width 40, a selection ending at 80 moves on to
                    // the next cell and one ending at 60 stays. After the page's last cell this
                    // gives null, which ends in the message that there is no address.
                    from = ++next;
                }
            } else if (m_cellUnderPointer) {
                from = m_cellUnderPointer;
            } else {
                int x = 0, y = 0;
                GetViewStart(&x, &y);
                // With neither pointer nor selection to go by, the search starts at the top of the
                // visible part, so the first link on screen or below it is taken.
                from = page->FindCellByPos(x * kScrollUnit, y * kScrollUnit, wxHTML_FIND_NEAREST_AFTER);
            }
            if (from)
                found = FindLinkCell(from);
        }
        if (!found) {
            MessageBoxMsg(PelboMainWinX::Get(), wxOK, 0, kNoUrl);
            return;
        }
        if (action == URLACTION_COPY)
            SelectLinkRun(found);
        text = WxToAnsi(htmlviewer::LinkOfWord(found));
    }
    HandUrlToManager(this, text, asMessageId, action);
}

void HtmlArticleViewer::OnViewerFocus(wxFocusEvent& event)
{
    if (m_pane)
        m_pane->OnViewerFocus();
    event.Skip();
}

void HtmlArticleViewer::OnViewerFocusLost(wxFocusEvent& event)
{
    wxCommandEvent lost(wxEVT_MENU, htmlviewer::kFocusLostCommand);
    lost.SetEventObject(this);
    // The command is processed at once, before the toolkit's own handling of the lost focus.
    ProcessWindowEvent(lost);
    event.Skip();
}

void HtmlArticleViewer::OnFind(wxCommandEvent&) { Find(true); }

void HtmlArticleViewer::OnFindNext(wxCommandEvent&) { Find(false); }

void HtmlArticleViewer::OnUpdateFind(wxUpdateUIEvent& event)
{
    // The text is needed to tell whether there is anything to search, so the first update after a
    // page change does the extraction. The link commands bound to this handler follow the same
    // condition.
    ExtractText();
    event.Enable(!m_pageText.empty());
}

void HtmlArticleViewer::OnUpdateFindNext(wxUpdateUIEvent& event)
{
    ExtractText();
    event.Enable(!m_pageText.empty() && !m_lastSearchText.empty());
}

void HtmlArticleViewer::OnCopy(wxCommandEvent&)
{
    // Icons have no text to copy, so the view copies the sections they stand for, found by
    // position. Without a view the toolkit's copy is used.
    if (IsAttachmentSelection() && m_view) {
        int caret = 0, anchor = 0;
        GetSelection(&caret, &anchor);
        m_view->CopySections(anchor, caret);
        return;
    }
    CopySelection();
}

void HtmlArticleViewer::OnUpdateCopy(wxUpdateUIEvent& event) { event.Enable(HasSelection() || IsAttachmentSelection()); }

void HtmlArticleViewer::OnSelectAll(wxCommandEvent&)
{
    SelectAll();
    // Repaints the whole window through the base class, without the new layout that this class's
    // Refresh would do.
    FHtmlWindow::Refresh(true, nullptr);
}
