// Metadata for the kinds of record that carry none of their own ("account",
// "consult", "login"), for the record editor; and the small button beside a file
// field that lets the user choose files for it.
#pragma once

#include <string>
#include <wx/bmpbuttn.h>

typedef struct _xmlDoc xmlDoc;
typedef xmlDoc* xmlDocPtr;
class wxTextCtrl;

struct BuiltInMetadata {
    const char* kind;
    const char* xml;
};

// The row of the kind (whole kind, ignoring case); null when none.
const BuiltInMetadata* FindBuiltInMetadata(const char* kind);
// A fresh document for the kind, owned by the caller (its root is the "metadata"
// element); null for a kind without metadata.
xmlDocPtr GetBuiltInMetadata(const char* kind);

class FileSelectorTextCtrl : public wxBitmapButton {
public:
    FileSelectorTextCtrl(wxTextCtrl* text, const char* directory, wxWindow* parent, wxWindowID id,
                         const wxBitmap& bitmap);

    // Asks for files; OK puts the chosen paths, each quoted, separated by one blank,
    // into the text field in place of what it held.
    void OnClick(wxCommandEvent& event);

private:
    wxTextCtrl* m_text;
    std::string m_directory;
};
