// The automatic update-check settings and the HTTP and HTTPS proxies, bound to the
// controls of whichever window shows them (a page of the first-run wizard, the
// update-check dialog). The object only carries the values between the parameters
// and the controls: its owner decides when they are saved and committed.
#pragma once

#include "ui/controls/NumEdit.h"
#include "ui/resources/ControlPanel.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <string>

class UpdateCheckSettings : public ControlPanel {
public:
    enum { ID_CHECK = 8920, ID_PERIOD_LABEL = 8921, ID_PERIOD = 8922, ID_PERIOD_UNIT = 8923, ID_PROXIES = 8924 };
    // Days and weeks, at most a year.
    static constexpr uint32_t kPeriodUnits = 8 | 16;
    static constexpr int32_t kMaxPeriod = 31536000;

    UpdateCheckSettings();

    // Binds the settings to the window that holds their controls.
    void Attach(wxWindow* window);
    void LoadFromParams();
    // All nine parameters; the caller commits.
    void SaveToParams() const;
    void ToControls();
    // The check and the period only: the proxies are edited in their own dialog.
    void FromControls();
    void UpdateEnabling();
    // The proxy dialog over these settings, modal over the attached window.
    void EditProxySettings();
    DurationControl& GetDuration() { return m_duration; }

    bool checkForUpdates = false;
    int32_t period = 86400;
    bool useHttpProxy = false;
    std::string httpProxyHost;
    int32_t httpProxyPort = 80;
    bool useHttpsProxy = false;
    bool useHttpProxyForHttps = true;
    std::string httpsProxyHost;
    int32_t httpsProxyPort = 443;

private:
    DurationControl m_duration;
};

// Edits the proxy values of the settings; runs modally when built. OK reads the
// values back into the settings, Cancel leaves them as they were.
class HttpProxySettingsDlg : public FDialog {
public:
    enum {
        ID_USE_HTTP = 8929,
        ID_HTTP_HOST = 8931,
        ID_HTTP_PORT = 8933,
        ID_USE_HTTPS = 8934,
        ID_HTTPS_VIA_HTTP = 8935,
        ID_HTTPS_HOST = 8937,
        ID_HTTPS_PORT = 8939,
    };
    static constexpr int32_t kMaxPort = 32767;

    HttpProxySettingsDlg(wxWindow* parent, UpdateCheckSettings& settings);
    int GetResult() const { return m_result; }

    bool TransferDataToWindow() override;
    bool Validate() override;
    bool TransferDataFromWindow() override;
    void UpdateEnabling();

private:
    UpdateCheckSettings& m_settings;
    int m_result = 0;
};
