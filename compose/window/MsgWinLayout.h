// How the two kinds of composition window are built, and the state of their optional
// rows. The window (MsgWinClient) only binds controls to what is decided here, so the
// rules of which rows show, which control a field lands in, which shortcuts the labels
// give and how the body wraps are checked without a display.
#pragma once

#include "settings/Params.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MsgFields;

namespace msgwin {

// Control ids of the two panel layouts.
enum Control : int {
    IDC_SUBJECT = 7020,
    IDC_SUBJECT_LABEL = 7021,
    IDC_NEWSGROUPS = 7022,
    IDC_NEWSGROUPS_LABEL = 7023,
    IDC_PICK_FIRST = 7024,
    IDC_PICK_SECOND = 7025,
    IDC_TO = 7026,
    IDC_TO_LABEL = 7027,
    IDC_CC = 7028,
    IDC_CC_LABEL = 7029,
    IDC_SIGNATURE = 7032,
    IDC_SIGNATURE_LABEL = 7033,
    IDC_PERSONA_LABEL = 7034,
    IDC_PERSONA = 7035,
    IDC_FROM_LABEL = 7036,
    IDC_FROM = 7037,
    IDC_BCC_LABEL = 7038,
    IDC_BCC = 7039,
    IDC_SEND_NOW = 7040,
    IDC_SEND_LATER = 7041,
    IDC_SAVE = 7042,
    IDC_CLOSE = 7043,
    IDC_PROPERTIES = 7045,
    IDC_ATTACH_SMALL = 7046,
    IDC_ATTACH_LARGE = 7047,
    IDC_BODY = 7048,
    IDC_ATTACH_SUMMARY = 7049,
    IDC_ATTACH = 7050,
    IDC_OTHER_FIELDS = 7051,
    IDC_OTHER_LABEL = 7052,
    IDC_OTHER_ADD = 7053,
    IDC_OTHER_EDIT = 7054,
    IDC_OTHER_REMOVE = 7055,
    IDC_FOLDER_LABEL = 7056,
    IDC_FOLDER = 7057,
    IDC_FOLDER_BROWSE = 7058,
    IDC_ALL_FIELDS = 7059,
    IDC_HELP = 5009,
    IDC_DISABLED_AT_START = 9079,
    IDC_ADVISOR = 9080,
    IDC_ADVISOR_LABEL = 9081,
    IDC_EXPLAIN = 9082,
};

// Panel string resources: the To label in its two forms (with and without the
// accelerator that collides with "Organization"-style labels).
constexpr int kToLabelStringDefault = 7060;
constexpr int kToLabelStringAccelO = 7061;

// The optional rows, in table order.
enum Row : int { ROW_OTHER = 0, ROW_CC, ROW_BCC, ROW_TO, ROW_BUTTONS, ROW_ADVISOR, ROW_COUNT };
constexpr int kAlwaysShown = -1;
constexpr int kNoField = -1;

struct FieldRow {
    int fieldId;   // MsgField id
    int controlId; // the text control
    int row;       // the optional row that carries it, or kAlwaysShown
};

struct RowInfo {
    int toggleCommand;
    int goToCommand; // 0: none
    int labelId;     // 0: none
    int fieldControlId;
    bool availableWithMapiNews;
    int fieldId;       // kNoField: none
    const char* token; // the X-Pelbo-Display-Fields word (null: the field's name)
    bool exists[2];    // per kind (0 mail, 1 news): whether the row exists
    ParamId param[2];  // its shown-by-default parameter per kind
    int position[2];   // among the header sizer's items per kind (-1: none)
    std::vector<int> controls;
};

extern const std::array<RowInfo, ROW_COUNT> kRows;

struct Layout {
    std::vector<FieldRow> fields;
    const char* panelName;
    int helpId;
    bool mail;
    int kindIndex; // 0 mail, 1 news
    int firstFieldControl;
    // The order Tab walks. B, the default, is the order a person reads the window: row
    // by row from the top, left to right in a row. A ("Tab moves to the text") is the
    // same except that the body follows the Subject at once; the rows between them
    // come after the body.
    std::vector<int> tabOrderA; // TabToText on
    std::vector<int> tabOrderB; // TabToText off
    std::vector<int> labels;    // aligned to one width
};

const Layout& MailLayout();
const Layout& NewsLayout();
const Layout& LayoutFor(bool mail);

// A recipient-like field's record.
struct HeaderFieldInfo {
    int fieldId;
    bool mailRecipient;
    bool validate;
    int validationMode;
    uint32_t pasteMask;
    int pickTarget;
};
extern const std::array<HeaderFieldInfo, 10> kHeaderFieldInfo;
// Null for a field outside the table.
const HeaderFieldInfo* FindHeaderFieldInfo(int fieldId);
// The kinds of pasted value a field takes (every kind outside the table).
uint32_t FieldPasteKinds(int fieldId);

// Paste kinds.
enum PasteKind : uint32_t { PASTE_ADDRESSES = 1, PASTE_NEWSGROUPS = 2, PASTE_DATE = 4, PASTE_TEXT = 8 };
constexpr uint32_t kPasteAllKinds = 0xFFFF;

// One pasteable value of the message replied to or forwarded: the field it is shown
// as, the "X-Original-" copy it is read from, its kind bits.
struct PasteFieldInfo {
    const char* shownField;
    const char* sourceField;
    uint32_t kinds;
};
extern const std::array<PasteFieldInfo, 14> kPasteFieldInfo;
// The union of the kinds of the copies the message holds.
uint32_t ComputePasteMask(const MsgFields& fields);

// The state of the six optional rows of one window.
class RowState {
public:
    // Reads each available row's default from its parameter.
    RowState(const Layout& layout, bool mapiEnabled);

    const Layout& GetLayout() const { return *m_layout; }
    bool IsAvailable(int row) const;
    // Carries a header field or a token: rows 0 to 3.
    static bool IsFieldRow(int row) { return row >= ROW_OTHER && row <= ROW_TO; }
    bool IsShown(int row) const { return m_shown[row]; }
    bool IsShownForMessage(int row) const { return m_forMessage[row]; }
    bool AllFields() const { return m_allFields; }
    void SetAllFields(bool on) { m_allFields = on; }
    bool AdvisorActive() const { return m_advisorActive; }
    void SetAdvisorActive(bool on) { m_advisorActive = on; }

    // The "X-Pelbo-Display-Fields" words (blanks and commas separate): "*" shows every
    // field row; a field name or a row token shows that row for this message.
    void ApplyDisplayFields(const std::string& text);
    // Whether the row shows now.
    bool IsVisible(int row) const;
    // Row toggles: enabled, checked, and the flip (stores the new default; hiding also
    // clears the row's shown-for-this-message flag). False when the toggle does nothing.
    bool CanToggle(int row) const;
    bool IsToggleChecked(int row) const { return IsAvailable(row) && m_shown[row]; }
    bool Toggle(int row);
    // Shows a hidden row for this message only.
    void ShowForMessage(int row);

    // The row of a toggle or go-to command; -1 when none.
    static int RowOfToggle(int command);
    static int RowOfGoTo(int command);
    // The layout's field row of a field id; null when the field has no control here.
    const FieldRow* FindFieldRow(int fieldId) const;
    // Names of the fields that have controls in this layout, and of those shown now.
    std::vector<std::string> FixedNames() const;
    std::vector<std::string> ShownNames() const;

    // Where focusing a field lands: its control, or the other-fields list. Rows that
    // must show for it are shown for this message; rowShown tells whether one was.
    int FocusTarget(int fieldId, bool& rowShown);

private:
    const Layout* m_layout;
    bool m_mapi;
    bool m_allFields = false;
    bool m_advisorActive = false;
    std::array<bool, ROW_COUNT> m_shown{};
    std::array<bool, ROW_COUNT> m_forMessage{};
};

// A keyboard shortcut of the window: Alt + key → command.
struct Shortcut {
    int key;
    int command;
    bool operator==(const Shortcut&) const = default;
};
constexpr size_t kMaxShortcuts = 16;
// The window's shortcuts: for each available row with a go-to command whose label
// text has a mnemonic, Alt + that letter (upper case); then Alt+Z picks addresses.
// labelText gives the current text of a label control.
template <class LabelText>
std::vector<Shortcut> BuildShortcuts(const RowState& rows, LabelText labelText);
// The mnemonic letter of a label ('&' followed by a character other than '&'), upper
// case; 0 when none.
int MnemonicOf(const std::string& label);

// The body editor's wrap column: no wrapping when the body goes out quoted-printable
// or base64 (encodings 2 and 3) and such bodies are not to be wrapped.
int WrapLength(int lineLength, int transferEncoding, bool wrapQuotedPrintable);

// The UI strings of the two status texts for an editor status code 0 to 7 (0, 0 for
// a code out of range).
std::pair<uint32_t, uint32_t> StatusTextIds(int code);

// The saved window's "Target": folder id and message number.
std::string FormatTarget(uint32_t folder, int32_t number);
// Initial values 0 and -1 for what does not read.
void ParseTarget(const std::string& text, uint32_t& folder, int32_t& number);

// Splits at blanks and commas, dropping empty words.
std::vector<std::string> SplitDisplayFields(const std::string& text);

} // namespace msgwin

// ---- template --------------------------------------------------------------------

template <class LabelText>
std::vector<msgwin::Shortcut> msgwin::BuildShortcuts(const RowState& rows, LabelText labelText)
{
    std::vector<Shortcut> result;
    for (int row = 0; row < ROW_COUNT; ++row) {
        const RowInfo& info = kRows[row];
        if (!rows.IsAvailable(row) || !info.goToCommand || !info.labelId)
            continue;
        if (int key = MnemonicOf(labelText(info.labelId)); key && result.size() + 1 < kMaxShortcuts)
            result.push_back({key, info.goToCommand});
    }
    result.push_back({'Z', 10334});
    return result;
}
