// Small objects the composition window hands to others or holds around its own
// handlers: the address pick buttons' descriptions, its proxy for the attachments
// dialog, the provider of the explanation report, and a re-entry guard.
#pragma once

#include "addressbook/windows/HtmlContentProvider.h"
#include "addressbook/windows/PickAddressDialog.h"
#include "base/Ptr.h"

#include <cstdint>
#include <string>

class wxWindow;
class MsgWinClient;

// A pick button of the composition window: the header field its addresses go to.
class MsgWinPickBtnInfo : public PickBtnInfo {
public:
    enum Field : int32_t { To = 2, Cc = 4, Bcc = 5 };

    MsgWinPickBtnInfo(std::string label, bool isDefault, int32_t field)
        : PickBtnInfo(std::move(label), isDefault), field(field)
    {
    }

    int32_t field;
};

// The composition window's answers to the pick dialog: a pick button inserts the
// selection into its field, an activated address goes where the default button sends it.
class MsgWinPickHandler : public AddressSelectHandler {
public:
    explicit MsgWinPickHandler(MsgWinClient& client) : m_client(client) {}

    void OnAddressesSelected(SelectAddressProvider& provider) override;
    void OnPickButton(wxCommandEvent& event) override;
    // Marks the target's button (0 To, 1 Cc, 2 Bcc) as the default one; its info.
    PickBtnInfo* SetDefault(int target);

    PickBtnInfoList buttons;

private:
    MsgWinClient& m_client;
};

// What the attachments dialog asks of the composition window: run its message
// properties and tell the binary encoding and locale the message has afterwards.
class MsgWinClientProxy {
public:
    virtual ~MsgWinClientProxy() = default;
    virtual void EditProperties(int32_t& binaryEncoding, uint32_t& locale) = 0;
};

// The explanation of a composition window's persona and filing choice.
class OutboundExplain : public IHtmlContentProvider {
public:
    explicit OutboundExplain(MsgWinClient& client) : m_client(client) {}
    void GetHtml(std::string& html) override;

    // The report of a client; the explanation writer registers itself here (without
    // one the page is empty).
    using ReportWriter = std::string (*)(MsgWinClient& client);
    static ReportWriter SetReportWriter(ReportWriter writer);

private:
    MsgWinClient& m_client;
};

// Sets the flag while it lives, so that a handler re-entered through the focus
// changes or dialogs it causes does nothing; an exception clears it too.
class ReentrySectionLocker {
public:
    explicit ReentrySectionLocker(bool& flag) : m_flag(&flag) { *m_flag = true; }
    virtual ~ReentrySectionLocker() { *m_flag = false; }
    ReentrySectionLocker(const ReentrySectionLocker&) = delete;
    ReentrySectionLocker& operator=(const ReentrySectionLocker&) = delete;

private:
    bool* m_flag;
};

// The composition client's module-wide re-entry flags.
enum class MsgWinReentry { Reanalyse, LeaveTo, LeaveCc, LeaveBcc, Count };
bool& MsgWinReentryFlag(MsgWinReentry which);
// Clears all four (start-up).
void ClearMsgWinReentryFlags();
