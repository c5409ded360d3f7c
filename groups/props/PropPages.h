// The folder property pages: retrieval, read-marking, purging, NZB files, filters,
// cross-posts and training; the name and icon, display, HTML, locale, message view
// and introduction pages; the posting, sending, receiving, attachment-saving and
// attachment-directory pages; the persona, filing and header-field pages; the news
// plan page. Each edits the record and the program-wide values its dialog holds (see
// ui/options/GroupPropPanel.h for the frame).
#pragma once

#include "compose/identity/PersonaDialogs.h"
#include "store/FolderServices.h"
#include "ui/options/GroupPropPanel.h"
#include "ui/options/PurgeControl.h"
#include "ui/resources/Dialog.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class FListCtrl;
class FolderIconComboBox;
class FolderList;
class GroupDirView;
class PlanServerListBox;
class RadioGroup;
class SentFolderList;
class wxListEvent;

class MarkReadPanel : public GroupPropPanel2 {
public:
    MarkReadPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;
};

class RetrievePanel : public GroupPropPanel {
public:
    RetrievePanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnSwitch(wxCommandEvent& event);
    // The shown values of the two program-wide numbers that may be "not set".
    int32_t m_shownViewEmpty = 0;
    int32_t m_shownSample = 0;

    wxDECLARE_EVENT_TABLE();
};

class PurgePanel : public GroupPropPanel {
public:
    PurgePanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    ~PurgePanel() override;
    void OnWindowCreated() override;
    void OnClosing() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    // Asks before e-mail purging is switched on; a refusal stores nothing.
    bool CheckData() override;

private:
    void OnPreset(wxCommandEvent& event);

    std::unique_ptr<PurgeRulePair> m_read;
    std::unique_ptr<PurgeRulePair> m_unread;

    wxDECLARE_EVENT_TABLE();
};

// When purging and compressing run: program-wide, so no own-settings box anywhere.
class PurgeWhenPanel : public GroupPropPanel {
public:
    PurgeWhenPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnSwitch(wxCommandEvent& event);
    void OnDeskButton(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

class GrpNzbPanel : public GroupPropPanel {
public:
    GrpNzbPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnSwitch(wxCommandEvent& event);

    FolderList* m_folder = nullptr;

    wxDECLARE_EVENT_TABLE();
};

class FiltersPanel : public GroupPropPanel {
public:
    FiltersPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnSwitch(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

class XpostPanel : public GroupPropPanel {
public:
    XpostPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void LoadControls() override;
    bool HasOwnSettingsChecked() const override;
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnSwitch(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

class TrainingPanel : public GroupPropPanel2 {
public:
    enum { ID_TRAINING_OWN = 7623 };
    TrainingPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults, bool scheme);
    ~TrainingPanel() override;
    void LoadControls() override;
    bool HasOwnSettingsChecked() const override;
    void OnWindowCreated() override;
    void OnClosing() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    // Training settings in force: the defaults, a scheme, or the folder's box set.
    bool InForce() const;
    void OnTrainingOwn(wxCommandEvent& event);
    void OnRadio(wxCommandEvent& event);

    bool m_scheme;
    bool m_hasTrainingCheck = false;
    std::unique_ptr<RadioGroup> m_radio;

    wxDECLARE_EVENT_TABLE();
};

// ---- the display pages

// The folder's name, scheme, icon and files (the dialog's first page). For one folder
// edited directly the name is checked and stored; several folders, and folders edited
// from lists that fix their names, keep their names. The icon alone has an own-settings
// box; while it is unchecked the icon shown follows the chosen scheme.
class NameIconPanel : public GroupPropPanel {
public:
    enum {
        ID_NAME_LABEL = 7562,
        ID_NAME = 7563,
        ID_ICON_LABEL = 7564,
        ID_ICON = 7565,
        ID_FILES_LABEL = 7566,
        ID_INDEX_PATH = 7567,
        ID_DATA_PATH = 7568,
        ID_INDEX_SIZE = 7569,
        ID_DATA_SIZE = 7570,
        ID_SCHEME = 7572,
    };
    static constexpr int kMaxName = 255;

    // folder: the folder whose files show and among whose siblings the name must be
    // free (0 for the defaults and schemes).
    NameIconPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults, int mode, FolderId folder);
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    // Refuses a name that cannot be stored; a refusal stores no name, scheme or icon.
    bool CheckData() override;

    // The message that refuses the name (0: it may be stored), in the order the checks
    // run: empty, a comma or a slash, a blank at either end, a sibling's name (only
    // when changed).
    uint32_t CheckName(const std::string& name, bool changed) const;
    bool IsFolderPage() const { return m_folderPage; }

private:
    bool OneFolder() const { return m_folderPage && !IsMulti(); }
    void OnScheme(wxCommandEvent& event);

    FolderId m_folder;
    bool m_folderPage;
    bool m_schemesDiffer;
    bool m_fixedName;
    std::string m_initialName;
    uint32_t m_shownIcon = 0;
    FolderIconComboBox* m_icon = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Two display choices of the lists (each under its own box) and the program-wide
// width of a subject's file name.
class DisplayPanel : public GroupPropPanel2 {
public:
    DisplayPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnSecondChoice(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// Fetching the pictures of HTML mail and news (each under its own box), and the
// program-wide switch to fetch them while online.
class HTMLPanel : public GroupPropPanel2 {
public:
    HTMLPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;
};

// The folder's message locale.
class LocalePanel : public GroupPropPanel {
public:
    LocalePanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    std::optional<uint32_t> m_shownLocale;
};

// Whether the folder keeps a message view of its own.
class MsgViewPanel : public GroupPropPanel {
public:
    MsgViewPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;
};

// The eight introduction texts, each with its own mark: a combo box offers the
// inherited text (item value 1), "mixed" for several folders that differ (2) and
// the folder's own text (3); a text typed over them becomes the folder's own.
class IntrosPanel : public GroupPropPanel {
public:
    static constexpr std::array<int, GROUPPROPS_INTRO_COUNT> kCombos = {7595, 7596, 7597, 7599,
                                                                        7601, 7602, 7603, 7604};
    enum : uint32_t { ITEM_INHERITED = 1, ITEM_MIXED = 2, ITEM_OWN = 3 };
    static constexpr int kMaxText = 200;

    IntrosPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void LoadControls() override;
    bool HasOwnSettingsChecked() const override;
    void OnWindowCreated() override;
    void UpdateControls() override;
    bool CheckData() override;

private:
    // The value of the chosen item; 0 when the text was typed.
    uint32_t ChosenItem(int index) const;
    void OnChanged(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// ---- the posting, attachment and file pages

// Posting from the folder: a mail copy of follow-ups and the X-No-Archive switches.
class PostUsenetPanel : public GroupPropPanel {
public:
    PostUsenetPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;
};

// How attached files are sent: one page for news (the block at 562) and one for mail
// (576), which offers yEnc only while [EMail] AllowYencFormat is on.
class SendFilePanel : public GroupPropPanel {
public:
    enum { ID_TITLE = 7502, ID_FORMAT = 7489, ID_DISPOSITION = 7491, ID_SPLIT = 7492, ID_PART_SIZE = 7494,
           ID_PART_TEXT = 7495 };

    SendFilePanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults, bool email);
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    size_t Block() const { return m_email ? GP_SEND_FORMAT_MAIL : GP_SEND_FORMAT_NEWS; }
    void RefreshPartText();
    void OnSplit(wxCommandEvent& event);
    void OnPartChanged(wxCommandEvent& event);

    bool m_email;

    wxDECLARE_EVENT_TABLE();
};

// How received attachments are treated.
class ReceiveFilePanel : public GroupPropPanel {
public:
    ReceiveFilePanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnSwitch(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// Saving attachments as they arrive, and what their files are named.
class SaveAttachPanel : public GroupPropPanel {
public:
    static constexpr int kMaxPatterns = 1000;

    SaveAttachPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnMode(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// A directory setting as the attachment page keeps it: a mode and a text. Mode 0 is
// relative to the setting's own base directory (the documents directory, or the
// system's temporary directory), 1 relative to the data directory, 2 absolute.
namespace attachdir {

enum Mode : int { BELOW_BASE = 0, BELOW_DATA = 1, ABSOLUTE = 2 };

// Absolute means rooted: "/" first. A drive letter or a backslash names nothing here.
bool IsAbsolute(const std::string& path);
// The directory the setting names, with a trailing separator.
std::string FullPath(int mode, const std::string& text, const std::string& base, const std::string& dataDir);
// A directory chosen in the directory dialog, as a setting: kept relative in modes 0
// and 1 when it lies below that mode's directory (compared with case), else absolute.
void SettingForChosen(int mode, const std::string& chosen, const std::string& base, const std::string& dataDir,
                      int& newMode, std::string& text);

} // namespace attachdir

// The folder's attachment directory (under the page's box) and the program's
// temporary directory. Leaving the page checks both: a relative directory that is
// missing is created at once when unchanged since the page was filled, asked about
// otherwise; an absolute one must be rooted.
class AttachPanel : public GroupPropPanel {
public:
    // The ids and texts of one directory setting.
    struct Descriptor {
        int modeId, pathLabelId, pathId, labelId, resolvedId;
        uint32_t relativeLabel, absoluteLabel, browseTitle, invalidMsg, createQueryMsg, createFailMsg;
        int browseId;
    };

    // One directory setting on the page's window.
    class EditItem : public ControlPanel {
    public:
        EditItem(AttachPanel& page, const Descriptor& descriptor, std::string base);
        ~EditItem() override = default;

        // The mode choice's rows and the edit's limit.
        void Create();
        virtual void Load();
        virtual std::string Base0Label() const = 0;
        virtual int StoredMode() const = 0;
        virtual std::string StoredText() const = 0;
        std::string FullPath(const std::string& text) const;
        virtual std::string FullPathForDisplay() const { return FullPath(GetControlText(m_descriptor.pathId)); }
        virtual void Store(int mode, const std::string& text) = 0;

        void OnModeChanged();
        void RefreshLabels();
        void RefreshPath();
        // The directory dialog; true when it ended with OK.
        bool Browse();
        // Takes a chosen directory as the setting (see attachdir::SettingForChosen).
        void TakeChosen(const std::string& chosen);
        // Stores the setting, checked or not (see the class comment); false keeps the
        // page: the setting is not stored.
        virtual bool Validate(wxWindow* parent, bool check);

        int GetMode() const { return m_mode; }
        const std::string& GetBase() const { return m_base; }

    protected:
        AttachPanel& m_page;
        const Descriptor& m_descriptor;
        std::string m_base;
        std::string m_texts[3];
        std::string m_loadedTexts[3];
        int m_mode = 0;
    };

    class AttachEditItem : public EditItem {
    public:
        enum { ID_SUBFOLDER = 7510 };
        // The record's field holds 255 bytes and its terminating zero.
        static constexpr size_t kMaxTextBytes = 255;

        explicit AttachEditItem(AttachPanel& page);
        void Load() override;
        std::string Base0Label() const override;
        int StoredMode() const override;
        std::string StoredText() const override;
        std::string FullPathForDisplay() const override;
        void Store(int mode, const std::string& text) override;
        bool Validate(wxWindow* parent, bool check) override;
    };

    class TempEditItem : public EditItem {
    public:
        explicit TempEditItem(AttachPanel& page);
        std::string Base0Label() const override;
        int StoredMode() const override;
        std::string StoredText() const override;
        void Store(int mode, const std::string& text) override;
    };

    static const Descriptor kAttachItem;
    static const Descriptor kTempItem;

    AttachPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    ~AttachPanel() override;
    void OnWindowCreated() override;
    void OnClosing() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

    // The data directory and its label (message 13514 with the directory's own name).
    const std::string& DataDir() const { return m_dataDir; }
    const std::string& DataDirLabel() const { return m_dataDirLabel; }
    EditItem* Attachments() const { return m_attach.get(); }
    EditItem* Temporary() const { return m_temp.get(); }

private:
    void OnItemEvent(wxCommandEvent& event);

    std::string m_dataDir;
    std::string m_dataDirLabel;
    std::unique_ptr<AttachEditItem> m_attach;
    std::unique_ptr<TempEditItem> m_temp;

    wxDECLARE_EVENT_TABLE();
};

// ---- the identity, filing and header-field pages

// The personas of the three kinds of message written from the folder, each choice
// with its own mark, and the rule for replies to an address no persona has.
class GrpPersonasPanel : public GroupPropPanel {
public:
    static constexpr std::array<int, GROUPPROPS_IDENTITY_COUNT> kChoices = {7606, 7608, 7610};
    static constexpr std::array<int, GROUPPROPS_IDENTITY_COUNT> kLabels = {7605, 7607, 7609};
    // Item values besides persona ids: none 0, the inherited persona, "mixed".
    static constexpr uint32_t kDefaultItem = 0x7fffffff;
    static constexpr uint32_t kMixedItem = 0x7ffffffe;

    GrpPersonasPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults, int mode);
    void LoadControls() override;
    bool HasOwnSettingsChecked() const override;
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    void OnChoice(wxCommandEvent& event);
    void OnSwitch(wxCommandEvent& event);
    void OnAdvanced(wxCommandEvent& event);

    int m_mode;
    // A choice that offers a single item stays disabled.
    bool m_usable[GROUPPROPS_IDENTITY_COUNT] = {};

    wxDECLARE_EVENT_TABLE();
};

// The pattern of the new persona made for a reply, with the capture group that names
// it (program-wide values).
class ReplyNewAdvancedDlg : public FDialog {
public:
    enum { ID_PATTERN = 9211, ID_INDEX = 9212, ID_DEFAULTS = 9213 };
    static constexpr int kMaxPattern = 1000;

    ReplyNewAdvancedDlg(wxWindow* parent, GroupPropsGlobals& globals);
    bool TransferDataFromWindow() override;

private:
    GroupPropsGlobals& m_globals;
};

// Where copies of written messages are filed: news (the block at 60) and mail (70),
// each with its own mark.
class PostFilingPanel : public GroupPropPanel {
public:
    struct Item {
        size_t offset;
        int mark;
        int role;
        int ownBox;
        std::array<int, 7> group;
        int folderList, folderBrowse, sentList, sentBrowse, replySwitch;
    };
    static const Item kItems[2];

    PostFilingPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults);
    void LoadControls() override;
    bool HasOwnSettingsChecked() const override;
    void OnWindowCreated() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

private:
    bool ItemEnabled(int n) const;
    void OnOwnBox(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);

    FolderList* m_folderLists[2] = {};
    SentFolderList* m_sentLists[2] = {};
    // What the lists showed when filled: an untouched list stores nothing.
    FolderId m_shownFolder[2] = {};
    FolderId m_shownSent[2] = {};

    wxDECLARE_EVENT_TABLE();
};

// The folder's extra header fields. Each row's value is its kind mask shifted up 16
// bits and its state: 0 inherited unchanged, 1 added here, 2 inherited and changed
// here, 3 kept for folders that have it although the edited folders differ.
class MsgFieldsPanel : public GroupPropPanel {
public:
    enum { ID_LIST = 7618, ID_ADD = 7619, ID_EDIT = 7620, ID_REMOVE = 7621, ID_OVERRIDE = 7622 };
    enum : uint32_t { IDS_INHERITED = 10568, IDS_CHANGED = 10567, IDS_ADDED = 12436 };

    MsgFieldsPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults, int mode);
    void LoadControls() override;
    bool HasOwnSettingsChecked() const override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    bool CheckData() override;

    FListCtrl* List() const;
    // The field a row stands for.
    HeaderFieldEntry RowField(long row) const;
    // Another row than `except` has the name (without case).
    bool RowHasName(const std::string& name, long except) const;
    // Appends the field's row (after deleting row `replacing` when it is not -1); the
    // new row's index.
    long AddRow(const HeaderFieldEntry& field, long replacing);
    // The add and edit commands: the field dialog over the field, its row on OK.
    void AddField();
    void EditField();
    void RemoveField();

private:
    int ValueColumn() const { return IsDefaults() ? 2 : 3; }
    std::string StateText(uint32_t state) const;
    void EditRow(const HeaderFieldEntry& field, long row);
    void OnButton(wxCommandEvent& event);
    void OnActivated(wxListEvent& event);
    void OnSelection(wxListEvent& event);
    void OnOverride(wxCommandEvent& event);

    std::vector<HeaderFieldEntry> m_inherited;

    wxDECLARE_EVENT_TABLE();
};

// The header-field dialog of the page: a name no other row of the list has.
class GrpAddEditFieldDlg : public AddEditFieldTypesDlg {
public:
    GrpAddEditFieldDlg(wxWindow* parent, MsgFieldsPanel& page, long row, const HeaderFieldEntry& field,
                       const std::set<std::string>& inUse);

protected:
    bool IsNameAvailable(const std::string& name) override;
    void StoreField(const HeaderFieldEntry&) override {}

private:
    MsgFieldsPanel& m_page;
    long m_row;
};

// ---- the news plan page

// The folder's news plan: for a folder whether it is a newsgroup folder and its
// group, and for every record the retrieval settings and the three server lists
// (headers, bodies, posting). The lists of bodies and posting show the header list
// while their own-list boxes are unchecked, and follow its changes. A server that the
// group directory lists for the typed group carries " *".
class NewsPlanPanel : public GroupPropPanel {
public:
    enum {
        ID_NEWSGROUP = 8636,
        ID_GROUP_LABEL = 8637,
        ID_GROUP = 8638,
        ID_NOTEBOOK = 8639,
        ID_USE_GROUPDIR = 8640,
        ID_HIDDEN = 8643,
        ID_HEADER_MODE = 8644,
        ID_BODY_MODE = 8654,
        ID_TRY_ALL = 8666,
    };
    static constexpr int kTipUnknownGroup = 20543;
    static constexpr int kMaxGroupName = 255;

    // The ids of one server list's row of controls (0: the row has none).
    struct ListRow {
        int pageCommand, ownBox, label, list, up, down, checkAll, uncheckAll, toggle;
    };
    static const ListRow kRows[3];

    NewsPlanPanel(GroupPropsBase& record, GroupPropsGlobals& globals, bool defaults, int mode);
    ~NewsPlanPanel() override;
    void LoadControls() override;
    void OnWindowCreated() override;
    void OnClosing() override;
    void UpdateControls() override;
    void UpdateEnabling() override;
    // Cancel on the unknown-group question keeps the page (the newsgroup mark is
    // stored by then).
    bool CheckData() override;

    PlanServerListBox* List(int row) const;
    // The servers the group directory lists the group on.
    std::set<uint32_t> ListingOf(const std::string& group);

private:
    // The page's mark is the plan's state, kept by the page while it is open.
    bool HasPageMark() const override { return !IsDefaults(); }
    uint16_t PageMark() const override { return m_mark; }
    void SetPageMark(uint16_t value) override { m_mark = value; }

    bool IsFolderPage() const { return !IsDefaults() && !m_scheme; }
    // The rows whose lists show the header list.
    bool Mirrors(int row) const;
    int RowOfControl(int id) const;
    void OnOwnList(wxCommandEvent& event);
    void OnPageCommand(wxCommandEvent& event);
    void OnListSelected(wxCommandEvent& event);
    void OnListToggled(wxCommandEvent& event);
    void OnListButton(wxCommandEvent& event);
    void OnGroupTyped(wxCommandEvent& event);

    uint16_t m_mark = 1;
    bool m_multi;
    bool m_scheme;
    bool m_groupWasEmpty = true;
    bool m_commandsBound = false;
    std::unique_ptr<GroupDirView> m_groupDir;

    wxDECLARE_EVENT_TABLE();
};
