// The body editor of a composition window: the program's editor control over the
// message's text, which hands Shift+Tab back to the header controls and dropped data
// and files it does not take itself to its window.
#pragma once

#include "display/edit/BigEdit.h"

#include <memory>
#include <string>

class MsgWinClient;
class TextBuf;

class MsgEdit : public BigEdit {
public:
    // The client owns the text; the editor shows it from the start.
    MsgEdit(MsgWinClient* client, int id, bool wordWrap, int wrapLength, const FontSpec& font, TextBuf* text,
            const std::string& spellLanguage);
    ~MsgEdit() override;

    std::string GetSpellLanguage() const { return GetSpellText(); }
    void SetSpellLanguage(const std::string& code) { SetSpellText(code); }

    // The undo and redo kinds (0 to 6, 7 for none) the window's Edit menu names.
    void GetStatusCodes(int& undoCode, int& redoCode) const;

    std::unique_ptr<wxMenu> GetSpeedMenu() override;
    // A completed spelling check lets a send that waited for it go on.
    void OnCheckFinished() override;

private:
    void OnKeyDown(wxKeyEvent& event);
    bool DropOnOwner(const DropData& data) override;
    void AttachFile(const std::string& path) override;

    MsgWinClient* m_client;
};
