// Effective values of a folder property record that need the services around it:
// locales, the attachment directory, the attachment types to save, new folders.
#include "store/GroupProps.h"

#include "base/Path.h"
#include "base/Regexp.h"
#include "base/StringUtil.h"
#include "settings/ProgramPaths.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "store/OutgoingFormat.h"
#include "store/PropsServices.h"

#include <algorithm>

namespace groupvalues {

// Positions in the kGroups table, which must be kept in step with its order.
constexpr int kAttachGroup = 6;
constexpr int kLocaleGroup = 8;
constexpr int kSaveGroup = 10;
constexpr int kIconGroup = 21;

enum AttachDirMode { ATTACH_BELOW_DOCUMENTS = 0, ATTACH_BELOW_DATA = 1, ATTACH_ABSOLUTE = 2 };
enum AutoSaveMode { AUTOSAVE_NONE = 0, AUTOSAVE_ALL = 1, AUTOSAVE_TYPES = 2 };

// A nonzero id from the caller wins; 0 means the folder's effective locale, whether own or
// inherited.
uint32_t EffectiveLocaleId(const GroupPropsBase& props, uint32_t id)
{
    if (id)
        return id;
    GroupPropsBase scratch;
    return props.EffectiveGroup(props.GetGroupFlag(kLocaleGroup), scratch).Get32(GP_LOCALE);
}

} // namespace groupvalues

// Reads the locale number stored in this record without looking at the group flag, so for an
// inherited locale it is current only after the record has been resolved. ResolveLocale follows
// the flag instead.
const MsgLocale* GroupPropsBase::GetLocale() const
{
    LocaleServices* locales = GetLocaleServices();
    return locales ? locales->FindLocale(Get32(GP_LOCALE), GetDefaultLocaleId()) : nullptr;
}

const MsgLocale* GroupPropsBase::ResolveLocale(uint32_t id) const
{
    LocaleServices* locales = GetLocaleServices();
    return locales ? locales->FindLocale(groupvalues::EffectiveLocaleId(*this, id), GetDefaultLocaleId()) : nullptr;
}

// Without the locale services the result is false and the font is left untouched.
bool GroupPropsBase::GetLocaleFont(FontSpec& out, int kind, uint32_t id) const
{
    LocaleServices* locales = GetLocaleServices();
    return locales &&
           locales->GetLocaleFont(out, kind, groupvalues::EffectiveLocaleId(*this, id), GetDefaultLocaleId());
}

std::string GroupPropsBase::GetLocaleText(uint32_t id) const
{
    LocaleServices* locales = GetLocaleServices();
    return locales ? locales->GetLocaleText(groupvalues::EffectiveLocaleId(*this, id), GetDefaultLocaleId())
                   : std::string();
}

// Besides returning the encoding, this can change format.mimeHeaders. Without the locale services
// the format stays as it is and its text encoding is returned.
uint32_t GroupPropsBase::GetTransferEncoding(bool isMail, uint32_t id, OutgoingFormat& format) const
{
    LocaleServices* locales = GetLocaleServices();
    if (!locales)
        return format.textEncoding;
    // The locale's own choice: whether the text needs 8 bits is decided later, per
    // part, when the formatter knows the converted text.
    bool mimeHeaders = format.mimeHeaders != 0;
    uint32_t encoding = locales->GetLocaleEncoding(groupvalues::EffectiveLocaleId(*this, id), GetDefaultLocaleId(),
                                                   format.explicitEncoding, format.textEncoding, isMail, false,
                                                   mimeHeaders);
    // The service works on a bool copy, so its decision has to be written back to the format here.
    format.mimeHeaders = mimeHeaders ? 1 : 0;
    return encoding;
}

bool GroupPropsBase::SelectLocale(uint32_t& id) const
{
    LocaleServices* locales = GetLocaleServices();
    return locales && locales->ChooseLocale(id, this);
}

// Mode, text and subfolder switch come from the effective group, but the subfolder is named after
// this record's folder, so folders that share a scheme still get separate directories.
void GroupPropsBase::GetAttachmentDir(std::string& path, bool create, bool addSubfolder, bool checkExisting) const
{
    using namespace groupvalues;
    GroupPropsBase scratch;
    const GroupPropsBase& r = EffectiveGroup(GetGroupFlag(groupvalues::kAttachGroup), scratch);
    std::string text = r.GetText(GP_ATTACH_DIR, 256);
    std::string dir;
    switch (r.Get16(GP_ATTACH_DIR_MODE)) {
    case ATTACH_BELOW_DOCUMENTS: dir = MyDocumentsPath() + text; break;
    case ATTACH_BELOW_DATA: dir = HomePath(text); break;
    // Modes other than the first two, not just ATTACH_ABSOLUTE, use the text as the whole path.
    default: dir = text; break;
    }
    if (addSubfolder && r.Get16(GP_ATTACH_SUBDIR)) {
        // The name is made a single valid component: an empty name, "." or ".."
        // and names with separators never lead out of the directory.
        std::string base = NormalizeDirectory(dir.c_str());
        // The starting values stand if the volume query fills in nothing. The volume kind is
        // needed because it decides how the folder name is cleaned.
        int kind = VOLUME_OTHER, maxName = 0, maxPath = 0;
        Path(base).GetVolumeInfo(kind, maxName, maxPath);
        std::string candidate = base + SanitizeFileName(folderName, kind);
        // With checkExisting the subfolder is used only if Exists returns 2; otherwise the result
        // is the directory above it.
        if (!checkExisting || Path::Exists(candidate.c_str()) == 2)
            dir = candidate;
    }
    // Comes after the subfolder choice so that the subfolder is created too.
    if (create)
        CreateDirectoryTree(dir);
    path = NormalizeDirectory(dir.c_str());
}

// The types are handed out in any mode, but ShouldSaveAttachment uses them only in AUTOSAVE_TYPES,
// so callers should look at the returned mode first.
uint16_t GroupPropsBase::GetAutoSaveTypes(std::string& types) const
{
    using namespace groupvalues;
    GroupPropsBase scratch;
    const GroupPropsBase& r = EffectiveGroup(GetGroupFlag(kSaveGroup), scratch);
    types = r.saveTypes;
    return r.Get16(GP_AUTOSAVE_MODE);
}

bool GroupPropsBase::ShouldSaveAttachment(const std::string& fileName) const
{
    using namespace groupvalues;
    GroupPropsBase scratch;
    const GroupPropsBase& r = EffectiveGroup(GetGroupFlag(kSaveGroup), scratch);
    switch (r.Get16(GP_AUTOSAVE_MODE)) {
    case AUTOSAVE_ALL: return true;
    case AUTOSAVE_TYPES: break;
    default: return false;
    }
    // Name and patterns are both lowered, which makes the match ignore case.
    std::string name = ToLower(fileName);
    PatternSet types(ToLower(r.saveTypes));
    for (const std::string& pattern : types.Patterns()) {
        // Each pattern is a regular expression for the extension at the end of the name: "jpg"
        // becomes "\.jpg$", which matches photo.jpg but not photo.jpg.txt.
        Regexp expression(("\\." + pattern + "$").c_str());
        // A pattern that does not compile is skipped and the others still apply. An empty list
        // matches nothing.
        if (expression.IsCompiled() && expression.Match(name.c_str()))
            return true;
    }
    return false;
}

void GroupPropsBase::InitNewFolder(const std::string& name, uint32_t icon, bool isNewsgroup,
                                   const std::string& newsgroup)
{
    folderName = SanitizeFolderName(name);
    if (icon) {
        // Without flag 0 GetIconNumber would go on returning the inherited icon. Icon 0 leaves
        // both the flag and the number alone.
        SetGroupFlag(groupvalues::kIconGroup, 0);
        Set32(GP_ICON, icon);
    }
    newsPlan.SetGroupName(isNewsgroup, newsgroup);
}
