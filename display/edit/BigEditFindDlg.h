// Find in an editor control: the common find dialog searching the control's text.
#pragma once

#include "ui/find/FindDlg.h"

#include <string>

class BigEdit;

class BigEditFindDlg : public FindDlg {
public:
    // The longest search text the dialog takes.
    static constexpr int kMaxSearchText = 100;
    static constexpr uint32_t kTitleId = 10446;

    BigEditFindDlg(BigEdit* editor, const std::string& lastText);

protected:
    bool DoFind(bool fromStart, const std::string& text) override;

private:
    BigEdit* m_editor;
};
