// The option-enum controls of the folder-property pages: one layout class name per
// control, each with the table that binds the enumeration's values to the items of
// the layout (radio boxes) or to the texts of the items (choices).
#pragma once

#include "store/GroupProps.h"
#include "ui/controls/NumEdit.h"
#include "ui/resources/XmlHandlers.h"

using MarkReadRadioBox = EnumRadioBox<GroupPropsBase::MARKREAD>;
using RbiDupModeRadioBox = EnumRadioBox<GroupPropsBase::RBIDUPMODE>;
using HtmlImageModeRadioBox = EnumRadioBox<GroupPropsBase::HTMLIMAGEMODE>;
using ViewEmptyGroupRadioBox = EnumRadioBox<GroupPropsBase::VIEWEMPTYGROUPACTION>;
using AutoSaveModeRadioBox = EnumRadioBox<GroupPropsBase::AUTOSAVEMODE>;
using MsgViewModeRadioBox = EnumRadioBox<GroupPropsBase::MSGVIEWMODE>;
using XpostActionChoice = EnumChoice<GroupPropsBase::XPOSTACTION>;
