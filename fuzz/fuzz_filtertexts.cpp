// The texts users and stored files give the filter languages: filter expressions
// (typed, or read back from the filter files' records) and view entries of the
// settings file. The first input byte picks the language; each text is compiled and
// run once against a small message or row.
#include "filters/FilterLanguage.h"
#include "filters/FilterRecords.h"
#include "filters/MsgViewMgr.h"
#include "filters/SearchTarget.h"
#include "ui/views/ViewFilter.h"

#include <string>

namespace {

void RunFilter(int type, const std::string& text)
{
    std::string errorText;
    CheckFilterText(type, text, errorText);
    std::unique_ptr<FilterProgram> program = FilterProgram::Compile(type, text);
    UsenetSearchTarget target;
    target.SetFields(nullptr, "Re: Hello, World!", "Someone <someone@example.com>", "alt.test,comp.lang.c",
                     "<id@example.com>");
    program->Evaluate(target, 42);
    // Stored texts go to the base language and back.
    const std::string base = FilterTextToBase(text);
    FilterTextToUI(base);
    ConvertFilterKeywords(text, true);
    TextToFilterWords(text);
}

void RunStoredFilter(const std::string& record)
{
    const std::string text = DecodeFilterText(record);
    if (DecodeFilterText(EncodeFilterText(text)) != text)
        __builtin_trap();
    RunFilter(FILTER_SET_MAIL, FilterTextToUI(text));
}

void RunView(const std::string& text)
{
    ViewDef view = ViewDef::FromText(text);
    view.DisplayName();
    ViewDef again = ViewDef::FromText(view.ToText());
    ViewFilter filter;
    std::string errorText;
    filter.Compile(text, &errorText);
    bool mark = false;
    filter.Evaluate(0x5A5A5A5A, 12, 1700000000, mark);
    again.filter.Evaluate(0xFFFFFFFF, 0, 0, mark);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: RunFilter(FILTER_SET_USENET, text); break;
    case 1: RunFilter(FILTER_SET_MAIL, text); break;
    case 2: RunStoredFilter(text); break;
    default: RunView(text); break;
    }
    return 0;
}
