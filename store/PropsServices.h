// What the folder property records use of the subsystems above the store: message
// locales and fonts, the header-field and character-set tables and a message's
// fields, personas, and property schemes. Each subsystem registers its
// implementation at start-up; until then the records fall back as each getter says.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

class Charset;
class FontSpec;
class GroupPropsBase;
class MsgFields;
class MsgLocale;
class SchemeSet;

// The message-locale table.
class LocaleServices {
public:
    virtual ~LocaleServices() = default;
    // The locale of the id, else of the second id, the configured default, "enu" and
    // the first locale; null only while no locale exists.
    virtual const MsgLocale* FindLocale(uint32_t id, uint32_t secondId) = 0;
    // The id of the locale with that three-letter language code, searched from the
    // starting id; the starting id when none has it.
    virtual uint32_t FindLocaleByCode(const char* code, uint32_t startId) = 0;
    // The font of a font kind of the locale found as by FindLocale; false when none.
    virtual bool GetLocaleFont(FontSpec& out, int kind, uint32_t id, uint32_t secondId) = 0;
    // The text the table keeps for the locale found as by FindLocale.
    virtual std::string GetLocaleText(uint32_t id, uint32_t secondId) = 0;
    // The transfer encoding of a message of the locale (the explicit encoding when
    // useExplicit), with the locale's MIME-headers switch.
    virtual uint32_t GetLocaleEncoding(uint32_t id, uint32_t secondId, bool useExplicit, uint32_t explicitEncoding,
                                       bool forEmail, bool sevenBitText, bool& mimeHeaders) = 0;
    // Lets the user pick a locale for the record; true with the id when confirmed.
    virtual bool ChooseLocale(uint32_t& id, const GroupPropsBase* props) = 0;
};

// The header-field and character-set tables of the message-content layer.
class ContentServices {
public:
    virtual ~ContentServices() = default;
    // The name of a header-field id (0 to 80); empty for other ids.
    virtual std::string GetHeaderFieldName(int id) = 0;
    // The table row of the id has any of the flag bits.
    virtual bool HeaderFieldHasFlags(int id, uint32_t bits) = 0;
    virtual const Charset* FindCharset(const std::string& name) = 0;
    virtual std::string GetCharsetName(const Charset* charset) = 0;
};

// One message's header fields, addressed by header-field id.
class MsgFieldAccess {
public:
    virtual ~MsgFieldAccess() = default;
    // False when the field is absent.
    virtual bool Lookup(int id, std::string& value) const = 0;
    virtual void Set(int id, std::string_view value) = 0;
};

// The user's identities.
class PersonaServices {
public:
    virtual ~PersonaServices() = default;
    // The uid of the persona of that name; 0 when none.
    virtual uint32_t FindPersonaByName(const std::string& name) = 0;
    // The display form of a full name and an e-mail address.
    virtual std::string MakeDisplayAddress(const std::string& fullName, const std::string& address) = 0;

    // Personas, their signatures and the mail servers as a message's property line
    // names them (uid 0 names nothing).
    virtual bool PersonaExists(uint32_t uid) = 0;
    virtual bool SignatureExists(uint32_t uid) = 0;
    virtual bool MailServerExists(uint32_t uid) = 0;
    // The uid of the signature of that name; 0 when none.
    virtual uint32_t FindSignatureByName(const std::string& name) = 0;
    // The persona's reply signature (reply) or new-message signature, and its mail
    // server; each 0 when it no longer exists.
    virtual void GetSignatureAndServer(uint32_t persona, bool reply, uint32_t& signature, uint32_t& server) = 0;
    // The persona's sender fields and its extra fields for the message kind written
    // into a message (keep: no field the message has is replaced), and the names of
    // the fields it writes. Nothing for a uid that names no persona.
    virtual void ApplyPersonaFields(uint32_t persona, int32_t kind, bool keep, MsgFields& fields) = 0;
    virtual void CollectPersonaFieldNames(uint32_t persona, int32_t kind, std::set<std::string>& names) = 0;
};

// The property schemes.
class SchemeServices {
public:
    virtual ~SchemeServices() = default;
    // The record of the scheme (of the scheme set, the global one when null)
    // completed from the default record; a number that names no scheme gives the
    // default record.
    virtual void GetSchemeFolderProps(GroupPropsBase& out, const SchemeSet* set, uint32_t schemeUid) = 0;
    // The same for the scheme the folder uses.
    virtual void GetFolderSchemeProps(GroupPropsBase& out, uint32_t folder) = 0;
    // The default record changed.
    virtual void OnDefaultsChanged() = 0;
};

// The news plans of the folder properties, as the server lists use them.
class NewsPlanServices {
public:
    virtual ~NewsPlanServices() = default;
    // Adds a news server to the news plan of the default folder properties, which
    // saves them.
    virtual void AddServerToDefaultPlan(uint32_t server) = 0;
};

// The configured news servers, as the news plans choose among them.
class NewsServerServices {
public:
    virtual ~NewsServerServices() = default;
    // A news server with that number exists and is enabled.
    virtual bool IsNewsServerUsable(uint32_t server) = 0;
};

// The registered implementations (not owned); null before one registered. Each
// setter returns the previous one.
LocaleServices* GetLocaleServices();
LocaleServices* SetLocaleServices(LocaleServices* services);
ContentServices* GetContentServices();
ContentServices* SetContentServices(ContentServices* services);
PersonaServices* GetPersonaServices();
PersonaServices* SetPersonaServices(PersonaServices* services);
SchemeServices* GetSchemeServices();
SchemeServices* SetSchemeServices(SchemeServices* services);
NewsPlanServices* GetNewsPlanServices();
NewsPlanServices* SetNewsPlanServices(NewsPlanServices* services);
NewsServerServices* GetNewsServerServices();
NewsServerServices* SetNewsServerServices(NewsServerServices* services);

// Through the registered news plans: nothing without them.
void AddServerToDefaultPlan(uint32_t server);
// Through the registered server lists: false without them.
bool IsNewsServerUsable(uint32_t server);

// Header-field ids the records use.
constexpr int FIELD_FROM = 0;
constexpr int FIELD_PELBO_FORMAT = 72;

// Through the registered content layer: empty, false or null without one.
std::string HeaderFieldName(int id);
bool HeaderFieldHasFlags(int id, uint32_t bits);
