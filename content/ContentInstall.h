// Start-up registration of the message-content layer with the store below it.
#pragma once

// Registers the header-field table and the charset registry as the store's content
// services, makes the store read message heads through ReadStoredMessageHeader and
// gives it the RFC 822 date reader (an old store's conversion reads one); builds the
// charset registry, loads the message locales (which serve as the folder records'
// locale table) and the MIME type table; installs the question asked before an
// attachment is opened; lets long stored-message copies and decodes keep the
// interface alive. Call once at start-up, after the settings are read;
// calling again changes nothing.
void InstallContentServices();
