// A tree options dialog whose pages keep their values in one store held by the
// dialog, keyed by control id. A page's window may be destroyed when the user moves
// on and made again when the user comes back without losing what was typed, and
// nothing reaches the program's parameters before OK or Apply, which commit them all
// at once (one save of the settings file, one change notice).
#pragma once

#include "ui/options/OptionsTreeDlg.h"

#include <cstdint>
#include <map>
#include <string>

class ConfigDlgBase : public OptionsDlg {
public:
    ConfigDlgBase(wxWindow* parent, const char* layoutName, int helpId, ParamId stateParam, ParamId positionParam,
                  ParamId sizeParam, std::string firstPagePath = std::string());

    // A key never written reads as the empty text, 0 or false.
    std::string GetStringValue(int id) const;
    void SetStringValue(int id, const std::string& text) { m_strings[id] = text; }
    int32_t GetIntValue(int id) const;
    void SetIntValue(int id, int32_t value) { m_ints[id] = value; }
    bool GetBoolValue(int id) const { return GetIntValue(id) != 0; }
    void SetBoolValue(int id, bool value) { m_ints[id] = value ? 1 : 0; }

    // Saves the settings file and tells the program what changed.
    void ApplyChanges() override;

protected:
    // For dialogs whose pages the user renames and deletes.
    ConfigDlgBase(wxWindow* parent, const char* layoutName, int helpId, ParamId stateParam, ParamId positionParam,
                  ParamId sizeParam, bool showEditButtons, std::string firstPagePath);

private:
    std::map<int, std::string> m_strings;
    std::map<int, int32_t> m_ints;
};
