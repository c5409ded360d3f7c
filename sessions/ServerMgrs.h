// The managers of the three master server lists. Each owns the one authoritative list
// of its kind behind its own lock, loaded from PELBO.INI on first use (migrating the
// settings of older versions and fixing up stored lists on the way) and saved after
// every change made through it. Any thread may call them; saving always happens on
// the UI thread (a change made elsewhere posts the save there).
//
// Lock order: the SMTP manager may ask the POP3 manager while it holds its own lock,
// never the other way round, and the news manager asks neither.
//
// Editing code copies a list (CopyServers), changes the copy and hands it back
// (ReplaceServers); everything else goes through the managers by server number.
#pragma once

#include "base/DateTime.h"
#include "sessions/ServerLists.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class NntpServerProps;
class PopServerProps;
class SmtpServerProps;

// {server number, checked} in query order.
using PopChecklist = std::vector<std::pair<uint32_t, bool>>;

class NewsServerMgrX {
public:
    // Loads the master list (start-up).
    static void Init();
    static bool HasServers();
    static void CopyServers(NewsServers& out);
    // An unchanged copy changes nothing; retrieval dates set meanwhile are kept.
    static void ReplaceServers(const NewsServers& servers);
    static bool IsEnabled(uint32_t uid);
    static void SetEnabled(uint32_t uid, bool enabled);
    static std::string GetHost(uint32_t uid);
    static void SetLastRetrievalDate(uint32_t uid, const DateTime& date);
    // Fills the properties from the server, or marks them unusable when it is gone.
    static void FillServerProps(NntpServerProps& props);
    // Saves the password with the server (save flag on); false when it is gone.
    static bool StoreCredentials(uint32_t uid, const std::string& password);
};

class SmtpServerMgrX {
public:
    static bool HasServers();
    static bool HasServer(uint32_t uid);
    static void CopyServers(SmtpServers& out);
    static void ReplaceServers(const SmtpServers& servers);
    static std::string GetName(uint32_t uid);
    static void FillServerProps(SmtpServerProps& props);
    static bool StoreCredentials(uint32_t uid, const std::string& password);
    // [EMail] DefaultSMTPServer: a server number, 0 for none.
    static uint32_t GetDefaultServer();
    static void SetDefaultServer(uint32_t uid);
};

class PopServerMgrX {
public:
    static bool HasServers();
    static bool HasServer(uint32_t uid);
    static void CopyServers(PopServers& out);
    static void ReplaceServers(const PopServers& servers);
    static std::string GetName(uint32_t uid);
    static void FillServerProps(PopServerProps& props);
    static bool StoreCredentials(uint32_t uid, const std::string& password);
    // 0 when the list is empty.
    static uint32_t GetFirstServer();
    static uint32_t GetFolderOrInbox(uint32_t uid);
    // The servers in the query order of regular checks or of checks by hand, with
    // their check marks; servers the order does not name follow in list order.
    static void FillChecklist(PopChecklist& list, bool byHand);
    static void StoreChecklist(const PopChecklist& list, bool byHand);
};

// Makes the server lists the source of the task manager's server properties and
// registers the HTTP kinds' properties (start-up, before the task manager runs).
void InstallServerLists();

// Saves what a background thread changed; posted to the UI thread.
void SaveServerListNow(int kind);

// Drops the three master lists, so that the next use loads them again from the
// parameters (tests and re-initialisation; no other thread may use them meanwhile).
void UnloadServerLists();
