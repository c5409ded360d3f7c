// The server pages the set-up wizard and the mail-account wizard both show: one
// server's host, user name and password, the POP3 page and the SMTP page. The
// wizards name different layouts, page ids and record fields, so each hands in a
// small traits struct:
//   Data                 the wizard's record
//   ServerPage           its server page (WizardServerPage plus its layouts' ids)
//   kPopLayout, kPopPage, kSmtpLayout, kSmtpPage
//   kSmtpSslModeId, kSmtpUsePopLoginId   the SMTP layout's ids that differ
//   kPopFieldsFirst      the POP3 page fills the server fields before the log-in
//                        choice (the mail-account wizard) or after it
//   HasPop(data)         the account gets a POP3 server beside the SMTP one
//   PopServer(data), SmtpServer(data)    the servers' records (host, ...)
//   PopLogin(data)       the POP3 log-in method
//   SmtpChoices(data)    the SMTP page's SSL mode, log-in and POP3-log-in fields
#pragma once

#include "accounts/ServerPageFields.h"
#include "sessions/ServerRecords.h"

#include <wx/event.h>

// A server page over the wizard's page base PanelBase (which holds the record as
// m_data and routes to the next page).
template <class PanelBase, class Data>
class WizardServerPage : public PanelBase {
public:
    WizardServerPage(const char* layoutName, int pageId, Data& data, const ServerPageIds& ids, ServerPageRecord record,
                     bool withSsl)
        : PanelBase(layoutName, pageId, data), m_fields(*this, ids, record, withSsl)
    {
    }
    void OnWindowCreated() override { m_fields.OnWindowCreated(); }
    void UpdateControls() override { FillCommon(); }
    bool CheckData() override
    {
        m_fields.Store();
        return true;
    }
    bool Validate() override { return m_fields.Validate() && PanelBase::Validate(); }

    virtual bool NeedsLogin() const = 0;
    virtual void UpdateEnabling() { m_fields.EnableLogin(NeedsLogin()); }

protected:
    void FillCommon()
    {
        m_fields.Show();
        UpdateEnabling();
    }

    ServerPageFields m_fields;
};

template <class Traits>
class MailAccountPopPage : public Traits::ServerPage {
    using Page = typename Traits::ServerPage;

public:
    enum { ID_LOGIN = 8760 };
    explicit MailAccountPopPage(typename Traits::Data& data)
        : Page(Traits::kPopLayout, Traits::kPopPage, data, Traits::PopServer(data), true)
    {
        this->Bind(
            wxEVT_RADIOBOX,
            [this](wxCommandEvent& e) {
                e.Skip();
                this->UpdateEnabling();
            },
            ID_LOGIN);
    }
    void UpdateControls() override
    {
        if (Traits::kPopFieldsFirst)
            this->m_fields.Show();
        ShowPopLogin(*this, ID_LOGIN, Traits::PopLogin(this->m_data));
        if (!Traits::kPopFieldsFirst)
            this->m_fields.Show();
        this->UpdateEnabling();
    }
    bool CheckData() override
    {
        StorePopLogin(*this, ID_LOGIN, Traits::PopLogin(this->m_data));
        this->m_fields.Store();
        return true;
    }
    bool NeedsLogin() const override { return true; }
};

template <class Traits>
class MailAccountSmtpPage : public Traits::ServerPage {
    using Page = typename Traits::ServerPage;

public:
    enum { ID_SSLMODE = Traits::kSmtpSslModeId, ID_LOGIN = 8754, ID_USE_POP_LOGIN = Traits::kSmtpUsePopLoginId };
    explicit MailAccountSmtpPage(typename Traits::Data& data)
        : Page(Traits::kSmtpLayout, Traits::kSmtpPage, data, Traits::SmtpServer(data), false),
          m_choices(*this, {ID_SSLMODE, ID_LOGIN, ID_USE_POP_LOGIN}, Traits::SmtpChoices(data),
                    [this] { UpdateEnabling(); })
    {
    }
    void OnWindowCreated() override
    {
        Page::OnWindowCreated();
        m_choices.OnWindowCreated(Traits::HasPop(this->m_data));
    }
    bool NeedsLogin() const override { return m_choices.NeedsLogin(); }
    void UpdateEnabling() override
    {
        Page::UpdateEnabling();
        m_choices.EnablePopLogin(Traits::HasPop(this->m_data));
    }
    // An empty host gets one guessed from the POP3 server's.
    void UpdateControls() override
    {
        m_choices.Show(Traits::HasPop(this->m_data));
        this->FillCommon();
        if (Traits::SmtpServer(this->m_data).host.empty() && Traits::HasPop(this->m_data))
            this->SetControlText(Page::ID_HOST, SuggestSmtpHost(Traits::PopServer(this->m_data).host));
    }
    bool CheckData() override
    {
        m_choices.Store();
        this->m_fields.Store();
        return true;
    }

private:
    SmtpPageChoices m_choices;
};
