// The address book's contact list and folder helper over 10,000 contacts and 2,000
// mail folders: one screen of 30 rows × 5 columns painted with a search match, sorts
// by the "Email" and "Folder" columns, the re-query a change notice starts, the
// folder helper opening and one keystroke in its folder line. Run under Xvfb.
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/FolderHelper.h"
#include "addressbook/windows/ZabContactListCtrl.h"
#include "bench/ui/BenchGui.h"
#include "settings/XmlDoc.h"
#include "ui/lists/ListBrowser.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <libxml/tree.h>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

namespace zablistbench {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace zablistbench

wxIMPLEMENT_APP_NO_MAIN(zablistbench::BenchApp);

namespace zablistbench {

using benchgui::GuiStarted;
using benchgui::Pump;

constexpr int kContacts = 10000;
constexpr int kFolders = 2000;

class BenchZone : public IZoneInfo {
public:
    BenchZone(std::string id, std::string name) : m_id(std::move(id)), m_name(std::move(name)) {}
    std::string GetId() override { return m_id; }
    std::string GetName() override { return m_name; }

private:
    std::string m_id, m_name;
};

// 2,000 folders "Folder 0000" … with ids 00001000 …, answered from a map as the
// folder manager answers them.
class BenchZones : public NullZoneMgr {
public:
    BenchZones()
    {
        char id[16], name[32];
        for (int i = 0; i < kFolders; ++i) {
            snprintf(id, sizeof id, "%08X", 0x1000 + i);
            snprintf(name, sizeof name, "Folder %04d", i);
            m_names[id] = name;
            m_ids[name] = id;
            m_order.emplace_back(id, name);
        }
    }
    ZoneInfoList GetZones() override
    {
        ZoneInfoList zones;
        for (const auto& [id, name] : m_order)
            zones.push_back(Ptr<IZoneInfo>(new BenchZone(id, name)));
        return zones;
    }
    std::string GetZoneName(const std::string& id) override
    {
        auto it = m_names.find(id);
        return it == m_names.end() ? std::string() : it->second;
    }
    std::string GetZoneId(const std::string& name) override
    {
        auto it = m_ids.find(name);
        return it == m_ids.end() ? std::string() : it->second;
    }

private:
    std::map<std::string, std::string> m_names, m_ids;
    std::vector<std::pair<std::string, std::string>> m_order;
};

// The book: each contact a name, one to three addresses with contexts, one to three
// folders (one the default) and a phone; written once into a private directory.
struct Book {
    Book()
    {
        dir = std::filesystem::temp_directory_path().string() + "/zablistbench-" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        std::mt19937 random(5);
        std::string text = "<?xml version=\"1.0\"?>\n<addressbook version=\"19\">";
        char buffer[512];
        for (int i = 0; i < kContacts; ++i) {
            const unsigned n = unsigned(random() % 100000);
            snprintf(buffer, sizeof buffer, "<contact id='c%05d'><fn>Person %05u Smith</fn>", i, n);
            text += buffer;
            for (int e = 0; e <= i % 3; ++e) {
                snprintf(buffer, sizeof buffer, "<email context='%s'>p%u.%d@mail%d.example.com</email>",
                         e ? "Home" : "Work", n, e, i % 97);
                text += buffer;
            }
            for (int f = 0; f <= i % 3; ++f) {
                snprintf(buffer, sizeof buffer, "<folder%s>%08X</folder>", f == 0 ? " default='true'" : "",
                         unsigned(0x1000 + (random() % kFolders)));
                text += buffer;
            }
            snprintf(buffer, sizeof buffer, "<tel type='mobile' context='Work'>+1 555 %05u</tel></contact>", n);
            text += buffer;
        }
        text += "</addressbook>\n";
        FILE* file = fopen((dir + "/contact.xml").c_str(), "wb");
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
        book.Load(dir, &zones, nullptr);
    }
    ~Book() { std::filesystem::remove_all(dir); }

    std::string dir;
    BenchZones zones;
    ZabMgr book;
};

struct BenchList : GuiStarted {
    BenchList()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(50, 50), wxSize(760, 700));
        list = new ZabContactListCtrl(&data.book, "//*/contact", nullptr, "contact",
                                      {{"", "type"},
                                       {"Name", "=?=%fn%?=%fn%:=%email%?"},
                                       {"Folder", "folder"},
                                       {"Email", "email"},
                                       {"Phone", "tel"}},
                                      frame, wxID_ANY);
        list->SetSize(frame->GetClientSize());
        frame->Show();
        Pump(100);
        list->Resort();
        list->SetFindText("smi");
    }
    ~BenchList()
    {
        // The list goes before the book it subscribed to.
        frame->Destroy();
        Pump(20);
    }
    void Shuffle()
    {
        XPathObj* result = list->GetResult();
        std::mt19937 random(11);
        for (unsigned i = result->GetCount() - 1; i > 0; --i)
            std::swap(result->GetNodeAt(i), result->GetNodeAt(unsigned(random() % (i + 1))));
    }
    Book data;
    wxFrame* frame;
    ZabContactListCtrl* list;
};

// One screen: 30 rows of five columns, the bold search match included. Each
// iteration is one paint pass: the folder names are fetched once for it.
void BM_PaintScreen(benchmark::State& state)
{
    BenchList bench;
    const int height = bench.list->GetListWindow()->GetRowHeight();
    wxBitmap bitmap(760, 30 * height, 24);
    wxMemoryDC dc(bitmap);
    for (auto _ : state) {
        bench.list->PaintRowsTo(dc, 5000, 30);
        state.PauseTiming();
        Pump(0);  // the pass ends when the event loop runs
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PaintScreen)->Unit(benchmark::kMillisecond);

void BM_SortByColumn(benchmark::State& state)
{
    BenchList bench;
    const int column = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        bench.Shuffle();
        state.ResumeTiming();
        bench.list->SortByColumn(column, true);
    }
    state.SetLabel(column == 3 ? "Email" : "Folder");
}
BENCHMARK(BM_SortByColumn)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond);

// A change notice of the book: the list queries its rows again, re-sorts them and
// puts the selection back.
void BM_RequeryOnNotice(benchmark::State& state)
{
    BenchList bench;
    bench.list->SelectRow(4000);
    for (auto _ : state)
        bench.data.book.Publisher<ZabMgr>::Notify(ZabUpdated, nullptr);
    if (bench.list->GetItemCount() != kContacts)
        state.SkipWithError("rows lost");
}
BENCHMARK(BM_RequeryOnNotice)->Unit(benchmark::kMillisecond);

// The folder helper over a contact with three folders: made, filled and gone.
void BM_FolderHelperOpens(benchmark::State& state)
{
    GuiStarted gui;
    Book data;
    xmlNodePtr contact = data.book.FindContactNode("c00002");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    for (auto _ : state) {
        ZoneHelperDialog dialog(contact, data.book, frame);
        dialog.TransferDataToWindow();
        benchmark::DoNotOptimize(dialog.GetFolderList()->GetItemCount());
    }
    frame->Destroy();
    Pump(20);
}
BENCHMARK(BM_FolderHelperOpens)->Unit(benchmark::kMillisecond);

// One keystroke in the folder line: every row's tick and the default box follow.
void BM_FolderHelperKeystroke(benchmark::State& state)
{
    GuiStarted gui;
    Book data;
    xmlNodePtr contact = data.book.FindContactNode("c00002");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    {
        ZoneHelperDialog dialog(contact, data.book, frame);
        dialog.TransferDataToWindow();
        const wxString lines[2] = {"Folder 0001*, Folder 0002, Folder 1999", "Folder 0001*, Folder 0002, Folder 199"};
        int i = 0;
        for (auto _ : state)
            dialog.GetFolderLine()->SetValue(lines[i++ & 1]);
    }
    frame->Destroy();
    Pump(20);
}
BENCHMARK(BM_FolderHelperKeystroke)->Unit(benchmark::kMillisecond);

} // namespace zablistbench
