/*
 * Converts the older identity settings, kept as profile parameters and folder property fields,
 * into personas through a wizard at start-up. PersonaMgrX::Initialize decides whether the wizard
 * is needed; its progress page posts an event, and OnConvert then calls PersonasUpgrade::Run with
 * that page as the display. Run gathers the distinct identities, makes and stores personas, and
 * only then rewrites the default and folder properties to refer to them. Positions in m_candidates
 * link the two passes over the folders, so m_candidates, m_folders and m_slots must keep their
 * order in between.
 */
#include "compose/identity/PersonasUpgrade.h"

#include "articles/ArticleList.h"
#include "articles/FolderEntryPoints.h"
#include "base/Address.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/StringUtil.h"
#include "base/UiStrings.h"
#include "browser/FolderTree.h"
#include "compose/identity/Signatures.h"
#include "platform/CodePage.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "shell/app/AppSteps.h"
#include "shell/app/ProductTexts.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "ui/Idle.h"
#include "ui/controls/Controls.h"

#include <chrono>
#include <map>
#include <thread>
#include <tuple>
#include <wx/app.h>
#include <wx/gauge.h>

namespace personasupgrade {

constexpr uint32_t kCollectingPhase = 12420;
constexpr uint32_t kAssigningPhase = 12421;
// Settings files from this build on know personas: the wizard runs for them only
// when the persona check never finished.
constexpr uint32_t kPersonasBuild = 800;
constexpr unsigned kTotalPause = 5000;
// The old identity's extra fields, by the names of header fields 0, 16 and 17.
const char* const kIdentityFields[] = {"From", "Organization", "Reply-To"};
// Where the record names its signature (the old identity's name).
constexpr size_t kSignatureNameSize = 76;
// Fitting mode of SetControlTextFitted: the path is shortened in its middle.
constexpr int kFitMiddle = 3;

PersonasUpgradeSleeper& Sleeper()
{
    // A function-local static is built on first use, so it is ready even for callers that run
    // during static initialization.
    static PersonasUpgradeSleeper sleeper;
    return sleeper;
}

// Local parts and domains without surrounding blanks, tabs, CR and LF.
std::string TrimAddressPart(const std::string& text) { return Trim(text); }

// At most count characters of the text, cut between characters in any code page.
std::string FirstChars(const std::string& text, size_t count)
{
    std::u16string wide = platform::AnsiToUtf16(text);
    // With count 200, a text of 200 UTF-16 units returns unchanged. If unit 200 of a longer text
    // is a high surrogate, only 199 are kept.
    if (wide.size() <= count)
        return text;
    size_t cut = count;
    if (cut > 0 && wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF)
        --cut; // keep a surrogate pair whole
    return platform::Utf16ToAnsi(std::u16string_view(wide).substr(0, cut));
}

// The value of the record's extra field of that name; empty when it has none.
std::string FieldValue(const GroupPropsBase& props, const char* name)
{
    const HeaderFieldEntry* field = props.FindHeaderField(name);
    return field ? field->value : std::string();
}

uint32_t SignatureOf(const GroupPropsBase& props)
{
    // 0 stands for no signature; an empty name is not looked up at all.
    const std::string name = props.GetText(GP_IDENTITY_NAME, kSignatureNameSize);
    return name.empty() ? 0 : SignatureMgrX::FindUidByName(name);
}

// The record without its own "From", "Organization" and "Reply-To" fields.
void StripIdentityFields(GroupPropsBase& props)
{
    std::erase_if(props.headerFields, [](const HeaderFieldEntry& entry) {
        for (const char* name : kIdentityFields)
            if (StrICmp(entry.name.c_str(), name) == 0)
                return true;
        return false;
    });
}

} // namespace personasupgrade

PersonasUpgradeSleeper SetPersonasUpgradeSleeper(PersonasUpgradeSleeper sleeper)
{
    // The previous sleeper goes back to the caller, who can restore it later. An empty one makes
    // Pause use the real thread sleep.
    PersonasUpgradeSleeper previous = std::move(personasupgrade::Sleeper());
    personasupgrade::Sleeper() = std::move(sleeper);
    return previous;
}

// ---- the conversion -----------------------------------------------------------------------

std::string PersonasUpgrade::UniqueName(const std::string& start, const std::vector<std::string>& others,
                                        size_t candidates)
{
    auto taken = [&](const std::string& name) {
        for (const std::string& other : others)
            if (platform::AnsiCompareNoCase(other.c_str(), name.c_str()) == 0)
                return true;
        return false;
    };
    std::string name = start;
    const std::string base = personasupgrade::FirstChars(start, 200);
    // Numbering starts at 2: with "joe" and "joe [2]" both in use, start "joe" ends as "joe [3]".
    // The limit bounds the search; NameCandidates passes the number of all candidates, one more
    // than the names it compares with.
    for (unsigned n = 2; taken(name) && n <= candidates; ++n)
        name = Format("%s [%u]", base.c_str(), n);
    return name;
}

void PersonasUpgrade::Note(const std::exception& error)
{
    if (m_firstError.empty())
        m_firstError = error.what();
}

void PersonasUpgrade::CollectFolders()
{
    m_folders.clear();
    m_folderCount = GetFolderMgr()->GetFolderCount();
    if (FolderTree* root = GetFolderTreeRoot()) {
        std::vector<Ptr<FolderTree>> nodes;
        // The snapshot fixes the folders and their order for both passes. Pause lets events run in
        // between, and m_slots is matched to m_folders by index.
        root->AppendSnapshot(nodes);
        for (const Ptr<FolderTree>& node : nodes)
            if (node->GetFolder())
                m_folders.push_back({node->GetFolder(), node->GetPath()});
    }
    // -1 means that no identity was found for the folder; FirstPass replaces it with a candidate
    // index.
    m_slots.assign(m_folders.size(), -1);
    // 100 folders get 50 ms each, about 5 seconds per pass. Above 5000 folders there is no pause,
    // and the test for 0 avoids a division by zero.
    m_pause = m_folderCount == 0 || m_folderCount > personasupgrade::kTotalPause
                  ? 0
                  : personasupgrade::kTotalPause / unsigned(m_folderCount);
}

PersonasUpgrade::Key PersonasUpgrade::KeyOf(const Candidate& c)
{
    // The name is not part of the key, so folders with equal identities share one candidate
    // whatever their paths are.
    return {c.address, c.fullName, c.organization, c.replyTo, c.signature};
}

size_t PersonasUpgrade::Insert(const Candidate& candidate)
{
    // An identity already known returns its existing index and adds nothing, so the candidate
    // keeps the name of the folder that came first.
    auto [it, added] = m_keys.emplace(KeyOf(candidate), m_candidates.size());
    if (added)
        m_candidates.push_back(candidate);
    return it->second;
}

void PersonasUpgrade::FirstPass(PersonasUpgradeProgress& progress)
{
    // Both passes share one gauge: with 10 folders the range is 20, this pass shows 0 to 9 and
    // SecondPass 10 to 19.
    const int range = int(2 * m_folderCount);
    progress.ShowPhase(personasupgrade::kCollectingPhase);
    for (size_t i = 0; i < m_folders.size(); ++i) {
        const FolderEntry& folder = m_folders[i];
        progress.ShowFolder(folder.name, int(i), range);
        // The try block is inside the loop, so a failing folder is noted, keeps slot -1 and
        // doesn't stop the others.
        try {
            if (GetFolderMgr()->IsNewsgroupFolder(folder.folder)) {
                GroupPropsBase props = GetFolderProps(ArticleList::MakeKey(folder.folder), false);
                CopyAddressHandler from;
                ADRSParser parser;
                const std::string text = personasupgrade::FieldValue(props, "From");
                parser.Parse(text.c_str(), &from);
                const std::string local = personasupgrade::TrimAddressPart(from.GetLocalPart());
                const std::string domain = personasupgrade::TrimAddressPart(from.GetDomain());
                if (!local.empty() && !domain.empty()) {
                    Candidate c;
                    c.name = folder.name;
                    c.address = Format("%s@%s", local.c_str(), domain.c_str());
                    c.fullName = from.GetDisplayName();
                    c.organization = personasupgrade::FieldValue(props, "Organization");
                    c.replyTo = personasupgrade::FieldValue(props, "Reply-To");
                    c.signature = personasupgrade::SignatureOf(props);
                    const size_t at = Insert(c);
                    // Run inserts the profile beforehand, so a group with exactly the profile's
                    // identity lands on its index instead of making a second persona.
                    if (int(at) == m_profile)
                        m_profileUsedByGroup = true;
                    ++m_candidates[at].count;
                    m_slots[i] = int(at);
                }
            }
        } catch (const std::exception& error) {
            Note(error);
        }
        progress.Pause(m_pause);
    }
}

void PersonasUpgrade::NameCandidates()
{
    std::vector<size_t> order;
    // The profile is named first, so another candidate with the same local part is the one that
    // gets a number.
    if (m_profile >= 0)
        order.push_back(size_t(m_profile));
    for (size_t i : SortedIndexes())
        if (int(i) != m_profile)
            order.push_back(i);
    for (size_t i : order) {
        Candidate& c = m_candidates[i];
        std::string start = int(i) == m_profile || c.count > 1 ? GetAddressLocalPart(c.address.c_str()) : c.name;
        if (start.empty())
            start = c.address;
        // Holds the current names of all other candidates, whether already settled or still a
        // folder path.
        std::vector<std::string> others;
        for (size_t j = 0; j < m_candidates.size(); ++j)
            if (j != i)
                others.push_back(m_candidates[j].name);
        c.name = UniqueName(start, others, m_candidates.size());
    }
}

std::vector<size_t> PersonasUpgrade::SortedIndexes() const
{
    // Gives positions in m_candidates in the iteration order of m_keys. The vector itself stays in
    // order of discovery, because m_slots and m_profile hold positions in it.
    std::vector<size_t> order;
    for (const auto& [key, i] : m_keys)
        order.push_back(i);
    return order;
}

std::vector<PersonasUpgrade::Candidate> PersonasUpgrade::Candidates() const
{
    std::vector<Candidate> out;
    for (size_t i : SortedIndexes())
        out.push_back(m_candidates[i]);
    return out;
}

void PersonasUpgrade::MakePersonas()
{
    for (size_t i : SortedIndexes()) {
        Candidate& c = m_candidates[i];
        Persona persona = m_list.AddItem();
        persona.SetName(c.name);
        persona.SetAddress(c.address);
        persona.SetFullName(c.fullName);
        persona.SetOrganization(c.organization);
        persona.SetReplyTo(c.replyTo);
        // Types has one bit per use, the form PersonasPanel::UsesText decodes. Only the profile
        // persona serves mail, and it serves news too just when a newsgroup had the same identity.
        const uint32_t mail = 1u << PERSONAUSE_MAIL;
        const uint32_t news = 1u << PERSONAUSE_NEWS | 1u << PERSONAUSE_NEWS_REPLY_BY_MAIL;
        if (int(i) == m_profile)
            persona.SetTypes(m_profileUsedByGroup ? mail | news : mail);
        else
            persona.SetTypes(news);
        persona.SetMailServer(0);
        persona.SetNewSignature(c.signature);
        persona.SetReplySignature(c.signature);
        c.personaUid = persona.GetUid();
    }
}

void PersonasUpgrade::ChooseNewsDefault()
{
    m_newsDefault = m_profileUsedByGroup ? m_profile : -1;
    // Starting at 1 means another candidate needs at least two groups to win. With counts 2 and 3
    // for the others and 3 for the profile, the other one with 3 wins, since the profile needs
    // strictly more. If no count exceeds 1, the profile is chosen when a group uses it; otherwise
    // the result stays -1, no news default.
    uint32_t highest = 1;
    for (size_t i : SortedIndexes()) {
        if (int(i) == m_profile)
            continue;
        if (m_candidates[i].count > highest) {
            m_newsDefault = int(i);
            highest = m_candidates[i].count;
        }
    }
    if (m_profile >= 0 && m_candidates[size_t(m_profile)].count > highest)
        m_newsDefault = m_profile;
}

void PersonasUpgrade::StoreDefaults()
{
    GroupPropsBase defaults;
    defaults.AssignDefaults();
    // Without a profile address or a news default, the reference is stored as 0.
    const uint32_t mail = m_profile >= 0 ? m_candidates[size_t(m_profile)].personaUid : 0;
    const uint32_t news = m_newsDefault >= 0 ? m_candidates[size_t(m_newsDefault)].personaUid : 0;
    defaults.Set32(GP_IDENTITY_REFS + 4 * PERSONAUSE_MAIL, mail);
    defaults.Set32(GP_IDENTITY_REFS + 4 * PERSONAUSE_NEWS, news);
    defaults.Set32(GP_IDENTITY_REFS + 4 * PERSONAUSE_NEWS_REPLY_BY_MAIL, news);
    personasupgrade::StripIdentityFields(defaults);
    SetDefaultGroupProps(defaults);
}

void PersonasUpgrade::SecondPass(PersonasUpgradeProgress& progress)
{
    const int range = int(2 * m_folderCount);
    progress.ShowPhase(personasupgrade::kAssigningPhase);
    for (size_t i = 0; i < m_folders.size(); ++i) {
        const FolderEntry& folder = m_folders[i];
        progress.ShowFolder(folder.name, int(m_folderCount + i), range);
        try {
            const DocKey key = ArticleList::MakeKey(folder.folder);
            GroupPropsBase props = GetFolderProps(key, false);
            // Only groups that differ from the news default get references of their own. With
            // m_newsDefault 1, a group in slot 2 gets that candidate's uid, one in slot -1 gets 0,
            // and one in slot 1 keeps the references it has.
            if (GetFolderMgr()->IsNewsgroupFolder(folder.folder) && m_slots[i] != m_newsDefault) {
                const uint32_t persona = m_slots[i] >= 0 ? m_candidates[size_t(m_slots[i])].personaUid : 0;
                for (int use : {PERSONAUSE_NEWS, PERSONAUSE_NEWS_REPLY_BY_MAIL}) {
                    props.Set16(GP_IDENTITY_FLAGS + 2 * size_t(use), 0);
                    props.Set32(GP_IDENTITY_REFS + 4 * size_t(use), persona);
                }
            }
            // Applies to all folders, not just newsgroups, and has to wait until now because
            // FirstPass reads these fields.
            personasupgrade::StripIdentityFields(props);
            SetFolderProps(key, props);
        } catch (const std::exception& error) {
            Note(error);
        }
        progress.Pause(m_pause);
    }
}

void PersonasUpgrade::Run(PersonasUpgradeProgress& progress)
{
    m_candidates.clear();
    m_keys.clear();
    m_profile = -1;
    m_newsDefault = -1;
    m_profileUsedByGroup = false;
    const std::string profileAddress = GetParamString(PRM_Profile_EMailAddress);
    // An empty address makes no candidate and leaves m_profile at -1. Otherwise the profile goes
    // in before the folder scan and gets index 0, so equal newsgroup identities merge into it.
    if (!profileAddress.empty()) {
        GroupPropsBase defaults;
        defaults.AssignDefaults();
        Candidate c;
        c.address = profileAddress;
        c.fullName = GetParamString(PRM_Profile_FullName);
        c.organization = GetParamString(PRM_Profile_Organization);
        c.replyTo = GetParamString(PRM_Profile_ReplyTo);
        c.signature = personasupgrade::SignatureOf(defaults);
        m_profile = int(Insert(c));
    }
    CollectFolders();
    FirstPass(progress);
    // Naming needs the final counts from FirstPass and must be done before MakePersonas copies the
    // names. The uids that StoreDefaults and SecondPass write exist only after MakePersonas.
    NameCandidates();
    MakePersonas();
    ChooseNewsDefault();
    // The personas are kept before any stored property names them: a run cut short
    // from here on leaves them, and the old fields may already be gone.
    PersonaMgrX::SetPersonas(m_list);
    StoreDefaults();
    SecondPass(progress);
}

// ---- the wizard ---------------------------------------------------------------------------

PersonasUpgradePanelINTRO::PersonasUpgradePanelINTRO(PersonasUpgradeWizard& wizard)
    : WizardPanel("DLG_PERSONASUPGRADEPANEL_INTRO", PersonasUpgradeWizard::HELP_ID, PersonasUpgradeWizard::PAGE_INTRO,
                  PersonasUpgradeWizard::PAGE_PROGRESS),
      m_wizard(wizard)
{
}

void PersonasUpgradePanelINTRO::UpdateControls() { m_wizard.FocusControl(WizardDlg::ID_NEXT); }

PersonasUpgradePanelPROGRESS::PersonasUpgradePanelPROGRESS(PersonasUpgradeWizard& wizard)
    : WizardPanel("DLG_PERSONASUPGRADEPANEL_PROG", PersonasUpgradeWizard::HELP_ID, PersonasUpgradeWizard::PAGE_PROGRESS,
                  PersonasUpgradeWizard::PAGE_FINISH),
      m_wizard(wizard)
{
}

void PersonasUpgradePanelPROGRESS::UpdateControls()
{
    if (m_wizard.HasConverted())
        return;
    m_wizard.EnableNext(false);
    m_wizard.ShowEnableControl(wxID_CANCEL, false);
    // Besides the button being switched off, this makes OnCancel swallow a cancel event that
    // arrives another way.
    m_wizard.DisallowCancel();
    // The conversion runs from the event loop, once the page is on the screen.
    wxCommandEvent convert(wxEVT_BUTTON, PersonasUpgradeWizard::ID_CONVERT);
    m_wizard.GetEventHandler()->AddPendingEvent(convert);
}

void PersonasUpgradePanelPROGRESS::ShowPhase(uint32_t messageId) { SetControlTextRes(ID_PHASE, messageId); }

void PersonasUpgradePanelPROGRESS::ShowFolder(const std::string& name, int gaugeValue, int gaugeRange)
{
    SetControlTextFitted(ID_FOLDER, name, personasupgrade::kFitMiddle);
    if (auto* gauge = FindControlOf<wxGauge>(ID_GAUGE)) {
        // The range is kept at 1 or more because the passes ask for 0 when there are no folders.
        if (gauge->GetRange() != std::max(gaugeRange, 1))
            gauge->SetRange(std::max(gaugeRange, 1));
        gauge->SetValue(std::clamp(gaugeValue, 0, std::max(gaugeRange, 1)));
    }
}

void PersonasUpgradePanelPROGRESS::Pause(unsigned milliseconds)
{
    if (milliseconds == 0)
        return;
    // The conversion runs inside one event handler, so waiting events such as repaints are handled
    // here, between folders. A pause of 0 skips this too.
    YieldIfNeeded();
    if (personasupgrade::Sleeper())
        personasupgrade::Sleeper()(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

PersonasUpgradePanelFINISH::PersonasUpgradePanelFINISH(PersonasUpgradeWizard& wizard)
    : WizardPanel("DLG_PERSONASUPGRADEPANEL_FINISH", PersonasUpgradeWizard::HELP_ID, PersonasUpgradeWizard::PAGE_FINISH,
                  0),
      m_wizard(wizard)
{
}

void PersonasUpgradePanelFINISH::UpdateControls() { m_wizard.FocusControl(WizardDlg::ID_NEXT); }

// clang-format off
wxBEGIN_EVENT_TABLE(PersonasUpgradeWizard, WizardDlg)
    EVT_BUTTON(PersonasUpgradeWizard::ID_CONVERT, PersonasUpgradeWizard::OnConvert)
    EVT_BUTTON(wxID_CANCEL, PersonasUpgradeWizard::OnCancel)
    EVT_BUTTON(WizardDlg::ID_BACK, PersonasUpgradeWizard::OnBack)
wxEND_EVENT_TABLE()
// clang-format on

            PersonasUpgradeWizard::PersonasUpgradeWizard(Personas& list)
    : WizardDlg(nullptr, "DLG_PERSONASUPGRADEWIZARD", HELP_ID, PRM_Null, PRM_Null), m_list(list)
{
    AddPage(new PersonasUpgradePanelINTRO(*this));
    m_progress = new PersonasUpgradePanelPROGRESS(*this);
    AddPage(m_progress);
    AddPage(new PersonasUpgradePanelFINISH(*this));
    // There is nothing to go back to: the introduction only asks to go on, and once
    // the conversion has begun the settings are converted.
    ShowControl(ID_BACK, false);
}

// Handled without Skip, the event never reaches the base class, so Back does nothing.
void PersonasUpgradeWizard::OnBack(wxCommandEvent&) {}

void PersonasUpgradeWizard::OnConvert(wxCommandEvent&)
{
    if (m_converted || GetCurrentPage() != m_progress)
        return;
    // Set before Run, which lets events through while it pauses: a second convert event must
    // already find the flag.
    m_converted = true;
    PersonasUpgrade upgrade(m_list);
    upgrade.Run(*m_progress);
    // An error doesn't hold up the wizard: the first one is shown and the finish page follows.
    if (!upgrade.FirstError().empty())
        ShowErrorMessage(upgrade.FirstError());
    EnableNext(true);
    SetDefaultButton(ID_NEXT);
    wxCommandEvent next(wxEVT_BUTTON, ID_NEXT);
    OnNext(next);
}

void PersonasUpgradeWizard::OnCancel(wxCommandEvent& event)
{
    // Once the conversion has begun there is no way back.
    if (m_cancelAllowed)
        event.Skip();
}

int RunPersonasUpgradeWizard(Personas& list)
{
    PersonasUpgradeWizard wizard(list);
    return wizard.RunModal() == ID_RESULT_OK ? 0 : 2;
}

// ---- the start-up check -------------------------------------------------------------------

int PersonaMgrX::Initialize()
{
    // The result is 0 when the wizard wasn't needed, 2 after a conversion and 1 when the wizard
    // ended without OK.
    Personas list;
    GetPersonas(list);
    int result = 0;
    // An empty list alone isn't enough: from build 800 on, a set flag keeps the wizard away from a
    // user who has removed all personas. For an older build the flag is not consulted.
    if (list.GetCount() == 0 &&
        !(GetIniBuildNumber() >= personasupgrade::kPersonasBuild && GetParamBool(PRM_Profile_PersonasInitialized))) {
        CloseSplashWindow();
        if (RunPersonasUpgradeWizard(list) == 0) {
            SetPersonas(list); // saved already after the conversion: nothing to do
            result = 2;
        } else {
            result = 1;
        }
    }
    // A wizard that ended without OK records false, so the next start offers it again while there
    // are still no personas. Parameters are committed only when the flag changes.
    const bool initialized = result != 1;
    if (GetParamBool(PRM_Profile_PersonasInitialized) != initialized) {
        SetParamBool(PRM_Profile_PersonasInitialized, initialized);
        CommitParams();
    }
    return result;
}

namespace personasupgrade {
// The comma expression registers the hook as a side effect of initializing this constant, so no
// other code has to call for it; the value is just true.
const bool g_registered = (SetStartupHook(StartupStep::Personas, [] { return PersonaMgrX::Initialize(); }), true);
} // namespace personasupgrade
