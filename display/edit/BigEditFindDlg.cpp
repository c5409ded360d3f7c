/*
 * Hands each search made in the find dialog to the editor it was opened for, which searches its
 * own text.
 */
#include "display/edit/BigEditFindDlg.h"

#include "base/UiStrings.h"
#include "display/edit/BigEdit.h"

BigEditFindDlg::BigEditFindDlg(BigEdit* editor, const std::string& lastText)
    : FindDlg(Resources::GetString(kTitleId), lastText, kMaxSearchText), m_editor(editor)
{
}

bool BigEditFindDlg::DoFind(bool fromStart, const std::string& text)
{
    return m_editor->FindFor(this, fromStart, text);
}
