// Routing by identity: for each received message, whether it is junk and which single
// folder it belongs in, decided in fixed stages from the sender, the recipients, the
// user's personas, mailing lists in the address book and the message content, each
// step explained in the routing record; then the junk filter and the content
// classifier are trained from the outcome.
//
// The engine holds four collaborators it does not own, set once by Init: the address
// book (always there; it also hands out the zone and persona managers), and the junk
// filter, the content classifier and the score scale, any of which may be absent, in
// which case the stages needing it act as switched off. The engine has no lock of its
// own: each collaborator takes its own inside each operation.
#pragma once

#include "routing/ZoneRouteInfo.h"
#include "store/FolderServices.h"

#include <istream>
#include <string>

class AnnoyFilter;
class HeaderFieldList;
class IFilterScore;
class RouterCfg;
class ZabMgr;
class ZoneFilter;

class ZoneRouter {
public:
    ZoneRouter() = default;
    ZoneRouter(const ZoneRouter&) = delete;
    ZoneRouter& operator=(const ZoneRouter&) = delete;

    void Init(ZabMgr* book, AnnoyFilter* junkFilter, ZoneFilter* contentFilter, IFilterScore* score);

    // Runs every stage over the message. analyzeBody allows the stages that read the
    // body; train allows training. The stream is rewound before every pass.
    void Decide(std::istream& stream, bool analyzeBody, RouterCfg& cfg, bool train, ZoneRouteInfo& info,
                HeaderFieldList& headers);

    // ---- header and identity analysis
    void AnalyzeHeaders(std::istream& stream, ZoneRouteInfo& info);
    // Records every address of the header text in allAddresses (with the field name
    // as found-by) and, when the address book knows it, in known.
    void CollectAddresses(const std::string& headerText, const std::string& fieldName,
                          ContactRouteInfoList& allAddresses, ContactRouteInfoList& known);
    void FindIdentityFolders(ZoneRouteInfo& info, RouterCfg& cfg);
    bool CheckMailingList(ZoneRouteInfo& info, const std::string& headerText, const std::string& fieldName);

    // ---- training
    void TrainJunk(std::istream& stream);
    void TrainLegitimate(std::istream& stream);
    void TrainContent(std::istream& stream, const std::string& zoneId);
    // With the junk filter's "trainalways" on: trains the message as junk or as
    // legitimate, classifies it again and appends X-Pelbo-Train-Junk or
    // X-Pelbo-Train-Legitimate with the new probability. False, nothing done, when off.
    bool TrainJunkAndMark(std::istream& stream, bool junk, HeaderFieldList& headers);

    // The score of the scale as "%0d"; without a scale the probability as "%lg".
    std::string FormatProbability(double probability) const;

    // The folder of the junk zone; 0 when there is none.
    FolderId GetJunkFolder() const;
    // Zone ids as folder names joined with ", ".
    std::string ZoneNames(const ZoneSet& zones) const;
    std::string ZoneName(const std::string& zoneId) const;

    ZabMgr* GetBook() const { return m_book; }
    AnnoyFilter* GetJunkFilter() const { return m_junk; }
    ZoneFilter* GetContentFilter() const { return m_content; }
    IZoneMgr* GetZoneMgr() const;
    IPersonaMgr* GetPersonaMgr() const;

private:
    void JunkVerdict(RouterCfg& cfg, ZoneRouteInfo& info);
    void JunkProbability(std::istream& stream, bool analyzeBody, RouterCfg& cfg, ZoneRouteInfo& info);
    void MailingListJunkCheck(RouterCfg& cfg, ZoneRouteInfo& info);
    void SenderSummary(ZoneRouteInfo& info);
    void JunkAnalysis(bool analyzeBody, RouterCfg& cfg, ZoneRouteInfo& info);
    void ContentAnalysis(std::istream& stream, bool analyzeBody, RouterCfg& cfg, ZoneRouteInfo& info,
                         HeaderFieldList& headers);
    void PersonaTieBreak(RouterCfg& cfg, ZoneRouteInfo& info);
    void ContentTraining(std::istream& stream, bool train, RouterCfg& cfg, ZoneRouteInfo& info,
                         HeaderFieldList& headers);
    void JunkTraining(std::istream& stream, bool train, RouterCfg& cfg, ZoneRouteInfo& info,
                      HeaderFieldList& headers);
    void FalsePositiveLine(ZoneRouteInfo& info);

    ZabMgr* m_book = nullptr;
    AnnoyFilter* m_junk = nullptr;
    ZoneFilter* m_content = nullptr;
    IFilterScore* m_score = nullptr;
};

// The folder a zone id names: through the folder manager when there is one (an id of
// eight hex digits, else a folder name), else the id's hex value; 0 for none.
FolderId ZoneToFolder(const std::string& zoneId);
// A folder's zone id, eight upper-case hex digits.
std::string FolderToZone(FolderId folder);

// Rewinds a message stream: state cleared, position 0.
void RewindStream(std::istream& stream);

// ---- clean-up of contact lists and persona helpers

// Drops the contacts that matched only through a domain entry whose actual address is
// one of the personas' addresses, with a line each.
void IgnoreDomainPersonaMatches(ContactRouteInfoList& contacts, const PersonaInfoList& personas,
                                ZoneRouteInfo& info);
// Sets the persona flag of the records whose actual address is a persona's.
void MarkPersonaAddresses(ContactRouteInfoList& allAddresses, const PersonaInfoList& personas);
// Appends the personas whose addresses occur in the header text (a persona met twice
// is listed twice).
void FindPersonasInText(IPersonaMgr* personaMgr, const std::string& headerText, PersonaInfoList& personas);
// The index of the first persona whose bare address equals the text's, ignoring
// case; -1 when none.
int FindPersonaByAddress(const PersonaInfoList& personas, const std::string& address);
// The union, and the intersection, of the personas' folder ids.
void CollectPersonaFolders(const PersonaInfoList& personas, ZoneSet& folders);
void CommonPersonaFolders(const PersonaInfoList& personas, ZoneSet& folders);
// One explanation line per contact, and per persona.
void LogContactRouteInfos(ZoneRouteInfo& info, const ContactRouteInfoList& contacts, IZoneMgr* zones);
void LogPersonas(ZoneRouteInfo& info, const PersonaInfoList& personas);
// The personas' e-mail texts joined with ", ".
std::string PersonaEmailsText(const PersonaInfoList& personas);
// For HTML: "name (e-mail)", the e-mail alone or the name alone, escaped; empty for
// no persona.
std::string PersonaDisplayText(IPersonaInfo* persona);
