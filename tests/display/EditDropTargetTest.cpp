// Editor controls behind the program's real drop target and drag data: a selection
// dragged from one control to another moves, and a drag record arriving from outside
// the process removes nothing.
#include "display/edit/BigEdit.h"
#include "display/edit/EditCommands.h"
#include "display/text/TextBuf.h"
#include "options/Colors.h"
#include "settings/Params.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/dnd/DragParams.h"
#include "ui/dnd/DropTarget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <wx/frame.h>
#include <wx/sizer.h>

namespace editdroptargettest {

// A drag of another program: text and a private block that looks like the program's.
class ForeignSession : public FDropTarget::Session {
public:
    explicit ForeignSession(std::string record) : m_record(std::move(record)) {}
    void ReadFormats(OfferedData& data) override
    {
        data.AddFormat(DragParams::Get().text);
        data.AddFormat(DragParams::Get().privateBlock);
    }
    void ReadBytes(OfferedData& data) override
    {
        data.SetBytes(DragParams::Get().text, "outside ");
        data.SetBytes(DragParams::Get().privateBlock, m_record);
    }
    int KeyState() override { return DRAGKEY_LBUTTON; }

private:
    std::string m_record;
};

class EditDropTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        frame = new wxFrame(nullptr, wxID_ANY, "editors", wxDefaultPosition, wxSize(600, 400));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        for (int i = 0; i < 2; ++i) {
            edits[i] = new BigEdit(frame, wxID_ANY, 0, false, false, false, true, true, true, 0, 8, 0,
                                   FontSpec("Monospace", 0, 100), kEditorColourIds, ">", nullptr,
                                   PRM_Message_ScrollLock);
            sizer->Add(edits[i], 1, wxEXPAND);
        }
        buffers[0].Load("alpha beta gamma");
        buffers[1].Load("one two");
        edits[0]->SetBuffer(&buffers[0]);
        edits[1]->SetBuffer(&buffers[1]);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        uitest::PumpUntil([this] { return edits[1]->PaintCount() > 0; });
    }
    void TearDown() override
    {
        SetDragRunner(previousRunner);
        frame->Destroy();
        uitest::Pump(20);
        EndEditDrag();
    }
    FDropTarget& TargetOf(BigEdit* edit)
    {
        auto* target = dynamic_cast<FDropTarget*>(edit->GetDropTarget());
        EXPECT_NE(nullptr, target) << "the control has the program's drop target";
        return *target;
    }
    // A point in the middle of the first row, after that many characters.
    wxPoint At(BigEdit* edit, int column)
    {
        const EditLayout& lay = edit->Model();
        return wxPoint(lay.leftMargin + lay.avgCharWidth * column + 1, lay.lineHeight / 2);
    }

    wxFrame* frame = nullptr;
    BigEdit* edits[2] = {};
    TextBuf buffers[2];
    DragRunner previousRunner;
};

TEST_F(EditDropTargetTest, ASelectionDraggedToAnotherControlMoves)
{
    FDropTarget& target = TargetOf(edits[1]);
    const wxPoint drop = At(edits[1], 4);
    // The toolkit's side of the drag: the pointer enters the other control, rests, and
    // lets go; the target reads the drag of this process from its data object.
    previousRunner = SetDragRunner([&](wxWindow*, wxDataObject&, int allowed) {
        const wxDragResult def = (allowed & DROPEFFECT_MOVE) ? wxDragMove : wxDragCopy;
        if (target.OnEnter(drop.x, drop.y, def) == wxDragNone)
            return int(DROPEFFECT_NONE);
        target.OnDragOver(drop.x, drop.y, def);
        target.OnLeave();  // GTK's leave just before the drop
        if (!target.OnDrop(drop.x, drop.y))
            return int(DROPEFFECT_NONE);
        const wxDragResult result = target.OnData(drop.x, drop.y, def);
        return int(result == wxDragMove ? DROPEFFECT_MOVE : result == wxDragCopy ? DROPEFFECT_COPY : DROPEFFECT_NONE);
    });
    edits[0]->SelectRange(6, 11);  // "beta "
    edits[0]->StartDrag();
    uitest::Pump(20);
    EXPECT_EQ("alpha gamma\r\n", buffers[0].Text());
    EXPECT_EQ("one beta two\r\n", buffers[1].Text());
}

TEST_F(EditDropTargetTest, ARecordFromOutsideTheProcessIsNotTheControlsOwn)
{
    // The control's own drag is not running: a block naming its serial is only bytes.
    const uint32_t serial = BeginEditDrag(edits[1], 0, 4);
    EndEditDrag();
    FDropTarget& target = TargetOf(edits[1]);
    target.SetSession(std::make_unique<ForeignSession>(EditDragBytes(serial)));
    const wxPoint drop = At(edits[1], 4);
    ASSERT_NE(wxDragNone, target.OnEnter(drop.x, drop.y, wxDragMove));
    ASSERT_TRUE(target.OnDrop(drop.x, drop.y));
    EXPECT_EQ(wxDragMove, target.OnData(drop.x, drop.y, wxDragMove)) << "the other side removes its own text";
    EXPECT_EQ("one outside two\r\n", buffers[1].Text());
}

} // namespace editdroptargettest
