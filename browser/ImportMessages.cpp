/*
 * Imports the messages of a mailbox file into folders, storing each as received mail is stored.
 * ImportMessages shows the dialog, opens the chosen file and hands it to ImportMboxStream. A
 * message that is stored is read twice: once for its header, to choose the folder by X-Folder
 * field, fixed folder or filters, and again after seeking back, when its lines pass through
 * ImportFeed into an ImportBodyStream and on to the folder's list. ImportTargets holds those lists
 * in open append batches until the loop ends; only then are message fragments combined.
 */
#include "browser/ImportMessages.h"

#include "articles/ArticleList.h"
#include "articles/folder/FolderMailList.h"
#include "articles/folder/FragmentFolderSet.h"
#include "base/AbsDate.h"
#include "base/Format.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "browser/DeskMgr.h"
#include "browser/FolderChoosers.h"
#include "browser/FolderTree.h"
#include "content/LineCopier.h"
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"
#include "sessions/BodyTaskStream.h"
#include "sessions/GetMail.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "store/GroupProps.h"
#include "store/StoreStream.h"
#include "ui/AppCommands.h"
#include "ui/CommandIds.h"
#include "ui/ProgressDlg.h"
#include "ui/WxText.h"
#include "ui/controls/Panel.h"
#include "ui/resources/XmlHandlers.h"

#include <fstream>
#include <memory>
#include <set>

#include <strings.h>
#include <wx/app.h>
#include <wx/msgdlg.h>

namespace importmessages {

constexpr uint32_t kTitle = 10421;
constexpr uint32_t kFilters = 10581;
constexpr uint32_t kNoFolder = 10990;
constexpr uint32_t kNoMessages = 11257;
constexpr uint32_t kCannotOpen = 11286;
constexpr int kProgressHelp = 20240;
constexpr int kInboxRole = 2;
enum { ID_ACTION = 7790, ID_DETAIL = 7791, ID_CREATING = 7792, ID_COUNTER = 7793 };
// The gauge's steps: file offsets of any size are scaled to them.
constexpr uint32_t kGaugeSteps = 1u << 20;

const EnumItem kModeItems[] = {{0, 7679}, {1, 7680}};
EnumRadioBoxXmlRegistrar<IMPORTMODE> g_modeBox("EnumRadioBoxImportMode", MakeEnumTable(kModeItems));
AppCommandRegistrar g_command(CM_FILEIMPORTMESSAGES, ImportMessages);

wxWindow* MainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// One imported message on its way through the body line processor into a folder,
// stored and listed as mail from a server is.
class ImportBodyStream : public BodyTaskStream {
public:
    ImportBodyStream(FolderMailList& folder, bool outgoing, FragmentFolderSet* fragments, const MsgFields& fields,
                     int storeMode, bool storeAsRead, bool keep)
        : BodyTaskStream(true, true, false, true), m_folder(folder), m_outgoing(outgoing), m_fragments(fragments),
          m_fields(fields), m_storeMode(storeMode), m_storeAsRead(storeAsRead), m_keep(keep)
    {
    }

    void Feed(const char* text, size_t length)
    {
        // The processor writes the line end and a NUL behind the line.
        m_line.assign(text, length);
        // The three extra bytes are the room for that: a line of 10 bytes sits in a buffer of 13,
        // while the length passed on stays 10.
        m_line.append(3, '\0');
        FeedLine(m_line.data(), uint32_t(length));
    }

protected:
    void OnHeaderDone() override {}
    ArticleList* GetArticleList() override { return &m_folder.GetList(); }
    bool GetFolderSettings(BodyFolderSettings& settings) override { return m_folder.GetFolderSettings(settings); }
    FragmentFolderSet* GetPartialFolderSet() override { return m_fragments; }
    // Ignores the fields handed in and prepares the message from m_fields, because the caller may
    // have set the Date there from the separator line. PrepareMessage also fills m_record, which
    // OnStored needs later.
    StoreWriter* CreateWriter(const MsgFields&, uint32_t& prefixLength) override
    {
        BlkFile* file = nullptr;
        // Kind 2: a mail message when it has recipients, a news message otherwise.
        const std::string prefix = m_folder.GetList().PrepareMessage(
            m_fields, m_record, &file, 2, m_outgoing, 0, m_fragments, m_storeMode, m_storeAsRead, m_keep);
        if (!file)
            throw XError(0, -1, "The folder that receives the message is not open.");
        return OpenWriter(file, prefix, prefixLength);
    }
    // Lists the message only once its text is in the store, with the record CreateWriter had
    // prepared and the stream id and line count known only now.
    void OnStored(uint32_t streamId, uint32_t bodyLines) override
    {
        m_folder.GetList().AddMessage(-1, streamId, m_record, int32_t(bodyLines));
    }

private:
    FolderMailList& m_folder;
    bool m_outgoing;
    FragmentFolderSet* m_fragments;
    // A reference to the caller's fields, which are cleared and refilled for the next message, so
    // a stream must not outlive the message it was made for.
    const MsgFields& m_fields;
    int m_storeMode;
    bool m_storeAsRead;
    bool m_keep;
    // Carries the prepared record from CreateWriter to OnStored, which is why each message gets a
    // stream of its own.
    ArticleRec m_record;
    std::string m_line;
};

// The lines of one message from the file to the stream. In the header, fields only
// this program writes are dropped with their continuation lines, and so is an
// X-Folder field on the first line (it said where the message goes).
class ImportFeed : public MboxBodyStream {
public:
    ImportFeed(ImportBodyStream& stream, bool dropFirstXFolder) : m_stream(stream), m_dropXFolder(dropFirstXFolder) {}

    void PutLine(const char* text, size_t length) override
    {
        if (m_inHeader) {
            const std::string_view line(text, length);
            // The first empty line ends the header. It is passed on itself, and from then on
            // nothing is dropped, so body text that merely looks like a reserved field is kept.
            if (line.empty()) {
                m_inHeader = false;
            } else if (line[0] == ' ' || line[0] == '\t') {
                // A line starting with a space or tab continues the field above it and shares its
                // fate.
                if (m_dropping)
                    return;
            } else {
                // Decided anew at each line that starts a field. An X-Folder field is dropped only
                // when it is the first such line; on the third it stays in the message. The length
                // is tested before the comparison because the text is given by pointer and length
                // and may be shorter than the nine characters of the field name with its colon.
                m_dropping = MsgField::IsReservedField(line) ||
                             (m_first && m_dropXFolder && line.size() >= 9 && strncasecmp(text, "X-Folder:", 9) == 0);
                m_first = false;
                if (m_dropping)
                    return;
            }
        }
        m_stream.Feed(text, length);
    }
    void Finish() override { m_stream.Finish(); }

private:
    ImportBodyStream& m_stream;
    bool m_dropXFolder;
    bool m_inHeader = true;
    bool m_first = true;
    bool m_dropping = false;
};

// The header of the message the reader stands at, as the filters see it: the fields
// only this program writes are left out.
void ReadImportHeader(LineCopier& copier, MsgFields& fields)
{
    std::string name;
    for (;;) {
        const int id = copier.NextLine(&name);
        if (id == MsgField::BodyStart || id == MsgField::TextEnd)
            return;
        const std::string value = copier.ReadHeaderField(0);
        // The name gets its colon back because IsReservedField is used on whole header lines, as
        // in ImportFeed. Both places must agree, or the filters would see fields that are not
        // stored.
        if (!MsgField::IsReservedField(name + ":"))
            fields.Add(name, value);
    }
}

// The first folder of the name below the node: its children first, then the subtree
// of each child in turn.
FolderId FolderByTreeName(const FolderTree& node, const std::string& name)
{
    FolderMgrX* manager = GetFolderMgr();
    // Nodes without a folder are passed over here but still searched below. The names come from
    // the folder manager and are compared without regard to case.
    for (const auto& child : node.GetChildren())
        if (child->GetFolder() && StrICmp(manager->GetFolderName(child->GetFolder()).c_str(), name.c_str()) == 0)
            return child->GetFolder();
    // A child's whole subtree is searched before the next child's, so the nearest match does not
    // always win: with A/X/Work and B/Work under the root, Work finds A/X/Work.
    for (const auto& child : node.GetChildren())
        if (FolderId found = FolderByTreeName(*child, name))
            return found;
    return 0;
}

// Makes the folder for the last of the names, which must not be empty. The progress window may be
// null.
FolderId CreateImportFolder(const std::vector<std::string>& names, ProgressDlg* progress)
{
    if (progress) {
        progress->SetControlText(ID_ACTION, progress->GetStringResource(ID_CREATING));
        progress->SetControlTextFitted(ID_DETAIL, names.back(), 0);
        progress->Update();
    }
    FolderId parent = 0;
    // The folders above the new one are looked up, not made: for a/b/c the parent is what a/b
    // finds. A single name leaves the parent at 0.
    if (names.size() > 1)
        parent = GetFolderMgr()->FolderByPathParts(std::vector<std::string>(names.begin(), names.end() - 1));
    GroupPropsBase props(true);
    props.Set32(GP_SCHEME, uint32_t(GetParamInt(PRM_Schemes_NewGeneral)));
    props.folderName = names.back();
    std::set<uint32_t> desks{GetFoundFoldersDesk()};
    int row = -1;
    return GetDeskMgr()->CreateFolder(props, uint16_t(GetParamInt(PRM_Sort_FolderDefault)), false, desks, parent, row,
                                      0);
}

// The folder an X-Folder value names: found by its path, by its one name anywhere,
// or made when creation is on. 0 when none.
FolderId XFolderDestination(const std::string& value, bool create, ProgressDlg* progress)
{
    std::vector<std::string> names;
    FolderMgrX::SplitFolderPath(value, names);
    // The names come from the file: one the folder rules refuse names nothing.
    if (names.empty() || !IsImportFolderPathSafe(names))
        return 0;
    // The full path is tried first. Only a single name is then searched for in the whole tree, so
    // Work may find Lists/Work, while Old/Work must match as a path.
    FolderId found = GetFolderMgr()->FolderByPathParts(names);
    if (!found && names.size() == 1)
        if (DeskMgrX* desks = GetDeskMgr())
            found = FolderByTreeName(*desks->GetRoot(), names[0]);
    if (!found && create)
        found = CreateImportFolder(names, progress);
    return found;
}

// The lists the run added to, each in an append batch until the run ends.
class ImportTargets {
public:
    ~ImportTargets()
    {
        // An error already on its way is not replaced by the batch's.
        for (auto& list : m_lists) {
            // Each list has its own try, so a failure in one does not keep the later ones from
            // ending their batches. An exception leaving a destructor would end the program.
            try {
                list->EndAppends();
            } catch (...) {
            }
        }
    }
    // Returns the one list object the run keeps for the folder, making it and opening its batch on
    // first use. m_current shortens the search when successive messages go to the same folder. The
    // reference stays valid when m_lists grows, since the vector moves only the pointers.
    FolderMailList& Get(FolderId folder)
    {
        if (m_current && m_current->GetFolderId() == folder)
            return *m_current;
        for (auto& list : m_lists)
            if (list->GetFolderId() == folder)
                return *(m_current = list.get());
        m_lists.push_back(std::make_unique<FolderMailList>(folder));
        m_current = m_lists.back().get();
        m_current->BeginAppends();
        return *m_current;
    }
    void EndAll()
    {
        // The lists are taken out first, so the destructor finds none and no batch is ended twice.
        // Here, unlike in the destructor, an error reaches the caller.
        auto lists = std::move(m_lists);
        m_lists.clear();
        // The lists are destroyed when this method returns, so the pointer into them must go too.
        m_current = nullptr;
        for (auto& list : lists)
            list->EndAppends();
    }

private:
    std::vector<std::unique_ptr<FolderMailList>> m_lists;
    FolderMailList* m_current = nullptr;
};

} // namespace importmessages

// ---- the folder rule -----------------------------------------------------------------

bool IsImportFolderPathSafe(const std::vector<std::string>& names)
{
    // An empty vector passes; XFolderDestination tests for that itself.
    for (const std::string& name : names) {
        uint32_t msgId = 0;
        if (name.empty() || name == "." || name == ".." || !ValidateFolderName(name, msgId))
            return false;
        // The bytes are read as unsigned: as signed char, those from 0x80 up could be negative,
        // fall below 0x20 and have names with accented letters refused.
        for (unsigned char c : name)
            if (c < 0x20 || c == 0x7F)
                return false;
    }
    return true;
}

// ---- ImportDlg -----------------------------------------------------------------------

ImportDlg::ImportDlg(wxWindow* parent)
    : FFileOpenDialog(parent, "DLG_IMPORTMESSAGESWIN95", importmessages::kTitle, 0, importmessages::kFilters,
                      PRM_Directories_Files, false, std::string(), 0)
{
    m_settings.folder = DefaultFolder();
    if (FPanel* panel = GetExtraPanel()) {
        panel->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { UpdateControls(); }, ID_MODE);
        panel->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); }, ID_USEXFOLDER);
        panel->Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent&) {
                // m_folders is set in TransferDataToWindow, after this handler is bound.
                if (m_folders)
                    m_folders->Browse();
            },
            ID_BROWSE);
    }
}

FolderId ImportDlg::DefaultFolder()
{
    FolderMgrX* manager = GetFolderMgr();
    const std::string saved = GetParamString(PRM_Article_ImportFileFolder);
    // The id is saved as eight hex digits, so folder 0x1A is read back as "0000001A". Eight zeros
    // are what TransferDataFromWindow writes when no folder was chosen. A folder that no longer
    // exists falls through to the inbox.
    if (saved.size() == 8 && saved != "00000000")
        if (FolderId folder = manager->FindFolder(saved); folder && manager->FolderExists(folder))
            return folder;
    return manager->GetSpecialFolder(importmessages::kInboxRole);
}

bool ImportDlg::TransferDataToWindow()
{
    FPanel* panel = GetExtraPanel();
    if (!panel)
        return true;
    m_folders = FolderList::InitFromDialog(panel, this, ID_FOLDER, m_settings.folder, false, false, false, true);
    m_modeBox = FRadioBox::Find(panel, ID_MODE);
    int mode = GetParamInt(PRM_Article_ImportFileMode);
    if (!m_settings.folder) {
        // Nowhere for the filters to send what they do not decide.
        mode = IMPORT_FOLDER;
        if (m_modeBox)
            m_modeBox->EnableValue(IMPORT_FILTERS, false);
    }
    if (m_modeBox)
        m_modeBox->SelectValue(mode);
    panel->SetCheck(ID_USEXFOLDER, GetParamBool(PRM_Article_ImportUseXFolder));
    panel->SetCheck(ID_CREATEFOLDERS, GetParamBool(PRM_Article_ImportCreateFolders));
    // The bound handlers follow later changes by the user; this call sets the state the dialog
    // opens with.
    UpdateControls();
    return true;
}

bool ImportDlg::TransferDataFromWindow()
{
    FPanel* panel = GetExtraPanel();
    if (!panel)
        return true;
    m_settings.mode = m_modeBox ? m_modeBox->GetSelectedValue() : IMPORT_FILTERS;
    m_settings.folder = m_folders ? m_folders->GetFolder() : 0;
    // Checked before any parameter is written, so a refused choice leaves the saved settings as
    // they were. Returning false keeps the dialog open.
    if (m_settings.mode == IMPORT_FOLDER && !m_settings.folder) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, importmessages::kNoFolder);
        panel->FocusControl(ID_FOLDER);
        return false;
    }
    m_settings.useXFolder = panel->GetCheck(ID_USEXFOLDER);
    m_settings.createFolders = panel->GetCheck(ID_CREATEFOLDERS);
    SetParamInt(PRM_Article_ImportFileMode, m_settings.mode);
    SetParamString(PRM_Article_ImportFileFolder, FormatStr("%08X", unsigned(m_settings.folder)));
    SetParamBool(PRM_Article_ImportUseXFolder, m_settings.useXFolder);
    SetParamBool(PRM_Article_ImportCreateFolders, m_settings.createFolders);
    return true;
}

void ImportDlg::UpdateControls()
{
    FPanel* panel = GetExtraPanel();
    if (!panel)
        return;
    const bool toFolder = m_modeBox && m_modeBox->GetSelectedValue() == IMPORT_FOLDER;
    panel->EnableControl(ID_FOLDER, toFolder);
    panel->EnableControl(ID_BROWSE, toFolder);
    // Folders are created only on behalf of an X-Folder field, so the option means nothing while
    // that field is ignored.
    panel->EnableControl(ID_CREATEFOLDERS, panel->GetCheck(ID_USEXFOLDER));
}

// ---- the run -------------------------------------------------------------------------

uint32_t ImportMboxStream(std::istream& file, uint64_t size, const ImportSettings& settings, ProgressDlg* progress)
{
    using namespace importmessages;
    LineCopier copier(file);
    MsgFields fields;
    // One set serves the whole run, so parts of a split message can be brought together wherever
    // they stand in the file.
    FragmentFolderSet fragments;
    std::unique_ptr<MailFilterRun> filters;
    bool filtersMade = false;
    ImportTargets targets;
    uint32_t counter = 1;
    AbsDate date;
    if (progress)
        progress->SetRange(kGaugeSteps);
    // Cancelling is looked at only between messages, so a message already begun is completed. The
    // steps after the loop still run, and what was imported until then stays.
    while (!(progress && progress->IsCancelled())) {
        if (!copier.FindMboxSeparator(date))
            break;
        // The position just behind the separator line, where the second reading starts.
        const std::streamoff headerStart = file.tellg();
        fields.Clear();
        ReadImportHeader(copier, fields);
        // A message without a date is one the user wrote: it takes the separator's.
        const bool outgoing = fields.IsBlank(MsgField::Date);
        if (outgoing)
            fields.Set(MsgField::Date, date.FormatRfc822());
        std::string xFolder;
        const bool hasXFolder = fields.LookupByName("X-Folder", xFolder);
        // Each source is asked only while the destination is still 0: the X-Folder field, the
        // fixed folder in folder mode, the filters, and last the inbox.
        FolderId destination = 0;
        if (settings.useXFolder && hasXFolder)
            destination = XFolderDestination(xFolder, settings.createFolders, progress);
        if (!destination && settings.mode == IMPORT_FOLDER)
            destination = settings.folder;
        MailFilterResult result;
        if (!destination) {
            if (!filtersMade) {
                // Set before the factory is asked, so that when there is none, it is not asked
                // again for every message.
                filtersMade = true;
                if (MailFilterRunFactory factory = GetMailFilterRunFactory())
                    filters = factory(0);
            }
            if (filters) {
                filters->Process(fields, 0, result, destination);
                // A filter whose action is 0 discards the message and is not reported as used.
                if (result.matched && result.action != 0)
                    filters->FilterUsed();
            }
            if (!destination)
                destination = GetFolderMgr()->GetSpecialFolder(kInboxRole);
        }
        if (result.action != 0 && destination) {
            if (progress) {
                progress->SetControlText(ID_ACTION,
                                         Format(progress->GetStringResource(ID_COUNTER).c_str(), unsigned(counter)));
                progress->SetControlTextFitted(ID_DETAIL, DecodeHeaderWords(fields.Get(MsgField::Subject)), 2);
                const uint64_t at = headerStart > 0 ? uint64_t(headerStart) : 0;
                // Scales the offset to the gauge: at byte 1,000,000 of 4,000,000 the position is
                // 262,144 of 1,048,576. The product is formed in 64 bits, and an unknown size of 0
                // leaves the gauge at the start.
                progress->SetPosition(size ? uint32_t(std::min<uint64_t>(at, size) * kGaugeSteps / size) : 0);
            }
            FolderMailList& target = targets.Get(destination);
            // Reading the header may have reached the end of the file, and seekg does nothing on a
            // stream in a failed state. The copier is reset after the seek so that it starts
            // afresh at the header.
            file.clear();
            file.seekg(headerStart);
            copier.Reset();
            bool storeAsRead = false;
            const int storeMode = result.GetStoreMode(storeAsRead);
            ImportBodyStream stream(target, outgoing, &fragments, fields, storeMode, storeAsRead, result.remaining);
            // The flag depends on the field alone: a leading X-Folder line is dropped even when
            // the settings do not use it for the destination.
            ImportFeed feed(stream, hasXFolder);
            copier.CopyMboxBody(feed);
        } else {
            // Skipped: the next search passes over its body.
            copier.Reset();
        }
        ++counter;
    }
    // The batches are ended before the fragments are combined, so CombineAll does not run while
    // these lists are still open for appending.
    targets.EndAll();
    fragments.CombineAll();
    // The counter starts at 1 as the number shown for the current message, so after three messages
    // it stands at 4 and 3 is returned. Skipped messages count too.
    return counter - 1;
}

void ImportMessages()
{
    using namespace importmessages;
    ImportSettings settings;
    std::string path;
    {
        // The dialog lives only in this block; settings and path are copied out because the import
        // runs after it is gone.
        ImportDlg dialog(MainWindow());
        if (dialog.ShowModal() != wxID_OK)
            return;
        settings = dialog.GetSettings();
        path = dialog.GetChosenPath();
    }
    // Binary mode keeps file offsets equal to byte counts, which the seek back to each header and
    // the gauge rely on.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kCannotOpen, path.c_str());
        return;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    file.seekg(0);
    uint32_t found = 0;
    {
        // The window goes, and the others come back, however the run ends.
        ProgressDlg progress(MainWindow(), "DLG_IMPORTINGMESSAGES", kProgressHelp, 0, true, std::string());
        // The imports share the window; this one is titled as its command.
        progress.SetTitle(AnsiToWx(Resources::GetString(kTitle)));
        progress.Show();
        found = ImportMboxStream(file, end > 0 ? uint64_t(end) : 0, settings, &progress);
        progress.Hide();
    }
    // Discarded messages are in the count, so this appears only when no message was read at all,
    // including a run cancelled before its first.
    if (found == 0)
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kNoMessages);
}
