/*
 * Replays a stored document notification when the message is executed.
 */
#include "tasks/DocViewTaskMsg.h"

void DocViewTaskMsg::Execute(TaskMgr*) { Document::NotifyByKey(m_key, m_viewId, m_hint, m_value, m_data); }
