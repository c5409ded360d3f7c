/*
 * Describes the composition page of the Options dialog as data: each row of a constant table ties
 * one stored preference to the id of the control that edits it. The page class adds no behaviour
 * of its own and hands the table to ConfigPanel. A registrar object with static lifetime announces
 * a factory for the page under its row in the dialog.
 */
#include "compose/MessagesPanel.h"

#include "ui/options/ConfigDlg.h"

namespace messagespanel {

using namespace binding;

// The End() row closes the table, so a new preference goes above it.
const ConfigPanelBinding kTable[] = {
    Check(PRM_Message_WrapQP, 7241),
    Check(PRM_Message_SaveCloses, 7246),
    Check(PRM_Browser_AllowEditDrag, 7249),
    Check(PRM_Message_TabToText, 7252),
    Check(PRM_Message_ToAccelIsO, 7251),
    Check(PRM_Message_URLHandCursor, 7255),
    Check(PRM_Message_IncludeOriginalText, 7229),
    Check(PRM_Message_ValidateAddresses, 7235),
    Check(PRM_Message_ValidateLocalAddresses, 7240),
    Check(PRM_Message_ValidateNewsSubject, 7247),
    Check(PRM_Message_ValidateMailSubject, 7248),
    Check(PRM_Message_ValidateCharset, 7250),
    Check(PRM_Message_ValidatePersonaConflict, 7253),
    Check(PRM_Message_ValidateFolderConflict, 7254),
    Edit(PRM_Message_QuotePrefix, 7230, 20),
    Choice(PRM_Message_XpostAction, 7245),
    Int(PRM_Message_LineLength, 7232, 10, 999),
    Radio(PRM_Message_UpdateFieldsAction, 8851),
    End(),
};

// The lambda captures nothing and returns a fresh panel by raw pointer at each call.
const ConfigPageRegistrar g_row(configrow::MESSAGES,
                                [](ConfigPageContext&) -> OptionsPanel* { return new MessagesPanel(); });

} // namespace messagespanel

MessagesPanel::MessagesPanel() : ConfigPanel("DLG_CONFIG_MESSAGES", PAGE_ID, PAGE_ID, messagespanel::kTable) {}
