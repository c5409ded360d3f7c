#include "display/pane/HtmlArticleViewer.h"

#include "base/XError.h"
#include "display/view/ArticleViewHost.h"
#include "display/view/ArticleWinView.h"
#include "settings/Params.h"
#include "ui/CommandIds.h"
#include "base/UiStrings.h"
#include "ui/Menus.h"

#include <algorithm>
#include <cctype>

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
    return std::string(utf8.data(), utf8.length());
}

// Offsets of a match, case folded byte by byte (the page text is UTF-8: multibyte
// characters compare as they are).
size_t FindFolded(const std::string& haystack, const std::string& needle, size_t from)
{
    if (needle.empty() || from > haystack.size())
        return std::string::npos;
    auto it = std::search(haystack.begin() + std::ptrdiff_t(from), haystack.end(), needle.begin(), needle.end(),
                          [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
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

} // namespace htmlviewer

// ---- the find dialog ------------------------------------------------------------------------

HtmlBodyFindDlg::HtmlBodyFindDlg(HtmlArticleViewer* viewer, const std::string& initialText)
    : FindDlg(Resources::GetString(kTitle), initialText, htmlviewer::kFindTextLimit), m_viewer(viewer)
{
}

bool HtmlBodyFindDlg::DoFind(bool fromStart, const std::string& text) { return m_viewer->FindFor(this, fromStart, text); }

// ---- the viewer ---------------------------------------------------------------------------

HtmlArticleViewer::HtmlArticleViewer(wxWindow* parentPane, ArticleViewHost* pane, ArticleWinView* view)
    : m_pane(pane), m_view(view)
{
    Create(parentPane, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_DEFAULT_STYLE, "htmlWindow");
    SetBorders(m_horizontalBorder);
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
    ClearPage();
}

HtmlArticleViewer::~HtmlArticleViewer() = default;

void HtmlArticleViewer::SetHorizontalBorder(int pixels)
{
    m_horizontalBorder = pixels;
    // The toolkit's page has one border for all four sides.
    SetBorders(pixels);
}

void HtmlArticleViewer::ResetText()
{
    m_textExtracted = false;
    m_pageText.clear();
    m_cellMap.clear();
}

void HtmlArticleViewer::ClearPage()
{
    ResetText();
    m_sections.Clear();
    SetPage(htmlviewer::kEmptyPage);
}

wxHtmlOpeningStatus HtmlArticleViewer::OnOpeningURL(wxHtmlURLType type, const wxString& url, wxString* redirect) const
{
    std::string to;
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
    if (type == HTMLCursor_Link && !m_handCursor)
        return *wxSTANDARD_CURSOR;
    return FHtmlWindow::GetHTMLCursor(type);
}

// ---- the viewer slots -------------------------------------------------------------------------

bool HtmlArticleViewer::PageDown()
{
    wxHtmlContainerCell* page = GetInternalRepresentation();
    const wxSize client = GetClientSize();
    if (!page || client.y >= page->GetHeight() + GetCharHeight())
        return true;
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    Scroll(x, y + client.y * 5 / 96);
    int afterX = 0, afterY = 0;
    GetViewStart(&afterX, &afterY);
    return afterY == y;
}

bool HtmlArticleViewer::HasSelection() { return m_selection && !m_selection->IsEmpty(); }

std::string HtmlArticleViewer::GetSelectedText()
{
    return HasSelection() ? htmlviewer::ToUtf8(SelectionToText()) : std::string();
}

std::unique_ptr<ITextBufStream> HtmlArticleViewer::OpenSelectionStream()
{
    if (!HasSelection())
        return nullptr;
    return std::make_unique<htmlviewer::OwnedTextStream>(GetSelectedText());
}

void HtmlArticleViewer::ScrollToSection(int32_t index)
{
    ScrollToAnchor(wxString::Format("xmsganchor.%u", unsigned(index)));
}

void HtmlArticleViewer::GetSelection(int* caret, int* anchor)
{
    int position = 0;
    if (m_sectionUnderPointer >= 0) {
        position = m_sections.GetPosition(m_sectionUnderPointer);
        *caret = *anchor = position;
        return;
    }
    if (HasSelection()) {
        *anchor = m_selection->GetFromCell()->GetAbsPos().y;
        *caret = m_selection->GetToCell()->GetAbsPos().y;
        return;
    }
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    *caret = *anchor = y * kScrollUnit;
}

void HtmlArticleViewer::Refresh()
{
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    if (GetInternalRepresentation()) {
        const wxHtmlCell* from = HasSelection() ? m_selection->GetFromCell() : nullptr;
        const wxHtmlCell* to = HasSelection() ? m_selection->GetToCell() : nullptr;
        CreateLayout();
        Scroll(x, y);
        if (from && to)
            m_selection->Set(from, to);
    }
    FHtmlWindow::Refresh(true, nullptr);
}

// ---- page text and find -------------------------------------------------------------------

void HtmlArticleViewer::ExtractText()
{
    if (m_textExtracted)
        return;
    m_pageText.clear();
    m_cellMap.clear();
    if (wxHtmlContainerCell* page = GetInternalRepresentation()) {
        for (wxHtmlTerminalCellsInterator i(page->GetFirstTerminal(), nullptr); i; ++i) {
            const std::string text = htmlviewer::ToUtf8((*i)->ConvertToText(nullptr));
            const int32_t start = int32_t(m_pageText.size());
            m_pageText += text;
            m_cellMap.push_back({start, int32_t(m_pageText.size()), *i});
        }
    }
    m_textExtracted = true;
}

const HtmlArticleViewer::TextRun* HtmlArticleViewer::RunAt(int32_t offset) const
{
    auto it = std::upper_bound(m_cellMap.begin(), m_cellMap.end(), offset,
                               [](int32_t value, const TextRun& run) { return value < run.end; });
    return it != m_cellMap.end() && it->start <= offset ? &*it : nullptr;
}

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
    if (m_pageText.empty() || (!withDialog && m_lastSearchText.empty()))
        return;
    HtmlBodyFindDlg dialog(this, m_lastSearchText);
    dialog.FindAgain(withDialog);
}

bool HtmlArticleViewer::FindFor(FindMonitor* monitor, bool fromStart, const std::string& text)
{
    m_lastSearchText = text;
    ExtractText();
    size_t start = 0;
    if (!fromStart && HasSelection()) {
        // After the selection: the end of its last cell's run, or, for a selection
        // this viewer made, the end of that match.
        if (const TextRun* run = RunOf(m_selection->GetToCell()))
            start = m_matchEnd >= run->start && m_matchEnd <= run->end ? size_t(m_matchEnd) : size_t(run->end);
    }
    const size_t found = htmlviewer::FindFolded(m_pageText, text, start);
    if (monitor && monitor->IsCancelled())
        return false;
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
    const TextRun* last = RunAt(start + length - 1);
    if (!first || !last)
        return false;
    if (!m_selection)
        m_selection = new wxHtmlSelection();
    // The toolkit marks whole cells; the match's end is kept so that the next search
    // starts right after it.
    m_selection->Set(first->cell, last->cell);
    m_matchEnd = start + length;
    ScrollToSelection();
    return true;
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
    const wxPoint fc = CalcScrolledPosition(f);
    const wxPoint lc = CalcScrolledPosition(l);
    const wxSize client = GetClientSize();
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
        anchor = page->FindCellByPos(corner.x, corner.y, wxHTML_FIND_NEAREST_BEFORE);
        if (anchor)
            offset = corner - anchor->GetAbsPos();
    }
    wxHtmlWindow::OnSize(event);
    if (anchor && GetInternalRepresentation() == page) {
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
    if (event.AltDown() || event.MetaDown()) {
        event.Skip();
        return;
    }
    if (event.GetKeyCode() == 6) {
        Find(true);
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
    if (GetParamBool(PRM_Article_DblClkOpensIndex)) {
        if (m_pane)
            m_pane->OnViewerDoubleClick();
        return;
    }
    if (wxHtmlContainerCell* page = GetInternalRepresentation()) {
        const wxPoint at = CalcUnscrolledPosition(event.GetPosition());
        wxHtmlCell* cell = page->FindCellByPos(at.x, at.y);
        if (cell && cell->GetLink(at.x - cell->GetAbsPos().x, at.y - cell->GetAbsPos().y)) {
            // A link opens on a double click only.
            FHtmlWindow::OnLinkClicked(*cell->GetLink(at.x - cell->GetAbsPos().x, at.y - cell->GetAbsPos().y));
            return;
        }
    }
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
        m_pane->ActivateListPane();
        return;
    }
    event.Skip();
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
    ProcessWindowEvent(lost);
    event.Skip();
}

void HtmlArticleViewer::OnFind(wxCommandEvent&) { Find(true); }

void HtmlArticleViewer::OnFindNext(wxCommandEvent&) { Find(false); }

void HtmlArticleViewer::OnUpdateFind(wxUpdateUIEvent& event)
{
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
    FHtmlWindow::Refresh(true, nullptr);
}
