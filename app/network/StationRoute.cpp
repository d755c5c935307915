#include "app/network/StationRoute.h"

StationRoute StationRoute::For(const Server& chosen, const PairedStations& book)
{
    if (chosen.Key())
        if (auto paired = book.Find(*chosen.Key())) {
            if (chosen.TlsPort())
                paired->tlsPort = chosen.TlsPort();
            return { Kind::Paired, *paired };
        }
    // A stranger under the paired station's name, or the station with a new
    // key: pairing again is the way, not sending.
    if (book.NamePaired(chosen.Name()))
        return { Kind::IdentityChanged, {} };
    return { Kind::Unpaired, {} };
}
