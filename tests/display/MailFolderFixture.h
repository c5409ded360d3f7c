// A mail folder known to the folder manager, filled as the mail check fills one:
// each mail stored whole (with its part table) through the folder's mail list, then
// listed. The documents of its rows are the program's own.
#pragma once

#include "articles/ArticleList.h"
#include "articles/folder/FolderMailList.h"
#include "sessions/MailTaskStream.h"
#include "tests/articles/FolderFixture.h"

#include <memory>
#include <string>

namespace mailfolder {

// The bytes in base64, in lines of 76 characters as a mail program writes them.
std::string Base64Lines(const std::string& bytes);

class MailFolderTest : public articlestest::FolderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    ArticleList& List() { return m_inbox->GetList(); }
    // Stored as the mail check stores it; returns its row.
    int32_t Receive(const std::string& text);
    // The row as a header waiting for its body is: its head lines only.
    void MakeHeaderOnly(int32_t row);

    std::shared_ptr<FolderMailList> m_inbox;
    std::unique_ptr<MailTaskStream> m_stream;
};

} // namespace mailfolder
