// The three server lists (news, SMTP, POP3) as XML sets of "Server" records, each
// with the list of its deleted servers.
//
// A server is known everywhere by its kind and number (article locations, the POP3
// UID files, the default SMTP server, the news plans), so a number is never handed
// to a second server: removing a server remembers its number and host in the deleted
// list, the number allocator refuses remembered numbers, and only a new server with
// the same host (in any case) gets its old number back.
//
// The plain list classes are what editing code works on (copies of the master lists
// that the managers in sessions/ServerMgrs.h own).
#pragma once

#include "sessions/ServerRecords.h"
#include "settings/XmlSet.h"

#include <cstdint>
#include <string>
#include <string_view>

// Entries with only "Uid" and "Host".
class DeletedServers : public XmlBase<ServerBase> {
public:
    DeletedServers() : XmlBase<ServerBase>("Server") {}

    // Adds or updates the entry of the number.
    void Record(uint32_t uid, std::string_view host);
    // The number of the first entry whose host equals the host ignoring case; 0 none.
    uint32_t FindByHost(std::string_view host) const;
    bool Contains(uint32_t uid) const { return FindByUid(uid) != End(); }
    // Forgets every entry whose number a server of the list uses again.
    void DropNumbersIn(const XmlSetBase& list);
};

template <class T>
class ServerList : public XmlBase<T> {
public:
    using Position = typename XmlBase<T>::Position;

    ServerList() : XmlBase<T>("Server") {}

    // Remembers the server as deleted, then erases its element.
    bool RemoveElement(Position position) override
    {
        m_deleted.Record(position->GetAttrULong("Uid", 0, UINT32_MAX), position->GetAttr("Host"));
        return XmlBase<T>::RemoveElement(position);
    }
    // Numbers of deleted servers are only given back by NumberForHost.
    bool AcceptUid(uint32_t uid) override { return !m_deleted.Contains(uid); }

    DeletedServers& GetDeleted() { return m_deleted; }
    const DeletedServers& GetDeleted() const { return m_deleted; }

    // Items, next number and the deleted list.
    void CopyFrom(const ServerList& other)
    {
        this->Assign(other);
        m_deleted.Assign(other.m_deleted);
    }
    // The number a new server of that host gets: a deleted server's of the same host
    // when no server uses it now, else a fresh one.
    uint32_t NumberForHost(std::string_view host)
    {
        uint32_t uid = m_deleted.FindByHost(host);
        if (uid != 0 && this->FindByUid(uid) == this->End())
            return uid;
        return this->AllocateUid();
    }
    // A new server element numbered for its host, with Uid, Name and Host set.
    T AddServer(std::string_view name, std::string_view host)
    {
        T server(this, this->NewItemElement(NumberForHost(host)));
        server.SetName(name);
        server.SetHost(host);
        return server;
    }
    // The record of the first server (unbound when empty).
    T First() { return this->GetItem(this->FirstItem()); }

private:
    DeletedServers m_deleted;
};

class NewsServers : public ServerList<NewsServer> {
public:
    NewsServer CreateServer(std::string_view name, std::string_view host, bool tls, uint32_t loginProtocol,
                            std::string_view user, bool savePassword, std::string_view password);
};

class SmtpServers : public ServerList<SmtpServer> {
public:
    SmtpServer CreateServer(std::string_view name, std::string_view host, uint32_t loginProtocol,
                            std::string_view user, bool savePassword, std::string_view password, bool usePopLogin,
                            uint32_t popServer);
    // The server a message goes out through: the number given, or the default SMTP
    // server for 0; 0 when the master list has no such server.
    static uint32_t ServerForMessage(uint32_t uid);
};

class PopServers : public ServerList<PopServer> {
public:
    PopServer CreateServer(std::string_view name, std::string_view host, bool tls, uint32_t loginProtocol,
                           std::string_view user, bool savePassword, std::string_view password, bool enabled,
                           uint32_t folder);
};

// The display name proposed for a host: the capture group [Misc] ServerRenameIndex of
// [Misc] ServerRenamePattern when the pattern matches, else the host.
std::string SuggestServerName(std::string_view host);
// SuggestServerName, qualified with " (qualifier)" when another server of the list
// has that name, then made unique with " [n]".
std::string MakeServerName(const XmlSetBase& list, std::string_view host, std::string_view qualifier);
