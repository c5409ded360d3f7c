// What the tests of the address book's windows share: mail folders in the folder
// manager of a private data directory, a zone manager over them whose new-folder
// dialog is scripted, personas, the questions answered in order, and a book loaded
// with those managers.
#pragma once

#include "addressbook/store/ZabMgr.h"
#include "base/Format.h"
#include "settings/ProgramPaths.h"
#include "store/FolderMgr.h"
#include "tests/browser/TreeFixture.h"
#include "tests/settings/XmlFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"

#include <functional>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bookwindows {

class TestZone : public IZoneInfo {
public:
    TestZone(std::string id, std::string name) : m_id(std::move(id)), m_name(std::move(name)) {}
    std::string GetId() override { return m_id; }
    std::string GetName() override { return m_name; }

private:
    std::string m_id, m_name;
};

// Mail folders: records of the folder manager, listed as zones in the order made.
// The new-folder dialog makes a folder named as the next answer says ("" cancels it;
// without answers it cancels), recording the names it was offered.
class FolderZones : public NullZoneMgr {
public:
    FolderZones() : m_home(HomePath())
    {
        SetHomeDirectory(testsupport::MakeTempDir("bookwindows") + "/");
        browsertest::DestroyFolderMgr();
        GetFolderMgr()->MarkLoaded();
    }
    ~FolderZones() override
    {
        browsertest::DestroyFolderMgr();
        SetHomeDirectory(m_home);
    }
    // The folder's zone id.
    std::string Add(const std::string& name)
    {
        const FolderId id = m_nextId++;
        browsertest::AddFolderRecord(GetFolderMgr(), id, name);
        m_zones.emplace_back(Format("%08X", unsigned(id)), name);
        return m_zones.back().first;
    }
    std::string IdOf(const std::string& name) const
    {
        for (const auto& [id, known] : m_zones)
            if (known == name)
                return id;
        return std::string();
    }

    std::string NewNamedZone(wxWindow*, const std::string& path) override
    {
        offered.push_back(path);
        std::string name;
        if (!newFolders.empty()) {
            name = newFolders.front();
            newFolders.erase(newFolders.begin());
        }
        return name.empty() ? std::string("00000000") : Add(name);
    }
    std::string NewZone(wxWindow* parent) override { return NewNamedZone(parent, std::string()); }
    ZoneInfoList GetZones() override
    {
        ZoneInfoList zones;
        for (const auto& [id, name] : m_zones)
            zones.push_back(Ptr<IZoneInfo>(new TestZone(id, name)));
        return zones;
    }

    // What the next new-folder dialogs make; "" for a cancelled one.
    std::vector<std::string> newFolders;
    std::vector<std::string> offered;

private:
    std::string m_home;
    FolderId m_nextId = 0x40;
    std::vector<std::pair<std::string, std::string>> m_zones;
};

class TestPersona : public IPersonaInfo {
public:
    TestPersona(std::string id, std::string name) : m_id(std::move(id)), m_name(std::move(name)) {}
    std::string GetId() override { return m_id; }
    std::string GetName() override { return m_name; }
    std::string GetEmail() override { return m_name + "@example.org"; }
    ZoneInfoList GetFolders() override { return ZoneInfoList(); }
    IZoneInfo* GetDefaultFolder() override { return nullptr; }

private:
    std::string m_id, m_name;
};

class TestPersonas : public NullPersonaMgr {
public:
    IPersonaInfo* GetPersona(const std::string& id) override
    {
        for (const auto& [known, name] : personas)
            if (known == id)
                return new TestPersona(known, name);
        return nullptr;
    }
    PersonaInfoList GetMailPersonas() override
    {
        PersonaInfoList list;
        for (const auto& [id, name] : personas)
            list.push_back(Ptr<IPersonaInfo>(new TestPersona(id, name)));
        return list;
    }
    std::vector<std::pair<std::string, std::string>> personas;
};

// Answers the questions in order (a question more is a failure) and hands modal runs
// of dialogs to the script (without one, the dialog runs).
class OrderedAnswers {
public:
    explicit OrderedAnswers(std::vector<int> answers = {})
        : m_answers(std::move(answers)),
          m_previous(SetMessageBoxHook([this](const MessageBoxRequest& request) { return Answer(request); }))
    {
    }
    ~OrderedAnswers() { SetMessageBoxHook(m_previous); }
    OrderedAnswers(const OrderedAnswers&) = delete;
    OrderedAnswers& operator=(const OrderedAnswers&) = delete;

    void Add(int answer) { m_answers.push_back(answer); }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const MessageBoxRequest& request : asked)
            texts.push_back(request.text);
        return texts;
    }

    std::vector<MessageBoxRequest> asked;
    std::function<int(const MessageBoxRequest&)> modal;

private:
    int Answer(const MessageBoxRequest& request)
    {
        if (request.IsModalRun())
            return modal ? modal(request) : request.runDialog();
        asked.push_back(request);
        if (m_next >= m_answers.size()) {
            ADD_FAILURE() << "a question nobody answered: " << request.text;
            return DefaultMessageBoxAnswer(request.style);
        }
        return m_answers[m_next++];
    }

    std::vector<int> m_answers;
    size_t m_next = 0;
    MessageBoxHook m_previous;
};

// The question CheckFolderNames asks about a name.
inline std::string CreateQuestion(const std::string& name)
{
    return name + " is not a folder.\n\nDo you want to create the " + name + " folder?";
}

// A book of the given contacts over the folders and personas, in a directory of its
// own; the archive's layouts and strings are the built ones.
class BookFixture : public testing::Test {
protected:
    ~BookFixture() override
    {
        if (m_access)
            Resources::SetArchiveAccess(*m_access);
    }
    void LoadBook(const std::string& contacts)
    {
        uitest::UseBuiltArchive();
        // The pictures are read through the archive access, as in the program.
        if (!m_access)
            m_access = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        const std::string dir = testsupport::MakeTempDir("bookwindows-book");
        xmltest::WriteFile(dir + "/contact.xml", "<?xml version=\"1.0\"?>\n<addressbook version=\"19\">" + contacts +
                                                     "</addressbook>\n");
        book.Load(dir, &zones, &personas);
    }
    xmlNodePtr Contact(const std::string& id) { return book.FindContactNode(id); }

    FolderZones zones;
    TestPersonas personas;
    ZabMgr book;

private:
    std::optional<Resources::ArchiveAccess*> m_access;
};

} // namespace bookwindows
