/*
 * Holds two module-wide pieces of state, the report writer that fills the HTML page and one flag
 * per guarded handler.
 */
#include "compose/window/MsgWinSupport.h"

#include <array>

namespace msgwinsupport {

OutboundExplain::ReportWriter g_writer = nullptr;

std::array<bool, size_t(MsgWinReentry::Count)>& Flags()
{
    // A local static, zeroed on first use, so the array exists even when another file's
    // initialiser asks for a flag.
    static std::array<bool, size_t(MsgWinReentry::Count)> flags{};
    return flags;
}

} // namespace msgwinsupport

void OutboundExplain::GetHtml(std::string& html)
{
    // Without the advisor's writer there is no report (its command stays disabled).
    html = msgwinsupport::g_writer ? msgwinsupport::g_writer(m_client) : std::string();
}

OutboundExplain::ReportWriter OutboundExplain::SetReportWriter(ReportWriter writer)
{
    ReportWriter old = msgwinsupport::g_writer;
    msgwinsupport::g_writer = writer;
    return old;
}

bool& MsgWinReentryFlag(MsgWinReentry which) { return msgwinsupport::Flags()[size_t(which)]; }

void ClearMsgWinReentryFlags() { msgwinsupport::Flags().fill(false); }
