// The switches of routing: every one on until something writes them, the text forms
// they accept, and the report of a switch that is missing.
#include "routing/RouterCfg.h"
#include "settings/XmlError.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <atomic>
#include <thread>
#include <vector>

namespace routercfgtest {

using Getter = bool (RouterCfg::*)();
using Setter = void (RouterCfg::*)(bool);
struct Switch {
    const char* attribute;
    const char* getterName;
    Getter get;
    Setter set;
};
const Switch kSwitches[] = {
    {"FilterJunk", "IsFilterJunk", &RouterCfg::IsFilterJunk, &RouterCfg::SetFilterJunk},
    {"EnableRbi", "IsZoneRouting", &RouterCfg::IsZoneRouting, &RouterCfg::SetZoneRouting},
    {"AnalyzeSender", "IsZoneSender", &RouterCfg::IsZoneSender, &RouterCfg::SetZoneSender},
    {"AnalyzeRecipient", "IsZoneRecipient", &RouterCfg::IsZoneRecipient, &RouterCfg::SetZoneRecipient},
    {"AnalyzePersona", "IsZonePersona", &RouterCfg::IsZonePersona, &RouterCfg::SetZonePersona},
    {"AnalyzeContent", "IsZoneContentAnalysis", &RouterCfg::IsZoneContentAnalysis,
     &RouterCfg::SetZoneContentAnalysis},
    {"IsContentTieBreakOnly", "IsZoneContentContactOnlyAnalysis", &RouterCfg::IsZoneContentContactOnlyAnalysis,
     &RouterCfg::SetZoneContentContactOnlyAnalysis},
};

struct ErrorCapture {
    ErrorCapture() { SetXmlErrorFunc(&errors); }
    ~ErrorCapture() { SetXmlErrorFunc(nullptr); }
    XmlErrorHandler errors;
};

TEST(RouterCfg, EverySwitchReadsItsOwnAttribute)
{
    RouterCfg cfg;
    for (const Switch& s : kSwitches) {
        EXPECT_TRUE((cfg.*s.get)()) << s.attribute;
        // Turning one off turns off that one alone, in its attribute.
        (cfg.*s.set)(false);
        for (const Switch& other : kSwitches)
            EXPECT_EQ((cfg.*other.get)(), &other != &s) << s.attribute << " off, " << other.attribute;
        EXPECT_EQ(XmlGetAttrString(cfg.GetNode(), s.attribute), "false");
        (cfg.*s.set)(true);
        EXPECT_TRUE(cfg.IsModified());
    }

    struct Text {
        const char* text;
        bool on;
    } texts[] = {{"Yes", true}, {"TRUE", true}, {"1", true}, {"2", true}, {"0", false},
                 {"no", false}, {"", false},    {"false", false}};
    for (const Text& t : texts) {
        XmlSetAttrString(cfg.GetNode(), "AnalyzeContent", t.text);
        EXPECT_EQ(cfg.IsZoneContentAnalysis(), t.on) << "[" << t.text << "]";
    }

    // A missing switch is reported by its getter's name and reads as off; a new
    // element gets every switch on again.
    for (const Switch& s : kSwitches) {
        xmlUnsetProp(cfg.GetNode(), BAD_CAST s.attribute);
        ErrorCapture capture;
        EXPECT_FALSE((cfg.*s.get)()) << s.attribute;
        EXPECT_NE(capture.errors.GetText().find(std::string("Accessing uninitialized member ") + s.getterName),
                  std::string::npos)
            << capture.errors.GetText();
    }
    EXPECT_TRUE(cfg.SetNode(xmlNewNode(nullptr, BAD_CAST "routercfg")));
    for (const Switch& s : kSwitches)
        EXPECT_TRUE((cfg.*s.get)()) << s.attribute;
}

// Routing reads the switches on the mail thread while the zone module writes them on
// the UI thread: each read sees a whole value, and the last writes stand.
TEST(RouterCfg, SwitchesReadAndWrittenFromSeveralThreads)
{
    RouterCfg cfg;
    constexpr int kRounds = 2000;
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 2; ++writer)
        threads.emplace_back([&cfg, writer] {
            for (int i = 0; i < kRounds; ++i)
                for (const Switch& s : kSwitches)
                    (cfg.*s.set)((i + writer) % 2 == 0);
        });
    for (int reader = 0; reader < 2; ++reader)
        threads.emplace_back([&cfg, &torn] {
            ErrorCapture capture;
            for (int i = 0; i < kRounds; ++i)
                for (const Switch& s : kSwitches)
                    (cfg.*s.get)();
            // No read ever found a switch missing.
            if (!capture.errors.GetText().empty())
                ++torn;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    for (const Switch& s : kSwitches) {
        (cfg.*s.set)(false);
        EXPECT_FALSE((cfg.*s.get)()) << s.attribute;
    }
    EXPECT_TRUE(cfg.IsModified());
}

} // namespace routercfgtest
