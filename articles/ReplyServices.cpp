/*
 * Provides the process's one ReplyServices, built on first use, and the decoder of quoted intro
 * text.
 */
#include "articles/ReplyServices.h"

ReplyServices& GetReplyServices()
{
    static ReplyServices services;
    return services;
}

std::string DecodeIntroField(const std::string& value)
{
    size_t begin = 0, end = value.size();
    if (begin < end && value[begin] == '"')
        ++begin;
    // Rechecks the range: for a value of one quote, begin is already 1, equal to end.
    if (begin < end && value[end - 1] == '"')
        --end;
    std::string out;
    out.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == end)
            break;
        out += value[i] == 'n' ? '\n' : value[i];
    }
    return out;
}
