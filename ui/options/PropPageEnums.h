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

// Enumerations whose meaning belongs to higher folders (filters, attachments, NZB
// files, personas); the controls carry their stored values.
enum AUTOVIEW : uint32_t {};
enum FILTERACTION : uint32_t {};     // a filter's action: 0 to 2 kill, 3 to 5 watch
enum FILTERSELECTION : uint32_t {};  // which header a new filter pastes: 0 subject
enum FILTERSCOPE : uint32_t {};
enum ATTDUPNAMEVALUE : uint32_t {};
enum ATTERRVALUE : uint32_t {};
enum ATTNAMECONVERSIONMODE : uint32_t {};
enum NZBRETRIEVEMODE : uint32_t {};
enum REPLYNEWPERSONAACTION : uint32_t {};

using AutoViewRadioBox = EnumRadioBox<AUTOVIEW>;
using FilterActionChoice = EnumChoice<FILTERACTION>;
using FilterSelectionChoice = EnumChoice<FILTERSELECTION>;
using FilterScopeRadioBox = EnumRadioBox<FILTERSCOPE>;
using AttDupNameChoice = EnumChoice<ATTDUPNAMEVALUE>;
using AttErrChoice = EnumChoice<ATTERRVALUE>;
using AttNameConversionChoice = EnumChoice<ATTNAMECONVERSIONMODE>;
using NzbRetrieveRadioBox = EnumRadioBox<NZBRETRIEVEMODE>;
using NewPersonaActionChoice = EnumChoice<REPLYNEWPERSONAACTION>;
