#pragma once

#include "app/network/PairedStations.h"
#include "app/network/Server.h"

// How a send reaches the station chosen in the list.
struct StationRoute {
    enum class Kind {
        Paired, // over TLS to its TLS port, its key pinned; never in plaintext
        IdentityChanged, // its name is paired but this key is not: nothing is sent
        Unpaired, // the plaintext road (the station may refuse it)
    };
    Kind kind { Kind::Unpaired };
    PairedStations::Station station; // when paired: as recorded, the TLS port as answered

    static StationRoute For(const Server& chosen, const PairedStations& book);
};
