/*
 * Saves the messages of the chosen rows into one file, replaced or appended to. SaveArticleDlg and
 * the save talk through the parameters: the dialog stores its settings there when it is accepted,
 * and SaveMessagesToFile reads them back after it closes. Each stored message is put together in
 * memory, headed by an mbox line or the user's separator where the format asks for one, and handed
 * to OutputFile in one piece. OutputFile has to be opened first and ends with Commit or Discard.
 */
#include "articles/ui/SaveMessages.h"

#include "articles/ArticleList.h"
#include "base/AbsDate.h"
#include "base/Address.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "content/HeaderFieldChoice.h"
#include "content/Message.h"
#include "content/MimeMapRef.h"
#include "content/MsgFields.h"
#include "platform/FileApi.h"
#include "platform/FileReplace.h"
#include "platform/SystemError.h"
#include "settings/Params.h"
#include "ui/ProgressDlg.h"
#include "ui/controls/Panel.h"
#include "ui/lists/ListSet.h"
#include "ui/resources/XmlHandlers.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>

#include <wx/app.h>
#include <wx/msgdlg.h>

namespace savemessages {

constexpr uint32_t kTitle = 10363;
constexpr uint32_t kProgressText = 10472;
constexpr uint32_t kFilters = 10581;
constexpr uint32_t kCannotCreate = 11117;
constexpr uint32_t kCannotWrite = 11118;
constexpr uint32_t kNothingSaved = 11168;
constexpr uint32_t kSomeSkipped = 11169;
constexpr size_t kFieldLimit = 200;

const EnumItem kFormatItems[] = {{0, 7669}, {1, 7670}, {2, 7671}};
// The first number of each pair is the value kept in the parameters and compared with the
// FIELDMODE constants, so changing it would change the meaning of settings already stored.
const EnumItem kFieldModeItems[] = {{0, 7664}, {1, 7665}, {2, 7666}};

EnumRadioBoxXmlRegistrar<SaveArticleParams::FORMAT> g_formatBox("EnumRadioBoxSaveArticleFormat",
                                                                 MakeEnumTable(kFormatItems));
// The header-field choice of saving (and of printing's page set-up).
enum FIELDMODE { kNoFields = 0, kListedFields = 1, kAllFields = 2 };
EnumRadioBoxXmlRegistrar<FIELDMODE> g_fieldModeBox("EnumRadioBoxSaveArticleFieldMode",
                                                   MakeEnumTable(kFieldModeItems));

wxWindow* MainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// The output file. Replacing writes a new file beside the target, which takes the
// target's place only when a message was written: a failed, cancelled or empty save
// leaves an existing file as it was. Appending writes at the end of the file itself.
class OutputFile {
public:
    // Covers the paths that leave without Commit: the handle is closed and a replacement is
    // dropped.
    ~OutputFile() { Discard(); }

    // 0 or the errno of the failing call.
    uint32_t Open(const std::string& path, bool append)
    {
        m_path = path;
        m_append = append;
        uint32_t error = 0;
        if (append) {
            m_file = platform::OpenFileAlways(path, &error);
            // Zero means success to the callers, so a failed call that left no code is reported as
            // EIO.
            if (m_file == platform::kInvalidFile)
                return error ? error : uint32_t(EIO);
            uint64_t size = 0;
            if (!platform::GetFileSize(m_file, &size, &error)) {
                Discard();
                return error ? error : uint32_t(EIO);
            }
            // Writing goes by explicit offset, so appending only means starting at the end: with
            // 1200 bytes in the file, a 300-byte message goes to 1200 and leaves m_offset at 1500.
            // A replacement starts at 0.
            m_offset = size;
            return 0;
        }
        // Written beside the target and put in its place when whole: an unwritable
        // folder is reported before anything is written.
        m_replacement = std::make_unique<platform::FileReplacement>(
            path, platform::kReplaceKeepMode | platform::kReplaceFollowLink);
        if ((error = m_replacement->Open()) != 0) {
            m_replacement.reset();
            return error;
        }
        // The handle stays the property of m_replacement. Commit and Discard therefore forget it
        // once the replacement is gone and do not close it a second time.
        m_file = m_replacement->Handle();
        return 0;
    }

    // 0 or the errno of the failing call.
    uint32_t Write(std::string_view data)
    {
        size_t done = 0;
        uint32_t error = 0;
        if (!platform::WriteFileAt(m_file, m_offset, data.data(), data.size(), &done, &error))
            return error ? error : uint32_t(EIO);
        m_offset += done;
        return 0;
    }

    // Puts the written file in place: 0 or the errno of the failing call.
    uint32_t Commit()
    {
        uint32_t error = 0;
        if (m_replacement) {
            error = m_replacement->Commit();
            // Whether the commit succeeded or failed, the replacement is finished with; the
            // destructor then finds nothing left to do.
            m_replacement.reset();
            m_file = platform::kInvalidFile;
            return error;
        }
        // Flushed before closing, so that a write error held back by the system can still be
        // reported to the user.
        if (!platform::FlushFile(m_file, &error)) {
            Discard();
            return error ? error : uint32_t(EIO);
        }
        platform::CloseFile(m_file);
        m_file = platform::kInvalidFile;
        return 0;
    }

    // Closes without putting a replacement in place.
    void Discard()
    {
        // May be called repeatedly: once m_file is kInvalidFile and the replacement is gone,
        // nothing happens. Data already appended stays in the file, as it was written straight
        // into it.
        if (m_replacement) {
            m_replacement.reset();
            m_file = platform::kInvalidFile;
        }
        if (m_file != platform::kInvalidFile)
            platform::CloseFile(m_file);
        m_file = platform::kInvalidFile;
    }

private:
    std::string m_path;
    std::unique_ptr<platform::FileReplacement> m_replacement;
    bool m_append = false;
    platform::FileHandle m_file = platform::kInvalidFile;
    uint64_t m_offset = 0;
};

void ReportFileError(uint32_t textId, const std::string& path, uint32_t error)
{
    MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, textId, path.c_str(), FormatSystemError(error).c_str());
}

} // namespace savemessages

// ---- SaveArticleDlg ------------------------------------------------------------------

SaveArticleDlg::SaveArticleDlg(wxWindow* parent)
    : FFileSaveDialog(parent, "DLG_SAVEFILEASWIN95", savemessages::kTitle, wxFD_OVERWRITE_PROMPT,
                      savemessages::kFilters, PRM_Directories_Files, false, std::string(), 0)
{
    if (FPanel* panel = GetExtraPanel()) {
        m_format = FRadioBox::Find(panel, ID_FORMAT);
        m_fieldMode = FRadioBox::Find(panel, ID_FIELDMODE);
        panel->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { OnFormatChanged(); }, ID_FORMAT);
        panel->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { OnFieldModeChanged(); }, ID_FIELDMODE);
        panel->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); }, ID_RAW);
    }
}

bool SaveArticleDlg::TransferDataToWindow()
{
    FPanel* panel = GetExtraPanel();
    if (!panel)
        return true;
    if (m_format)
        m_format->SelectValue(GetParamInt(PRM_Article_SaveArticleFormat));
    panel->SetEditText(ID_SEPARATOR, GetParamString(PRM_Article_SaveArticleSeparator), int(savemessages::kFieldLimit));
    if (m_fieldMode)
        m_fieldMode->SelectValue(GetParamInt(PRM_Article_SaveArticleFields));
    panel->SetEditText(ID_FIELDLIST, GetParamString(PRM_Article_SaveArticleFieldList), int(savemessages::kFieldLimit));
    panel->SetCheck(ID_APPEND, GetParamBool(PRM_Article_SaveArticleAppend));
    panel->SetCheck(ID_RAW, GetParamBool(PRM_Article_SaveArticleRaw));
    UpdateControls();
    return true;
}

bool SaveArticleDlg::TransferDataFromWindow()
{
    FPanel* panel = GetExtraPanel();
    if (!panel)
        return true;
    if (m_fieldMode)
        SetParamInt(PRM_Article_SaveArticleFields, m_fieldMode->GetSelectedValue());
    SetParamString(PRM_Article_SaveArticleFieldList, panel->GetControlText(ID_FIELDLIST));
    if (m_format)
        SetParamInt(PRM_Article_SaveArticleFormat, m_format->GetSelectedValue());
    SetParamString(PRM_Article_SaveArticleSeparator, panel->GetControlText(ID_SEPARATOR));
    SetParamBool(PRM_Article_SaveArticleAppend, panel->GetCheck(ID_APPEND));
    SetParamBool(PRM_Article_SaveArticleRaw, panel->GetCheck(ID_RAW));
    return true;
}

bool SaveArticleDlg::Validate()
{
    FPanel* panel = GetExtraPanel();
    // An appended file keeps its contents, so the base class's check, made for a dialog with
    // wxFD_OVERWRITE_PROMPT, is passed over.
    if (panel && panel->GetCheck(ID_APPEND))
        return true;
    return FFileSaveDialog::Validate();
}

void SaveArticleDlg::UpdateControls()
{
    FPanel* panel = GetExtraPanel();
    if (!panel)
        return;
    panel->EnableControl(ID_SEPARATOR, m_format && m_format->GetSelectedValue() == SaveArticleParams::kSeparator);
    panel->EnableControl(ID_FIELDLIST, m_fieldMode && m_fieldMode->GetSelectedValue() == savemessages::kListedFields);
}

void SaveArticleDlg::OnFormatChanged()
{
    // An mbox file holds the messages as they came: raw, every field.
    if (m_format && m_format->GetSelectedValue() == SaveArticleParams::kMbox) {
        GetExtraPanel()->SetCheck(ID_RAW, true);
        if (m_fieldMode)
            m_fieldMode->SelectValue(savemessages::kAllFields);
    }
    UpdateControls();
}

void SaveArticleDlg::OnFieldModeChanged()
{
    // While raw is ticked the field choice cannot be narrowed: picking kListedFields jumps
    // straight back to kAllFields, and the format goes to kMbox. The raw box has to be cleared
    // first.
    if (GetExtraPanel()->GetCheck(ID_RAW)) {
        if (m_format)
            m_format->SelectValue(SaveArticleParams::kMbox);
        if (m_fieldMode)
            m_fieldMode->SelectValue(savemessages::kAllFields);
    }
    UpdateControls();
}

// ---- the save ----------------------------------------------------------------------

std::string UnescapeSaveSeparator(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'f')
            out += '\f';
        else if (next == 'n')
            out += "\r\n";
        else if (next == 't')
            out += '\t';
        else
            out += next;
    }
    return out;
}

std::string FormatMboxFromLine(const std::string& localPart, const std::string& domain, const AbsDate& date)
{
    return "From " + localPart + "@" + domain + " " + date.FormatCTime() + "\r\n";
}

void SaveMessagesToFile(ArticleList& list, const BitSet& rows, wxWindow* owner)
{
    using namespace savemessages;
    (void)owner;
    ListSet set(list.GetDocKey(), rows);
    std::string path;
    {
        // The inner block destroys the dialog before the progress window appears; only the path is
        // carried out of it.
        SaveArticleDlg dialog(MainWindow());
        if (dialog.ShowModal() != wxID_OK)
            return;
        path = dialog.GetChosenPath();
    }
    const bool append = GetParamBool(PRM_Article_SaveArticleAppend);
    OutputFile file;
    if (uint32_t error = file.Open(path, append)) {
        ReportFileError(kCannotCreate, path, error);
        return;
    }
    const int format = GetParamInt(PRM_Article_SaveArticleFormat);
    const std::string separator = UnescapeSaveSeparator(GetParamString(PRM_Article_SaveArticleSeparator));
    const int fieldMode = GetParamInt(PRM_Article_SaveArticleFields);
    const bool raw = GetParamBool(PRM_Article_SaveArticleRaw);
    HeaderFieldChoice fieldList;
    // In the other modes the list stays empty; WriteTo is given the mode along with it.
    if (fieldMode == kListedFields)
        fieldList.Parse(GetParamString(PRM_Article_SaveArticleFieldList));

    ProgressDlg progress(MainWindow(), "DLG_COPYMOVEARTICLES", 0, 0, false, std::string());
    progress.Show();
    const uint32_t total = uint32_t(set.GetCount());
    uint32_t written = 0;
    // Counts the rows looked at, whereas written counts the messages saved: if the second of 5
    // rows has no stored message, the third still shows as number 3, and written ends at 4.
    uint32_t number = 1;
    bool failed = false;
    for (;;) {
        const int row = set.PopNext();
        if (row == ListSet::End || progress.IsCancelled())
            break;
        const ArticleRow values = list.GetRow(row, false);
        std::unique_ptr<Message> message = list.GetMessage(row);
        if (message && message->IsStored()) {
            ++written;
            const uint32_t locale = message->GetLocaleId();
            MsgFields& fields = message->GetFields();
            const std::string subject = fields.Get(MsgField::Subject);
            std::ostringstream out;
            if (format == SaveArticleParams::kMbox) {
                CopyAddressHandler author;
                std::string local = "???", domain = "???";
                const std::string from = fields.Get(MsgField::From);
                if (!from.empty() && ADRSParser().Parse(from.c_str(), &author) && !author.GetLocalPart().empty()) {
                    local = author.GetLocalPart();
                    domain = author.GetDomain().empty() ? std::string("???") : author.GetDomain();
                }
                // A row without a date, or one past the range of the format, is
                // dated at the start of 1970.
                const bool noDate = values.date <= 0 || values.date == INT32_MAX;
                const AbsDate date = noDate ? AbsDate(1970, 1, 1, 0, 0, 0, AbsDate::LocalBias)
                                            : AbsDate(time_t(values.date), AbsDate::LocalBias);
                out << FormatMboxFromLine(local, domain, date);
            } else if (format == SaveArticleParams::kSeparator) {
                // Goes before each message, the first included, with its escapes already resolved.
                out << separator;
            }
            progress.SetControlTextFitted(ProgressDlg::ID_TEXT,
                                          FormatMsg(kProgressText, number, total, DecodeHeaderWords(subject).c_str()), 2);
            message->WriteTo(raw, format == SaveArticleParams::kMbox, fieldMode, &fieldList, out, locale);
            // A further line break after each message lets the next mbox line or separator start
            // on a line of its own, even if the message text does not end with one.
            out << "\r\n";
            if (uint32_t error = file.Write(out.str())) {
                written = total;
                failed = true;
                progress.Hide();
                // Discarded before the message box opens, so the file is not held open while the
                // user reads it. The break then leads to the return on failed, past the Commit.
                file.Discard();
                ReportFileError(kCannotWrite, path, error);
                break;
            }
        }
        ++number;
    }
    progress.Hide();
    if (failed)
        return;
    // Commit is not reached when no message was written, so a replacement is dropped and an
    // existing target keeps its contents.
    if (written == 0) {
        file.Discard();
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, kNothingSaved);
        return;
    }
    // A replacement takes the target's place only now, so this can fail although each write
    // succeeded.
    if (uint32_t error = file.Commit()) {
        ReportFileError(kCannotWrite, path, error);
        return;
    }
    // Rows without a stored message are passed over silently in the loop and mentioned once here:
    // with 2 such rows among 5, written is 3 and the notice appears.
    if (written != total)
        MessageBoxMsg(nullptr, wxOK | wxICON_INFORMATION, 0, kSomeSkipped);
}
