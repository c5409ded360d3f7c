// The start-up persona check and the personas upgrade. Settings of a version before
// personas kept one sender identity in the [Profile] parameters (FullName,
// EMailAddress, ReplyTo, Organization) and let each newsgroup override "From",
// "Organization" and "Reply-To" through its folder properties' extra header fields,
// with a signature chosen by name. When the persona list was never initialised and is
// empty, a three-page wizard turns every distinct identity into a persona, makes them
// the defaults of the default folder properties and of the newsgroups, and strips the
// old fields. Cancelling on the first page ends the program; the wizard comes back at
// the next start.
//
// The conversion builds its personas in a private list: the persona lock is taken
// only to look at the master list first and to install the result, never while a
// window runs. The new list is saved before any folder property is rewritten, so a
// kill in between leaves the personas (and the next start skips the wizard).
#pragma once

#include "compose/identity/Personas.h"
#include "ui/options/WizardDlg.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class FolderTree;

// What the conversion tells its page.
class PersonasUpgradeProgress {
public:
    virtual ~PersonasUpgradeProgress() = default;
    virtual void ShowPhase(uint32_t messageId) = 0;
    virtual void ShowFolder(const std::string& name, int gaugeValue, int gaugeRange) = 0;
    // After each folder, with the pause (0: none): pending events run, then the pause.
    virtual void Pause(unsigned milliseconds) = 0;
};

// The conversion itself, over the folder tree and the default folder properties.
class PersonasUpgrade {
public:
    // One distinct identity. The key is address, full name, organisation, reply-to
    // (compared byte by byte, in strcmp order) and the signature uid.
    struct Candidate {
        std::string name;
        std::string address;
        std::string fullName;
        std::string organization;
        std::string replyTo;
        uint32_t signature = 0;
        uint32_t count = 0;
        uint32_t personaUid = 0;
    };

    explicit PersonasUpgrade(Personas& list) : m_list(list) {}

    // Every step in order; the personas are installed as the master list once made.
    // Errors of single folders are collected (FirstError) and the run goes on.
    void Run(PersonasUpgradeProgress& progress);
    const std::string& FirstError() const { return m_firstError; }

    // The candidates in key order (after Run).
    std::vector<Candidate> Candidates() const;

    // The name made unique against the other candidates' names (without case): the
    // start, then "<start cut to 200 characters> [n]" for n = 2, 3 ..., trying at most
    // as many names as there are candidates.
    static std::string UniqueName(const std::string& start, const std::vector<std::string>& others, size_t candidates);

private:
    struct FolderEntry {
        uint32_t folder;
        std::string name;
    };
    using Key = std::tuple<std::string, std::string, std::string, std::string, uint32_t>;
    static Key KeyOf(const Candidate& candidate);
    // Index of the equal candidate, inserted when new.
    size_t Insert(const Candidate& candidate);
    // The candidates' indexes in key order.
    std::vector<size_t> SortedIndexes() const;
    void CollectFolders();
    void FirstPass(PersonasUpgradeProgress& progress);
    void NameCandidates();
    void MakePersonas();
    void ChooseNewsDefault();
    void StoreDefaults();
    void SecondPass(PersonasUpgradeProgress& progress);
    void Note(const std::exception& error);

    Personas& m_list;
    std::vector<Candidate> m_candidates; // in the order they were found
    std::map<Key, size_t> m_keys;        // std::string compares as strcmp does
    std::vector<FolderEntry> m_folders;
    std::vector<int> m_slots; // candidate index per folder, -1 for none
    int m_profile = -1;
    int m_newsDefault = -1;
    bool m_profileUsedByGroup = false;
    size_t m_folderCount = 0;
    unsigned m_pause = 0;
    std::string m_firstError;
};

// The pause between folders (5000 / n ms) goes through the sleeper; tests install
// one that returns at once. Returns the previous one; none restores the real sleep.
using PersonasUpgradeSleeper = std::function<void(unsigned milliseconds)>;
PersonasUpgradeSleeper SetPersonasUpgradeSleeper(PersonasUpgradeSleeper sleeper);

class PersonasUpgradeWizard;

class PersonasUpgradePanelINTRO : public WizardPanel {
public:
    explicit PersonasUpgradePanelINTRO(PersonasUpgradeWizard& wizard);
    void UpdateControls() override;

private:
    PersonasUpgradeWizard& m_wizard;
};

class PersonasUpgradePanelPROGRESS : public WizardPanel, public PersonasUpgradeProgress {
public:
    enum { ID_PHASE = 8837, ID_FOLDER = 8838, ID_GAUGE = 8839 };

    explicit PersonasUpgradePanelPROGRESS(PersonasUpgradeWizard& wizard);
    // Locks the wizard's buttons and queues the conversion.
    void UpdateControls() override;

    void ShowPhase(uint32_t messageId) override;
    void ShowFolder(const std::string& name, int gaugeValue, int gaugeRange) override;
    void Pause(unsigned milliseconds) override;

private:
    PersonasUpgradeWizard& m_wizard;
};

class PersonasUpgradePanelFINISH : public WizardPanel {
public:
    explicit PersonasUpgradePanelFINISH(PersonasUpgradeWizard& wizard);
    void UpdateControls() override;

private:
    PersonasUpgradeWizard& m_wizard;
};

class PersonasUpgradeWizard : public WizardDlg {
public:
    enum { ID_CONVERT = 8840, HELP_ID = 12453 };
    enum { PAGE_INTRO = 20704, PAGE_PROGRESS = 20707, PAGE_FINISH = 20706 };

    explicit PersonasUpgradeWizard(Personas& list);

    bool IsCancelAllowed() const { return m_cancelAllowed; }
    void DisallowCancel() { m_cancelAllowed = false; }
    bool HasConverted() const { return m_converted; }

private:
    void OnConvert(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnBack(wxCommandEvent& event);

    Personas& m_list;
    PersonasUpgradePanelPROGRESS* m_progress = nullptr;
    bool m_cancelAllowed = true;
    bool m_converted = false;

    wxDECLARE_EVENT_TABLE();
};

// 0 when the wizard finished, 2 when it was cancelled.
int RunPersonasUpgradeWizard(Personas& list);
