// The two questions of inserting into the editor: which quote prefix a paste or drop
// with a chosen prefix puts before each line, and what to do with a file that is not
// text when files are pasted or dropped.
#pragma once

#include "ui/resources/Dialog.h"

#include <string>

class PasteAsQuoteSpecialDlg : public FDialog {
public:
    enum { ID_PREFIX = 8390 };
    static constexpr int kHelpId = 20338;

    // Opens with the prefix chosen last time ([Message] CustomQuotePrefix).
    PasteAsQuoteSpecialDlg();
    // OK keeps the typed prefix, here and in the parameter; Cancel keeps neither.
    bool TransferDataFromWindow() override;
    std::string GetPrefix() const { return m_prefix; }

private:
    std::string m_prefix;
};

class PasteFileTextQueryDlg : public FDialog {
public:
    enum { ID_PATH = 8304 };
    static constexpr int kHelpId = 20336;

    // Answers OK (insert the text), Yes (attach the file), No (leave this file out,
    // offered only while more files follow) or Cancel (stop).
    PasteFileTextQueryDlg(const std::string& path, bool moreFollow);

private:
    void OnYes(wxCommandEvent& event);
    void OnNo(wxCommandEvent& event);
};
