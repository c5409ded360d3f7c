// Checking a message's address fields before sending, item by item as the address
// list parser delivers them.
#include "compose/address/AdrsValidator.h"

#include "addressbook/store/ZabMgr.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/XError.h"
#include "compose/address/BadAdrsDlg.h"
#include "content/MsgFields.h"
#include "settings/Params.h"

#include <wx/msgdlg.h>

namespace adrsvalidator {

// The first text reports an empty required field; the other three are the yes/no questions of
// quiet mode.
constexpr uint32_t kRequiredFieldEmpty = 11163;
constexpr uint32_t kKeepUnclearName = 11260;
constexpr uint32_t kKeepUnknownName = 11261;
constexpr uint32_t kKeepBadAddress = 11171;
// Header fields that must not be empty (From, Subject, Date).
constexpr uint32_t kRequiredFlag = 0x100;

} // namespace adrsvalidator

AdrsValidatorX::AdrsValidatorX(wxWindow* parent, uint32_t cancelLabel, bool quiet, ZabMgr* book)
    : m_fieldId(MsgField::Unknown), m_cancelLabel(cancelLabel), m_quiet(quiet), m_parent(parent), m_book(book)
{
}

// Defined here, where BadAdrsDlg is a complete type; the header only declares it, and the
// unique_ptr must be able to delete it.
AdrsValidatorX::~AdrsValidatorX() = default;

ZabMgr* AdrsValidatorX::Book() const
{
    if (m_book)
        return m_book;
    // Only the book the program loaded: without one every short name is unknown.
    ZabMgr& program = ZabMgr::Program();
    return GetZabMgr() == &program ? ZabMgr::Get() : nullptr;
}

// Starts afresh for each text, except that m_reported and the dialog carry over from field to
// field. The parser calls OnAddress for each item, which builds m_result, and that replaces the
// caller's text at the end even when the answer is false.
bool AdrsValidatorX::Validate(int fieldId, std::string& text, uint32_t mode)
{
    using namespace adrsvalidator;
    m_accepted = true;
    m_fieldId = fieldId;
    m_mode = mode;
    m_result.clear();
    m_count = 0;
    m_hasDomain = false;
    m_end = 0;

    // An empty text never reaches the parser. It fails only for a field with the required flag, so
    // an empty optional field passes in every mode, ValidateExactlyOne included.
    if (text.empty()) {
        if (MsgField::HasFlags(fieldId, kRequiredFlag)) {
            MessageBoxMsg(m_parent, wxOK | wxICON_EXCLAMATION, 0, kRequiredFieldEmpty, MsgField::GetName(fieldId));
            m_reported = true;
            m_accepted = false;
        }
        return m_accepted;
    }

    // OnAddress searches the caller's string through this pointer, so it is set only for the
    // duration of the parse and the text stays unchanged until then.
    m_text = &text;
    ADRSParser parser;
    const bool parsed = parser.Parse(text.c_str(), this);
    m_text = nullptr;
    if (!parsed || (mode == ValidateExactlyOne && (m_count != 1 || !m_hasDomain))) {
        std::string remainder;
        if (mode == ValidateExactlyOne) {
            // The whole text is put to the user again, so the items collected so far must go or
            // they would appear twice.
            m_result.clear();
            remainder = text;
        } else {
            remainder = text.substr(std::min(m_end, text.size()));
        }
        // What follows the last good item starts with the comma that ended it: that
        // separator is no part of the bad item.
        remainder = Trim(remainder);
        if (!remainder.empty() && remainder.front() == ',' && m_count > 0)
            remainder = Trim(std::string_view(remainder).substr(1));
        ReportProblem(ProblemSyntax, remainder, nullptr);
    }
    text = m_result;
    return m_accepted;
}

void AdrsValidatorX::OnAddress(const std::string&, const std::string& localPart, const std::string& domain,
                               const std::string&, const std::string& item, int, int)
{
    ++m_count;
    m_hasDomain = !domain.empty();
    if (m_text && !item.empty()) {
        const size_t at = m_text->find(item, m_end);
        if (at != std::string::npos)
            m_end = at + item.size();
    }

    // Once a problem has been refused, m_accepted is false and the items after it skip the checks
    // and go straight to Accept, so the field does not lose them.
    if (m_accepted && m_mode == ValidateFullAddresses) {
        if (domain.empty() || localPart.empty())
            ReportProblem(ProblemSyntax, item, nullptr);
        else
            Accept(item);
        return;
    }
    if (m_accepted && m_mode == ValidateLenient && localPart.empty()) {
        CheckShortName(item);
        return;
    }
    Accept(item);
}

void AdrsValidatorX::Accept(const std::string& item) { AppendAddressToList(m_result, item); }

// Accepts a name that leads to one entry, and keeps it as typed instead of replacing it by the
// entry's address. An unknown name is a problem only if the preference asks for that check; a
// missing address book counts as unknown.
void AdrsValidatorX::CheckShortName(const std::string& item)
{
    ZabMgr* book = Book();
    ContactRouteInfoList records;
    if (book)
        book->ResolveSingle(item, &records);
    if (records.empty()) {
        if (GetParamInt(PRM_Message_ValidateLocalAddresses) != 0)
            ReportProblem(ProblemUnknown, item, nullptr);
        else
            Accept(item);
        return;
    }
    if (records.size() > 1) {
        ReportProblem(ProblemAmbiguous, item, &records);
        return;
    }
    const ContactRouteInfo& list = records.front();
    if (list.type != CONTACT_TYPE_OUTBOUND_MAILING_LIST) {
        Accept(item);
        return;
    }
    // The book is not null from here on, since only a lookup in it can have filled the records.
    NoCaseStringSet unresolved;
    book->ValidateAddresses(list.email, unresolved);
    if (unresolved.empty()) {
        Accept(item);
        return;
    }
    // The order is a contract with BadAdrsDlg::Run: first the list itself, whose id opens the
    // editor, then each unresolved member followed by its candidates. One member "bob" with two
    // candidates gives four records.
    ContactRouteInfoList problems;
    problems.push_back(list);
    for (const std::string& member : unresolved) {
        // The candidates are looked up and keyed by the unquoted name, while the record keeps the
        // member as the list spells it.
        const std::string bare = Unquote(member);
        AddressAlternatives alternatives;
        book->ExpandAddressList(bare, true, nullptr, &alternatives);
        ContactRouteInfo entry;
        entry.email = list.email;
        entry.actualemail = member;
        problems.push_back(entry);
        if (auto found = alternatives.find(bare); found != alternatives.end())
            problems.insert(problems.end(), found->second.begin(), found->second.end());
    }
    ReportProblem(ProblemList, item, &problems);
}

void AdrsValidatorX::ReportProblem(int kind, const std::string& item, const ContactRouteInfoList* records)
{
    using namespace adrsvalidator;
    m_reported = true;
    // BadAdrsDlg checks a correction in this mode, so a further problem becomes a question and not
    // a second dialog on top of the first. No is the default answer, and it leaves the item out of
    // the result.
    if (m_quiet) {
        const uint32_t textId = kind == ProblemAmbiguous || kind == ProblemList ? kKeepUnclearName
                                : kind == ProblemUnknown                        ? kKeepUnknownName
                                                                                : kKeepBadAddress;
        m_accepted = MessageBoxMsg(nullptr, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, 0, textId, item.c_str()) ==
                     ID_RESULT_YES;
        if (m_accepted)
            Accept(item);
        return;
    }
    // Built at the first problem and reused for later ones. The dialog appends to m_result itself,
    // so nothing is accepted here.
    if (!m_dialog)
        m_dialog = std::make_unique<BadAdrsDlg>(m_parent, m_cancelLabel, Book());
    m_accepted = m_dialog->Run(kind, m_fieldId, item, records, m_result, m_mode);
}

// ---- the holder ------------------------------------------------------------------------

AddressValidation::AddressValidation(wxWindow* parent, uint32_t cancelLabel, ZabMgr* book)
    : m_validator(std::make_unique<AdrsValidatorX>(parent, cancelLabel, false, book))
{
}

AddressValidation::~AddressValidation() = default;

bool AddressValidation::Validate(int fieldId, std::string& text, uint32_t mode)
{
    return m_validator->Validate(fieldId, text, mode);
}

// Stays true once any field checked by this holder had a problem.
bool AddressValidation::WasReported() const { return m_validator->WasReported(); }
