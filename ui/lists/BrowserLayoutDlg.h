// The dialog in which the user picks one of six pane layouts of a browse window and
// one of six orders of its three panes. The browse window applies the choice.
#pragma once

#include "ui/resources/Dialog.h"

#include <string>
#include <vector>

// What the browse window offers the dialog.
class BrowserLayoutOwner {
public:
    virtual ~BrowserLayoutOwner() = default;
    virtual void SetLayout(int layout, int order) = 0;
};

enum {
    ID_LAYOUT_FIRST = 7329,  // to 7334
    ID_ORDER_FIRST = 7336,   // to 7341
    HELP_BROWSERLAYOUT = 20233,
};

class BrowserLayoutDlg : public FDialog {
public:
    BrowserLayoutDlg(BrowserLayoutOwner* owner, wxWindow* parent, int layout, int order);

    int GetLayout() const { return m_layout; }
    int GetOrder() const { return m_order; }
    // The picture names now on the six order buttons.
    const std::vector<std::string>& GetOrderPictures() const { return m_orderPictures; }

    wxWindow* MakeControl(wxXmlResourceHandler* handler, wxWindow* parent, int id) override;
    bool TransferDataFromWindow() override;

private:
    void Select(int first, int index);
    void LoadOrderPictures();
    void Apply();
    void OnToggle(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);

    BrowserLayoutOwner* m_owner;
    int m_layout;
    int m_order;
    std::vector<std::string> m_orderPictures;
};

// Builds the dialog, runs it and destroys it.
int ShowBrowserLayoutDlg(BrowserLayoutOwner* owner, wxWindow* parent, int layout, int order);
