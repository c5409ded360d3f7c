#include "groups/GroupDirView.h"

#include "base/Format.h"
#include "content/MimeMapRef.h"
#include "groups/GroupDirData.h"
#include "platform/CodePage.h"
#include "tasks/TaskMgr.h"

#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>


std::u16string GroupDescriptionText(const std::string& description)
{
    // Without encoded words the bytes are shown straight: UTF-8 keeps every character,
    // even those no single locale's page holds.
    if (description.find("=?") == std::string::npos)
        return platform::IsUtf8Text(description) ? platform::Utf8ToUtf16(description)
                                                 : platform::AnsiToUtf16(description);
    // Words and raw UTF-8 beside them are read as in a message header.
    uint32_t locale = 0;
    const std::string local = DecodeHeaderWords(description, 0, &locale);
    return LocaleTextToWide(local, locale);
}

// ---- GroupIndex --------------------------------------------------------------------

GroupDirRowText GroupIndex::GetRow(int i) const
{
    GroupDirRowText text;
    if (i < 0 || i >= RowCount())
        return text;
    const GroupDirRow& row = rows[size_t(i)];
    text.name = row.group && row.group->name ? row.group->name : "";
    text.servers = servers.ServersText(row.packed & GroupDirRow::kValueMask, (row.packed & GroupDirRow::kMaskRow) != 0);
    text.incomplete = (row.packed & GroupDirRow::kIncomplete) ? 1 : 0;
    text.description = row.description ? row.description : "";
    return text;
}

void GroupIndex::RowServerUids(int i, std::set<uint32_t>& uids) const
{
    if (i < 0 || i >= RowCount())
        return;
    const GroupDirRow& row = rows[size_t(i)];
    servers.CollectUids(row.packed & GroupDirRow::kValueMask, (row.packed & GroupDirRow::kMaskRow) != 0, uids);
}

std::string GroupIndex::RowKey(int i) const
{
    if (i < 0 || i >= RowCount())
        return std::string();
    const GroupDirRow& row = rows[size_t(i)];
    const char* name = row.group && row.group->name ? row.group->name : "";
    return Format("%.200s,%" PRIu32, name, row.representative);
}

int GroupIndex::FindRow(const std::string& key) const
{
    // The uid follows the last comma, so a name that holds a comma is found too.
    const size_t comma = key.rfind(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 >= key.size())
        return -1;
    const std::string name = key.substr(0, comma);
    const char* digits = key.c_str() + comma + 1;
    for (const char* p = digits; *p; ++p)
        if (*p < '0' || *p > '9')
            return -1;
    const unsigned long long value = strtoull(digits, nullptr, 10);
    if (value > UINT32_MAX)
        return -1;
    const uint32_t uid = uint32_t(value);

    // The first row whose name is not less than the key's, in the rows' own order.
    size_t lo = 0, hi = rows.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const GroupRecord* group = rows[mid].group;
        if (StrICmp(group && group->name ? group->name : "", name.c_str()) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (size_t i = lo; i < rows.size(); ++i) {
        const GroupDirRow& row = rows[i];
        if (!row.group || !row.group->name || StrICmp(row.group->name, name.c_str()) != 0)
            break;
        if (row.representative == uid)
            return int(i);
    }
    return -1;
}

// ---- the messages ------------------------------------------------------------------

void UpdateGroupViewMsg::Execute(TaskMgr*) { m_view.RunUpdate(*this); }

UpdateGroupViewDoneMsg::UpdateGroupViewDoneMsg(const DocKey& key, int32_t viewId,
                                               std::shared_ptr<const GroupIndex> baseIndex)
    : DocViewTaskMsg(key, viewId, GroupDirView::kInstallHint, 0, intptr_t(this)),
      base(std::move(baseIndex)),
      index(std::make_shared<GroupIndex>())
{
}

// ---- GroupDirViewThread ------------------------------------------------------------

GroupDirViewThread::GroupDirViewThread(GroupDirView& view)
    : TaskThread("groupdirview", -1), m_view(view), m_current(std::make_shared<GroupIndex>())
{
}

GroupDirViewThread::~GroupDirViewThread()
{
    Shutdown();
    m_current.store(nullptr);
}

void GroupDirViewThread::Shutdown()
{
    // A build in progress stops at its next checkpoint, and one waiting for its
    // installation stops waiting.
    m_stopping = true;
    m_event.Set();
    Stop();
}

void GroupDirViewThread::InstallIndex(UpdateGroupViewDoneMsg& msg)
{
    std::shared_ptr<GroupIndex> previous = m_current.load();
    RowMap map = msg.rowMap;
    if (msg.base != previous)
        map.Reset(previous ? previous->RowCount() : 0);
    m_current.store(msg.index);
    // The build waits for this signal, also when the window's handler fails.
    struct Signal {
        TaskEvent& event;
        ~Signal() { event.Set(); }
    } signal{m_event};
    m_view.OnIndexInstalled(map);
}

bool GroupDirViewThread::IsPending()
{
    if (m_stopping.load())
        return true;
    CritSectLock lock(m_lock);
    return m_pending > 0;
}

void GroupDirViewThread::AddPending(int delta)
{
    CritSectLock lock(m_lock);
    m_pending += delta;
}

// ---- GroupDirView ------------------------------------------------------------------

GroupDirView::GroupDirView()
{
    m_doc = dynamic_cast<GroupDir*>(Attach(GroupDir::Key()));
    if (!m_doc)
        throw std::logic_error("the group directory's document is not a GroupDir");
    m_key = GetDocKey();
    m_thread = std::make_unique<GroupDirViewThread>(*this);
    m_thread->Start();
}

GroupDirView::~GroupDirView()
{
    // The thread goes first: it reads the directory, which detaching may delete.
    m_thread->Shutdown();
    m_thread.reset();
}

void GroupDirView::OnDocChange(int32_t hint, int32_t, intptr_t data)
{
    if (hint == kInstallHint && data)
        m_thread->InstallIndex(*reinterpret_cast<UpdateGroupViewDoneMsg*>(data));
    else if (hint == GroupDirData::kChangedHint)
        OnDirectoryChanged();
}

void GroupDirView::OnIndexInstalled(const RowMap&) {}

void GroupDirView::OnDirectoryChanged() {}

void GroupDirView::RequestUpdate(const GroupExpnAnalyzer* expression, bool newOnly, bool perServer)
{
    auto msg = std::make_unique<UpdateGroupViewMsg>(*this);
    if (expression)
        msg->request.expression = std::make_unique<GroupExpnAnalyzer>(*expression);
    msg->request.newOnly = newOnly;
    msg->request.perServer = perServer;
    msg->request.servers = m_thread->Current()->servers;
    m_thread->AddPending(1);
    if (!m_thread->PostMsg(msg.release()))
        m_thread->AddPending(-1);
}

void GroupDirView::RunUpdate(UpdateGroupViewMsg& msg)
{
    GroupDirViewThread& thread = *m_thread;
    thread.AddPending(-1);
    std::shared_ptr<GroupIndex> old = thread.Current();
    auto done = std::make_unique<UpdateGroupViewDoneMsg>(m_key, GetId(), old);
    GroupDirData* data = m_doc->GetData();
    if (!data->BuildRows(msg.request, *old, *done->index, done->rowMap, [&thread] { return thread.IsPending(); }))
        return;
    // The next installation is this one's: a signal left by an installation that came
    // after its build had stopped waiting must not count.
    thread.ClearSignal();
    if (thread.IsStopping())
        return;  // the signal cleared may have been the view's farewell
    if (!TaskMgr::Get()->PostToMainWindow(done.release()))
        return;
    // Builds and installations alternate: the next build starts from this row set.
    thread.Wait();
}

int GroupDirView::RowCount() const { return m_thread->Current()->RowCount(); }

GroupDirRowText GroupDirView::GetRow(int i) const { return m_thread->Current()->GetRow(i); }

void GroupDirView::RowServerUids(int i, std::set<uint32_t>& uids) const
{
    m_thread->Current()->RowServerUids(i, uids);
}

std::string GroupDirView::RowKey(int i) const { return m_thread->Current()->RowKey(i); }

int GroupDirView::FindRow(const std::string& key) const { return m_thread->Current()->FindRow(key); }

ServerIndex& GroupDirView::GetServerIndex() { return m_thread->Current()->servers; }
