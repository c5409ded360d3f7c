// The pick-address dialog over 1,000 and 10,000 contacts: its opening (made, shown
// and the full list painted once), each of five keystrokes in its search box (both
// queries over the whole book, the result filtered, sorted and shown), and the
// contact list deleting 5,000 selected contacts at once. The floor of a keystroke:
// the two queries alone, without the list; of the opening: the search's walk of the
// book alone. Run under Xvfb.
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/PickAddressPanel.h"
#include "addressbook/windows/SelectAddressListCtrl.h"
#include "bench/ui/BenchGui.h"
#include "settings/Params.h"
#include "settings/XPathObj.h"
#include "ui/Resources.h"
#include "ui/lists/ListBrowser.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/frame.h>
#include <wx/textctrl.h>

namespace pickaddressbench {

using benchgui::GuiStarted;
using benchgui::Pump;

struct PickArchive : GuiStarted {
    PickArchive()
    {
        static bool opened = [] {
            Resources::InitFrom({std::string(PELBO_SOURCE_DIR) + "/build"}, "");
            Resources::Install();
            return true;
        }();
        (void)opened;
    }
};

// Contacts with a name, one to three addresses and a note; every 50th an outbound
// distribution list.
struct PickBook {
    explicit PickBook(int contacts)
    {
        dir = std::filesystem::temp_directory_path().string() + "/pickbench-" + std::to_string(getpid()) + "-" +
              std::to_string(contacts);
        std::filesystem::create_directories(dir);
        std::mt19937 random(7);
        std::string text = "<?xml version=\"1.0\"?>\n<addressbook version=\"19\"><metadata><layout/></metadata>";
        char buffer[256];
        for (int i = 0; i < contacts; ++i) {
            const unsigned n = unsigned(random() % 100000);
            if (i % 50 == 49) {
                snprintf(buffer, sizeof buffer,
                         "<contact id='l%05d' type='outboundmailinglist'><fn>List %05u</fn>"
                         "<outboundaddresslist>p%u@mail.example.com</outboundaddresslist></contact>",
                         i, n, n);
                text += buffer;
                continue;
            }
            snprintf(buffer, sizeof buffer, "<contact id='c%05d'><fn>Person %05u Smith</fn>", i, n);
            text += buffer;
            for (int e = 0; e <= i % 3; ++e) {
                snprintf(buffer, sizeof buffer, "<email>p%u.%d@mail%d.example.com</email>", n, e, i % 97);
                text += buffer;
            }
            text += "<notes>met at the conference</notes></contact>";
        }
        text += "</addressbook>\n";
        FILE* file = fopen((dir + "/contact.xml").c_str(), "wb");
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
        book.Load(dir, nullptr, nullptr);
    }
    ~PickBook() { std::filesystem::remove_all(dir); }

    std::string dir;
    ZabMgr book;
};

// From the opener's call to the first paint of the list's rows: the dialog made,
// shown with every entry listed, and drawn.
void BM_PickOpen(benchmark::State& state)
{
    PickArchive archive;
    PickBook data(int(state.range(0)));
    SetParamBool(PRM_Message_PickerShowExcluded, false);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(50, 50), wxSize(300, 200));
    frame->Show();
    Pump(50);
    long rows = 0;
    for (auto _ : state) {
        bool painted = false;
        auto* dialog = new PickAddressDialog(nullptr, &data.book, PickBtnInfoList(), "bench", frame);
        SelectAddressListCtrl* list = dialog->GetPanel()->GetList();
        list->GetListWindow()->Bind(wxEVT_PAINT, [&painted](wxPaintEvent& event) {
            painted = true;
            event.Skip();
        });
        dialog->ShowAndRaise();
        const wxMilliClock_t deadline = wxGetLocalTimeMillis() + 10000;
        while (!painted && wxGetLocalTimeMillis() < deadline)
            wxTheApp->Yield(true);
        rows = list->GetItemCount();
        state.PauseTiming();
        if (!painted)
            state.SkipWithError("the list was not painted");
        dialog->Destroy();
        Pump(20);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    frame->Destroy();
    Pump(20);
}
BENCHMARK(BM_PickOpen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The floor of the opening: the walk that finds every entry of the book, nothing else.
void BM_PickOpenFloor(benchmark::State& state)
{
    PickArchive archive;
    PickBook data(int(state.range(0)));
    xmlNodePtr root = data.book.GetRoot();
    std::vector<xmlNodePtr> nodes;
    for (auto _ : state) {
        PickSearchNodes(root, std::string(), false, true, nodes);
        benchmark::DoNotOptimize(nodes.size());
    }
    state.counters["rows"] = double(nodes.size());
}
BENCHMARK(BM_PickOpenFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Five keystrokes, "P" to "Perso": each one searches anew.
void BM_PickKeystroke(benchmark::State& state)
{
    PickArchive archive;
    PickBook data(int(state.range(0)));
    SetParamBool(PRM_Message_PickerShowExcluded, false);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(50, 50), wxSize(300, 200));
    frame->Show();
    auto* dialog = new PickAddressDialog(nullptr, &data.book, PickBtnInfoList(), "bench", frame);
    dialog->ShowAndRaise();
    Pump(100);
    wxTextCtrl* search = dialog->GetPanel()->GetSearchBox();
    const std::string word = "Perso";
    size_t typed = 0;
    for (auto _ : state) {
        typed = typed % word.size() + 1;
        if (typed == 1) {
            state.PauseTiming();
            search->ChangeValue(wxString());
            state.ResumeTiming();
        }
        search->SetValue(word.substr(0, typed));
        benchmark::DoNotOptimize(dialog->GetPanel()->GetList()->GetItemCount());
    }
    dialog->Destroy();
    frame->Destroy();
    Pump(20);
}
BENCHMARK(BM_PickKeystroke)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The floor: the keystroke's two queries evaluated, nothing else.
void BM_PickKeystrokeFloor(benchmark::State& state)
{
    PickArchive archive;
    PickBook data(int(state.range(0)));
    xmlNodePtr root = data.book.GetRoot();
    for (auto _ : state) {
        XPathObj addresses(root, "//*/contact[contains(.,'Pers')]/email[not(@excludefrompicker='true')]");
        XPathObj lists(root, "//*/outboundaddresslist/ancestor::contact[contains(.,'Pers')]"
                             "[not(@excludefrompicker='true')]");
        benchmark::DoNotOptimize(addresses.GetCount() + lists.GetCount());
    }
}
BENCHMARK(BM_PickKeystrokeFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Select-all and delete over 5,000 contacts, without the question.
void BM_DeleteFiveThousand(benchmark::State& state)
{
    PickArchive archive;
    SetParamBool(PRM_Confirm_DeleteAddress, false);
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<PickBook>(5000);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(50, 50), wxSize(600, 400));
        auto* list = new ZabContactListCtrl(&data->book, "//*/contact", nullptr, "contact",
                                            SelectAddressListCtrl::Columns(), frame, wxID_ANY);
        frame->Show();
        Pump(50);
        list->SelectAllRows();
        state.ResumeTiming();
        list->DeleteSelected();
        state.PauseTiming();
        frame->Destroy();
        Pump(20);
        data.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteFiveThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace pickaddressbench
