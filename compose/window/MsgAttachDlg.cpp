/*
 * Runs the attachments dialog over an AttachmentList that the caller lends by reference. The list
 * holds the data, m_current is the row being edited, and the controls are a view of that row.
 * Store carries the controls into the list and RefreshControls carries the list back into the
 * controls, so adding files or selecting another row calls Store first and RefreshControls last.
 * Within the dialog, chosen, pasted and dropped files all pass through AddPath, which accepts
 * regular files only. AttachFiles appends to a list without this dialog.
 */
#include "compose/window/MsgAttachDlg.h"

#include "base/Path.h"
#include "compose/window/MsgWinSupport.h"
#include "content/EncodingControls.h"
#include "content/LocaleControls.h"
#include "content/MimeTypeDialogs.h"
#include "platform/OsPath.h"
#include "settings/Params.h"
#include "ui/Idle.h"
#include "ui/WxText.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/dnd/DataObject.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

namespace msgattachdlg {

constexpr uint32_t kFileDialogTitle = 10360;
constexpr uint32_t kFileDialogFilter = 10582;
constexpr uint32_t kFileSourceLabel = 11090;
constexpr uint32_t kMessageSourceLabel = 11091;
// Reading the clipboard asks its owner, which may be another program: the paste
// button follows it a few times a second, not on every idle event.
constexpr uint32_t kClipboardPollMs = 250;

// One entry for each of the three source fields, indexed in step with the result of SourceParts.
constexpr int kSourceFitModes[] = {1, 2, 3};

// The three parts that name an attachment's source: a file's path; a forwarded
// message's subject, author and date.
std::array<std::string, 3> SourceParts(const Attachment& part)
{
    if (part.kind == PART_MESSAGE)
        return {part.GetName(), part.GetMessageAuthor(), part.GetMessageDate()};
    return {part.name, std::string(), std::string()};
}

} // namespace msgattachdlg

// A null current keeps the defaults, so the dialog without rows is laid out as for a file. With
// encoding 1 or 2 neither editable nor charset can be true, while named depends on the disposition
// alone.
AttachRowState ComputeAttachRowState(const Attachment* current, int binaryEncoding)
{
    AttachRowState state;
    state.hasRow = current != nullptr;
    if (!current)
        return state;
    state.isFile = current->kind != PART_MESSAGE;
    state.editable = binaryEncoding == 0 && current->disposition != DISP_COMPOSED_TEXT;
    // Main type index 0 is the text type. A text part sent as an attachment keeps its description
    // and type editable but has no character set to choose.
    state.charset = state.editable && current->GetMainTypeIndex() == 0 && current->disposition != DISP_ATTACHMENT;
    state.named = current->disposition == DISP_ATTACHMENT;
    return state;
}

// An empty file gives 0, so failure must be tested as a negative value, not as zero.
int64_t GetFileSize32(const std::string& path)
{
    struct stat info {};
    if (::stat(platform::ToOsPath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    // The limit itself is refused: 4294967295 bytes is returned as a size, 4294967296 gives -1.
    if (uint64_t(info.st_size) >= (uint64_t(1) << 32))
        return -1;
    return int64_t(info.st_size);
}

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(platform::ToOsPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> ChooseAttachmentFiles(wxWindow* parent)
{
    FFileOpenDialog dialog(parent, nullptr, msgattachdlg::kFileDialogTitle, wxFD_MULTIPLE,
                           msgattachdlg::kFileDialogFilter, PRM_Directories_Attachments, false, std::string(), 0);
    if (dialog.ShowModal() != wxID_OK)
        return {};
    return dialog.GetChosenPaths();
}

bool AttachFiles(wxWindow* parent, AttachmentList& list, int binaryEncoding, uint16_t defaultDisposition,
                 uint32_t defaultLocale)
{
    const std::vector<std::string> paths = ChooseAttachmentFiles(parent);
    for (const std::string& path : paths)
        list.Append(Attachment::AttachmentField(path, binaryEncoding, defaultDisposition, defaultLocale));
    return !paths.empty();
}

std::vector<std::string> ReadClipboardFiles()
{
    std::vector<std::string> paths;
    // The clipboard stays open until the function returns. When it cannot be opened, the result is
    // the same empty list as for a clipboard without files.
    wxClipboardLocker lock;
    if (!lock || !wxTheClipboard->IsSupported(wxDF_FILENAME))
        return paths;
    wxFileDataObject data;
    if (wxTheClipboard->GetData(data))
        for (const wxString& name : data.GetFilenames())
            paths.push_back(platform::Utf8ToAnsi(name.utf8_string()));
    return paths;
}

// ---- the dialog ---------------------------------------------------------------------

MsgAttachDlg::MsgAttachDlg(wxWindow* parent, MsgWinClientProxy* proxy, AttachmentList& list,
                           const GroupPropsBase* folderProps, int binaryEncoding, uint16_t defaultDisposition,
                           uint32_t defaultLocale)
    : FDialog(parent, "DLG_MSGATTACH", kHelpId), m_proxy(proxy), m_list(list), m_binaryEncoding(binaryEncoding),
      m_defaultDisposition(defaultDisposition), m_defaultLocale(defaultLocale)
{
    for (int id : {ID_DESCRIPTION, ID_NAME})
        if (auto* edit = FindControlOf<wxTextCtrl>(id))
            edit->SetMaxLength(kMaxEditLength);
    FillDispositionBox();
    AttachLocaleComboBox(this, ID_LOCALE, nullptr, folderProps);
    m_dropTarget = RegisterDropTarget(this, this);
    m_listBox = FindControlOf<wxListBox>(ID_LIST);
    // Starts at 1 because entry 0 is the message text: a list of three entries shows two rows.
    if (m_listBox)
        for (int32_t i = 1; i < m_list.GetCount(); ++i)
            m_listBox->Append(AnsiToWx(m_list.GetAt(i).GetDisplayText()));
    for (int id : {ID_ADD, ID_REMOVE, ID_UP, ID_DOWN, ID_OPEN, ID_PROPERTIES, ID_COPY, ID_PASTE})
        Bind(wxEVT_BUTTON, &MsgAttachDlg::OnButton, this, id);
    Bind(wxEVT_LISTBOX, &MsgAttachDlg::OnListSelect, this, ID_LIST);
    Bind(wxEVT_CHOICE, &MsgAttachDlg::OnStoreChoice, this, ID_TYPE);
    Bind(wxEVT_CHOICE, &MsgAttachDlg::OnStoreChoice, this, ID_DISPOSITION);
    m_idle = std::make_unique<ThrottledIdleFunctorPtr<MsgAttachDlg>>(msgattachdlg::kClipboardPollMs, this,
                                                                      &MsgAttachDlg::UpdatePasteButton);
    // Paste stays disabled until the first idle poll has found files on the clipboard.
    EnableControl(ID_PASTE, false);
    RefreshControls();
    if (wxSizer* sizer = GetSizer()) {
        // Layout and minimum size come after RefreshControls, which may hide the second and third
        // source fields.
        Layout();
        sizer->SetSizeHints(this);
    }
}

// Defined here because the header only declares IdleFunctor, and destroying m_idle needs the
// complete type.
MsgAttachDlg::~MsgAttachDlg() = default;

// A list with no entries and a list holding only the message text both count as 0 rows, never -1.
int MsgAttachDlg::RowCount() const { return std::max(0, int(m_list.GetCount()) - 1); }

// The dispositions on offer depend on the binary encoding, so this runs again when Properties
// changes it.
void MsgAttachDlg::FillDispositionBox()
{
    if (auto* box = FindControlOf<DispositionComboBox>(ID_DISPOSITION)) {
        box->Clear();
        SetupDispositionComboBox(this, ID_DISPOSITION, m_binaryEncoding);
    }
}

// Keeps the edits of the current row, which otherwise reach the list only when a choice, a
// selection or another operation calls Store.
bool MsgAttachDlg::TransferDataFromWindow()
{
    Store();
    return true;
}

void MsgAttachDlg::OnHidden()
{
    // No drop may reach a dialog that has ended.
    m_dropTarget.reset();
    FDialog::OnHidden();
}

// Writes the controls into the entry of m_current, not into the row the list box has selected;
// during a selection change the two differ. A choice box that is missing or has no selection
// leaves the entry's old value in place. Without rows nothing happens.
void MsgAttachDlg::Store()
{
    if (RowCount() == 0)
        return;
    const int row = std::clamp(m_current, 0, RowCount() - 1);
    Attachment part = m_list.GetAt(row + 1);
    uint16_t disposition = part.disposition;
    if (auto* box = FindControlOf<DispositionComboBox>(ID_DISPOSITION); box && box->GetSelection() != wxNOT_FOUND)
        disposition = uint16_t(box->GetSelectedEnum());
    std::string contentType = part.contentType;
    if (auto* types = FindControlOf<FChoice>(ID_TYPE); types && types->GetSelection() != wxNOT_FOUND)
        contentType = types->GetItemText(types->GetSelection());
    uint32_t locale = part.locale;
    // No particular character set is stored as 0; RefreshControls turns 0 back into an empty
    // choice.
    if (LocaleComboBox* locales = FindLocaleComboBox(this, ID_LOCALE); locales && locales->GetSelection() != wxNOT_FOUND)
        locale = locales->GetSelectedLocale().value_or(0);
    // The name field is passed here and is filled from part.path in RefreshControls, while
    // part.name supplies the source path of a file.
    part.SetInfo(GetControlText(ID_DESCRIPTION), GetControlText(ID_NAME), contentType, disposition, locale);
    m_list.SetAt(row + 1, part);
    ReplaceRowText(row);
}

void MsgAttachDlg::ReplaceRowText(int row)
{
    if (!m_listBox || row < 0 || row >= int(m_listBox->GetCount()))
        return;
    wxWindowUpdateLocker frozen(m_listBox);
    // The selection is restored only if this row had it. When the user clicks another row, Store
    // rewrites the old row while the list box already points to the new one, and that selection
    // must stay.
    const bool selected = m_listBox->IsSelected(row);
    m_listBox->Delete(row);
    m_listBox->Insert(AnsiToWx(m_list.GetAt(row + 1).GetDisplayText()), row);
    if (selected)
        m_listBox->SetSelection(row);
}

// Rebuilds the controls from the list and overwrites whatever they held, so edits to be kept must
// be stored before. It also brings m_current back into range, for instance from -1 to 0 after the
// only row was removed.
void MsgAttachDlg::RefreshControls()
{
    using namespace msgattachdlg;
    const int rows = RowCount();
    m_current = rows == 0 ? 0 : std::clamp(m_current, 0, rows - 1);
    const Attachment* current = rows > 0 ? &m_list.GetAt(m_current + 1) : nullptr;
    if (m_listBox && rows > 0 && m_listBox->GetSelection() != m_current)
        m_listBox->SetSelection(m_current);
    const AttachRowState state = ComputeAttachRowState(current, m_binaryEncoding);

    SetControlTextRes(ID_SOURCE_LABEL, state.isFile ? kFileSourceLabel : kMessageSourceLabel);
    for (int id : {ID_SOURCE2_LABEL, ID_SOURCE2, ID_SOURCE3_LABEL, ID_SOURCE3})
        ShowEnableControl(id, !state.isFile);
    for (int id : {ID_SOURCE_LABEL, ID_SOURCE, ID_DISPOSITION_LABEL, ID_DISPOSITION, ID_REMOVE, ID_OPEN})
        EnableControl(id, state.hasRow);
    EnableControl(ID_COPY, state.hasRow && state.isFile);
    EnableControl(ID_UP, state.hasRow && m_current > 0);
    EnableControl(ID_DOWN, state.hasRow && m_current < rows - 1);
    for (int id : {ID_LOCALE_LABEL, ID_LOCALE})
        EnableControl(id, state.charset);
    for (int id : {ID_DESCRIPTION_LABEL, ID_DESCRIPTION, ID_TYPE_LABEL, ID_TYPE})
        EnableControl(id, state.editable);
    for (int id : {ID_NAME_LABEL, ID_NAME})
        EnableControl(id, state.named);

    // Stands in for the missing row, so that the code below can read a part without testing for
    // null each time.
    const Attachment empty;
    const Attachment& part = current ? *current : empty;
    const std::array<std::string, 3> sources = SourceParts(part);
    // The source fields lie two ids apart with their labels between them: i = 0, 1, 2 gives 8055,
    // 8057, 8059.
    for (int i = 0; i < 3; ++i)
        SetControlTextFitted(ID_SOURCE + 2 * i, state.isFile && i > 0 ? std::string() : sources[size_t(i)],
                             kSourceFitModes[i]);
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_DESCRIPTION))
        edit->ChangeValue(AnsiToWx(current ? part.description : std::string()));
    if (auto* types = FindControlOf<FChoice>(ID_TYPE))
        types->SelectText(current ? part.contentType : std::string());
    if (auto* edit = FindControlOf<wxTextCtrl>(ID_NAME))
        edit->ChangeValue(AnsiToWx(current ? part.path : std::string()));
    if (auto* box = FindControlOf<DispositionComboBox>(ID_DISPOSITION))
        box->SelectEnum(EncodingMgr::DISPOSITION(part.disposition));
    if (LocaleComboBox* locales = FindLocaleComboBox(this, ID_LOCALE))
        locales->Select(part.locale ? std::optional<uint32_t>(part.locale) : std::nullopt);
}

// Appends to the list and the list box together to keep row i at entry i + 1, then makes the new
// row current. It neither stores nor refreshes: the caller must call Store before the first path
// and RefreshControls after the last.
bool MsgAttachDlg::AddPath(const std::string& path)
{
    if (!IsRegularFile(path))
        return false;
    const Attachment part = Attachment::AttachmentField(path, m_binaryEncoding, m_defaultDisposition, m_defaultLocale);
    m_list.Append(part);
    if (m_listBox)
        m_listBox->Append(AnsiToWx(part.GetDisplayText()));
    m_current = RowCount() - 1;
    return true;
}

// Paths that AddPath refuses are skipped and the rest still go in; the last one added becomes the
// current row.
void MsgAttachDlg::AddPaths(const std::vector<std::string>& paths)
{
    // What was typed for the current row is kept before another row becomes current.
    Store();
    for (const std::string& path : paths)
        AddPath(path);
    RefreshControls();
}

void MsgAttachDlg::Add()
{
    Store();
    std::vector<std::string> paths;
    {
        std::unique_ptr<wxWindowUpdateLocker> frozen;
        if (m_listBox)
            frozen = std::make_unique<wxWindowUpdateLocker>(m_listBox);
        paths = ChooseAttachmentFiles(this);
        for (const std::string& path : paths) {
            // The file dialog lists what exists; a file gone since is no attachment.
            AddPath(path);
        }
    }
    RefreshControls();
}

// Needs no Store, since the edited row itself goes away.
void MsgAttachDlg::Remove()
{
    const int rows = RowCount();
    if (rows == 0)
        return;
    const int row = std::clamp(m_current, 0, rows - 1);
    m_list.EraseAt(row + 1);
    if (m_listBox)
        m_listBox->Delete(row);
    // The following row moves up into the freed index. Removing row 2 of 3 leaves min(2, 1) = 1,
    // the new last row; removing the only row gives -1, which RefreshControls corrects.
    m_current = std::min(row, RowCount() - 1);
    if (m_listBox && RowCount() > 0)
        m_listBox->SetSelection(m_current);
    RefreshControls();
}

// A target outside the rows is ignored, so the message text at entry 0 can never change places
// with an attachment.
void MsgAttachDlg::Move(int delta)
{
    const int rows = RowCount();
    const int from = m_current;
    const int to = from + delta;
    if (rows == 0 || to < 0 || to >= rows)
        return;
    {
        std::unique_ptr<wxWindowUpdateLocker> frozen;
        if (m_listBox)
            frozen = std::make_unique<wxWindowUpdateLocker>(m_listBox);
        std::swap(m_list.GetAt(from + 1), m_list.GetAt(to + 1));
        if (m_listBox) {
            const wxString text = m_listBox->GetString(from);
            m_listBox->Delete(from);
            // The index is right in both directions because the rows are neighbours: moving row 0
            // down deletes it, its neighbour becomes row 0, and the insert at 1 lands behind it.
            m_listBox->Insert(text, to);
            m_listBox->SetSelection(to);
        }
    }
    m_current = to;
    RefreshControls();
}

// Store must run while m_current is still the old row, or the old row's edits would be written
// into the new one.
void MsgAttachDlg::SelectRow(int row)
{
    Store();
    m_current = row;
    RefreshControls();
}

bool MsgAttachDlg::Open()
{
    if (RowCount() == 0)
        return false;
    const int32_t entry = m_current + 1;
    if (m_list.Launch(entry, entry) == 0)
        return true;
    wxBell();
    return false;
}

// Lets the proxy change the encoding and default character set through references. Both then apply
// to files added later; the character set also goes to the current row.
void MsgAttachDlg::Properties()
{
    if (!m_proxy)
        return;
    int32_t encoding = m_binaryEncoding;
    uint32_t locale = m_defaultLocale;
    m_proxy->EditProperties(encoding, locale);
    if (encoding != m_binaryEncoding) {
        m_binaryEncoding = encoding;
        FillDispositionBox();
    }
    m_defaultLocale = locale;
    if (LocaleComboBox* locales = FindLocaleComboBox(this, ID_LOCALE))
        locales->Select(locale ? std::optional<uint32_t>(locale) : std::nullopt);
    // Must precede RefreshControls: the new character set is so far only in the box, and a refresh
    // would replace it with the entry's old one.
    Store();
    RefreshControls();
}

// False when there is no row, when the row is a forwarded message, which has no file path to
// offer, or when the clipboard cannot be opened.
bool MsgAttachDlg::Copy()
{
    if (RowCount() == 0)
        return false;
    const Attachment& part = m_list.GetAt(m_current + 1);
    if (part.kind == PART_MESSAGE)
        return false;
    wxClipboardLocker lock;
    if (!lock)
        return false;
    // The clipboard owns the data object once it took it.
    return wxTheClipboard->SetData(new DropFilesDataObject(part.name));
}

// Reads the clipboard again, since its content may have changed after the last poll enabled the
// button.
void MsgAttachDlg::Paste() { AddPaths(ReadClipboardFiles()); }

bool MsgAttachDlg::UpdatePasteButton()
{
    EnableControl(ID_PASTE, !ReadClipboardFiles().empty());
    return false;
}

bool MsgAttachDlg::OnEnter(const DropData& data, int, wxPoint, int& effect)
{
    // Refusing here covers drags that carry no files, such as plain text.
    if (!data.HasFiles()) {
        effect = DROPEFFECT_NONE;
        return false;
    }
    effect = DROPEFFECT_COPY;
    return true;
}

void MsgAttachDlg::OnOver(int, wxPoint, int& effect) { effect = DROPEFFECT_COPY; }

bool MsgAttachDlg::OnDrop(const DropData& data, int, wxPoint, int& effect)
{
    effect = DROPEFFECT_COPY;
    std::vector<std::string> paths;
    if (!data.GetFiles(paths))
        return false;
    AddPaths(paths);
    return true;
}

void MsgAttachDlg::OnButton(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_ADD: Add(); break;
    case ID_REMOVE: Remove(); break;
    case ID_UP: Move(-1); break;
    case ID_DOWN: Move(1); break;
    case ID_OPEN: Open(); break;
    case ID_PROPERTIES: Properties(); break;
    case ID_COPY: Copy(); break;
    case ID_PASTE: Paste(); break;
    }
}

void MsgAttachDlg::OnListSelect(wxCommandEvent&)
{
    if (m_listBox && m_listBox->GetSelection() != wxNOT_FOUND)
        SelectRow(m_listBox->GetSelection());
}

// The refresh works out the enabled controls from the list, so the new choice must be stored
// first. Choosing the attachment disposition, for example, enables the name field and disables the
// character set.
void MsgAttachDlg::OnStoreChoice(wxCommandEvent&)
{
    Store();
    RefreshControls();
}
