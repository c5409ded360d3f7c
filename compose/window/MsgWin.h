// The composition window: the document window in which one outgoing message is
// written, a new article or e-mail, a reply, a forward, or a draft or out-box message
// opened again. The frame holds the message's view; its client (MsgWinClient) holds
// the header controls and the body editor.
#pragma once

#include "base/Ptr.h"
#include "shell/frame/NewsMDIChild.h"

#include <cstdint>
#include <memory>
#include <string>

class ArticleList;
class Message;
class MsgFields;
class MsgView;
class MsgWinClient;
class XmlElement;

class MsgWin : public NewsMDIChild {
public:
    explicit MsgWin(std::shared_ptr<MsgView> view);
    ~MsgWin() override;

    bool Create(const wxPoint& position, const wxSize& size, bool maximised);

    // ---- opening (each returns the window, or null when none opened) ----
    // A new message: mail or news, its fields and body text, its locale.
    static MsgWin* Open(bool mail, Ptr<MsgFields> fields, Ptr<std::string> body, uint32_t locale);
    // The window of a view: a Message-ID is set or removed as the out-box's rule says,
    // mail that the system's mail client carries goes there, else the window opens.
    static MsgWin* OpenView(std::shared_ptr<MsgView> view);
    // A new view over a message that exists already.
    static MsgWin* OpenMessage(std::unique_ptr<Message> message);
    // A stored draft or out-box message: its open window comes forward, else a window
    // opens over an editable copy. Nothing (with a tip) when the list lacks it.
    static MsgWin* EditStored(ArticleList* list, int32_t number);
    // The view over an editable copy of the list's stored message; false (with tip
    // 20533 when showFailure) when the list cannot give it.
    static bool MakeStoredView(ArticleList* list, int32_t number, bool showFailure, std::shared_ptr<MsgView>& view);
    // Adds an address to the first open composition window, or opens a new e-mail to
    // it. field: a MsgField id (Unknown means To).
    static MsgWin* ComposeTo(int field, const std::string& text, bool focus);

    // The control a field's value is edited in (showing its row when needed).
    int FocusField(int field);
    // Appends an address to the field.
    void AddToField(int field, const std::string& text, bool focus);

    MsgView* GetView() const { return m_view.get(); }
    const std::shared_ptr<MsgView>& GetViewPtr() const { return m_view; }
    MsgWinClient* GetMsgClient() const { return m_msgClient; }
    bool IsMail() const;

    // NewsMDIChild / MDIDocWindow
    MDIWinClass* GetMDIWinClass() const override;
    // Saved at exit only once the message was stored.
    bool CanSaveState() override { return IsSavable(); }
    bool IsSavable() const;
    void SaveState(XmlElement& element) override;
    // The Undo and Redo labels for the body editor's last edits.
    void GetEditMenuLabels(std::string& first, std::string& second) override;
    void CreateClient() override;
    // Asked when the program ends: a message never stored is kept as a draft; a
    // changed one may be kept (Yes), dropped (No), or the program stays (Cancel).
    bool PrepareToClose() override;
    // Keeps the message as an unqueued draft; false when it could not be stored (the
    // user was told why).
    bool SaveDraft();

private:
    void OnSize(wxSizeEvent& event);
    void PlaceClient();

    std::shared_ptr<MsgView> m_view;
    MsgWinClient* m_msgClient = nullptr;
};

// Makes a composition window: a new one over the view given as the argument, or a
// restored one from its saved "Target" (nothing when the folder or message is gone).
MDIDocWindow* CreateMsgWin(const wxPoint& position, const wxSize& size, bool maximised, XmlElement* element, bool isNew,
                           std::shared_ptr<void> view);
