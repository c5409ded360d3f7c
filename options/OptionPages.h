// The Options dialog's pages that need nothing beyond the window framework: most are
// their binding table and an enabling rule; the online page also keeps the retry
// settings, the news-task page a rate, the default-programs page asks the system.
#pragma once

#include "ui/controls/NumEdit.h"
#include "ui/options/ConfigPanel.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <memory>
#include <string>

class RadioGroup;

class MapiPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 12490, ID_USE = 8913 };
    // The flag lives in the dialog; the page writes its check box into it when left.
    explicit MapiPanel(bool& mapiInUse);
    bool CheckData() override;
    void UpdateEnabling() override;

private:
    bool& m_mapiInUse;
};

class MsgDisplayPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 10409 };
    MsgDisplayPanel();
    void UpdateEnabling() override;
};

class BodyImagesPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 13442, ID_ATTACH_SHOW = 8985, ID_INLINE_SHOW = 8996 };
    BodyImagesPanel();
    void UpdateEnabling() override;
};

class HttpProxyPanel : public ConfigPanel {
public:
    enum {
        PAGE_ID = 13436,
        ID_HTTP = 8974,
        ID_HTTP_HOST = 8976,
        ID_HTTPS = 8979,
        ID_REUSE = 8980,
        ID_HTTPS_HOST = 8982
    };
    HttpProxyPanel();
    // A proxy in use needs its host; a disabled host edit is not asked for.
    bool Validate() override;
    void UpdateEnabling() override;
};

class NavPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 10399 };
    NavPanel();
    void UpdateEnabling() override;
};

class PreviewPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 13376, ID_MODE = 8967 };
    PreviewPanel();
    void UpdateEnabling() override;
};

class MsgListPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 10400 };
    MsgListPanel();
};

class TrashPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 10412 };
    TrashPanel();
    void UpdateEnabling() override;
};

class MemorizationPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 13310 };
    MemorizationPanel();
    void UpdateEnabling() override;
};

// The values of a retry: method 1 waits longer after each failure, 0 a fixed time.
struct RetrySettings {
    int32_t method = 1;
    int32_t fixedPeriod = 60; // seconds
    double factor = 5.0;
    double exponent = 1.5;
};

// The seconds waited after the first to the twentieth failure, joined by blanks.
std::string RetryPreviewText(const RetrySettings& settings);

class OnlinePanel : public ConfigPanel {
public:
    enum {
        PAGE_ID = 10392,
        ID_RETRY = 7109,
        ID_MAX_DURATION = 7111,
        ID_UNITS = 7112,
        ID_ADVANCED = 7113,
        ID_LOG = 7116
    };
    OnlinePanel();
    void LoadControls() override;
    void SaveControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void OnWindowCreated() override;
    void UpdateEnabling() override;

    const RetrySettings& GetRetry() const { return m_retry; }

private:
    void OnUnitChanged(wxCommandEvent& event);
    void OnAdvanced(wxCommandEvent& event);

    RetrySettings m_retry;
    int32_t m_maxDuration = 0;
    DurationControl m_duration;
};

class RetryAdvancedSettingsDlg : public FDialog {
public:
    enum {
        HELP_ID = 20522,
        ID_INCREASING = 8683,
        ID_FIXED = 8684,
        ID_PERIOD = 8686,
        ID_PERIOD_UNITS = 8687,
        ID_FACTOR = 8690,
        ID_EXPONENT = 8691,
        ID_PREVIEW = 8692,
        ID_DEFAULTS = 8693
    };
    RetryAdvancedSettingsDlg(wxWindow* parent, RetrySettings& settings);
    ~RetryAdvancedSettingsDlg() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    // The settings as the controls show them now.
    RetrySettings Shown() const;
    void UpdateEnabling();
    void UpdatePreview();
    void OnRefresh(wxCommandEvent& event);
    void OnMethod(wxCommandEvent& event);
    void OnUnitChanged(wxCommandEvent& event);
    void OnDefaults(wxCommandEvent& event);

    RetrySettings& m_settings;
    std::unique_ptr<RadioGroup> m_method;
    DurationControl m_period;
    bool m_loaded = false;

    wxDECLARE_EVENT_TABLE();
};

// Opens the dialog and writes the settings back when it ends with OK; true then.
bool RunRetryAdvancedSettingsDlg(wxWindow* parent, RetrySettings& settings);

class UsenetTaskPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 13633, ID_RATE = 7124 };
    UsenetTaskPanel();
    void LoadControls() override;
    void SaveControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void OnWindowCreated() override;
    void UpdateEnabling() override;

    double GetRate() const { return m_rate; }

private:
    double m_rate = 1.0; // body tasks a second
};

// Brings the parameters of the program's associations (mail links, news links, NZB
// files …) in line with the system; none on a system that keeps no such list.
using DefaultProgramCheck = void (*)();
DefaultProgramCheck SetDefaultProgramCheck(DefaultProgramCheck check);

class DefPgmPanel : public ConfigPanel {
public:
    enum { PAGE_ID = 13762, ID_ALL = 9187 };
    DefPgmPanel();
    void UpdateControls() override;

private:
    void OnAll(wxCommandEvent& event);
};
