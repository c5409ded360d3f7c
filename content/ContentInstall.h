// Start-up registration of the message-content layer with the store below it.
#pragma once

// Registers the header-field table as the store's content services, makes the
// store read message heads through ReadStoredMessageHeader and gives it the RFC 822
// date reader (an old store's conversion reads one). Call once at start-up;
// calling again changes nothing.
void InstallContentServices();
