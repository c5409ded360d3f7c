// The choices of a transfer encoding, an attachment format and a disposition, made
// by layouts under their class names ("EncodingComboBox", "MsgFmtComboBox",
// "DispositionComboBox"). The encoding and disposition choices start empty; their
// dialogs fill them by variant with SetupEncodingComboBox / SetupDispositionComboBox.
#pragma once

#include "content/EncodingMgr.h"
#include "ui/controls/NumEdit.h"

class wxWindow;

namespace EncodingMgr {

// The rows each control offers: encodings by variant (0 and 2: 8bit,
// quoted-printable, base64; 1: base64 only), dispositions by variant (0: attachment,
// inline, default; 1 and 2: attachment, default) and the attachment formats (MIME,
// uuencode, and yEnc unless for e-mail with [EMail] AllowYencFormat off).
EnumItemTable EncodingItems(int variant);
EnumItemTable DispositionItems(int variant);
EnumItemTable MsgFmtItems(bool forEmail);

} // namespace EncodingMgr

class EncodingComboBox : public EnumChoice<EncodingMgr::CTE> {
};

class MsgFmtComboBox : public EnumChoice<EncodingMgr::MSGFMT> {
public:
    MsgFmtComboBox();
    // Offers yEnc only where it may be used; the selected format stays when it is
    // still offered, else MIME is selected.
    void SetForEmail(bool forEmail);
};

class DispositionComboBox : public EnumChoice<EncodingMgr::DISPOSITION> {
};

// Append the variant's rows to the window's child of that id when it is a control of
// the kind; nothing otherwise.
void SetupEncodingComboBox(wxWindow* window, int id, int variant);
void SetupDispositionComboBox(wxWindow* window, int id, int variant);
