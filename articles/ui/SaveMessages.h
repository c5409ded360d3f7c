// Saving messages of a folder into one file: as an mbox file, with a separator text
// of the user's before each message, or with nothing between them; the header fields
// written and the raw or decoded text chosen in the save dialog's extra panel.
#pragma once

#include "base/BitSet.h"
#include "ui/dialogs/FileDialog.h"

#include <cstdint>
#include <string>

class AbsDate;
class ArticleList;
class FRadioBox;
class wxWindow;

namespace SaveArticleParams {
// The output format: 0 mbox, 1 the separator text, 2 nothing before each message.
enum FORMAT { kMbox = 0, kSeparator = 1, kNothing = 2 };
} // namespace SaveArticleParams

// The file dialog of the save command with its options panel (DLG_SAVEFILEASWIN95).
class SaveArticleDlg : public FFileSaveDialog {
public:
    enum {
        ID_FIELDMODE = 7663,
        ID_APPEND = 7667,
        ID_FORMAT = 7668,
        ID_FIELDLIST = 7672,
        ID_SEPARATOR = 7673,
        ID_RAW = 7674,
    };
    explicit SaveArticleDlg(wxWindow* parent);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // Appending takes an existing file without asking.
    bool Validate() override;
    void UpdateControls();

private:
    void OnFormatChanged();
    void OnFieldModeChanged();

    FRadioBox* m_format = nullptr;
    FRadioBox* m_fieldMode = nullptr;
};

// The separator text of the settings with its escapes replaced: "\f" a form feed,
// "\n" CR LF, "\t" a tab, a backslash before any other character that character.
std::string UnescapeSaveSeparator(const std::string& text);
// The mbox line before a message: "From local@domain " and the date as ctime writes
// it, then CR LF.
std::string FormatMboxFromLine(const std::string& localPart, const std::string& domain, const AbsDate& date);

// The save command: asks for the file and the options, then writes the rows'
// messages in ascending row order. Rows without a stored text are skipped.
void SaveMessagesToFile(ArticleList& list, const BitSet& rows, wxWindow* owner);
