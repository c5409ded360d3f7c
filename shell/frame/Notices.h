// Two notices that may come up once at start-up: the page about what is new in this
// version, and the offer of the maker's free news service (KXS). Each has its own
// [Misc] settings: whether it is on, a period in days, the day it was last offered
// and the day the user asked to be reminded tomorrow (the keys keep their spelling
// "...NagTommorrow"). Days are Julian day numbers of the local date.
#pragma once

#include "ui/resources/Dialog.h"

#include <cstdint>
#include <functional>
#include <string>

// The what's-new address: the page on the maker's site with the version, build,
// bit width, language and distributor, each cut to its length and percent-encoded.
std::string WhatsNewUrl();

// Opens the page through the URL manager and records today as its last day.
void ShowWhatsNew();
bool WhatsNewNotice(int32_t today);
bool ServiceOfferNotice(int32_t today);
// The start-up steps: the offer alone, and (only where web pages can be opened) the
// what's-new notice and else the offer.
bool OfferServiceAtStartup();
bool RunStartupNotices();
// Today's day number.
int32_t NoticesToday();

// The offer's "set it up now" posts CM_SETUPFREEKXS; the accounts register its handler.

// The common part of both notices: four choices (now, tomorrow, after the period,
// never) and the period, whose label follows the number.
class NoticeDlg : public FDialog {
public:
    enum CHOICE { NOW = 0, TOMORROW = 1, AFTER_PERIOD = 2, NEVER = 3 };
    struct Ids {
        const char* layout;
        int helpId, radio, period, label1, label2, singular, plural;
    };
    NoticeDlg(const Ids& ids, int period);

    // The choice and the period of the controls (what OK keeps).
    CHOICE GetChoice() const;
    int GetPeriod() const;
    void SetChoice(CHOICE choice);
    void SetPeriodText(const std::string& text);
    // The text the value-2 item shows now.
    std::string GetPeriodChoiceText() const;
    // The label of a period: the singular or plural text as a format, used as a
    // format only when its one conversion is a whole number.
    static std::string PeriodLabel(const std::string& format, long period);

private:
    void UpdatePeriodLabel();
    void UpdateEnabling();

    Ids m_ids;
};

class WhatsNewDlg : public NoticeDlg {
public:
    static const Ids kIds;
    explicit WhatsNewDlg(int period) : NoticeDlg(kIds, period) {}
};

class EnableFreeKxsDlg : public NoticeDlg {
public:
    static const Ids kIds;
    explicit EnableFreeKxsDlg(int period) : NoticeDlg(kIds, period) {}
};

// Registers the two start-up steps.
void InstallStartupNotices();
