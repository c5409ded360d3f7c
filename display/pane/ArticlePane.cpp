#include "display/pane/ArticlePane.h"

#include "articles/ArticleList.h"
#include "browser/framework/BrowseWin.h"
#include "content/FontMgr.h"
#include "display/pane/ArticleAdvisorWin.h"
#include "display/pane/ArticleHeaderWin.h"
#include "settings/Params.h"

#include <wx/settings.h>

namespace articlepane {

constexpr char kPaneName[] = "Article";

Pane* MakeMessagePane(BrowseWinClient* client, Pane* listPane) { return new ArticlePane(client, listPane); }

// The message pane takes the message slot of the pane factory.
struct Registration {
    Registration()
    {
        BrowsePaneMakers makers = SetBrowsePaneMakers(BrowsePaneMakers());
        makers.message = MakeMessagePane;
        SetBrowsePaneMakers(makers);
    }
} g_registration;

} // namespace articlepane

ArticlePane::ArticlePane(BrowseWinClient* client, Pane* listPane)
    : Pane(client, articlepane::kPaneName), BrowseHeaderMsgHandler(nullptr), m_listPane(listPane)
{
    m_body = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
    m_body->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    m_headerWin = new ArticleHeaderWin(this, this, [this] { return ShrinksSubjects(); });
    m_advisorWin = new ArticleAdvisorWin(this, nullptr);
    m_advisorWin->Hide();
    SetList(m_body);
    SetChildren(m_body, m_headerWin);
    Resize();
}

ArticlePane::~ArticlePane() = default;

bool ArticlePane::GetFilterFolder(FolderId& folder)
{
    ArticleList* list = GetArticleListView();
    folder = list ? list->GetFolder() : 0;
    return HasMessage() && !m_row.mail;
}

ArticleList* ArticlePane::GetArticleListView() { return m_listPane ? m_listPane->GetArticleListView() : nullptr; }

void ArticlePane::SizeChild(int x, int y, int width, int height, int sizeFlags)
{
    // The advice line and the viewer overlap by one pixel: the line's lower border is
    // the viewer's upper one.
    if (m_advisorWin && m_advisorWin->IsShown()) {
        const int lineHeight = m_advisorWin->GetSize().y;
        m_advisorWin->SetSize(x, y, width, lineHeight, sizeFlags);
        y += lineHeight - 1;
        height -= lineHeight;
    }
    if (m_body)
        m_body->SetSize(x, y, width, std::max(0, height), sizeFlags);
}

void ArticlePane::ShowMessage(const DocKey& key, int32_t position, int)
{
    ArticleList* list = GetArticleListView();
    ArticleRow row;
    if (list && !key.IsEmpty() && key[2] == list->GetFolder() && position >= 0 && position < list->GetRowCount())
        row = list->GetRow(position, true);
    m_row = row;
    m_key = HasMessage() ? key : DocKey();
    m_headerWin->SetRow(DefaultMessageFont(), m_row, false, false);
}

void ArticlePane::RefreshDisplay() { RefreshHeader(); }

void ArticlePane::RefreshHeader() { m_headerWin->Refresh(true); }

bool ArticlePane::GetMessageLocation(MessageLocation& location)
{
    location.Clear();
    if (!HasMessage())
        return false;
    const char* messageId = m_row.header->GetMsgId();
    location.Set(0, m_key[2], messageId ? messageId : "");
    return true;
}

void ArticlePane::OnColumnClick(wxMouseEvent&, int, int, bool) {}

bool ArticlePane::ShrinksSubjects()
{
    BrowseWinClient* client = GetBrowseClient();
    const bool shrink = client ? client->IsShrinkingSubjects() : GetParamBool(PRM_Browser_ShrinkUsenetSubjects);
    ArticleList* list = GetArticleListView();
    return shrink && list && list->GetPropsFlag();
}
