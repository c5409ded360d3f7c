// The message view's state: options, fonts, sections, navigation and its history, the
// marking rule and the speed menus.
#include "display/view/ArticleWinView.h"

#include "articles/Article.h"
#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "display/article/Article.h"
#include "display/article/ArticlePictures.h"
#include "display/article/AttachmentIconBox.h"
#include "display/text/TextBuf.h"
#include "settings/Params.h"
#include "ui/Menus.h"

#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>

// Keeps the message pane's state around one attached article and moves it from message to message.
// GoTo attaches the new document, resets the per-message flags and files the position just left in
// the back or forward history; it doesn't draw, so its callers ask the pane to show the article
// when it answers true. Display options live in a normal and a raw set, and the raw flag picks
// which one is read and written. Section lookups go through the pane's current viewer and fall
// back to section 0 or do nothing when there is none.
const char* const kArticleSpeedMenuNames[SPEED_Count] = {
    "SPEEDMENU_ARTICLEICON", "SPEEDMENU_ARTICLESEL", "SPEEDMENU_ARTICLEURL",
    "SPEEDMENU_TRASHMSG",    "SPEEDMENU_JUNKMSG",    "SPEEDMENU_ARTICLE",
};

namespace articlewinview {

// The parameters of the four options, by option: the normal set, then the raw set.
constexpr ParamId kOptionParams[2][4] = {
    {PRM_Article_ShowHeader, PRM_Article_WordWrap, PRM_Article_UseFixedFont, PRM_Article_HideQuotedText},
    {PRM_Article_ShowHeaderRaw, PRM_Article_WordWrapRaw, PRM_Article_UseFixedFontRaw, PRM_Article_HideQuotedTextRaw},
};

// Body states with a stored body, and the lost body.
bool IsStoredOrLost(int bodyState)
{
    return bodyState == 1 || (bodyState >= 4 && bodyState <= 7) || bodyState == 2;
}

// A mail that came in (not one of the user's own).
bool IsIncomingMail(const ArticleRow& row)
{
    // The state test comes first because GetRow answers an empty row when there is no message, so
    // GoTo can ask before and after attaching without a check of its own.
    return row.GetBodyState() != ARS_NoRow && row.mail && !row.outgoing;
}

} // namespace articlewinview

using namespace articlewinview;

ArticleWinView::ArticleWinView(ArticleViewHost* pane, ArticleListNavigator* listPane)
    : m_pane(pane), m_listPane(listPane), m_text(std::make_unique<TextBuf>()),
      m_pictures(std::make_unique<AttachmentIconBoxList>())
{
    m_raw = GetParamBool(PRM_Article_ShowRaw);
    m_showHtml = GetParamBool(PRM_Article_ShowHTML);
    // Both sets are loaded at once, so switching to raw display later needs no further read of the
    // parameters.
    for (int option = 0; option < kOptionCount; ++option) {
        m_normalOptions[option] = GetParamBool(kOptionParams[0][option]);
        m_rawOptions[option] = GetParamBool(kOptionParams[1][option]);
    }
    m_text->Clear();
}

ArticleWinView::~ArticleWinView() = default;

void ArticleWinView::OnDocChange(int32_t hint, int32_t value, intptr_t)
{
    if (!m_pane)
        return;
    if (hint == 1) {
        m_pane->ShowArticle(true, false, false);
        return;
    }
    // Bit 4 counts only in raw display: a value of 4 reformats there but not in normal display,
    // and a value of 8 alone never does.
    const bool reformat = (value & 1) != 0 || (m_raw && (value & 4) != 0);
    // Pictures that arrived are drawn by the boxes the text already names: the list
    // stays, and the display lays out again so that each box measures its picture.
    const bool picturesArrived = (value & 8) != 0;
    m_pane->ShowArticle(reformat, picturesArrived, false);
}

// ---- options ----

bool ArticleWinView::SetOption(int option, bool on)
{
    bool* set = m_raw ? m_rawOptions : m_normalOptions;
    // Compared before the store below overwrites the old value; the parameter is written even when
    // nothing changed.
    const bool changed = set[option] != on;
    set[option] = on;
    SetParamBool(kOptionParams[m_raw ? 1 : 0][option], on);
    return changed;
}

bool ArticleWinView::IsShowHtml() const
{
    // The parameter is read at each call, so turning it off hides HTML at once while the view's
    // own flag survives for when it is turned on again.
    return GetParamBool(PRM_Article_AllowHTML) && m_showHtml;
}

void ArticleWinView::SetShowHtml(bool on)
{
    if (GetParamBool(PRM_Article_AllowHTML))
        m_showHtml = on;
}

// ---- fonts ----

void ArticleWinView::GetBodyFont(FontSpec& out)
{
    // The locale's font kinds (FontKind), not the view's option index kFixedFont.
    out = GetLocaleFont(GetFixedFont() ? FK_Fixed : FK_Variable, GetLocaleRef(), 0);
}

void ArticleWinView::GetFont(bool fixed, FontSpec& out)
{
    // Takes the locale as last stored, without asking the article again as GetLocaleRef does.
    out = GetLocaleFont(fixed ? FK_Fixed : FK_Variable, m_locale, 0);
}

void ArticleWinView::GetHeaderFont(FontSpec& out)
{
    out = GetLocaleFont(FK_Header, GetLocaleRef(), 0);
}

// ---- the message ----

bool ArticleWinView::HasMessage() const
{
    Article* article = GetArticle();
    return article && article->IsRowValid();
}

ArticleRow ArticleWinView::GetRow(bool full) const
{
    Article* article = GetArticle();
    if (!article || !article->IsRowValid())
        return ArticleRow();
    return article->GetRow(full);
}

int ArticleWinView::GetBodyState() const
{
    Article* article = GetArticle();
    if (!article || !article->IsRowValid())
        return ARS_NoRow;
    return article->GetBodyState();
}

ArticleList* ArticleWinView::GetArticleList() const
{
    Article* article = GetArticle();
    return article ? article->GetList() : nullptr;
}

DocKey ArticleWinView::GetListKey() const
{
    ArticleList* list = GetArticleList();
    return list ? list->GetDocKey() : DocKey();
}

uint32_t& ArticleWinView::GetLocaleRef()
{
    // Each call with an article overwrites the stored locale, so a value written through the
    // returned reference lasts only until the next such call. Without an article the last locale
    // stays.
    if (Article* article = GetArticle())
        m_locale = article->GetLocale();
    return m_locale;
}

void ArticleWinView::ClearText()
{
    m_text->Clear();
}

// ---- sections ----

ArticleViewerBase* ArticleWinView::Viewer() const
{
    return m_pane ? m_pane->GetCurrentViewer() : nullptr;
}

// The answer is the last section that starts at or before the position. With starts 0, 100, 100
// and 250, position 99 gives 0, 100 gives 2 and 300 gives 3. Section 0 also covers an empty table,
// so the result need not be a valid index.
int32_t ArticleWinView::SectionAt(int32_t position)
{
    ArticleViewerBase* viewer = Viewer();
    if (!viewer)
        return 0;
    const MsgSectionIndecesBase& table = viewer->GetSectionTable();
    int32_t section = 0;
    for (int32_t i = 1; i < table.GetCount(); ++i)
        if (table.GetPosition(i) <= position)
            section = i;
    return section;
}

int32_t ArticleWinView::CurrentSection()
{
    ArticleViewerBase* viewer = Viewer();
    if (!viewer)
        return 0;
    int caret = 0, anchor = 0;
    viewer->GetSelection(&caret, &anchor);
    return SectionAt(std::min(caret, anchor));
}

void ArticleWinView::SectionRange(int32_t posA, int32_t posB, bool single, int32_t& first, int32_t& end)
{
    // With starts 0, 100, 100 and 250, positions 260 and 120 in either order give first 2 and end
    // 4.
    first = SectionAt(std::min(posA, posB));
    if (posA == posB)
        end = single ? first + 1 : kAllSections;
    else
        end = SectionAt(std::max(posA, posB)) + 1;
}

BitSet ArticleWinView::SectionBits(int32_t posA, int32_t posB)
{
    int32_t first = 0, end = 0;
    // Single must be true here: with equal positions the end would otherwise be kAllSections and
    // the loop would set bits up to that number.
    SectionRange(posA, posB, true, first, end);
    BitSet bits;
    for (int32_t i = first; i < end; ++i)
        bits.Set(i);
    return bits;
}

void ArticleWinView::StepSection(int direction)
{
    ArticleViewerBase* viewer = Viewer();
    if (!viewer)
        return;
    const MsgSectionIndecesBase& table = viewer->GetSectionTable();
    const int32_t count = table.GetCount();
    const int32_t current = CurrentSection();
    int32_t target = -1;
    if (direction == 0) {
        // Going back skips sections that share the current start, since scrolling to one would not
        // move. With starts 0, 100, 100 and 250, section 2 steps back to 0.
        const int32_t here = table.GetPosition(current);
        for (int32_t i = current - 1; i >= 0 && target < 0; --i)
            if (table.GetPosition(i) != here)
                target = i;
    } else {
        // Sections that start where the next one starts are empty on the screen:
        // stepping lands on the last of them.
        int32_t i = current + 1;
        // With the same starts, section 0 steps forward to 2; from section 3 there is no target
        // and the bell rings.
        while (i + 1 < count && table.GetPosition(i) == table.GetPosition(i + 1))
            ++i;
        if (i < count)
            target = i;
    }
    if (target < 0) {
        wxBell();
        return;
    }
    viewer->ScrollToSection(target);
}

// ---- navigation ----

bool ArticleWinView::GoTo(const DocKey& key, int32_t section, int mode)
{
    // Only an ordinary move to the message already shown stops here. False tells the caller that
    // no new display is needed.
    if (mode == 0 && HasMessage() && key == GetDocKey() && m_listPane && m_listPane->IsCurrentRow(key)) {
        if (section >= 0)
            if (ArticleViewerBase* viewer = Viewer())
                viewer->ScrollToSection(section);
        return false;
    }
    // Must be read before Attach, after which GetRow answers for the new message.
    const bool oldIncoming = IsIncomingMail(GetRow(false));
    m_readMarked = false;
    m_adviceAllowed = false;
    Attach(key);
    // Moving on from or to a mail that came in means the user has seen the new mail.
    if (oldIncoming || IsIncomingMail(GetRow(false)))
        ClearNewMailAlert();

    // A limit of zero or less leaves both histories and the stored position untouched; the move
    // itself has still happened.
    const int limit = GetParamInt(PRM_Browser_BackupLimit);
    if (limit <= 0)
        return true;
    // m_position still names the message being left, and is empty before the first recorded move.
    // Going back files it under forward; other moves file it under back, and only an ordinary move
    // drops the forward entries.
    if (!m_position.empty()) {
        if (mode < 0) {
            PushHistory(m_forwardHistory, limit);
        } else {
            PushHistory(m_backHistory, limit);
            if (mode == 0)
                m_forwardHistory.clear();
        }
    }
    if (m_pane)
        m_historyPane = m_pane->GetCurrentPaneIndex();
    // Replaced only after the old position has been filed above.
    m_position = m_pane ? m_pane->GetPositionText() : std::string();
    return true;
}

void ArticleWinView::PushHistory(std::deque<ArticleHistoryEntry>& list, int limit)
{
    // The same position twice in a row stays one entry, with the higher of the two pane numbers.
    if (!list.empty() && list.back().position == m_position) {
        list.back().pane = std::max(list.back().pane, m_historyPane);
        return;
    }
    const size_t keep = size_t(std::max(1, limit));
    // Makes room before adding: with a limit of 3 and three entries, the oldest goes and the list
    // ends at three again.
    while (list.size() >= keep)
        list.pop_front();
    list.push_back({m_position, m_historyPane});
}

std::string ArticleWinView::PopHistory(int direction, int32_t& pane)
{
    std::deque<ArticleHistoryEntry>& list = direction < 0 ? m_backHistory : m_forwardHistory;
    if (list.empty())
        return std::string();
    // Taken out before pop_back destroys the entry. When the list is empty, the caller's pane is
    // left as it was.
    ArticleHistoryEntry entry = std::move(list.back());
    list.pop_back();
    pane = entry.pane;
    return entry.position;
}

void ArticleWinView::SetHistoryPane(int32_t pane, bool force)
{
    // Without force the pane number only rises.
    if (force || pane > m_historyPane)
        m_historyPane = pane;
}

int32_t ArticleWinView::Step(bool forward)
{
    return m_listPane ? m_listPane->StepRow(forward) : kNoArticleRow;
}

bool ArticleWinView::CanStep(bool forward)
{
    const int32_t row = Step(forward);
    return row >= 0 && row != kNoArticleRow;
}

bool ArticleWinView::StepAndShow(bool forward)
{
    const int32_t row = Step(forward);
    if (row < 0 || row == kNoArticleRow)
        return false;
    // The list pane can't be null here, because Step answers kNoArticleRow without one.
    if (!GoTo(m_listPane->KeyOfRow(row), -1, 0))
        return false;
    if (m_pane)
        m_pane->ShowArticle(true, false, false);
    return true;
}

bool ArticleWinView::FindNextUnread(bool skipThread, bool bodyOnly)
{
    DocKey key;
    if (!m_listPane || !m_listPane->FindNextUnread(skipThread, bodyOnly, key))
        return false;
    // True means an unread message was found, even when GoTo stayed on the current one and nothing
    // was shown anew.
    if (GoTo(key, -1, 0) && m_pane)
        m_pane->ShowArticle(true, false, false);
    return true;
}

bool ArticleWinView::FindNextUnreadInThread()
{
    DocKey key;
    if (!m_listPane || !m_listPane->FindNextUnreadInThread(key))
        return false;
    if (GoTo(key, -1, 0) && m_pane)
        m_pane->ShowArticle(true, false, false);
    return true;
}

// ---- marking, pictures, menus ----

void ArticleWinView::MarkRead()
{
    // The flag stays clear while the body is in another state, so a later call can still mark the
    // message once its body has arrived.
    if (m_readMarked || !IsStoredOrLost(GetBodyState()))
        return;
    m_readMarked = true;
    if (Article* article = GetArticle())
        article->SetRead(true);
}

bool ArticleWinView::CanFetchImages()
{
    Article* article = GetArticle();
    return m_shownAsHtml && article && article->GetPictures().CanDownloadImages();
}

wxMenu* ArticleWinView::GetSpeedMenu(int index)
{
    if (index < 0 || index >= SPEED_Count)
        return nullptr;
    // The view keeps ownership of the menu. A failed load leaves the slot empty, so the next call
    // tries again.
    if (!m_speedMenus[index])
        m_speedMenus[index].reset(Resources::LoadMenu(kArticleSpeedMenuNames[index]));
    return m_speedMenus[index].get();
}
