/*
 * Lists the sections of one message with outline numbers and runs the commands that save, open,
 * copy or delete their files. RunMsgIndex takes the article from a view and shows a MsgIndexDlg,
 * whose row numbers are also positions in m_sections. The commands filter the selected rows
 * through MsgIndexAllows before they call on the article. Save, Launch and Delete then read the
 * sections again and refresh the details, because the article may have changed them; the list rows
 * are filled once, in the constructor. The message list reaches the same dialog through
 * ChooseFromList.
 */
#include "display/article/MsgIndex.h"

#include "articles/ArticleList.h"
#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "browser/list/MessageListServices.h"
#include "content/MimeMapRef.h"
#include "display/article/Article.h"
#include "display/view/SectionData.h"
#include "platform/CodePage.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"
#include "store/GroupProps.h"
#include "ui/WxText.h"
#include "ui/base/BusyCursor.h"
#include "ui/controls/ListCtrl.h"
#include "ui/controls/Panel.h"

#include <wx/app.h>
#include <wx/listctrl.h>
#include <wx/utils.h>

#include <algorithm>

namespace msgindex {

constexpr uint32_t kOutgoingCaption = 11092;
constexpr uint32_t kMessageCaption = 11093;
constexpr uint32_t kMessageLabel = 10669;
constexpr uint32_t kPartLabel = 10670;
constexpr uint32_t kNotSaved = 10665;
constexpr uint32_t kInlineName = 10666;
constexpr uint32_t kInlineKind = 10667;
constexpr uint32_t kAttachmentName = 10668;
constexpr uint32_t kSizeUnknown = 10671;
constexpr uint32_t kAttachmentKind = 10691;
constexpr uint32_t kComposedKind = 10692;
constexpr uint32_t kDetached = 10693;
constexpr uint32_t kDeleteOne = 11128;
constexpr uint32_t kDeleteSeveral = 11129;
constexpr uint32_t kSaveTitle = 10359;
constexpr uint32_t kSaveFilters = 10583;
constexpr size_t kLabelLimit = 400;
constexpr int kFitEnd = 0;

// "%s: %.400s", the second text cut on a character boundary.
std::string Labelled(const std::string& head, const std::string& text)
{
    return head + ": " + platform::AnsiTruncate(text, kLabelLimit);
}

// A row's subject or author in the program's text.
std::string RowText(const std::string& text, uint8_t locale)
{
    // Locale 0 marks text that is already in the program's code page and is returned as it is.
    // Other text is converted by way of UTF-16.
    return locale == 0 ? text : platform::Utf16ToAnsi(RowTextToWide(text, locale));
}

wxWindow* MainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// The message list's index command: the index of the row's message.
int ChooseFromList(ArticleList& list, int32_t position, wxWindow*);

} // namespace msgindex

// ---- the rows --------------------------------------------------------------------------

std::vector<std::string> MsgIndexNumbers(const std::vector<int>& depths, std::vector<int>* levels)
{
    std::vector<std::string> numbers;
    // One counter per level. Entry 0 counts the top rows but is not printed, as they show "*".
    std::vector<unsigned> counters(1, 0);
    int level = 0;
    int previous = 0;
    for (int depth : depths) {
        // The depth is compared with that of the row before, not with the level reached. Depths 0,
        // 2, 2, 1, 2 give the levels 0, 1, 1, 1, 2 and the numbers "*", "1", "2", "3", "3.1".
        if (previous < depth) {
            // One level down per row, however deep the section lies.
            ++level;
            if (counters.size() <= size_t(level))
                counters.resize(size_t(level) + 1, 0);
            // Counting restarts at 1 below each new parent, which also overwrites what an earlier
            // branch left at this level.
            counters[size_t(level)] = 1;
        } else {
            // A row goes up only when its depth is less than the level reached. In the example
            // above, the step from depth 2 to depth 1 stays at level 1, so the row becomes the
            // next sibling. A negative depth counts as 0.
            if (depth < level)
                level = std::max(depth, 0);
            ++counters[size_t(level)];
        }
        previous = depth;
        if (levels)
            levels->push_back(level);
        std::string number;
        if (level == 0) {
            number = "*";
        } else {
            for (int i = 1; i <= level; ++i) {
                if (i > 1)
                    number += '.';
                number += Format("%u", counters[size_t(i)]);
            }
        }
        numbers.push_back(std::move(number));
    }
    return numbers;
}

std::string MsgIndexLabel(const Attachment& section, int level)
{
    using namespace msgindex;
    std::string label;
    // Headers and containers have no file to name, so they get a fixed word, followed by the
    // description if there is one.
    if (!section.IsDataPart() && section.kind != PART_MESSAGE) {
        label = Resources::GetString(section.kind == PART_HEADER ? kMessageLabel : kPartLabel);
        if (!section.description.empty())
            label = Labelled(label, section.description);
    } else {
        // The description comes first, then the file name, and last a bracketed word chosen by the
        // disposition, so the label is not left blank for want of a name.
        label = section.description;
        if (label.empty()) {
            label = section.GetFileName();
            // A data part's name may carry folders, of which only the last component is shown. The
            // name of an enclosed message is taken whole.
            if (section.IsDataPart() && !label.empty())
                label = Path(label).GetFullName();
        }
        if (label.empty())
            label = "[" + Resources::GetString(section.disposition != DISP_ATTACHMENT ? kInlineName : kAttachmentName) +
                    "]";
    }
    // Level 2 gives six blanks. A negative level counts as 0, because the cast to size_t would
    // otherwise produce a huge length.
    return std::string(size_t(std::max(level, 0)) * 3, ' ') + label;
}

std::string MsgIndexTypeText(const Attachment& section)
{
    // The type the section was sent with; one without a type gets the name's.
    const std::string type = section.contentType.empty() ? section.GetContentType() : section.contentType;
    // Only the pair multipart and single is replaced, whatever its case and with blanks around the
    // subtype ignored. A type without a slash is returned unchanged.
    const size_t slash = type.find('/');
    if (slash != std::string::npos && EqualsAsciiNoCase(type.substr(0, slash), "multipart") &&
        EqualsAsciiNoCase(Trim(type.substr(slash + 1)), "single"))
        return "--";
    return type;
}

std::string MsgIndexEncodingText(uint8_t code)
{
    // Codes 4 and 5 share one name. Codes not listed, such as 6 and 7, give the dashes.
    switch (code) {
    case 0: return "7bit";
    case 1: return "8bit";
    case 2: return "quoted-printable";
    case 3: return "base64";
    case 4:
    case 5: return "uuencoded";
    case 8: return "yEnc";
    default: return "--";
    }
}

int32_t MsgIndexRowCount(const AttachmentList& sections)
{
    return GetParamBool(PRM_Debugging_ShowImagesInIndex) ? sections.GetTotal() : sections.GetCount();
}

bool MsgIndexAllows(const Attachment& section, MsgIndexAction action)
{
    const bool file = section.IsDataPart();
    const bool replaced = section.external;
    const bool saved = !section.path.empty();
    // An external section has its data only in the saved file. It therefore can't be saved again,
    // and opening or copying it needs a path. Deleting concerns the saved file, so it needs a path
    // whether or not the data is still in the message. An enclosed message can be opened but not
    // saved, deleted or copied.
    switch (action) {
    case MsgIndexAction::kSave: return file && !replaced;
    case MsgIndexAction::kLaunch: return (file || section.kind == PART_MESSAGE) && (!replaced || saved);
    case MsgIndexAction::kDelete: return file && saved;
    case MsgIndexAction::kCopy: return file && (!replaced || saved);
    }
    return false;
}

// ---- MsgIndexDlg -----------------------------------------------------------------------

MsgIndexDlg::MsgIndexDlg(wxWindow* parent, Article& article, int32_t preselect)
    : FDialog(parent, "DLG_MSGINDEX", kHelpId), m_article(article)
{
    using namespace msgindex;
    m_list = FindControlOf<FListCtrl>(ID_LIST);
    // The group's folder settings decide how the check box of the save dialog starts. Without a
    // list it starts cleared.
    if (ArticleList* list = m_article.GetList()) {
        GroupPropsBase props;
        list->GetGroupProps(props, true);
        m_removeSaved = GetFolderSaveSettings(props).replaceStored;
    }
    const ArticleRow row = m_article.GetRow(true);
    SetControlTextRes(ID_CAPTION, row.outgoing ? kOutgoingCaption : kMessageCaption);
    SetControlTextFitted(ID_SUBJECT, RowText(row.header->GetSubject(), row.locale), kFitEnd);
    SetControlTextFitted(ID_AUTHOR, RowText(row.GetAuthorText(), row.locale), kFitEnd);
    SetControlTextFitted(ID_DATE, AbsDate(time_t(row.date), AbsDate::LocalBias).FormatPattern(""), kFitEnd);

    // This must come before the rows are built, as it sets both m_sections and m_rows.
    ReloadSections();
    if (m_list) {
        // A row's number depends on the rows before it, so all depths are collected first and
        // numbered in one call.
        std::vector<int> depths;
        for (int32_t i = 0; i < m_rows; ++i)
            depths.push_back(SectionOfRow(i).level);
        std::vector<int> levels;
        const std::vector<std::string> numbers = MsgIndexNumbers(depths, &levels);
        for (int32_t i = 0; i < m_rows; ++i) {
            const Attachment& section = SectionOfRow(i);
            const long item = m_list->InsertItem(i, AnsiToWx(numbers[size_t(i)]));
            m_list->SetItem(item, 1, AnsiToWx(MsgIndexLabel(section, levels[size_t(i)])));
            m_list->SetItem(item, 2, AnsiToWx(MsgIndexTypeText(section)));
        }
        // The row is selected before the handlers are bound, so this selection does not run
        // OnSelectionChanged. The UpdateDetails call at the end of the constructor fills the
        // fields for the first time.
        m_list->SelectAndShowItem(preselect);
        m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &MsgIndexDlg::OnSelectionChanged, this);
        m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, &MsgIndexDlg::OnSelectionChanged, this);
        m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &MsgIndexDlg::OnActivated, this);
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Launch(); }, ID_LAUNCH);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Copy(); }, ID_COPY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Save(); }, ID_SAVE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Delete(); }, ID_DELETE);
    UpdateDetails();
}

void MsgIndexDlg::ReloadSections()
{
    // This replaces the whole list, so a reference obtained from SectionOfRow must not be used
    // after this call.
    m_sections = m_article.GetAttachments();
    // The row count is held to the entries present, so each row has a section behind it.
    m_rows = std::min(MsgIndexRowCount(m_sections), m_sections.GetTotal());
}

const Attachment& MsgIndexDlg::SectionOfRow(long row) const
{
    // Any index beyond the rows stands for the last row.
    const int32_t last = std::max(m_rows, int32_t(1)) - 1;
    // With five rows, 9 gives row 4 and -1 gives row 0. With no rows the upper bound is still 0,
    // which clamp needs, but there is then no entry to return, so callers must make sure that the
    // list is not empty.
    return m_sections.GetAtConst(std::clamp(int32_t(row), int32_t(0), last));
}

std::vector<long> MsgIndexDlg::SelectedRows() const
{
    std::vector<long> rows;
    if (!m_list)
        return rows;
    // The search begins after the row passed in, so -1 starts at the top. A result of -1 ends it,
    // and the rows come out in ascending order.
    for (long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(row);
    return rows;
}

void MsgIndexDlg::UpdateDetails()
{
    using namespace msgindex;
    // SectionOfRow needs at least one entry, so an empty list ends here.
    if (!m_list || m_rows <= 0 || m_sections.GetTotal() == 0)
        return;
    const std::vector<long> selected = SelectedRows();
    // The details follow the focused row, even when several are selected. With no selection they
    // show the first row, and a focus of -1 also ends up there.
    const long detailsRow = selected.empty() ? 0 : m_list->GetFocusedRow();
    const Attachment& section = SectionOfRow(detailsRow);

    SetControlTextFitted(ID_TYPE, MsgIndexTypeText(section), kFitEnd);
    SetControlTextFitted(ID_DESCRIPTION, section.description, kFitEnd);
    // These stay empty for headers and containers, and the empty texts are still written below to
    // clear what the previous section left there.
    std::string kind, path, size, encoding, status;
    if (section.IsDataPart() || section.kind == PART_MESSAGE) {
        if (section.external)
            kind = Resources::GetString(kDetached) + " ";
        if (section.disposition == DISP_INLINE)
            kind += Resources::GetString(kInlineKind);
        else if (section.disposition == DISP_COMPOSED_TEXT)
            kind += Resources::GetString(kComposedKind);
        else
            kind += Labelled(Resources::GetString(kAttachmentKind), section.GetFileName());
        path = section.path.empty() ? Resources::GetString(kNotSaved) : section.path;
        // A negative size means that it is not known. This has to be tested before the cast to
        // unsigned.
        const int64_t bytes = section.GetSize();
        size = bytes < 0 ? Resources::GetString(kSizeUnknown) : FormatByteSize(uint64_t(bytes), true, 0);
        encoding = MsgIndexEncodingText(section.encoding);
        status = section.GetStatusText();
    }
    SetControlTextFitted(ID_KIND, kind, kFitEnd);
    SetControlTextFitted(ID_PATH, path, kFitEnd);
    SetControlTextFitted(ID_SIZE, size, kFitEnd);
    SetControlTextFitted(ID_ENCODING, encoding, kFitEnd);
    SetControlTextFitted(ID_STATUS, status, kFitEnd);
    const wxIcon& icon = section.GetIcon();
    if (icon.IsOk())
        SetControlBitmap(ID_ICON, wxBitmap(icon));

    bool save = false, launch = false, remove = false, copy = false;
    // One suitable row among those selected is enough to enable a button, as the commands pass
    // over the rows that don't qualify.
    for (long row : selected) {
        const Attachment& each = SectionOfRow(row);
        launch = launch || MsgIndexAllows(each, MsgIndexAction::kLaunch);
        remove = remove || MsgIndexAllows(each, MsgIndexAction::kDelete);
        copy = copy || MsgIndexAllows(each, MsgIndexAction::kCopy);
    }
    // Saving asks for one file name, so it needs exactly one selected row.
    save = selected.size() == 1 && MsgIndexAllows(SectionOfRow(selected.front()), MsgIndexAction::kSave);
    EnableControlKeepFocus(ID_SAVE, save, wxID_OK);
    EnableControlKeepFocus(ID_LAUNCH, launch, wxID_OK);
    EnableControlKeepFocus(ID_DELETE, remove, wxID_OK);
    EnableControlKeepFocus(ID_COPY, copy, wxID_OK);
}

void MsgIndexDlg::OnHidden()
{
    // A focus of -1 is stored as row 0, so the result is a usable row number.
    m_chosen = m_list ? int32_t(std::max(m_list->GetFocusedRow(), 0L)) : 0;
}

void MsgIndexDlg::OnSelectionChanged(wxListEvent& event)
{
    // Skip lets the list's other handlers see the event as well.
    event.Skip();
    UpdateDetails();
}

void MsgIndexDlg::OnActivated(wxListEvent&)
{
    // The focused row is stored before the dialog starts to close, so a double click or Enter
    // returns the row it was made on.
    OnHidden();
    EndModal(wxID_OK);
}

void MsgIndexDlg::Save()
{
    const std::vector<long> selected = SelectedRows();
    if (selected.empty())
        return;
    const long row = selected.front();
    // The rule is tested again because this method is public and can be called whatever state the
    // button is in.
    if (!MsgIndexAllows(SectionOfRow(row), MsgIndexAction::kSave))
        return;
    if (SaveSection(this, m_article, int32_t(row), m_removeSaved)) {
        ReloadSections();
        UpdateDetails();
    }
}

void MsgIndexDlg::Launch()
{
    // The key is read once, before the first section is opened, so releasing Shift during the run
    // does not change how later sections are treated.
    const bool alternative = wxGetKeyState(WXK_SHIFT);
    // The value -1 remains when no selected row may be opened, and nothing is reloaded then.
    int last = -1;
    try {
        // The article takes a half-open range, so row 3 is passed as 3 and 4. Rows that may not be
        // opened are skipped.
        for (long row : SelectedRows())
            if (MsgIndexAllows(SectionOfRow(row), MsgIndexAction::kLaunch))
                last = m_article.LaunchAttachments(true, int32_t(row), int32_t(row) + 1, false, true, alternative);
    } catch (...) {
        // Sections opened before the failure may have changed the article, so the display is
        // brought up to date before the exception goes on.
        ReloadSections();
        UpdateDetails();
        throw;
    }
    if (last == 0) {
        ReloadSections();
        UpdateDetails();
    }
}

void MsgIndexDlg::Copy()
{
    // Row numbers serve as section numbers here. Nothing is reloaded afterwards, as this command
    // only hands over the document key and the set.
    BitSet sections;
    for (long row : SelectedRows())
        if (MsgIndexAllows(SectionOfRow(row), MsgIndexAction::kCopy))
            sections.Set(int32_t(row));
    if (!sections.IsEmpty())
        CopySectionsToClipboard(m_article.GetDocKey(), sections);
}

void MsgIndexDlg::Delete()
{
    using namespace msgindex;
    std::vector<long> rows;
    // The rows are filtered before the question is asked, so it speaks only of what will be
    // deleted. With five rows selected and two of them saved, it names the number 2; with one
    // saved, it shows that file's path.
    for (long row : SelectedRows())
        if (MsgIndexAllows(SectionOfRow(row), MsgIndexAction::kDelete))
            rows.push_back(row);
    if (rows.empty())
        return;
    const std::string question = rows.size() == 1
                                     ? FormatMsg(kDeleteOne, SectionOfRow(rows.front()).path.c_str())
                                     : FormatMsg(kDeleteSeveral, unsigned(rows.size()));
    if (!ConfirmByParam(PRM_Confirm_DeleteAttachments, question, this))
        return;
    bool any = false;
    try {
        // The call stands to the left of the || so that it runs for each row. On the right it
        // would be skipped once any had become true.
        for (long row : rows)
            any = m_article.DeleteAttachments(int32_t(row), int32_t(row) + 1) || any;
    } catch (...) {
        // A failure at a later row leaves the earlier deletions in effect, so the dialog must show
        // them before the exception goes on.
        if (any) {
            ReloadSections();
            UpdateDetails();
        }
        throw;
    }
    if (any) {
        ReloadSections();
        UpdateDetails();
    }
}

int RunMsgIndex(ArticleView& view, int32_t preselect)
{
    Article* article = view.GetArticle();
    if (!article || !article->HasBody()) {
        wxBell();
        return -1;
    }
    // The dialog keeps a reference to the article, so the view must outlive it.
    MsgIndexDlg dialog(msgindex::MainWindow(), *article, preselect);
    if (dialog.ShowModal() != wxID_OK)
        return -1;
    return dialog.GetChosen();
}

// ---- saving one section ----------------------------------------------------------------

std::string ProposeSectionFileName(const std::string& fileName, int volumeKind)
{
    const Path path(fileName);
    std::string proposed;
    const std::string name = path.GetName();
    if (!name.empty())
        proposed = SanitizeFileName(name, volumeKind);
    const std::string extension = path.GetExtension();
    // The extension comes with its dot, so a length of 1 is a bare dot and adds nothing. Name and
    // extension are cleaned separately, which keeps the dot between them out of the cleaning.
    if (extension.size() > 1)
        proposed += "." + SanitizeFileName(extension.substr(1), volumeKind);
    return proposed.empty() ? std::string("*.*") : proposed;
}

SaveSectionDlg::SaveSectionDlg(wxWindow* parent, const std::string& initialPath, bool removeText)
    : FFileSaveDialog(parent, "DLG_SAVEATTACHMENTWIN95", msgindex::kSaveTitle, wxFD_OVERWRITE_PROMPT,
                      msgindex::kSaveFilters, PRM_Directories_SaveAttachments, false, initialPath, 0),
      m_removeText(removeText)
{
}

bool SaveSectionDlg::TransferDataToWindow()
{
    // Without the extra panel there is no check box, and m_removeText keeps the value given to the
    // constructor.
    if (FPanel* panel = GetExtraPanel())
        panel->SetCheck(ID_REMOVE, m_removeText);
    return true;
}

bool SaveSectionDlg::TransferDataFromWindow()
{
    if (FPanel* panel = GetExtraPanel())
        m_removeText = panel->GetCheck(ID_REMOVE);
    return true;
}

bool SaveSection(wxWindow* owner, Article& article, int32_t section, bool removeText)
{
    const AttachmentList sections = article.GetAttachments();
    // The limit is the total and not the smaller count, because the index can also list the
    // entries beyond that count.
    if (section < 0 || section >= sections.GetTotal())
        return false;
    const std::string folder = GetSavedFileDialogDirectory(PRM_Directories_SaveAttachments);
    int kind = VOLUME_OTHER, nameLength = 0, pathLength = 0;
    // The volume of the folder where the dialog will open decides how the proposed name is
    // cleaned. The two lengths are required by the call but not used.
    Path(NormalizeDirectory(folder.c_str())).GetVolumeInfo(kind, nameLength, pathLength);
    const std::string proposed = ProposeSectionFileName(sections.GetAtConst(section).GetFileName(), kind);
    std::string path;
    bool remove = removeText;
    {
        // The inner block destroys the dialog before the file is written. Its path and check box
        // state are copied out first.
        SaveSectionDlg dialog(owner, NormalizeDirectory(folder.c_str()) + proposed, removeText);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        path = dialog.GetChosenPath();
        remove = dialog.GetRemoveText();
    }
    // The busy cursor stays until the function returns, and so covers the whole of the saving.
    BusyCursor busy;
    return article.SaveAttachment(section, path, remove);
}

// ---- the message list's command ----------------------------------------------------------

namespace msgindex {

int ChooseFromList(ArticleList& list, int32_t position, wxWindow*)
{
    // The view stays on the stack while the dialog runs, which keeps the article available to it.
    ArticleView view(list.GetPosition(position));
    return RunMsgIndex(view, 0);
}

// The program links the display folder whole, so every program with the message
// list and the display has the command.
const bool g_chooseInstalled = (GetMessageListServices().chooseMessagePart = ChooseFromList, true);

} // namespace msgindex
