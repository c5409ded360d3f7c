// The choice of the user-interface language among the resource archives present.
// Each item carries one archive's language code; the default item, last, carries an
// empty code and lets the start choose by its own rule. The chosen code is stored in
// [View] UILanguage and takes effect at the next start. Layouts create it under the
// class name "UILangChoice".
#pragma once

#include "ui/Resources.h"
#include "ui/controls/Controls.h"

#include <string>
#include <vector>

class wxWindow;

class UILangChoice : public FChoice {
public:
    // Lists the archives again and fills the items.
    void OnCreated() override { Fill(); }
    void Fill() { FillFrom(Resources::FindAllArchives()); }
    // One item per archive in list order, then the default item; nothing without
    // archives.
    void FillFrom(const std::vector<ArchiveInfo>& archives);

    // The first item whose code equals the code in any letter case, else the last
    // item with an empty code, else nothing.
    void SelectLanguage(const std::string& code);
    // Empty when nothing is selected.
    std::string GetSelectedLanguage() const;

    static UILangChoice* Find(wxWindow* window, int id);

private:
    std::vector<std::string> m_codes;  // one per item
};
