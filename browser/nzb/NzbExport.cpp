/*
 * Writes chosen rows of a message list into an NZB file, either a new one or one that also carries
 * over an existing file's entries. ExportNzb drives it: it proposes a name from the first row's
 * subject, runs the save dialog, whose Validate asks about appending when the file exists, and
 * checks that the old file can be copied whole. Old entries and new rows then pass through
 * NzbWriter into one stream over a temporary file. FileOutBuf keeps the first write error, so the
 * stream has to be flushed before that error decides between commit and abandon.
 */
#include "browser/nzb/NzbExport.h"

#include "articles/ArticleList.h"
#include "articles/ArticleRow.h"
#include "articles/nzb/NzbFile.h"
#include "base/BitSet.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/Path.h"
#include "base/StringUtil.h"
#include "base/SubjectShrinker.h"
#include "base/XError.h"
#include "content/MsgHeader.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "platform/SystemError.h"
#include "settings/Params.h"
#include "ui/ProgressDlg.h"
#include "ui/WxText.h"
#include "ui/controls/Panel.h"
#include "ui/dnd/DataObject.h"
#include "ui/lists/ListSet.h"
#include "ui/resources/XmlHandlers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/msgdlg.h>

namespace nzbexport {

constexpr uint32_t kTitle = 13739;
constexpr uint32_t kFileTypes = 13686;
constexpr uint32_t kMsgWriteFailed = 11119;
constexpr uint32_t kMsgNotAppendable = 13692;
constexpr uint32_t kMsgNotWellFormed = 13694;
constexpr uint32_t kMsgWouldLose = 13702;
constexpr int kAppendHelp = 20959;
constexpr int kProgressHelp = 20240;
constexpr uint32_t kProgressTitle = 13691;
// Both limits are exclusive: the progress window opens from 11 rows on, or when the old file of an
// append has more than 65536 bytes.
constexpr uint64_t kShowProgressBytes = 65536;
constexpr uint32_t kShowProgressRows = 10;
constexpr size_t kMaxNameBytes = 200;

// An output stream buffer over a file handle that keeps the first error.
class FileOutBuf : public std::streambuf {
public:
    // The whole vector is the put area, so characters collect in memory until 65536 wait or the
    // stream is flushed. The handle is borrowed and not closed here.
    explicit FileOutBuf(platform::FileHandle file) : m_file(file), m_buffer(65536)
    {
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }
    // Destruction writes nothing out: what is still in the buffer is lost unless the stream was
    // flushed before.
    ~FileOutBuf() override = default;
    int Error() const { return m_error; }

protected:
    int_type overflow(int_type c) override
    {
        // Reached with the put area full; it has to be emptied before the character that did not
        // fit can be stored. An eof argument asks for the flush alone.
        if (!FlushBuffer())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return FlushBuffer() ? 0 : -1; }

private:
    bool FlushBuffer()
    {
        // After a failed write nothing more goes to the file; a later write could leave a gap in
        // it and would replace the first cause in m_error.
        if (m_error)
            return false;
        const size_t n = size_t(pptr() - pbase());
        if (n && !platform::WriteAllNext(m_file, std::string_view(pbase(), n))) {
            // Zero means no error in this class, so a failure that left errno unset still needs a
            // code of its own.
            m_error = errno ? errno : EIO;
            return false;
        }
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        return true;
    }

    platform::FileHandle m_file;
    std::vector<char> m_buffer;
    int m_error = 0;
};

// The old file's elements, copied through a writer.
class AppendSink : public NzbCopySink {
public:
    AppendSink(NzbWriter& writer, NzbProgress& progress) : NzbCopySink(writer), m_progress(progress) {}
    bool Stop() override { return m_progress.IsCancelled() || NzbCopySink::Stop(); }

private:
    NzbProgress& m_progress;
};

std::string ErrorText(int error) { return error ? std::string(strerror(error)) : GetLastErrorText(); }

void ReportFailure(const std::string& path, int error)
{
    const std::string text = ErrorText(error);
    MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kMsgWriteFailed, path.c_str(), text.c_str());
}

void PutOnClipboard(const std::string& path)
{
    if (!wxTheClipboard->Open())
        return;
    auto* data = new DropFilesDataObject(path);
    if (!wxTheClipboard->SetData(data)) {
        wxTheClipboard->Close();
        delete data;
        return;
    }
    // The clipboard keeps the list after the program has ended.
    wxTheClipboard->Flush();
    wxTheClipboard->Close();
}

} // namespace nzbexport

// ---- dialogs ----------------------------------------------------------------------------

ExportNzbAppendQueryDlg::ExportNzbAppendQueryDlg(wxWindow* parent, const std::string& path)
    : FDialog(parent, "DLG_EXPORTNZBAPPENDQUERY", nzbexport::kAppendHelp)
{
    // The layout's text is a format of the file's name only.
    const std::string format = GetControlText(ID_TEXT);
    const std::string name = Path(path).GetFullName();
    SetControlText(ID_TEXT, FormatLayoutText(format, "The file %s exists.", name));
}

// Selects by item id rather than by position, so the order of the choices in the layout does not
// matter.
bool ExportNzbAppendQueryDlg::TransferDataToWindow()
{
    if (FRadioBox* choice = FRadioBox::Find(this, ID_CHOICE)) {
        const int wanted = GetParamBool(PRM_NZB_ExportAppend) ? ID_APPEND : ID_REPLACE;
        for (unsigned i = 0; i < choice->GetCount(); ++i)
            if (choice->GetItemId(i) == wanted)
                choice->SetSelection(int(i));
    }
    return true;
}

bool ExportNzbAppendQueryDlg::TransferDataFromWindow()
{
    // A layout without the choice, or with a different item selected, counts as replace, and that
    // answer is stored as well.
    FRadioBox* choice = FRadioBox::Find(this, ID_CHOICE);
    m_append = choice && choice->GetSelectedItemId() == ID_APPEND;
    SetParamBool(PRM_NZB_ExportAppend, m_append);
    return true;
}

ExportNzbDlg::ExportNzbDlg(wxWindow* parent, const std::string& proposedName)
    : FFileSaveDialog(parent, "DLG_EXPORTNZBFILEWIN95", nzbexport::kTitle, wxFD_OVERWRITE_PROMPT,
                      nzbexport::kFileTypes, PRM_Directories_ExportNZB, true, proposedName, 0)
{
}

// The check box is preset before the base class runs the dialog and read back after an OK, so a
// cancel leaves the stored setting alone. Without the check box m_clipboard keeps its value, false
// at first.
int ExportNzbDlg::ShowModal()
{
    FPanel* panel = GetExtraPanel();
    if (panel)
        panel->SetCheck(ID_CLIPBOARD, GetParamBool(PRM_NZB_ExportCopyToClipboard));
    m_append = false;
    const int result = FFileSaveDialog::ShowModal();
    if (result == wxID_OK && panel && panel->HasControl(ID_CLIPBOARD)) {
        m_clipboard = panel->GetCheck(ID_CLIPBOARD);
        SetParamBool(PRM_NZB_ExportCopyToClipboard, m_clipboard);
    }
    return result;
}

// A path where no file exists passes at once; an existing file brings up the append question, and
// leaving that without OK refuses the path. m_append is cleared first because an earlier path may
// have set it.
bool ExportNzbDlg::Validate()
{
    m_append = false;
    if (Path::Exists(m_chosenPath.c_str()) != 1)
        return true;
    ExportNzbAppendQueryDlg query(this, m_chosenPath);
    if (query.RunModal() != ID_RESULT_OK)
        return false;
    m_append = query.Append();
    return true;
}

// ---- the export --------------------------------------------------------------------------

std::string ProposedNzbFileName(const std::string& subject)
{
    // The whole subject is the fallback: it stays when the parser finds no file name, or when
    // trimming leaves nothing of that name.
    std::string name = subject;
    SubjectShrinker shrinker;
    if (shrinker.Parse(subject.data(), subject.size()) && shrinker.FileNameIndex() >= 0) {
        // A binary post's subject: its file name and extension are what names it.
        const auto& segments = shrinker.Segments();
        std::string file;
        // Joins the file name segment and the Extension segments directly behind it; the first
        // segment of another type ends the name. Segments trip, .part1 and .rar followed by such a
        // segment give trip.part1.rar, proposed as trip.part1.rar.nzb.
        for (size_t i = size_t(shrinker.FileNameIndex()); i < segments.size(); ++i) {
            if (i > size_t(shrinker.FileNameIndex()) && segments[i].type != SubjectShrinker::Extension)
                break;
            file.append(segments[i].text, segments[i].length);
        }
        // Without the quotes a poster puts around it.
        file = Trim(file);
        while (!file.empty() && (file.front() == '"' || file.front() == '\''))
            file.erase(0, 1);
        while (!file.empty() && (file.back() == '"' || file.back() == '\''))
            file.pop_back();
        if (!Trim(file).empty())
            name = Trim(file);
    }
    name = SanitizeFileName(name, VOLUME_VFAT);
    // A name the file system takes whole, cut on a character's boundary.
    if (name.size() > nzbexport::kMaxNameBytes) {
        // Steps back over UTF-8 continuation bytes. With a three-byte character in bytes 199 to
        // 201, name[200] is a continuation byte and name[199] is not, so the name keeps 199 bytes.
        size_t end = nzbexport::kMaxNameBytes;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            --end;
        name.resize(end);
    }
    return name + ".nzb";
}

void ExportNzb(ArticleList& list, const BitSet& rows, wxWindow* owner)
{
    using namespace nzbexport;
    (void)owner;
    // 1.
    ListSet set(list.GetDocKey(), rows);
    const uint32_t count = uint32_t(set.GetCount());
    if (count == 0)
        return;
    std::string subject;
    {
        BitSetIterator it(rows);
        const int first = it.Next();
        if (first != BitSetIterator::End) {
            ArticleRow row = list.GetRow(first, true);
            subject = row.header->GetSubject();
        }
    }
    // 2.
    ExportNzbDlg save(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, ProposedNzbFileName(subject));
    if (save.ShowModal() != wxID_OK)
        return;
    const std::string target = save.GetChosenPath();
    // The file is looked for again: one that has vanished since the dialog asked is written as new
    // instead of being read.
    const bool append = save.Append() && Path::Exists(target.c_str()) == 1;

    // 3.
    ProgressDlg dialog(nullptr, "DLG_IMPORTINGMESSAGES", kProgressHelp, kProgressTitle, true, std::string());
    NzbProgress progress(&dialog);
    if (count > kShowProgressRows)
        progress.Show();

    // 4. The old file, when appending.
    NzbDocument old;
    uint64_t oldSize = 0;
    if (append) {
        progress.SetLines(progress.LayoutString(7795), target);
        if (GetFileSize64(target.c_str()) > kShowProgressBytes)
            progress.Show();
        progress.SetRange(2 * GetFileSize64(target.c_str()));
        // The checks build on one another: a parse problem is reported first, then the document is
        // tested for being NZB, and then it is searched for elements the copy would drop. The
        // target has not been touched yet, so a return here leaves it whole.
        NzbParseProblem problem;
        if (LoadNzbDocument(target, false, old, &progress, oldSize, &problem) != kNzbLoadRead ||
            progress.IsCancelled())
            return;
        // Whatever of the old file the rewrite could not carry over would be lost:
        // the append is refused, saying why, and the file stays as it is.
        if (problem.found) {
            MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kMsgNotWellFormed, target.c_str(),
                          problem.text.c_str(), problem.line, problem.column);
            return;
        }
        if (!old || !IsNzbDocument(old.get())) {
            MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kMsgNotAppendable, target.c_str());
            return;
        }
        NzbSkips skips;
        FindNzbSkips(old.get(), skips);
        if (skips.any) {
            const std::string what = NzbSkipText(skips.firstKind);
            MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kMsgWouldLose, target.c_str(), what.c_str(),
                          int(std::min<long>(skips.firstLine, INT_MAX)));
            return;
        }
    }

    // 5. Written under a temporary name of its own beside the target and put in its
    // place only when complete: a file of the user's is never written over on the way.
    platform::FileReplacement output(target, platform::kReplaceKeepMode | platform::kReplaceFollowLink);
    // Without a temporary name the failure is reported for the target, otherwise for the temporary
    // file.
    if (uint32_t openError = output.Open()) {
        ReportFailure(output.TempPath().empty() ? target : output.TempPath(), int(openError));
        return;
    }
    int error = 0;
    bool cancelled = false;
    {
        FileOutBuf buffer(output.Handle());
        std::ostream out(&buffer);
        NzbWriter::WriteHead(out);
        // 6.
        if (old) {
            // The old size is spread evenly over the root's children: 1000 bytes and 4 children
            // give 250 apiece. An empty root gets 0, which avoids a division by zero.
            const uint32_t children = CountNzbRootChildren(old.get());
            NzbWriter writer(out, 0, &progress, children ? oldSize / children : 0);
            AppendSink sink(writer, progress);
            WalkNzbDocument(old.get(), sink);
        }
        // 7.
        cancelled = progress.IsCancelled();
        // A failed stream, or a cancel during the copy, skips the new rows and the tail; such
        // output does not reach the target.
        if (out && !cancelled) {
            progress.SetPosition(0);
            progress.SetRange(count);
            NzbWriter writer(out, count, &progress, 1);
            for (int row = set.PopNext(); row != ListSet::End && out; row = set.PopNext()) {
                if (progress.IsCancelled()) {
                    cancelled = true;
                    break;
                }
                list.WriteNzbEntry(row, writer);
            }
            NzbWriter::WriteTail(out);
        }
        // Pushes out the last, partly filled buffer, so that an error in it is known before the
        // commit.
        out.flush();
        error = buffer.Error();
        // The stream can fail without the buffer having recorded a write error; that has to stop
        // the commit too.
        if (!out && !error)
            error = EIO;
    }
    // 8. A cancelled export leaves the old file as it was.
    if (cancelled && !error) {
        // A cancel that comes together with a write error does not end here but is reported as the
        // error further down.
        output.Abandon();
        return;
    }
    if (!error) {
        if (uint32_t commitError = output.Commit()) {
            ReportFailure(target, int(commitError));
            return;
        }
    }
    // 9.
    if (error) {
        const std::string temp = output.TempPath();
        output.Abandon();
        ReportFailure(temp, error);
        return;
    }
    // Reached after a successful commit alone, so the path put on the clipboard is that of a
    // finished file.
    if (save.CopyToClipboard())
        PutOnClipboard(target);
}
