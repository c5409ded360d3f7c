// The address book's contact list and folder helper over 10,000 contacts and 2,000
// mail folders: one screen of 30 rows × 5 columns painted with a search match, sorts
// by the "Email" and "Folder" columns, the re-query a change notice starts, the
// folder helper opening and one keystroke in its folder line; the reload of the book
// after another program rewrote it, with both lists over it queried again (target
// 300 ms). Run under Xvfb.
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/FolderHelper.h"
#include "addressbook/windows/ZabContactListCtrl.h"
#include "bench/ui/BenchGui.h"
#include "settings/XmlDoc.h"
#include "ui/Resources.h"
#include "ui/lists/ListBrowser.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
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

// The built archive of the everyday tree: the layouts and the list's pictures.
struct Archive : GuiStarted {
    Archive()
    {
        static bool opened = [] {
            Resources::InitFrom({std::string(PELBO_SOURCE_DIR) + "/build"}, "");
            Resources::Install();
            return true;
        }();
        (void)opened;
    }
};

// The book: each contact a name, one to three addresses with contexts, one to three
// folders (one the default) and a phone; written once into a private directory.
struct Book {
    Book()
    {
        dir = std::filesystem::temp_directory_path().string() + "/zablistbench-" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        std::mt19937 random(5);
        // The book's metadata comes first, as the program writes it.
        std::string text = "<?xml version=\"1.0\"?>\n<addressbook version=\"19\"><metadata>"
                           "<property name='tel' type='mobile' displayname='Mobile'/><layout/></metadata>";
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

struct BenchList : Archive {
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

// The texts of that screen alone: what the painting asks of the book.
void BM_ScreenTexts(benchmark::State& state)
{
    BenchList bench;
    for (auto _ : state) {
        for (int row = 0; row < 30; ++row)
            for (int column = 0; column < 5; ++column)
                benchmark::DoNotOptimize(bench.list->OnGetItemText(5000 + row, column));
        state.PauseTiming();
        Pump(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScreenTexts)->Unit(benchmark::kMillisecond);

// The floor: the same pieces of text (the match in bold), already made, each drawn
// clipped to its cell on the row's background, and each row's picture, as bare
// toolkit calls.
void BM_PaintScreenFloor(benchmark::State& state)
{
    BenchList bench;
    const int height = bench.list->GetListWindow()->GetRowHeight();
    const int columns = bench.list->GetColumnCount();
    struct Piece {
        wxString text;
        bool bold;
        bool last;  // of its cell
    };
    // Per row, per column, its pieces.
    std::vector<std::vector<std::vector<Piece>>> rows(30, std::vector<std::vector<Piece>>(size_t(columns)));
    for (int row = 0; row < 30; ++row)
        for (int column = 0; column < columns; ++column) {
            const SearchTextSplit split =
                SplitAtSearchText(bench.list->OnGetItemText(5000 + row, column).ToStdString(), "smi");
            std::vector<Piece>& cell = rows[size_t(row)][size_t(column)];
            for (const auto& [text, bold] : {std::pair<std::string, bool>(split.before, false),
                                             std::pair<std::string, bool>(split.match, true),
                                             std::pair<std::string, bool>(split.after, false)})
                if (!text.empty())
                    cell.push_back({wxString::FromUTF8(text), bold, false});
            if (!cell.empty())
                cell.back().last = true;
        }
    const std::vector<int> starts = bench.list->GetColumnStarts();
    const wxFont regular = bench.list->GetFont(), bold = regular.Bold();
    wxBitmap bitmap(760, 30 * height, 24);
    wxMemoryDC dc(bitmap);
    for (auto _ : state) {
        for (int row = 0; row < 30; ++row) {
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(0, row * height, 760, height);
            bench.list->GetSmallImages()->Draw(2, dc, 2, row * height + 1, wxIMAGELIST_DRAW_TRANSPARENT);
            for (int column = 0; column < columns; ++column) {
                const int left = starts[size_t(column)];
                wxDCClipper clip(dc, wxRect(left, row * height, starts[size_t(column) + 1] - left, height));
                int x = left + 2;
                for (const Piece& piece : rows[size_t(row)][size_t(column)]) {
                    dc.SetFont(piece.bold ? bold : regular);
                    dc.DrawText(piece.text, x, row * height + 2);
                    if (!piece.last)
                        x += dc.GetTextExtent(piece.text).x;
                }
            }
        }
    }
}
BENCHMARK(BM_PaintScreenFloor)->Unit(benchmark::kMillisecond);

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
    Archive archive;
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
    Archive archive;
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

// Another program rewrote "contact.xml": the book reads it again under its lock, as
// the window's reload does, and its replace notice queries the browser's list (with
// the selection carried over) and a persona list again before the old tree is freed.
void BM_ReloadAndRequery(benchmark::State& state)
{
    BenchList bench;
    // The frame owns it.
    new ZabContactListCtrl(&bench.data.book, "//*/contact[@persona='true']", nullptr, "contact",
                           {{"", "type"}, {"Name", "=?=%fn%?=%fn%:=%email%?"}, {"Email", "email"}}, bench.frame,
                           wxID_ANY);
    bench.list->SelectRow(4000);
    const std::filesystem::path path = bench.data.dir + "/contact.xml";
    auto stamp = std::filesystem::last_write_time(path);
    for (auto _ : state) {
        state.PauseTiming();
        stamp += std::chrono::seconds(2);
        std::filesystem::last_write_time(path, stamp);
        state.ResumeTiming();
        ZabMgr::Lock lock(bench.data.book);
        if (!bench.data.book.ReloadIfChanged())
            state.SkipWithError("not reloaded");
    }
    xmlNodePtr first = bench.list->GetRowNode(0);
    if (bench.list->GetItemCount() != kContacts)
        state.SkipWithError("rows lost");
    else if (!first || first->doc != bench.data.book.GetDocument()->GetNode()->doc)
        state.SkipWithError("the list shows the old tree");
    state.counters["selected"] = bench.list->GetSelectedCount();
}
BENCHMARK(BM_ReloadAndRequery)->Unit(benchmark::kMillisecond);

// The floor: libxml2 parsing the same file and selecting its contacts, nothing else.
void BM_ReloadFloorParseAndQuery(benchmark::State& state)
{
    Book data;
    const std::string path = data.dir + "/contact.xml";
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
        xmlXPathContextPtr context = xmlXPathNewContext(doc);
        xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST "//*/contact", context);
        benchmark::DoNotOptimize(found->nodesetval->nodeNr);
        xmlXPathFreeObject(found);
        xmlXPathFreeContext(context);
        xmlFreeDoc(doc);
    }
}
BENCHMARK(BM_ReloadFloorParseAndQuery)->Unit(benchmark::kMillisecond);

} // namespace zablistbench
