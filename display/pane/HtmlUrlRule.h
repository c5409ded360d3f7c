// What a message page shown in the HTML viewer may load: the page itself, and
// pictures from web servers or from the message's own parts ("cid:"). Everything else
// (local files, data addresses, other schemes, other kinds of resources) is blocked,
// so that opening a message never reads the disk or reaches out through other
// protocols.
#pragma once

#include <string>

enum class HtmlUrlVerdict { Open, Block, Redirect };

// type: 0 the page, 1 a picture, anything else another resource. On Redirect the
// address to load instead is in `redirect` (trimmed of blanks, "http:" put in front
// of an address without a scheme).
HtmlUrlVerdict JudgeHtmlUrl(int type, const std::string& url, std::string& redirect);
