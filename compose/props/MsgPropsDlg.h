// A composed message's own properties: the folder whose defaults apply, persona,
// filing folder, signature and mail server, header fields without a control in the
// window, the locale, charset and encodings, and how the message is split. The dialog
// edits copies; the composition takes them over on OK. The field dialog of its list
// (MsgPropsAddEditFieldDlg) also serves the window's own list of other fields.
#pragma once

#include "compose/identity/PersonaDialogs.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "store/OutgoingFormat.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <vector>

class FListCtrl;

// The split size's description: about how many lines of the attachment encoding one
// part holds (message 10694, or 10695 with a range for yEnc).
std::string SplitDescription(int binaryEncoding, long splitSize);

class MsgPropsDlg : public FDialog {
public:
    enum {
        ID_NOTEBOOK = 8084,
        ID_LOCALE = 8085,
        ID_BINARY = 8086,
        ID_FILE_IN_SUBJECT = 8087,
        ID_SPLIT = 8088,
        ID_SPLIT_LABEL = 8089,
        ID_SPLIT_SIZE = 8090,
        ID_SPLIT_TEXT = 8091,
        ID_SEPARATE_TEXT = 8092,
        ID_DIGEST = 8093,
        ID_EXPLICIT = 8094,
        ID_TEXT_LABEL = 8095,
        ID_TEXT_ENCODING = 8096,
        ID_MIME_HEADERS = 8097,
        ID_CHARSET = 8098,
        ID_FOLDER = 8099,
        ID_FOLDER_BROWSE = 8100,
        ID_PERSONA = 8101,
        ID_FILING = 8102,
        ID_FILING_BROWSE = 8103,
        ID_SIGNATURE = 8104,
        ID_SERVER_LABEL = 8105,
        ID_SERVER = 8106,
        ID_FIELDS = 8107,
        ID_ADD = 8108,
        ID_EDIT = 8109,
        ID_REMOVE = 8110,
        ID_ALL_FIELDS = 8111,
    };
    static constexpr int kHelpId = 20286;
    static constexpr const char* kAccelerators = "ACCEL_MESSAGEPROPS";

    MsgPropsDlg(wxWindow* parent, bool mail, const MessageProps& props, uint32_t locale, const OutgoingFormat& format,
                const std::vector<std::string>& fixedNames, const std::vector<std::string>& shownNames,
                uint32_t pasteMask);
    ~MsgPropsDlg() override;

    void PositionDialog() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void OnHidden() override;

    // The edited copies, read after OK.
    MessageProps& GetProps() { return *m_props; }
    uint32_t GetLocale() const { return m_locale; }
    const OutgoingFormat& GetFormat() const { return m_format; }

    // The field list's add, edit and remove (also the buttons' state).
    void AddField();
    void EditField();
    void RemoveField();
    void FillFieldList();
    void UpdateFieldButtons();
    void UpdateSplitDescription();

private:
    void StoreControls();
    void ShowFormat();
    void ShowLocaleEncoding();
    void ApplyEnabling();
    void ShowPropsChoices();
    void OnFolder(wxCommandEvent& event);
    void OnPersona(wxCommandEvent& event);
    void OnLocale(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnFieldButton(wxCommandEvent& event);
    void OnFieldActivated(wxListEvent& event);
    void OnFieldSelected(wxListEvent& event);
    void OnFieldDelete(wxCommandEvent& event);
    void OnAllFields(wxCommandEvent& event);
    void OnEnabling(wxCommandEvent& event);
    void OnSplitChange(wxCommandEvent& event);
    void OnPageCommand(wxCommandEvent& event);
    std::string SelectedName() const;

    bool m_mail;
    MsgFields m_fields;
    std::unique_ptr<MessageProps> m_props;
    uint32_t m_locale;
    uint32_t m_folderLocale = 0;
    OutgoingFormat m_format;
    const std::vector<std::string>& m_fixedNames;
    const std::vector<std::string>& m_shownNames;
    uint32_t m_pasteMask;
    bool m_mapi;
    bool m_smtpRow;
    FListCtrl* m_list = nullptr;
};

// The field dialog of a message: a new name must not be one the message has.
class MsgPropsAddEditFieldDlg : public AddEditFieldDlg {
public:
    enum { ID_PASTE = 8918 };

    // field: the record (an empty name adds a field); inUse: the names the set holds.
    MsgPropsAddEditFieldDlg(wxWindow* parent, MsgFields& fields, const HeaderFieldEntry& field,
                            const std::set<std::string>& inUse, uint32_t pasteMask);

protected:
    bool IsNameAvailable(const std::string& name) override;
    void StoreField(const HeaderFieldEntry&) override {}

private:
    uint32_t NameKinds() const;
    void UpdatePasteButton();
    void OnPaste(wxCommandEvent& event);

    MsgFields& m_fieldSet;
    std::string m_originalName;
    uint32_t m_pasteMask;
};

// The names of the fields a set holds with a value.
std::set<std::string> FieldNamesOf(const MsgFields& fields);
