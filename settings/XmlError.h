// The XML error channel: libxml2's generic error function, per thread. A load
// installs a collector so that parser messages are gathered instead of printed;
// the program's own XML errors go through the same channel (XmlReportError).
#pragma once

#include <string>

class XmlErrorObjBase {
public:
    virtual ~XmlErrorObjBase() = default;
    virtual void OnError(const char* text) = 0;
};

class XmlErrorHandler : public XmlErrorObjBase {
public:
    void OnError(const char* text) override { m_text += text; }
    void Clear() { m_text.clear(); }
    const std::string& GetText() const { return m_text; }
    bool HasErrors() const { return !m_text.empty(); }
    // Shows the collected text (after the prefix when given) in a message box titled
    // by the title, "XML Processing Error" when none; then clears it. False when
    // nothing was collected.
    bool Report(const char* title = nullptr, const char* prefix = nullptr);

private:
    std::string m_text;
};

// Installs the program's error function with the receiver as context on this
// thread; with none, restores libxml2's default function and context.
void SetXmlErrorFunc(XmlErrorObjBase* receiver);

// Collects the messages of a push parse: installed while it lives.
class XmlParseContext : public XmlErrorHandler {
public:
    XmlParseContext() { SetXmlErrorFunc(this); }
    ~XmlParseContext() override { SetXmlErrorFunc(nullptr); }
    XmlParseContext(const XmlParseContext&) = delete;
    XmlParseContext& operator=(const XmlParseContext&) = delete;
};
