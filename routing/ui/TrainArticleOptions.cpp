/*
 * Carries the training choices between the program's parameters and the attributes of one XML
 * element. The constructor fills the element, and from then on getters and setters work on the
 * attributes alone, so a changed choice reaches the parameters only when Save runs. The enum
 * choices pass through text tables whose positions are the enum values, and a text that matches no
 * entry falls back to the milder choice.
 */
#include "routing/ui/TrainArticleOptions.h"

#include "junk/BayesFilterCfg.h"
#include "settings/ParamValues.h"
#include "settings/Params.h"

#include <strings.h>

namespace trainarticleoptions {

// The constructor and Save both walk this list, so a parameter left out of it would be neither
// loaded nor saved.
const ParamId kParams[] = {
    PRM_TrainingWizard_Option,           PRM_TrainingWizard_ItemType,
    PRM_TrainingWizard_MoveToJunk,       PRM_TrainingWizard_ConfirmJunkContact,
    PRM_TrainingWizard_ConfirmJunkDomain, PRM_TrainingWizard_AddSender,
    PRM_TrainingWizard_ConfirmNewContact, PRM_TrainingWizard_ConfirmReassignContact,
    PRM_TrainingWizard_ConfirmMailingList,
};

// The order matters: ValueOfText returns the position, which is compared with TrainAsJunk (0) and
// TrainFolder (1).
const char* const kOptionTexts[] = {"junk", "legitimate"};
const char* const kItemTypeTexts[] = {"article", "folder"};

// The value whose text equals the text ignoring case; -1 for none.
template <size_t N>
int ValueOfText(const char* const (&texts)[N], const std::string& text)
{
    for (size_t i = 0; i < N; ++i)
        if (strcasecmp(texts[i], text.c_str()) == 0)
            return int(i);
    // No enum value is -1, so the callers' comparisons fail and their default applies.
    return -1;
}

} // namespace trainarticleoptions

using namespace trainarticleoptions;

TrainArticleOptions::TrainArticleOptions() : XmlNodeObj("trainarticleoptions")
{
    CritSectLock lock(this);
    WriteParamsToXml(kParams, int(std::size(kParams)), GetNode());
}

void TrainArticleOptions::Save()
{
    {
        // The inner block releases the element's lock before CommitParams, so the commit does not
        // run under it.
        CritSectLock lock(this);
        ReadParamsFromXml(kParams, int(std::size(kParams)), GetNode());
    }
    CommitParams();
}

std::string TrainArticleOptions::Read(const char* attribute, const char* member)
{
    CritSectLock lock(this);
    std::string text;
    if (!ReadAttr(attribute, text))
        XmlReportError("Accessing uninitialized member %s", member);
    return text;
}

TrainOption TrainArticleOptions::TrainOptionFromText(const std::string& text)
{
    // Testing for junk alone sends both 1 and -1 to legitimate: "JUNK" gives 0 and is junk,
    // "other" gives -1 and is legitimate.
    return ValueOfText(kOptionTexts, text) == TrainAsJunk ? TrainAsJunk : TrainAsLegitimate;
}

TrainItemType TrainArticleOptions::TrainItemTypeFromText(const std::string& text)
{
    return ValueOfText(kItemTypeTexts, text) == TrainFolder ? TrainFolder : TrainArticles;
}

const char* TrainArticleOptions::TrainOptionText(TrainOption option)
{
    // A value outside the enum gives "legitimate", so the index stays within the table.
    return kOptionTexts[option == TrainAsJunk ? 0 : 1];
}

TrainOption TrainArticleOptions::GetTrainOption() { return TrainOptionFromText(Read("Option", "TrainOption")); }

TrainItemType TrainArticleOptions::GetItemType() { return TrainItemTypeFromText(Read("ItemType", "TrainItemType")); }

bool TrainArticleOptions::GetSwitch(const char* attribute)
{
    return BayesFilterCfg::ReadBoolSetting(*this, attribute, attribute);
}

bool TrainArticleOptions::GetMoveToJunk() { return GetSwitch("MoveToJunk"); }
bool TrainArticleOptions::GetConfirmJunkContact() { return GetSwitch("ConfirmJunkContact"); }
bool TrainArticleOptions::GetConfirmJunkDomain() { return GetSwitch("ConfirmJunkDomain"); }
bool TrainArticleOptions::GetAddSender() { return GetSwitch("AddSender"); }
bool TrainArticleOptions::GetConfirmNewContact() { return GetSwitch("ConfirmNewContact"); }
bool TrainArticleOptions::GetConfirmReassignContact() { return GetSwitch("ConfirmReassignContact"); }
bool TrainArticleOptions::GetConfirmMailingList() { return GetSwitch("ConfirmMailingList"); }

void TrainArticleOptions::SetTrainOption(TrainOption option)
{
    CritSectLock lock(this);
    SetAttr("Option", TrainOptionText(option));
    // Marked under the same lock as the write, so no other holder of the lock sees the new text
    // without the mark.
    SetModified();
}

void TrainArticleOptions::SetSwitch(const char* attribute, bool on)
{
    CritSectLock lock(this);
    SetAttr(attribute, on ? "true" : "false");
    SetModified();
}
