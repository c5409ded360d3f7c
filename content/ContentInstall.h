// Start-up registration of the message-content layer with the store below it.
#pragma once

// Registers the header-field table as the store's content services and makes the
// store read message heads through ReadStoredMessageHeader. Call once at start-up;
// calling again changes nothing.
void InstallContentServices();
