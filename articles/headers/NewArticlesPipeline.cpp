// The overview intake of a large retrieval: lines gathered into batches that workers
// read and describe ahead, taken in by the intake's thread in arrival order.
#include "articles/headers/NewArticlesBuf.h"

#include "articles/headers/NewArticlesIntake.h"
#include "content/ReplyPrefixes.h"
#include "platform/LargePages.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

using newarticlesintake::DescribeHeader;
using newarticlesintake::ReadDate;
using newarticlesintake::ReadOverviewFields;

// Overview lines are gathered into batches; workers read and describe each batch's
// lines while the intake's thread takes in the batches before it, in arrival order.
struct NewArticlesBufX::Pipeline {
    static constexpr size_t kBatchLines = 512;
    // Batches handed out before the oldest is taken in.
    static constexpr size_t kAhead = 4;
    static constexpr int kWorkers = 2;

    struct Batch {
        std::string text;  // the lines, each ended by a NUL
        std::vector<uint32_t> starts;
        std::vector<HeaderWork> work;  // kept for the texts' capacity
        bool ready = false;            // under the mutex
    };

    IntakeConfig config;  // not changed while a batch is handed out
    std::mutex mutex;
    std::condition_variable wake;   // a batch to read, or the stop
    std::condition_variable ready;  // a batch was read
    std::deque<Batch*> queue;       // waiting for a worker
    std::deque<Batch*> order;       // handed out, in arrival order
    std::vector<std::unique_ptr<Batch>> batches;
    std::vector<Batch*> spare;
    Batch* filling = nullptr;
    bool stop = false;
    bool taking = false;  // the intake's thread is taking a batch in
    std::vector<std::thread> threads;

    ~Pipeline()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& thread : threads)
            thread.join();
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || !queue.empty(); });
            if (stop)
                return;
            Batch* batch = queue.front();
            queue.pop_front();
            lock.unlock();
            Read(*batch);
            lock.lock();
            batch->ready = true;
            ready.notify_all();
        }
    }

    void Read(Batch& batch) const
    {
        for (size_t i = 0; i < batch.starts.size(); ++i) {
            HeaderWork& work = batch.work[i];
            work.number = 0;
            work.described = false;
            try {
                if (!ReadOverviewFields(batch.text.data() + batch.starts[i], work))
                    continue;
                // A date of another form is read on the intake's thread.
                if (ReadDate(work, true))
                    work.dateText = nullptr;
                DescribeHeader(work, config, true);
            } catch (const std::bad_alloc&) {
                work.described = false;  // worked out again on the intake's thread, which reports it
            }
        }
    }

    Batch* Filling()
    {
        if (!filling) {
            if (spare.empty()) {
                batches.push_back(std::make_unique<Batch>());
                spare.push_back(batches.back().get());
            }
            filling = spare.back();
            spare.pop_back();
        }
        return filling;
    }

    void Recycle(Batch* batch)
    {
        batch->text.clear();
        batch->starts.clear();
        batch->ready = false;
        spare.push_back(batch);
    }

    // Hands the filling batch to the workers.
    void Submit()
    {
        Batch* batch = std::exchange(filling, nullptr);
        if (batch->work.size() < batch->starts.size())
            batch->work.resize(batch->starts.size());
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(batch);
        }
        order.push_back(batch);
        wake.notify_one();
    }

    // Takes in the oldest batch handed out. When taking it in raises (the data file
    // failed), the batches after it are dropped: the retrieval ends at the last
    // header taken in, and a retry resumes after it.
    void TakeOldest(NewArticlesBufX& buf)
    {
        Batch* batch = order.front();
        {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [batch] { return batch->ready; });
        }
        order.pop_front();
        taking = true;
        try {
            for (size_t i = 0; i < batch->starts.size(); ++i)
                buf.AdmitOverview(batch->work[i]);
        } catch (...) {
            taking = false;
            Recycle(batch);
            DropAll();
            throw;
        }
        taking = false;
        Recycle(batch);
    }

    void DropAll()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (Batch* batch : queue)
            batch->ready = true;  // never read
        queue.clear();
        for (Batch* batch : order) {
            ready.wait(lock, [batch] { return batch->ready; });
            Recycle(batch);
        }
        order.clear();
        if (filling)
            Recycle(std::exchange(filling, nullptr));
    }
};

void NewArticlesBufX::PipelineEnd::operator()(Pipeline* pipeline) const { delete pipeline; }

void NewArticlesBufX::PrepareIntake(bool large)
{
    if (m_pipeline) {
        m_pipeline->config = CurrentConfig();
        return;
    }
    if (!large)
        return;
    // Made here before the workers can read it first.
    HasReplyPrefix("");
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->config = CurrentConfig();
    Pipeline* p = pipeline.get();
    try {
        for (int i = 0; i < Pipeline::kWorkers; ++i)
            pipeline->threads.emplace_back([p] { p->Run(); });
    } catch (const std::system_error&) {
        if (pipeline->threads.empty())
            return;  // no thread to spare: the lines are taken in one by one
    }
    m_pipeline.reset(pipeline.release());
}

NewArticlesBufX::IntakeConfig NewArticlesBufX::CurrentConfig() const
{
    IntakeConfig config;
    config.localeId = m_localeId;
    config.grouper = m_grouper != nullptr;
    config.server = m_server;
    config.group = m_group.c_str();
    return config;
}

void NewArticlesBufX::FlushIntake()
{
    if (!m_pipeline || m_pipeline->taking)
        return;
    Pipeline& p = *m_pipeline;
    if (p.filling && !p.filling->starts.empty())
        p.Submit();
    while (!p.order.empty())
        p.TakeOldest(*this);
    // What the next lines are described by (the server, the group, the grouper).
    p.config = CurrentConfig();
}

void NewArticlesBufX::EndIntake()
{
    if (!m_pipeline)
        return;
    FlushIntake();
    // The workers and their batches go: the folder may stay open for hours after a
    // large retrieval, and the next one makes them again. What their heaps freed goes
    // back before the merge asks for its own megabytes.
    m_pipeline.reset();
    platform::ReturnFreeHeapMemory();
}

void NewArticlesBufX::AddOverviewLine(char* line)
{
    if (m_pipeline && !m_pipeline->taking) {
        Pipeline& p = *m_pipeline;
        Pipeline::Batch* batch = p.Filling();
        batch->starts.push_back(uint32_t(batch->text.size()));
        batch->text.append(line);
        batch->text.push_back('\0');
        if (batch->starts.size() >= Pipeline::kBatchLines) {
            p.Submit();
            while (p.order.size() > Pipeline::kAhead)
                p.TakeOldest(*this);
        }
        return;
    }
    HeaderWork& work = m_work;
    if (ReadOverviewFields(line, work))
        AdmitOverview(work);
}
