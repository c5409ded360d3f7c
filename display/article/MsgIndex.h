// The message index: the sections of one stored message (the message, its MIME parts
// and the encoded files found in its text) listed by nesting, with the details of the
// focused one and buttons that save, open, copy or delete the files of sections; and
// saving one section to a file the user names.
#pragma once

#include "base/BitSet.h"
#include "content/Attachment.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class Article;
class ArticleView;
class FListCtrl;
class wxListEvent;

// The numbers of the index's first column for sections of these depths: "*" at the
// top, else the counters of the levels joined by ".". A row goes at most one level
// deeper than the row before it, however deep its section lies. levels receives the
// level of each row.
std::vector<std::string> MsgIndexNumbers(const std::vector<int>& depths, std::vector<int>* levels = nullptr);
// The second column: three blanks per level, then the section's label.
std::string MsgIndexLabel(const Attachment& section, int level);
// The content type, "--" for the single-part form of a multipart type.
std::string MsgIndexTypeText(const Attachment& section);
// The name of the transfer encoding's code, "--" for a code without one.
std::string MsgIndexEncodingText(uint8_t code);
// The rows the index shows: the counted sections, or every entry when
// [Debugging] ShowImagesInIndex is on.
int32_t MsgIndexRowCount(const AttachmentList& sections);

// What the buttons may do with a section.
enum class MsgIndexAction { kSave, kLaunch, kDelete, kCopy };
bool MsgIndexAllows(const Attachment& section, MsgIndexAction action);

class MsgIndexDlg : public FDialog {
public:
    enum {
        ID_LIST = 8017,
        ID_SAVE = 8018,
        ID_TYPE = 8019,
        ID_DESCRIPTION = 8021,
        ID_SIZE = 8023,
        ID_KIND = 8025,
        ID_PATH = 8027,
        ID_ENCODING = 8029,
        ID_DELETE = 8031,
        ID_LAUNCH = 8032,
        ID_SUBJECT = 8033,
        ID_AUTHOR = 8034,
        ID_DATE = 8035,
        ID_ICON = 8036,
        ID_STATUS = 8037,
        ID_CAPTION = 8039,
        ID_COPY = 8040,
    };
    static constexpr int kHelpId = 20287;

    MsgIndexDlg(wxWindow* parent, Article& article, int32_t preselect);

    // The focused row when the dialog was hidden (0 when none).
    int32_t GetChosen() const { return m_chosen; }
    FListCtrl* GetList() const { return m_list; }
    void UpdateDetails();
    void OnHidden() override;

    void Save();
    void Launch();
    void Copy();
    void Delete();

private:
    // The article's sections read again (after a save or a delete changed them).
    void ReloadSections();
    const Attachment& SectionOfRow(long row) const;
    std::vector<long> SelectedRows() const;
    void OnSelectionChanged(wxListEvent& event);
    void OnActivated(wxListEvent& event);

    Article& m_article;
    AttachmentList m_sections;
    bool m_removeSaved = false;
    FListCtrl* m_list = nullptr;
    int32_t m_rows = 0;
    int32_t m_chosen = 0;
};

// Runs the index for the view's message with the section preselected: the chosen
// section when it closed with OK, else -1. A message without a stored body gets a
// beep and no dialog.
int RunMsgIndex(ArticleView& view, int32_t preselect);

// The file name proposed for a section's file name on a volume of that kind: its name
// and extension made safe for the volume; "*.*" when no name results.
std::string ProposeSectionFileName(const std::string& fileName, int volumeKind);

// The save dialog of one section, with its check box that removes the section's text
// from the stored message once the file is written.
class SaveSectionDlg : public FFileSaveDialog {
public:
    enum { ID_REMOVE = 8129 };
    SaveSectionDlg(wxWindow* parent, const std::string& initialPath, bool removeText);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    bool GetRemoveText() const { return m_removeText; }

private:
    bool m_removeText;
};

// Asks for a file and saves the section into it; true when it was saved.
bool SaveSection(wxWindow* owner, Article& article, int32_t section, bool removeText);
