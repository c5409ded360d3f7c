/*
 * Holds the values of the open dialog in two maps keyed by control id, one for texts and one for
 * integers. Booleans share the integer map as 1 and 0, so an id stands for either a number or a
 * flag, not both.
 */
#include "ui/options/ConfigDlgBase.h"

#include "settings/Params.h"

#include <utility>

ConfigDlgBase::ConfigDlgBase(wxWindow* parent, const char* layoutName, int helpId, ParamId stateParam,
                             ParamId positionParam, ParamId sizeParam, std::string firstPagePath)
    : ConfigDlgBase(parent, layoutName, helpId, stateParam, positionParam, sizeParam, false, std::move(firstPagePath))
{
}

ConfigDlgBase::ConfigDlgBase(wxWindow* parent, const char* layoutName, int helpId, ParamId stateParam,
                             ParamId positionParam, ParamId sizeParam, bool showEditButtons,
                             std::string firstPagePath)
    : OptionsDlg(parent, layoutName, helpId, stateParam, positionParam, sizeParam, showEditButtons,
                 std::move(firstPagePath))
{
}

std::string ConfigDlgBase::GetStringValue(int id) const
{
    // Looks the key up with find, since operator[] would add an entry and cannot be used in a
    // const method.
    auto it = m_strings.find(id);
    return it == m_strings.end() ? std::string() : it->second;
}

int32_t ConfigDlgBase::GetIntValue(int id) const
{
    auto it = m_ints.find(id);
    return it == m_ints.end() ? 0 : it->second;
}

void ConfigDlgBase::ApplyChanges() { CommitParams(); }
