// The check of a message's address fields before it goes out: each text must parse
// as an address list, a required field must not be empty, and a short name (a
// nickname, a full name, a distribution list) must lead to exactly one entry of the
// address book. A problem is put to the user in the bad-address dialog (or, quietly,
// as a yes/no question); the field's text is rebuilt from the items kept and
// corrected.
#pragma once

#include "addressbook/store/ContactRouteInfo.h"
#include "base/Address.h"

#include <cstdint>
#include <memory>
#include <string>

class BadAdrsDlg;
class ZabMgr;
class wxWindow;

enum ProblemKind {
    ProblemSyntax = 0,    // no address list, parts missing for the mode, or not exactly one
    ProblemAmbiguous = 1, // a short name leads to several entries
    ProblemUnknown = 2,   // a short name leads to none
    ProblemList = 3,      // a distribution list with members that do not lead to one entry
};

// How strictly a text is checked.
enum ValidationMode : uint32_t {
    ValidateLenient = 0,     // short names are looked up in the address book
    ValidateFullAddresses = 1, // every item needs a local part and a domain
    ValidateExactlyOne = 2,  // exactly one full address
};

class AdrsValidatorX : public AddressHandler {
public:
    // cancelLabel: the UI string of the dialog's cancel button. book: the address book
    // short names are looked up in (null: the program's).
    AdrsValidatorX(wxWindow* parent, uint32_t cancelLabel, bool quiet, ZabMgr* book = nullptr);
    ~AdrsValidatorX() override;

    // Checks the text of a header field (MsgField id; MsgField::Unknown for a text of
    // no field) and replaces it by the rebuilt list. True when nothing is left
    // unresolved; false when the user cancelled or refused.
    bool Validate(int fieldId, std::string& text, uint32_t mode);
    void OnAddress(const std::string& route, const std::string& localPart, const std::string& domain,
                   const std::string& displayName, const std::string& text, int nameStart, int nameEnd) override;
    // Shows the problem and takes the user's answer into the result.
    void ReportProblem(int kind, const std::string& item, const ContactRouteInfoList* records);
    bool WasReported() const { return m_reported; }
    const std::string& GetResult() const { return m_result; }

private:
    ZabMgr* Book() const;
    void Accept(const std::string& item);
    void CheckShortName(const std::string& item);

    int m_fieldId;
    std::string m_result;
    bool m_accepted = true;
    std::unique_ptr<BadAdrsDlg> m_dialog;
    uint32_t m_cancelLabel;
    uint32_t m_mode = ValidateLenient;
    int m_count = 0;
    bool m_hasDomain = false;
    bool m_quiet;
    bool m_reported = false;
    wxWindow* m_parent;
    ZabMgr* m_book;
    // The text being checked and where the last address delivered ends in it.
    const std::string* m_text = nullptr;
    size_t m_end = 0;
};

// Owns one validator for one run over a message's fields.
class AddressValidation {
public:
    AddressValidation(wxWindow* parent, uint32_t cancelLabel, ZabMgr* book = nullptr);
    ~AddressValidation();
    bool Validate(int fieldId, std::string& text, uint32_t mode);
    bool WasReported() const;

private:
    std::unique_ptr<AdrsValidatorX> m_validator;
};

// Makes the composition window check its address fields with the validator.
void InstallAddressValidation();
