/*
 * Supplies field descriptions for record kinds that have none of their own, and the button that
 * puts chosen file names into a text field. The descriptions are XML texts in a fixed table; a
 * lookup finds the row by kind, and a parse turns its text into a new document on each call. The
 * button works apart from the table: a click gathers paths from a hook or from the standard file
 * dialog and writes them to the field as one line.
 */
#include "dialogs/xmllist/BuiltInMetadata.h"

#include "base/Format.h"
#include "ui/WxText.h"
#include "ui/dialogs/FileDialog.h"

#include <cstring>
#include <libxml/parser.h>
#include <wx/filedlg.h>
#include <wx/textctrl.h>

namespace builtinmetadata {

// A password is a "password" field: the editor masks it.
const char kAccount[] = R"(<?xml version="1.0"?>
<metadata>
  <property name="hostname" displayname="&amp;Host name" attribute="true"/>
  <property name="port" displayname="&amp;Port" attribute="true"/>
  <property name="useapop" displayname="Use &amp;APOP" type="bool" attribute="true"/>
  <property name="username" displayname="&amp;User name" attribute="true"/>
  <property name="password" displayname="Pa&amp;ssword" type="password" attribute="true"/>
  <property name="defaultinbox" displayname="Default &amp;inbox" attribute="true"/>
  <property name="usezonerouter" displayname="Use &amp;zone router" type="bool" attribute="true"/>
  <property name="proxyhost" displayname="Pro&amp;xy host" attribute="true"/>
  <property name="proxyport" displayname="Prox&amp;y port" attribute="true"/>
  <property name="leavemessagesonserver" displayname="&amp;Leave messages on server" type="bool" attribute="true"/>
  <property name="enabled" displayname="&amp;Enabled" type="bool" attribute="true"/>
</metadata>
)";

// Properties without a type, as here, are edited as plain text.
const char kConsult[] = R"(<?xml version="1.0"?>
<metadata>
  <property name="hostname" displayname="Host Name" attribute="true"/>
  <property name="port" displayname="Port" attribute="true"/>
  <property name="loginname" displayname="Login" attribute="true"/>
</metadata>
)";

const char kLogin[] = R"(<?xml version="1.0"?>
<metadata>
  <property name="loginname" displayname="Login" attribute="true"/>
</metadata>
)";

// A new kind needs its text above and a row here. The rows hold pointers to constants that last as
// long as the program, so a row handed out stays valid.
const BuiltInMetadata kTable[] = {
    {"account", kAccount},
    {"consult", kConsult},
    {"login", kLogin},
};

} // namespace builtinmetadata

const BuiltInMetadata* FindBuiltInMetadata(const char* kind)
{
    if (!kind)
        return nullptr;
    // The whole name has to match: "Account" finds the account row, "accounts" finds nothing.
    for (const BuiltInMetadata& row : builtinmetadata::kTable)
        if (StrICmp(row.kind, kind) == 0)
            return &row;
    return nullptr;
}

// The caller frees the result with xmlFreeDoc. As each call parses afresh, changing one document
// does not affect the next.
xmlDocPtr GetBuiltInMetadata(const char* kind)
{
    const BuiltInMetadata* row = FindBuiltInMetadata(kind);
    if (!row)
        return nullptr;
    // Blank text is dropped by this parse alone: the library's process-wide setting
    // and its clean-up belong to other threads too.
    return xmlReadMemory(row->xml, int(strlen(row->xml)), "metadata.xml", nullptr, XML_PARSE_NOBLANKS | XML_PARSE_NONET);
}

// The text field is not owned; it has to exist for as long as the button can be clicked.
FileSelectorTextCtrl::FileSelectorTextCtrl(wxTextCtrl* text, const char* directory, wxWindow* parent, wxWindowID id,
                                           const wxBitmap& bitmap)
    : wxBitmapButton(parent, id, bitmap), m_text(text), m_directory(directory ? directory : "")
{
    // GetId is used instead of the parameter because the library replaces wxID_ANY with a
    // generated id.
    Bind(wxEVT_BUTTON, &FileSelectorTextCtrl::OnClick, this, GetId());
}

void FileSelectorTextCtrl::OnClick(wxCommandEvent&)
{
    const char* title = "Select Files";
    const char* wildcard = "*.*";
    // The process's working directory stays where it is: other threads read paths.
    const long style = wxFD_OPEN | wxFD_MULTIPLE;
    std::vector<std::string> paths;
    FileDialogRun run;
    run.title = title;
    run.wildcard = wildcard;
    run.folder = m_directory;
    run.style = style;
    FileDialogAnswer answer;
    // A hook that takes the request answers in place of the dialog. Any result but OK leaves the
    // field untouched.
    if (RunFileDialogHook(run, answer)) {
        if (answer.result != wxID_OK)
            return;
        paths = answer.paths;
        // An answer may carry a single path instead of a list.
        if (paths.empty() && !answer.path.empty())
            paths.push_back(answer.path);
    } else {
        wxFileDialog dialog(this, title, AnsiToWx(m_directory), wxEmptyString, wildcard, style);
        dialog.CentreOnParent();
        if (dialog.ShowModal() != wxID_OK)
            return;
        wxArrayString chosen;
        dialog.GetPaths(chosen);
        for (const wxString& path : chosen)
            paths.push_back(WxToAnsi(path));
    }
    std::string text;
    for (const std::string& path : paths) {
        // Two files C:\a.txt and C:\b c.txt become "C:\a.txt" "C:\b c.txt"; the quotes keep a
        // blank inside a name apart from the blank between names.
        if (!text.empty())
            text += ' ';
        text += Format("\"%s\"", path.c_str());
    }
    // SetValue sends a text event, so handlers of the field see the choice as they would see
    // typing.
    m_text->SetValue(AnsiToWx(text));
}
