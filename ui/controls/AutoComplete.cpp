#include "ui/controls/AutoComplete.h"

#include <wx/event.h>

namespace autocomplete {

IAutoCompleteLogic* g_logic = nullptr;

} // namespace autocomplete

IAutoCompleteLogic* SetAutoCompleteLogic(IAutoCompleteLogic* logic)
{
    IAutoCompleteLogic* previous = autocomplete::g_logic;
    autocomplete::g_logic = logic;
    return previous;
}

AutoCompleteHandler::~AutoCompleteHandler() { SetListWindow(nullptr); }

void AutoCompleteHandler::Attach(AcListCtrlWindow* listWindow, wxWindow* textControl, IAutoCompleteHelper* source)
{
    m_textControl = textControl;
    m_source = source;
    SetListWindow(listWindow);
}

void AutoCompleteHandler::SetListWindow(AcListCtrlWindow* window)
{
    if (window == m_listWindow)
        return;  // the held window stays as it is
    if (AcListCtrlWindow* old = m_listWindow) {
        // Never leave a subscription on a list that is going away.
        if (AcListCtrl* list = old->GetListCtrl())
            list->Unsubscribe(this);
        m_listWindow = nullptr;
        old->DestroyWindow();
    }
    m_listWindow = window;
    if (window)
        if (AcListCtrl* list = window->GetListCtrl())
            list->Subscribe(this);
}

bool AutoCompleteHandler::OnTextChanged(wxKeyEvent& event)
{
    return autocomplete::g_logic && autocomplete::g_logic->OnTextChanged(*this, event);
}

bool AutoCompleteHandler::CloseList()
{
    if (!IsListShown())
        return false;
    SetListWindow(nullptr);
    return true;
}

void AutoCompleteHandler::Notify(AcListCtrl*, int code)
{
    // What a pick does is the completion logic's; the handler's own subscribers
    // hear that a completion was taken.
    m_taking = true;
    Publisher<AutoCompleteHandler>::Notify(code);
    m_taking = false;
}
