#include "routing/ui/BayesFilterCfgDialog.h"

#include "dialogs/xmlctrl/XmlNodeDialog.h"
#include "settings/XmlDoc.h"
#include "settings/XmlNodeObj.h"
#include "ui/WxText.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

namespace bayesfiltercfgdialog {

constexpr int kGap = 5;

// The settings a user may change: the words weighed, unknown words, the mail bias,
// counting, the least weight of a rated word, the junk threshold and when to train.
// The speed limits, the dictionary size, the probability method and the diagnostics
// are left out.
const char kMetadata[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<metadata>\r\n"
    "<property name=\"sigwords\" displayname=\"&amp;Significant words\" attribute=\"true\" type=\"long:1,100\"/>\r\n"
    "<property name=\"useunknownwords\" displayname=\"&amp;Use unknown words\" attribute=\"true\" type=\"bool\"/>\r\n"
    "<property name=\"unknownwordprob\" displayname=\"Unknown word probability\"/>\r\n"
    "<property name=\"mailbias\" displayname=\"&amp;Mail bias\"/>\r\n"
    "<property name=\"countmultiple\" displayname=\"&amp;Count multiple\" type=\"bool\"/>\r\n"
    "<property name=\"minoccurrences\" displayname=\"&amp;Minimum occurrences\" type=\"long:1,10\"/>\r\n"
    "<property name=\"minjunkprob\" displayname=\"Minimum junk probability\" attribute=\"true\"/>\r\n"
    "<property name=\"trainonerror\" displayname=\"Train on &amp;errors\" attribute=\"true\" type=\"bool\"/>\r\n"
    "<property name=\"trainalways\" displayname=\"&amp;Train always\" attribute=\"true\" type=\"bool\"/>\r\n"
    "</metadata>\r\n";

} // namespace bayesfiltercfgdialog

const char* BayesFilterCfgDialog::MetadataText() { return bayesfiltercfgdialog::kMetadata; }

BayesFilterCfgDialog::BayesFilterCfgDialog(XmlDocNodeObj& layouts, xmlNodePtr edited, wxWindow* parent,
                                           const wxPoint& position, const wxSize& size)
    : FDialog(parent, "DLG_OK_CANCEL_HELP", 0), m_layouts(layouts)
{
    using namespace bayesfiltercfgdialog;
    SetTitle(AnsiToWx("Junk Filter Settings"));
    SetSize(wxRect(position == wxDefaultPosition ? GetPosition() : position, size));
    // The fields' transfers run inside the panel.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);

    InitXmlLibrary();
    xmlDocPtr metadata = xmlReadMemory(kMetadata, int(strlen(kMetadata)), nullptr, nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    // Nine labels over their fields outgrow a small window: the fields scroll.
    wxWindow* placeholder = FindWindow("mpnlMain");
    auto* scroller = new wxScrolledWindow(placeholder ? placeholder : static_cast<wxWindow*>(this), wxID_ANY,
                                          wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxTAB_TRAVERSAL);
    scroller->SetScrollRate(0, kGap * 2);
    m_panel = new XmlNodePanel(edited, metadata ? xmlDocGetRootElement(metadata) : nullptr, scroller, wxID_ANY);
    // Only the listed settings get a field: the element's other attributes count
    // as shown already (and so are neither shown nor dropped).
    UsedPropertyNames used;
    for (xmlAttrPtr attr = edited ? edited->properties : nullptr; attr; attr = attr->next)
        used.insert(reinterpret_cast<const char*>(attr->name));
    for (xmlNodePtr property = metadata ? xmlDocGetRootElement(metadata)->children : nullptr; property;
         property = property->next)
        if (property->type == XML_ELEMENT_NODE)
            used.erase(XmlGetAttrString(property, "name"));
    auto* grid = new wxFlexGridSizer(1, kGap, kGap);
    grid->AddGrowableCol(0);
    m_panel->AddFields(grid, used);
    m_panel->SetSizer(grid);
    if (metadata)
        xmlFreeDoc(metadata);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(m_panel, 1, wxEXPAND | wxALL, kGap);
    scroller->SetSizer(inner);
    scroller->FitInside();
    if (placeholder) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(scroller, 1, wxEXPAND);
        placeholder->SetSizer(sizer);
    }
    Layout();
    Bind(wxEVT_CLOSE_WINDOW, &BayesFilterCfgDialog::OnClose, this);
}

bool BayesFilterCfgDialog::TransferDataFromWindow()
{
    const bool transferred = FDialog::TransferDataFromWindow();
    m_layouts.Save();
    return transferred;
}

void BayesFilterCfgDialog::OnClose(wxCloseEvent&)
{
    GetWindowLayoutManager().SaveLayout(this);
    Publisher<BayesFilterCfgDialog>::Notify(kClosing, nullptr);
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    } else {
        SetReturnCode(wxID_CANCEL);
        Hide();
    }
}
