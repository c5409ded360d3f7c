// The plain form of a stored 10 MB mail, half of its body quoted in blocks of 1 to 100
// lines: the message view writes its header block and body through the quoted-text
// filter into its buffer (every block of two lines and more hidden behind one marker
// line). The mail is stored once, as the mail check stores it, in a folder of a home
// directory of the benchmark's own.
#include "articles/ArticleList.h"
#include "articles/folder/FolderMailList.h"
#include "bench/articles/BenchHome.h"
#include "display/view/ArticleWinView.h"
#include "sessions/MailTaskStream.h"
#include "settings/Params.h"
#include "store/FolderMgr.h"
#include "tests/display/ArticleViewDoubles.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace hidequotedbench {
// HideQuotedBench.cpp
std::string HalfQuotedBody(size_t size);
} // namespace hidequotedbench

namespace formatplaintextbench {

constexpr FolderId kFolder = 0x431;

struct StoredMail {
    std::shared_ptr<FolderMailList> inbox;
    int32_t row = -1;
    size_t bytes = 0;
};

StoredMail& Mail()
{
    static StoredMail mail = [] {
        UseBenchHome();
        GetFolderMgr()->MarkLoaded();
        {
            FolderRec rec;
            rec.id = kFolder;
            rec.name = "Inbox";
            rec.state = FOLDER_LOADED;
            CritSectLock lock(GetFolderMgr()->GetLock());
            GetFolderMgr()->InsertRecord(rec);
        }
        StoredMail made;
        made.inbox = std::make_shared<FolderMailList>(kFolder);
        const std::string text = "Message-ID: <long@bench.test>\r\nSubject: A long reply\r\n"
                                 "From: Writer <writer@bench.test>\r\nDate: Mon, 7 Dec 2026 12:00:00 +0000\r\n"
                                 "Content-Type: text/plain; charset=us-ascii\r\n\r\n" +
                                 hidequotedbench::HalfQuotedBody(10u << 20);
        MailTaskStream stream(nullptr, false);
        stream.SetFolder(made.inbox);
        stream.Init(nullptr, false);
        stream.ConsumePlain(text.data(), text.size());
        stream.Finish();
        made.row = made.inbox->GetList().GetRowCount() - 1;
        made.bytes = text.size();
        return made;
    }();
    return mail;
}

void FormatPlainText10MB(benchmark::State& state)
{
    StoredMail& mail = Mail();
    if (mail.row < 0) {
        state.SkipWithError("the mail was not stored");
        return;
    }
    SetParamInt(PRM_Article_HideQuotedText, 1);
    articleviewtest::RecordingHost host;
    articleviewtest::ScriptedNavigator navigator;
    ArticleWinView view(&host, &navigator);
    view.GoTo(mail.inbox->GetList().GetPosition(mail.row), -1, 0);
    if (!view.GetArticle()) {
        state.SkipWithError("no message document");
        return;
    }
    MsgSectionIndeces sections;
    int64_t length = 0;
    for (auto _ : state)
        length = view.FormatPlainText(sections)->GetLength();
    state.counters["text_bytes"] = double(length);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mail.bytes));
}
BENCHMARK(FormatPlainText10MB)->Unit(benchmark::kMillisecond);

} // namespace formatplaintextbench
