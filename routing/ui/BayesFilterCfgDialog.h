// The settings dialog of a Bayesian filter (the junk filter's, or the content
// classifier's): one labelled field per editable setting of a "bayesfiltercfg"
// element, made by the record form from the metadata below, in one column. The dialog
// edits the caller's copy of the element; nothing reaches the filter unless the
// caller copies it back after OK. Its placement is kept in the window settings
// document, which OK saves.
#pragma once

#include "ui/controls/Publisher.h"
#include "ui/resources/Dialog.h"

#include <string>

typedef struct _xmlNode xmlNode;
typedef xmlNode* xmlNodePtr;
class XmlDocNodeObj;
class XmlNodePanel;

class BayesFilterCfgDialog : public FDialog, public Publisher<BayesFilterCfgDialog> {
public:
    // What the subscribers hear when the window closes.
    static constexpr int kClosing = 9;

    // layouts: the window settings document (saved by OK); edited: the element the
    // fields edit (the caller's). The dialog is "Junk Filter Settings" of that size
    // at the position.
    BayesFilterCfgDialog(XmlDocNodeObj& layouts, xmlNodePtr edited, wxWindow* parent, const wxPoint& position,
                         const wxSize& size);

    XmlNodePanel* GetPanel() const { return m_panel; }
    // The fields into the element, then the window settings document is saved.
    bool TransferDataFromWindow() override;

    // The settings the dialog lists, in order: their metadata as XML text.
    static const char* MetadataText();

private:
    // The window's close box: its placement saved, Cancel.
    void OnClose(wxCloseEvent& event);

    XmlDocNodeObj& m_layouts;
    XmlNodePanel* m_panel = nullptr;
};
