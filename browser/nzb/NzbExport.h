// Exporting messages as an NZB file: Export NZB File... of the message list and the
// message pane. The file is written beside its target under a temporary name of its
// own (platform/FileReplace.h), synced and renamed over the target, also when the
// new entries are appended to an existing file: a cancel or a failure leaves the old
// file as it was. An append rewrites the old file's `file` elements; one that the
// rewrite cannot carry whole (not well-formed XML, an element the walk leaves out)
// refuses the append, saying why, rather than lose it.
#pragma once

#include "ui/dialogs/FileDialog.h"
#include "ui/resources/Dialog.h"

#include <string>

class ArticleList;
class BitSet;
class wxWindow;

// The question when the chosen file exists: append to it (9140) or replace it (9141),
// preset from and saved to [NZB] ExportAppend.
class ExportNzbAppendQueryDlg : public FDialog {
public:
    enum { ID_TEXT = 9138, ID_CHOICE = 9139, ID_APPEND = 9140, ID_REPLACE = 9141 };
    ExportNzbAppendQueryDlg(wxWindow* parent, const std::string& path);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    bool Append() const { return m_append; }

private:
    bool m_append = false;
};

// The save dialog: check box 9137 puts the file on the clipboard too ([NZB]
// ExportCopyToClipboard); an existing file chosen asks whether to append.
class ExportNzbDlg : public FFileSaveDialog {
public:
    enum { ID_CLIPBOARD = 9137 };
    ExportNzbDlg(wxWindow* parent, const std::string& proposedName);
    int ShowModal() override;
    bool Validate() override;

    bool Append() const { return m_append; }
    bool CopyToClipboard() const { return m_clipboard; }

private:
    bool m_append = false;
    bool m_clipboard = false;
};

// The proposed file name of an export: the first row's subject shortened as the list
// shortens binary subjects, made safe as a file name, with ".nzb".
std::string ProposedNzbFileName(const std::string& subject);

// Exports the rows (positions of the list) as an NZB file; every outcome is reported
// inside.
void ExportNzb(ArticleList& list, const BitSet& rows, wxWindow* owner);
