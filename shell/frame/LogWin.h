// The log window: a document window that shows the recent log lines of the
// background tasks (connections, transfers, errors), newest at the bottom. At most
// one is open; while it is, the task manager hands it the lines meant for the
// screen (TaskMgr::SetLogWindow), otherwise it does not build them at all.
#pragma once

#include "shell/frame/NewsMDIChild.h"
#include "ui/GlobalCmd.h"

#include <ctime>
#include <string>

#include <wx/listbox.h>

class ParamsChangedEvent;

// A list box of at most kMaxRows lines. A new line is followed to the end only when
// the last line was selected (or nothing is): a user reading an older line keeps his
// place.
class LogList : public wxListBox {
public:
    static constexpr int kMaxRows = 1000;
    // Characters of the message a row shows.
    static constexpr size_t kMaxText = 400;

    explicit LogList(wxWindow* parent);

    void AddRow(time_t when, const std::string& text);
    // "<time>   <text>": the local time in the default date pattern, then the first
    // kMaxText characters of the text.
    static wxString FormatRow(time_t when, const std::string& text);

private:
    void ApplyFont();
    void OnParamsChanged(ParamsChangedEvent& event);

    int m_keptTop = -1;  // the top row asked for while the toolkit has not scrolled yet
};

class LogWinClient : public LogList {
public:
    using LogList::LogList;
};

class LogWin : public NewsMDIChild {
public:
    static constexpr uint32_t kTitle = 10096;
    static constexpr int kToolbar = 10811;

    LogWin();
    ~LogWin() override;

    // The open log window, or null.
    static LogWin* Get();

    bool Create(const wxPoint& position, const wxSize& size, bool maximised);
    void CreateClient() override;
    MDIWinClass* GetMDIWinClass() const override;
    bool Destroy() override;

    LogList* GetList() const { return m_list; }

private:
    void Unregister();

    LogWinClient* m_list = nullptr;
    bool m_registered = false;
};

// Adds a line to the log window when one is open.
void AddLogLine(time_t when, const std::string& text);
bool IsLogWindowOpen();
// Command 10244: brings the open log window forward, or opens one.
void OpenLogWindow();

class LogWinEvtHandler : public GlobalCmdEvtHandler {
public:
    LogWinEvtHandler();
};
