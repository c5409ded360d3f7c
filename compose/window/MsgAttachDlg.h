// The attachments of a message being composed: the dialog in which the user adds
// files (file dialog, drop, paste), removes and reorders them, opens one, copies a
// file to the clipboard and sets each one's description, file name, content type,
// disposition and character set; and the quick way to add files through the file
// dialog alone. Both work on a copy of the message's list that the caller takes back.
//
// The list's entry 0 is the message text; the dialog's row i is entry i + 1.
#pragma once

#include "content/Attachment.h"
#include "ui/DragDrop.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GroupPropsBase;
class IdleFunctor;
class MsgWinClientProxy;
class wxListBox;

// Which of the dialog's controls the current row allows.
struct AttachRowState {
    bool hasRow = false;
    bool isFile = true;     // no row, or a file (not a forwarded message)
    bool editable = false;  // description and content type: MIME parts that are not inline text
    bool charset = false;   // a text part of its own that is not an attachment
    bool named = false;     // sent with a file name: the attachment disposition
    bool operator==(const AttachRowState&) const = default;
};
// binaryEncoding: 0 MIME, 1 uuencode, 2 yEnc.
AttachRowState ComputeAttachRowState(const Attachment* current, int binaryEncoding);

// The size of a regular file below 4 GiB; -1 for a missing file, a directory, a
// larger file or anything that is not a regular file.
int64_t GetFileSize32(const std::string& path);
// Whether the path names an existing regular file (a link is followed).
bool IsRegularFile(const std::string& path);

// The open-file dialog for several files (title 10360, filter 10582, starting in
// [Directories] Attachments); the chosen paths, empty when cancelled.
std::vector<std::string> ChooseAttachmentFiles(wxWindow* parent);
// Appends each chosen file to the list; true when files were chosen.
bool AttachFiles(wxWindow* parent, AttachmentList& list, int binaryEncoding, uint16_t defaultDisposition,
                 uint32_t defaultLocale);

// The file paths the clipboard offers as a file list (empty when none).
std::vector<std::string> ReadClipboardFiles();

class MsgAttachDlg : public FDialog, private DropTargetHandler {
public:
    enum {
        ID_ADD = 8041,
        ID_REMOVE = 8042,
        ID_UP = 8043,
        ID_DOWN = 8044,
        ID_LIST = 8045,
        ID_DESCRIPTION_LABEL = 8046,
        ID_DESCRIPTION = 8047,
        ID_TYPE_LABEL = 8048,
        ID_TYPE = 8049,
        ID_DISPOSITION_LABEL = 8050,
        ID_DISPOSITION = 8051,
        ID_NAME_LABEL = 8052,
        ID_NAME = 8053,
        ID_SOURCE_LABEL = 8054,
        ID_SOURCE = 8055,
        ID_SOURCE2_LABEL = 8056,
        ID_SOURCE2 = 8057,
        ID_SOURCE3_LABEL = 8058,
        ID_SOURCE3 = 8059,
        ID_LOCALE_LABEL = 8060,
        ID_LOCALE = 8061,
        ID_OPEN = 8062,
        ID_PROPERTIES = 8063,
        ID_COPY = 8064,
        ID_PASTE = 8065,
    };
    static constexpr int kHelpId = 20285;
    static constexpr size_t kMaxEditLength = 1000;

    // The list is the caller's copy; folderProps fills the locale box (may be null).
    MsgAttachDlg(wxWindow* parent, MsgWinClientProxy* proxy, AttachmentList& list, const GroupPropsBase* folderProps,
                 int binaryEncoding, uint16_t defaultDisposition, uint32_t defaultLocale);
    ~MsgAttachDlg() override;

    bool TransferDataFromWindow() override;
    void OnHidden() override;

    // ---- the operations behind the controls ----
    void Store();
    void RefreshControls();
    void Add();
    // One path as one step of Add: false when it is not an existing regular file.
    bool AddPath(const std::string& path);
    void Remove();
    // delta -1 up, +1 down.
    void Move(int delta);
    void SelectRow(int row);
    // False when nothing could be opened (after the information beep).
    bool Open();
    void Properties();
    bool Copy();
    void Paste();
    // Adds the existing regular files among the paths, then refreshes.
    void AddPaths(const std::vector<std::string>& paths);

    int GetCurrentRow() const { return m_current; }
    int GetBinaryEncoding() const { return m_binaryEncoding; }
    const AttachmentList& GetList() const { return m_list; }
    // The idle work: 8065 follows the clipboard.
    bool UpdatePasteButton();

    // The drop handler the dialog registers for itself (tests drive it directly).
    DropTargetHandler& GetDropHandler() { return *this; }

private:
    // DropTargetHandler
    bool OnEnter(const DropData& data, int keyState, wxPoint point, int& effect) override;
    void OnOver(int keyState, wxPoint point, int& effect) override;
    bool OnDrop(const DropData& data, int keyState, wxPoint point, int& effect) override;

    int RowCount() const;
    void FillDispositionBox();
    void ReplaceRowText(int row);
    void OnButton(wxCommandEvent& event);
    void OnListSelect(wxCommandEvent& event);
    void OnStoreChoice(wxCommandEvent& event);

    MsgWinClientProxy* m_proxy;
    AttachmentList& m_list;
    int m_binaryEncoding;
    uint16_t m_defaultDisposition;
    uint32_t m_defaultLocale;
    int m_current = 0;
    wxListBox* m_listBox = nullptr;
    std::unique_ptr<DropTargetRegistration> m_dropTarget;
    std::unique_ptr<IdleFunctor> m_idle;
};
