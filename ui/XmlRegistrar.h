// Self-registration of the program's layout classes. A static XmlRegistrar<T, H>
// names an XML class; every resource archive that opens creates one handler from each
// registrar and adds them before the GUI library's own handlers, so a layout node of
// a registered class is always built by the program's handler.
#pragma once

#include <wx/xrc/xmlres.h>

class XmlRegistrarBase {
public:
    explicit XmlRegistrarBase(const wxString& className);
    virtual ~XmlRegistrarBase() = default;
    XmlRegistrarBase(const XmlRegistrarBase&) = delete;
    XmlRegistrarBase& operator=(const XmlRegistrarBase&) = delete;

    virtual wxObject* CreateObject() const = 0;
    virtual wxXmlResourceHandler* CreateHandler() const = 0;

    const wxString& GetClassName() const { return m_className; }
    const XmlRegistrarBase* Next() const { return m_next; }

    // Adds a handler of every registrar, newest registrar first.
    static void RegisterAllHandlers(wxXmlResource& resource);
    static const XmlRegistrarBase* First();

private:
    const XmlRegistrarBase* m_next;
    wxString m_className;
};

// Base of the program's handlers: handles the nodes of its registrar's class.
class FXmlResourceHandler : public wxXmlResourceHandler {
public:
    explicit FXmlResourceHandler(const XmlRegistrarBase* registrar) : m_registrar(registrar) {}

    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, m_registrar->GetClassName()); }
    const wxString& GetClassName() const { return m_registrar->GetClassName(); }

protected:
    // The object the loader supplied, else a new object of the registered class.
    wxObject* CreateInstance() { return m_instance ? m_instance : m_registrar->CreateObject(); }
    // The sixteen text-control style names, for handlers of text controls.
    void AddTextStyles();
    // The list-box style names, for handlers of list boxes.
    void AddListBoxStyles();

    const XmlRegistrarBase* m_registrar;
};

template <class T, class H>
class XmlRegistrar : public XmlRegistrarBase {
public:
    explicit XmlRegistrar(const wxString& className) : XmlRegistrarBase(className) {}
    wxObject* CreateObject() const override { return new T(); }
    wxXmlResourceHandler* CreateHandler() const override { return new H(this); }
};
