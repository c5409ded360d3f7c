/*
 * Decides where a received message goes, then trains the junk filter and the content classifier
 * from the result. Decide runs the stages in a fixed order, and they pass their findings on
 * through the ZoneRouteInfo record: a folder set of exactly one entry counts as decided, rulematch
 * names the rule that decided it, and junkprob with junkminprob carry the junk measurement to the
 * stages that judge it. The content and persona stages step aside once one folder is set. Init has
 * to come first, since a null filter pointer makes its stages do nothing or just log that they are
 * off.
 */
#include "routing/ZoneRouter.h"

#include "addressbook/store/ZabMgr.h"
#include "base/Format.h"
#include "base/HeaderFieldList.h"
#include "junk/AnnoyFilter.h"
#include "routing/FilterScore.h"
#include "routing/RouterCfg.h"
#include "routing/ZoneFilter.h"
#include "store/FolderMgr.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace zonerouter {

using RouteAnalysis::LeaveLevel;

// Mailing-list matches are not covered here: ContentTraining tests RR_MailingList next to this
// call when it decides whether the classifier may learn from a folder.
bool IsIdentityRule(int rule) { return rule == RR_Sender || rule == RR_Recipient || rule == RR_Persona; }

// The first category with the highest probability above -1; empty when none.
std::string BestCategory(ZoneFilter& filter, const DictionaryWordEx& scores, double* best = nullptr)
{
    // An entry of -1 is a category without a score. With {-1, 0.4, 0.7, 0.7}, index 1 is taken
    // because name is still empty, index 2 beats it, and index 3 does not because the comparison
    // is strict, so a tie goes to the lower index.
    std::string name;
    double top = -1;
    for (uint32_t i = 0; i < scores.probabilities.size(); ++i)
        if (scores.probabilities[i] > -1 && (name.empty() || scores.probabilities[i] > top)) {
            top = scores.probabilities[i];
            // The index fits only the category list the scores were made from, so both callers
            // hold the classifier's lock from Classify until this function returns.
            name = filter.GetCategoryName(i);
        }
    if (best)
        *best = name.empty() ? -1 : top;
    return name;
}

} // namespace zonerouter

void RewindStream(std::istream& stream)
{
    // Reading to the end leaves the fail bit set, and seekg does nothing on a failed stream, so
    // the state has to be cleared before the seek.
    stream.clear();
    stream.seekg(0);
}

FolderId ZoneToFolder(const std::string& zoneId)
{
    if (FolderMgrX* folders = GetFolderMgr())
        return folders->FindFolder(zoneId);
    // Without a folder manager only the eight-digit form that FolderToZone writes is understood:
    // "0000001F" gives 31, while a folder name or a shorter number gives 0.
    if (zoneId.size() != 8)
        return 0;
    // strtoul alone would accept leading blanks, a sign or "0x" and stop quietly at the first bad
    // character, so every character is checked first. The cast matters because isxdigit is
    // undefined for negative char values.
    for (char c : zoneId)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return 0;
    return FolderId(std::strtoul(zoneId.c_str(), nullptr, 16));
}

// Folder 31 becomes "0000001F". The padding to eight digits is what lets ZoneToFolder read the
// text back when there is no folder manager.
std::string FolderToZone(FolderId folder) { return Format("%08lX", (unsigned long)folder); }

// Only the pointers are stored, so each object has to stay alive for as long as the router may use
// it.
void ZoneRouter::Init(ZabMgr* book, AnnoyFilter* junkFilter, ZoneFilter* contentFilter, IFilterScore* score)
{
    m_book = book;
    m_junk = junkFilter;
    m_content = contentFilter;
    m_score = score;
}

// Null as long as no address book is set, which is why the callers here test the result before
// using it.
IZoneMgr* ZoneRouter::GetZoneMgr() const { return m_book ? m_book->GetZoneMgr() : nullptr; }

IPersonaMgr* ZoneRouter::GetPersonaMgr() const { return m_book ? m_book->GetPersonaMgr() : nullptr; }

FolderId ZoneRouter::GetJunkFolder() const
{
    IZoneMgr* zones = GetZoneMgr();
    return zones ? FolderId(zones->GetJunkZone()) : 0;
}

// An id without a name, or with no zone manager to ask, comes back as it is, so a log line still
// tells which folder was meant.
std::string ZoneRouter::ZoneName(const std::string& zoneId) const
{
    IZoneMgr* zones = GetZoneMgr();
    std::string name = zones ? zones->GetZoneName(zoneId) : std::string();
    return name.empty() ? zoneId : name;
}

std::string ZoneRouter::ZoneNames(const ZoneSet& zones) const
{
    std::string names;
    for (const std::string& zone : zones) {
        if (!names.empty())
            names += ", ";
        names += ZoneName(zone);
    }
    return names;
}

std::string ZoneRouter::FormatProbability(double probability) const
{
    // The log lines and the junk training headers both get their numbers here, so setting a scale
    // changes the unit in both.
    if (m_score)
        return Format("%0d", m_score->ProbabilityToScore(probability));
    return Format("%lg", probability);
}

// ---- the decision ------------------------------------------------------------------

void ZoneRouter::Decide(std::istream& stream, bool analyzeBody, RouterCfg& cfg, bool train, ZoneRouteInfo& info,
                        HeaderFieldList& headers)
{
    using zonerouter::LeaveLevel;
    // The header and identity stages depend on zone routing, but JunkProbability, JunkAnalysis and
    // JunkTraining also run without it.
    if (cfg.IsZoneRouting()) {
        info.Log("Header analysis");
        LeaveLevel deeper(info);
        AnalyzeHeaders(stream, info);
    } else {
        info.Log("RBI turned off");
    }
    // This stage only measures. It has to precede the mailing list check and the junk analysis,
    // because both compare the stored probability with the stored minimum.
    JunkProbability(stream, analyzeBody, cfg, info);
    if (cfg.IsZoneRouting()) {
        info.Log("Identity analysis");
        LeaveLevel deeper(info);
        FindIdentityFolders(info, cfg);
    }
    MailingListJunkCheck(cfg, info);
    if (cfg.IsZoneRouting())
        SenderSummary(info);
    // A mailing list that settled on one folder has had its junk question answered by
    // MailingListJunkCheck, according to the list's own setting. If that check found junk,
    // rulematch is RR_Junk by now and the analysis still runs.
    if (!(info.rulematch == RR_MailingList && info.folder.size() == 1))
        JunkAnalysis(analyzeBody, cfg, info);
    // Content goes before the persona tie-break, which only matters if content left the folder
    // open. Training comes after both because it learns from the final folder and the final rule.
    if (cfg.IsZoneRouting()) {
        ContentAnalysis(stream, analyzeBody, cfg, info, headers);
        PersonaTieBreak(cfg, info);
        ContentTraining(stream, train, cfg, info, headers);
    }
    // Last, because it reads the final rulematch to choose between training as junk and training
    // as legitimate.
    JunkTraining(stream, train, cfg, info, headers);
}

// Used on the paths where JunkVerdict is not called because of a known sender or a mailing list.
// The test must stay the same as the one in JunkVerdict, or the log would claim verdicts that
// could not have happened.
void ZoneRouter::FalsePositiveLine(ZoneRouteInfo& info)
{
    // A probability of -1 was never computed: nothing was avoided.
    if (info.junkprob >= 0 && info.junkminprob <= info.junkprob)
        info.Log("False positive avoided. Message would have been classified as junk. Junk probability=%s "
                 "(minimum junk probability is %s)",
                 FormatProbability(info.junkprob).c_str(), FormatProbability(info.junkminprob).c_str());
}

void ZoneRouter::JunkVerdict(RouterCfg& cfg, ZoneRouteInfo& info)
{
    if (!cfg.IsFilterJunk() || !m_junk) {
        info.Log("Junk filtering turned off.");
        return;
    }
    // The minimum itself counts as junk: a probability of 0.9 against a minimum of 0.9 is junk. A
    // negative probability, left when nothing was classified, never is.
    if (info.junkprob >= 0 && info.junkminprob <= info.junkprob) {
        // Junk overrides all folders found so far. The set ends with exactly one entry, so the
        // content and persona stages treat the message as decided; without a zone manager that
        // entry is "00000000".
        info.folder.clear();
        IZoneMgr* zones = GetZoneMgr();
        info.folder.insert(FolderToZone(zones ? FolderId(zones->GetJunkZone()) : 0));
        info.Log("Message is junk");
        info.rulematch = RR_Junk;
    } else {
        info.Log("Message is legitimate");
    }
}

void ZoneRouter::JunkProbability(std::istream& stream, bool analyzeBody, RouterCfg& cfg, ZoneRouteInfo& info)
{
    RewindStream(stream);
    // Leaving here keeps junkprob and junkminprob as they came in, so the later stages must cope
    // with a probability that was not computed.
    if (!analyzeBody || !cfg.IsFilterJunk() || !m_junk)
        return;
    m_junk->ReloadIfChanged();
    RewindStream(stream);
    const bool verbose = m_junk->cfg.IsVerbose();
    std::ostringstream diagnostics;
    {
        // The scope exists only in verbose mode, and the inner block ends it before the
        // diagnostics are read below. The text stream is declared outside the block so that it
        // outlives the scope writing to it.
        std::optional<annoyfilter::DiagnosticScope> scope;
        if (verbose)
            scope.emplace(*m_junk, &diagnostics, true);
        info.junkprob = m_junk->Classify(stream);
        // The minimum is kept beside the probability, so later stages compare two values taken
        // together even if the filter's settings change in between.
        info.junkminprob = m_junk->MinJunkProb();
    }
    if (verbose) {
        info.Log("Junk probability=%s (minimum junk probability is %s)", FormatProbability(info.junkprob).c_str(),
                 FormatProbability(info.junkminprob).c_str());
        // The diagnostics go in as an argument, not as the format, because a percent sign taken
        // from the message would otherwise be read as a conversion.
        info.Log("\n%s", diagnostics.str().c_str());
    }
}

void ZoneRouter::MailingListJunkCheck(RouterCfg& cfg, ZoneRouteInfo& info)
{
    if (!cfg.IsZoneRouting() || info.mailinglistmatch.empty())
        return;
    zonerouter::LeaveLevel deeper(info);
    info.Log("Mailing list found: %s Folder: %s", info.mailinglistmatch.c_str(), JoinZoneSet(info.folder).c_str());
    // Only the first matching list is asked whether junk is to be checked. Without that setting
    // the folders stay as found, and the log notes a junk verdict that was passed over.
    if (!info.mailinglist.empty() && info.mailinglist.front().junkdetect) {
        info.Log("Mailing list has junk analysis enabled");
        JunkVerdict(cfg, info);
    } else {
        FalsePositiveLine(info);
    }
}

// Writes explanation lines only; the record's folders and rule are not changed.
void ZoneRouter::SenderSummary(ZoneRouteInfo& info)
{
    info.Log("Sender analysis");
    zonerouter::LeaveLevel deeper(info);
    if (info.folder.size() == 1)
        info.Log("Folder already found: %s", ZoneNames(info.folder).c_str());
    else if (!info.senders.empty())
        info.Log("Known sender(s) found");
    else
        info.Log("No known senders");
}

void ZoneRouter::JunkAnalysis(bool analyzeBody, RouterCfg& cfg, ZoneRouteInfo& info)
{
    info.Log("Junk analysis");
    zonerouter::LeaveLevel deeper(info);
    // An unknown sender is always worth checking. For known senders it takes just one with
    // junkdetect set, even if the others have it off.
    bool wanted = info.senders.empty();
    if (!wanted) {
        for (const ContactRouteInfo& sender : info.senders)
            if (sender.junkdetect) {
                wanted = true;
                info.Log("Known sender: %s has junk analysis enabled", sender.GetAddress().c_str());
                break;
            }
        if (!wanted) {
            info.Log("Junk analysis skipped because of known sender.");
            FalsePositiveLine(info);
        }
    }
    if (!analyzeBody)
        info.Log("Body analysis turned off");
    else if (!wanted)
        info.Log("Known senders. Junk analysis ignored.");
    else
        JunkVerdict(cfg, info);
}

void ZoneRouter::ContentAnalysis(std::istream& stream, bool analyzeBody, RouterCfg& cfg, ZoneRouteInfo& info,
                                 HeaderFieldList& headers)
{
    info.Log("Content Analysis");
    zonerouter::LeaveLevel deeper(info);
    // In contact-only mode the classifier may only choose among folders the contacts already
    // supplied, so with none there is nothing to decide.
    if (info.folder.empty() && cfg.IsZoneContentContactOnlyAnalysis()) {
        info.Log("Content analysis skipped. No folders to tie-break");
        return;
    }
    if (info.folder.size() == 1) {
        info.Log("Skipped -- folder already found: %s", ZoneNames(info.folder).c_str());
        return;
    }
    const bool enabled = cfg.IsZoneContentAnalysis() && m_content;
    if (analyzeBody && enabled) {
        // The classifier's lock over the whole stage: training on another thread must
        // not change the categories between the scores and their names.
        ZoneFilter::Lock lock(*m_content);
        m_content->ReloadIfChanged();
        m_content->RecomputeIfDue();
        // Classify reads the stream to wherever it stops, so it is rewound before the call and
        // again after it for the next reader.
        RewindStream(stream);
        DictionaryWordEx scores;
        m_content->Classify(stream, scores);
        RewindStream(stream);
        const double minimum = m_content->GetMinProbability();
        info.Log("Content - Minimum probability=%s", FormatProbability(minimum).c_str());
        info.contentminprob = minimum;
        ZoneSet potential;
        for (uint32_t i = 0; i < scores.probabilities.size(); ++i) {
            const double p = scores.probabilities[i];
            // The first test drops categories without a score even if the minimum is negative.
            // With a minimum of 0.8, the scores {0.9, 0.85, -1, 0.3} leave the first two as
            // potential folders.
            if (p > -1 && p >= minimum) {
                const std::string zone = m_content->GetCategoryName(i);
                potential.insert(zone);
                info.contents.push_back(ContentCandidate{true, zone, p});
            }
        }
        double bestProb = -1;
        // The best match is logged but does not decide: two folders above the minimum stay
        // undecided here, however far apart their scores are.
        const std::string best = zonerouter::BestCategory(*m_content, scores, &bestProb);
        info.Log("Best folder match: %s (%s)", best.empty() ? "" : ZoneName(best).c_str(),
                 FormatProbability(bestProb).c_str());
        info.Log("Potential content folders: %s", ZoneNames(potential).c_str());
        ZoneSet chosen;
        if (!info.folder.empty()) {
            // Contact folders {A, B} and potential folders {B, C} leave B, which is then the
            // answer. If the two sets share nothing, info.folder keeps the contact folders for the
            // persona tie-break.
            chosen = IntersectZoneSets(info.folder, potential);
            info.Log("Contact constrained content folders: %s", ZoneNames(chosen).c_str());
        } else if (!cfg.IsZoneContentContactOnlyAnalysis()) {
            chosen = potential;
        }
        if (chosen.size() == 1) {
            info.folder = chosen;
            info.Log("Folder found: %s", ZoneNames(info.folder).c_str());
        } else {
            info.Log("Unable to determine folder. Content analysis ignored");
        }
        // The header lists every folder left over, so it may name several even though the message
        // was not routed by content.
        if (!chosen.empty())
            headers.AddField("X-Pelbo-Folder-Content", JoinZoneSet(chosen));
    } else {
        if (!analyzeBody)
            info.Log("Body analysis turned off");
        if (!enabled)
            info.Log("Content analysis turned off");
    }
    if (info.folder.size() == 1)
        info.rulematch = RR_Content;
    else
        info.Log("Content unable to determine common folder");
}

void ZoneRouter::PersonaTieBreak(RouterCfg& cfg, ZoneRouteInfo& info)
{
    info.Log("Persona tie-break analysis");
    zonerouter::LeaveLevel deeper(info);
    if (info.folder.size() == 1) {
        info.Log("Skipped -- folder already found: %s", ZoneNames(info.folder).c_str());
        return;
    }
    // The senders' default folders.
    bool decided = false;
    // Two senders with the same default folder give one candidate, since the set drops duplicates,
    // and that settles the tie. Different defaults leave it open, and senders without a default
    // have no say.
    if (cfg.IsZoneSender() && info.senderfolders.size() > 1) {
        ZoneSet candidates;
        for (const ContactRouteInfo& sender : info.senders)
            if (!sender.defaultfolder.empty()) {
                candidates.insert(sender.defaultfolder);
                info.Log("Consider default folder: %s", ZoneName(sender.defaultfolder).c_str());
            }
        if (candidates.size() == 1) {
            info.folder = candidates;
            info.rulematch = RR_Sender;
            info.Log("Tie-break by sender default folder: %s", ZoneNames(info.folder).c_str());
            decided = true;
        }
    }
    if (!decided) {
        if (!cfg.IsZoneSender())
            info.Log("Sender routing turned off");
        if (info.senderfolders.size() == 1)
            info.Log("Single sender folder: %s", ZoneNames(info.senderfolders).c_str());
        if (info.senderfolders.empty())
            info.Log("No senders folders");
    }
    // The personas' default folders.
    const bool anyone = !info.senders.empty() || !info.recipients.empty();
    // The sender's tie-break wins: once it has set a single folder, the personas are not
    // consulted.
    if (cfg.IsZonePersona() && info.folder.size() != 1 && info.personafolders.size() > 1 && anyone) {
        ZoneSet candidates;
        for (const auto& persona : info.personas) {
            if (!persona)
                continue;
            // The returned folder object belongs to the caller, hence the unique_ptr; personas
            // without a default folder add no candidate.
            std::unique_ptr<IZoneInfo> folder(persona->GetDefaultFolder());
            if (folder && !folder->GetId().empty())
                candidates.insert(folder->GetId());
        }
        if (candidates.size() == 1) {
            info.folder = candidates;
            info.rulematch = RR_Persona;
            info.Log("Persona tie-break folder: %s", ZoneNames(info.folder).c_str());
            return;
        }
    }
    if (!cfg.IsZonePersona())
        info.Log("Persona routing turned off");
    if (!info.folder.empty())
        info.Log("Folder found : %s", ZoneNames(info.folder).c_str());
    if (info.personafolders.size() < 2)
        info.Log("No persona folders");
    if (!anyone)
        info.Log("No senders or recipients");
}

void ZoneRouter::ContentTraining(std::istream& stream, bool train, RouterCfg& cfg, ZoneRouteInfo& info,
                                 HeaderFieldList& headers)
{
    info.Log("Train content analysis");
    zonerouter::LeaveLevel deeper(info);
    if (!cfg.IsZoneContentAnalysis() || !m_content) {
        info.Log("Content analysis turned off.");
        return;
    }
    if (!train) {
        info.Log("Analysis only -- training not performed");
        return;
    }
    const bool oneFolder = info.folder.size() == 1;
    // Training needs one folder that came from a mailing list, a sender, a recipient or a persona.
    // A folder picked by content is refused, so the classifier is not taught its own guesses, and
    // so is the junk folder.
    if (!oneFolder || !(info.rulematch == RR_MailingList || zonerouter::IsIdentityRule(info.rulematch))) {
        if (!oneFolder)
            info.Log("Content training not performed -- no folder found");
        if (!zonerouter::IsIdentityRule(info.rulematch))
            info.Log("Content training not performed. Matching rule is %s", RouteRuleName(info.rulematch).c_str());
        return;
    }
    ZoneFilter::Lock lock(*m_content);
    m_content->ReloadIfChanged();
    RewindStream(stream);
    DictionaryWordEx scores;
    // The message is classified before it is trained, to learn whether the classifier would have
    // got it wrong by itself. With no best category the name is empty, which differs from the
    // target and counts as an error.
    m_content->Classify(stream, scores);
    const std::string best = zonerouter::BestCategory(*m_content, scores);
    // A reference into the folder set, so info.folder must not be changed until training is done.
    const std::string& target = *info.folder.begin();
    const bool differs = StrICmp(best.c_str(), target.c_str()) != 0;
    BayesFilterCfg& settings = m_content->GetConfig();
    if (settings.TrainAlways() || (differs && settings.TrainOnError())) {
        info.Log("Message trained for folder: %s", ZoneName(target).c_str());
        headers.AddField("X-Pelbo-Train-Folder", target);
        RewindStream(stream);
        m_content->Train(stream, target, false);
        // Pruning is considered only when SaveIfDue reports false; the junk training below follows
        // the same pattern.
        if (!m_content->SaveIfDue())
            m_content->PruneIfLarge();
    } else {
        info.Log("Train always -- turned off");
        if (differs)
            info.Log("Train on error -- turned off");
    }
    RewindStream(stream);
}

void ZoneRouter::JunkTraining(std::istream& stream, bool train, RouterCfg& cfg, ZoneRouteInfo& info,
                              HeaderFieldList& headers)
{
    if (!cfg.IsFilterJunk() || !m_junk)
        return;
    info.Log("Train junk filter");
    zonerouter::LeaveLevel deeper(info);
    const bool always = m_junk->cfg.TrainAlways();
    if (always && train) {
        // Junk is learned only from a message that JunkVerdict ruled junk. Everything else is
        // learned as legitimate, including messages whose junk analysis was skipped.
        if (info.folder.size() == 1 && info.rulematch == RR_Junk) {
            TrainJunkAndMark(stream, true, headers);
            info.Log("Message trained as junk");
        } else {
            TrainJunkAndMark(stream, false, headers);
            info.Log("Message trained as legitimate");
        }
        return;
    }
    if (!always)
        info.Log("Junk filter training always is turned off");
    if (!train)
        info.Log("Analysis only -- training not performed");
}

// ---- training ----------------------------------------------------------------------

void ZoneRouter::TrainJunk(std::istream& stream)
{
    // Unlike TrainJunkAndMark, this and TrainLegitimate do not ask for the "trainalways" setting
    // and leave no header, so they train whenever a junk filter is set.
    if (!m_junk)
        return;
    RewindStream(stream);
    m_junk->ReloadIfChanged();
    m_junk->Train(stream, dictionaryWord::Junk, AnnoyFilter::Add);
    if (!m_junk->SaveIfDue())
        m_junk->PruneIfDue();
    RewindStream(stream);
}

void ZoneRouter::TrainLegitimate(std::istream& stream)
{
    if (!m_junk)
        return;
    RewindStream(stream);
    m_junk->ReloadIfChanged();
    m_junk->Train(stream, dictionaryWord::Mail, AnnoyFilter::Add);
    if (!m_junk->SaveIfDue())
        m_junk->PruneIfDue();
    RewindStream(stream);
}

void ZoneRouter::TrainContent(std::istream& stream, const std::string& zoneId)
{
    if (!m_content)
        return;
    // Held across training, saving and pruning, so that another thread taking the same lock does
    // not see the classifier between these steps.
    ZoneFilter::Lock lock(*m_content);
    RewindStream(stream);
    m_content->Train(stream, zoneId, false);
    if (!m_content->SaveIfDue())
        m_content->PruneIfLarge();
    RewindStream(stream);
}

bool ZoneRouter::TrainJunkAndMark(std::istream& stream, bool junk, HeaderFieldList& headers)
{
    if (!m_junk || !m_junk->cfg.TrainAlways())
        return false;
    RewindStream(stream);
    m_junk->ReloadIfChanged();
    m_junk->Train(stream, junk ? dictionaryWord::Junk : dictionaryWord::Mail, AnnoyFilter::Add);
    if (!m_junk->SaveIfDue())
        m_junk->PruneIfDue();
    RewindStream(stream);
    // Classified again after training, so the header shows what the filter now thinks of the
    // message, not the probability that led to the verdict.
    const double probability = m_junk->Classify(stream);
    RewindStream(stream);
    headers.AddField(junk ? "X-Pelbo-Train-Junk" : "X-Pelbo-Train-Legitimate", FormatProbability(probability));
    return true;
}
