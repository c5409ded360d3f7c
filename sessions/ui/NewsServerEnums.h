// The choice controls of the news-server pages and wizards: the login method as a
// radio box and as a choice, and a news server's place in a news plan's retrieval and
// posting lists. A layout names them by their class.
#pragma once

#include "sessions/ServerRecords.h"
#include "store/NewsPlan.h"
#include "ui/controls/NumEdit.h"
#include "ui/resources/XmlHandlers.h"

using NntpLoginRadioBox = EnumRadioBox<LoginProtocol::NNTP>;
using NntpLoginChoice = EnumChoice<LoginProtocol::NNTP>;
using NewsPlanPriorityRadioBox = EnumRadioBox<NewsPlan::PRIORITY>;

// Whether a news plan consults the group directory: 0 it does (prefers the servers
// that list the group), 1 it does not.
enum PLANUSEGROUPDIR : uint32_t { PLAN_USE_GROUPDIR = 0, PLAN_IGNORE_GROUPDIR = 1 };

// The news plan page's radio boxes.
using NewsPlanHeaderModeRadioBox = EnumRadioBox<NewsPlan::HEADERMODE>;
using NewsPlanBodyModeRadioBox = EnumRadioBox<NewsPlan::BODYMODE>;
using NewsPlanUseGroupDirRadioBox = EnumRadioBox<PLANUSEGROUPDIR>;

// The UI strings naming the login methods (the choice's items, the wizard's summary).
enum : uint32_t { IDS_NNTP_LOGIN_NONE = 10701, IDS_NNTP_LOGIN_USER = 10702, IDS_NNTP_LOGIN_GENERIC = 10704 };
