// The composition window's test fixture: a main window over a fresh folder set with an
// Outbox, the message boxes answered and recorded by id, an address book that records
// what the window asks of it.
#pragma once

#include "compose/window/MsgWin.h"
#include "articles/ArticleList.h"
#include "articles/folder/OutboxMgr.h"
#include "base/Broadcast.h"
#include "base/ModalHook.h"
#include "base/ModuleStatics.h"
#include "base/UiStrings.h"
#include "compose/send/MsgView.h"
#include "compose/identity/IdentityChoices.h"
#include "compose/identity/Personas.h"
#include "compose/window/MsgEdit.h"
#include "compose/window/MsgWinClient.h"
#include "compose/window/MsgWinMap.h"
#include "compose/window/MsgWinRegistry.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "settings/AddressBookServices.h"
#include "settings/Params.h"
#include "shell/app/MapiMgr.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "store/FolderMgr.h"
#include "tests/compose/IdentityTest.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/BroadcastWindows.h"
#include "ui/CommandIds.h"
#include "ui/resources/Dialog.h"
#include "ui/FrameMove.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <algorithm>

namespace msgwintest {

using namespace msgwin;

// Records what the window asks of the address book.
class RecordingBook : public ZabMgrInterface {
public:
    void RemoveFolderReferences(const std::string&) override {}
    std::string GetMemPersonas(const std::string&) override { return std::string(); }
    // subscribers and listeners run in parallel: entry i of one belongs to entry i of the other,
    // so both must grow and shrink together.
    void SubscribeChanges(const void* subscriber, std::function<void(int code)> onChange) override
    {
        subscribers.push_back(subscriber);
        listeners.push_back(std::move(onChange));
    }
    void Unsubscribe(const void* subscriber) override
    {
        // Runs from the back so that erasing an entry does not shift those still to be visited. A
        // subscriber that registered more than once loses all its entries.
        for (size_t i = subscribers.size(); i-- > 0;)
            if (subscribers[i] == subscriber) {
                subscribers.erase(subscribers.begin() + long(i));
                listeners.erase(listeners.begin() + long(i));
            }
    }
    // Tells every subscriber of a change, as the book does on the UI thread.
    void TellChange(int code)
    {
        // Walks a copy, because a listener may subscribe or unsubscribe while it is being called.
        // One that is removed during the round is therefore still called in that round.
        for (const auto& listener : std::vector<std::function<void(int)>>(listeners))
            if (listener)
                listener(code);
    }
    void RefreshAutoComplete() override { ++refreshes; }
    std::vector<const void*> subscribers;
    std::vector<std::function<void(int)>> listeners;
    int refreshes = 0;
};

// Taken in every test by the Outbox record, so folders a test adds need other ids.
constexpr FolderId kOutbox = 0x20;

inline int g_mapiSends = 0;
// Counts the message without sending it and reports success. The counter is shared by all tests of
// the program, so SetUp sets it back to 0.
inline bool RecordMapiSend(Message&)
{
    ++g_mapiSends;
    return true;
}

// Installs global state in SetUp and takes it down in reverse spirit: windows first, then the
// book, the hook and the services they may still use while closing. Derived fixtures call this
// SetUp before their own additions.
class MsgWinTest : public identitytest::IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        // A copy by value, which TearDown assigns back through the reference, so doubles a test
        // puts into the services do not outlive it.
        m_services = GetMsgWinServices();
        StartWith("");
        m_previousAccess = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        uitest::UseBuiltArchive();
        // Destroys the folder manager held in the module statics, so that the folders of an
        // earlier test are gone when GetFolderMgr is next asked.
        for (GMSBase* statics = GMSBase::First(); statics; statics = statics->Next())
            if (auto* folders = dynamic_cast<GModuleStatics<FolderMgrX>*>(statics))
                folders->Destroy();
        GetFolderMgr()->MarkLoaded();
        {
            FolderRec rec;
            rec.id = kOutbox;
            rec.name = "Outbox";
            rec.state = FOLDER_LOADED;
            // InsertRecord runs under the manager's lock; the block ends the lock before
            // SetSpecialFolder is called.
            CritSectLock lock(GetFolderMgr()->GetLock());
            GetFolderMgr()->InsertRecord(rec);
        }
        GetFolderMgr()->SetSpecialFolder(SFR_Outbox, kOutbox);
        // Takes the place of real message boxes, which would wait for a click. It captures this
        // fixture, so TearDown has to remove it. A test that needs another reply sets answer
        // before the step that asks.
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            boxes.push_back(uint32_t(request.MessageId()));
            return answer;
        });
        // No introduction: the first-start one is its own test.
        SetParamBool(PRM_Profile_CompWindow32IntroShown, true);
        SetParamString(PRM_Misc_DisabledTips, "20780");
        m_previousBook = SetZabMgr(&book);
        InstallMsgWin();
        m_frame = new PelboMainWinX();
        m_frame->SetSize(0, 0, 900, 700);
        m_frame->Enable();
        m_frame->Show();
        g_mapiSends = 0;
    }
    void TearDown() override
    {
        // Works on a copy of the list, since a window that is destroyed may leave the map while
        // the loop is running.
        for (MsgWin* window : std::vector<MsgWin*>(MsgWinMap::Get().Windows()))
            window->Destroy();
        m_frame->Destroy();
        // Runs the deletions that Destroy has queued while book and hook are still installed, so
        // whatever the windows call on their way out still reaches them.
        wxTheApp->ProcessIdle();
        SetZabMgr(m_previousBook);
        SetMessageBoxHook(m_previousBoxes);
        GetOutboxMgr().Close();
        MapiMgrX::SetMapiEnabled(false);
        MapiMgrX::SetSendHandler(nullptr);
        // The program's own services (the speller's) stay; a test's doubles go.
        GetMsgWinServices() = m_services;
        Resources::SetArchiveAccess(m_previousAccess);
        IdentityTest::TearDown();
    }

    // A start from the settings file, with the built archive as before.
    void Restart(const std::string& file)
    {
        // The earlier archive access is back in place while the settings are read; the two lines
        // after the start then repeat what SetUp did.
        Resources::SetArchiveAccess(m_previousAccess);
        StartWithFile(file);
        Resources::SetArchiveAccess(nullptr);
        uitest::UseBuiltArchive();
        // Personas held in memory belong to the previous start and must be dropped to be read from
        // the new settings.
        PersonaMgrX::Unload();
    }
    // Returns null after a failed expectation, so callers check the result before using it. The
    // client gets a fixed size, so its layout does not depend on the frame.
    MsgWin* OpenNew(bool mail, const std::vector<std::pair<std::string, std::string>>& fieldValues = {})
    {
        Ptr<MsgFields> fields(new MsgFields);
        for (auto& [name, value] : fieldValues)
            fields->SetByName(name, value, 0);
        MsgWin* window = MsgWin::Open(mail, fields, Ptr<std::string>(new std::string("Body text\r\n")), 0);
        EXPECT_NE(window, nullptr);
        if (window)
            window->GetMsgClient()->SetSize(0, 0, 800, 600);
        return window;
    }
    static bool Visible(MsgWinClient* client, int id)
    {
        wxWindow* control = client->FindControl(id);
        // A missing control also gives false. IsShown reports the control's own flag only, not
        // whether its parents are visible.
        return control && control->IsShown();
    }
    static bool Enabled(MsgWinClient* client, int id)
    {
        wxWindow* control = client->FindControl(id);
        // IsEnabled also gives false when a parent is disabled, which is why SetUp enables the
        // frame.
        return control && control->IsEnabled();
    }
    static bool Command(MsgWinClient* client, int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(client);
        // True means that some handler took the command, not that the command succeeded.
        return client->GetEventHandler()->ProcessEvent(event);
    }
    // Enabled and checked as the menus would show them.
    static std::pair<bool, bool> MenuState(MsgWinClient* client, int id)
    {
        // A fresh update event starts out disabled and unchecked, so an id that no handler answers
        // reads as {false, false}.
        wxUpdateUIEvent event(id);
        event.SetEventObject(client);
        client->GetEventHandler()->ProcessEvent(event);
        return {event.GetEnabled(), event.GetChecked()};
    }
    static bool FocusOn(MsgWinClient* client, int id)
    {
        wxWindow* control = client->FindControl(id);
        // Focus changes arrive through the event loop, so events are pumped until the focus is in
        // the control or the wait runs out.
        return control && uitest::PumpUntil([&] { return uitest::FocusIsIn(control); }, 3000);
    }
    static void Changed(MsgWinClient* client, std::initializer_list<ParamId> ids)
    {
        // All ids travel in one event, as when several settings change together.
        ParamsChangedEvent event;
        for (ParamId id : ids)
            event.SetChanged(id);
        client->GetEventHandler()->ProcessEvent(event);
    }

    RecordingBook book;
    std::vector<uint32_t> boxes;
    // The reply given to every message box until a test changes it.
    int answer = ID_RESULT_CANCEL;
    MessageBoxHook m_previousBoxes;
    MsgWinServices m_services;
    // Owned by wx: TearDown calls Destroy on it and never deletes it.
    PelboMainWinX* m_frame = nullptr;
    ZabMgrInterface* m_previousBook = nullptr;
    Resources::ArchiveAccess* m_previousAccess = nullptr;
};

} // namespace msgwintest
