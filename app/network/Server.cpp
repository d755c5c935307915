/*
 * Finds a station by linear search and returns a copy, independent of the list.
 */
#include "app/network/Server.h"

std::optional<Server> Server::SearchServerByName(const std::vector<Server>& listServer, const std::string& name)
{
    for (auto& s : listServer)
        if (s.Name() == name)
            return s;
    return std::nullopt;
}
