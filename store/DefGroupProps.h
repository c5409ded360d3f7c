// The default folder property record: the values every folder and scheme inherits
// unless it sets its own, kept in "grpprops.dat" in the data directory.
#pragma once

#include "base/CritSect.h"
#include "base/ModuleStatics.h"
#include "store/GroupProps.h"

#include <cstdint>

class DefGroupProps {
public:
    // Built from the file; a missing or unreadable file leaves the built-in defaults.
    DefGroupProps();

    void Get(GroupPropsBase& out);
    void Set(const GroupPropsBase& record);
    // Writes "grpprops.dat"; raises the record's XError when it cannot.
    void Save();

private:
    FCriticalSection m_lock;
    GroupPropsBase m_record;
};

// Created on first use (on the UI thread during start-up).
extern GModuleStatics<DefGroupProps> g_defGroupProps;

// Replaces the default record, saves it, tells the schemes and the folder list and
// announces the change with the next parameters notice (parameter 801).
void SetDefaultGroupProps(const GroupPropsBase& record);
// The news plans' services over the default record: a news server added to the
// server list goes to the front of the defaults' plan, checked for headers and
// posting, and the record is saved as SetDefaultGroupProps does. The application
// registers it (SetNewsPlanServices) with the server lists.
class NewsPlanServices;
NewsPlanServices& GetDefaultNewsPlanServices();
// Saves the default record without other effects.
void SaveDefaultGroupProps();

// The three identity references of the default record; setting them saves it.
void GetDefaultIdentityRefs(uint32_t refs[GROUPPROPS_IDENTITY_COUNT]);
void SetDefaultIdentityRefs(const uint32_t refs[GROUPPROPS_IDENTITY_COUNT]);
uint32_t GetDefaultLocaleId();
// The uid of the persona named in the default record; 0 when none.
uint32_t GetDefaultPersona();
// The parameters Groups ViewEmptyAction and SampleNewCount unless they hold their
// "not set" values, else the default record's fields.
uint16_t GetViewEmptyGroupAction();
uint32_t GetSampleNewCount();
bool IsPurgeOnNewHeaders();
bool IsAnyAutoPurge();
