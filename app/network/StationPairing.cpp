/*
 * Carries out pairing and sending over TlsLink and turns each ending of the link into a result for
 * the caller. Pair reads the typed code and the address, starts a link that accepts a station key
 * matching the code, and records the station once its answer confirms the pairing. Send starts a
 * link that accepts the recorded key alone. Input that does not parse is reported through done
 * before the function returns, without a link being started.
 */
#include "app/network/StationPairing.h"

#include "base/secure/PairingCode.h"
#include "base/secure/SecureWire.h"

namespace StationPairing {

void Pair(asio::io_context& context, const std::string& address, std::uint16_t tlsPort, const std::string& typedCode,
    const secure::Identity& tablet, const std::string& deviceName, PairedStations book,
    std::function<void(const PairResult&)> done)
{
    secure::PairingCode code;
    try {
        code = secure::PairingCode::Parse(typedCode);
    } catch (const std::invalid_argument& e) {
        done({ PairResult::Ending::BadCode, e.what(), {} });
        return;
    }
    asio::ip::tcp::endpoint at;
    try {
        at = { asio::ip::make_address_v4(address), tlsPort };
    } catch (const std::exception& e) {
        done({ PairResult::Ending::NotReached, e.what(), {} });
        return;
    }
    // The code is captured by value, because the check may run after Pair has returned.
    TlsLink::Start(context, at, tablet, [code](const secure::Fingerprint& k) { return code.Pins(k); },
        TlsLink::Bytes(secure::PairRequest(code.SecretHex(), deviceName)),
        [done, book, tlsPort](const TlsLink::Result& r) mutable {
            if (r.ending == TlsLink::Ending::WrongStation) {
                done({ PairResult::Ending::WrongStation, r.error, {} });
                return;
            }
            // The key is required even with an answer: it is dereferenced below to record the
            // station.
            if (r.ending != TlsLink::Ending::Answered || !r.stationKey) {
                done({ PairResult::Ending::NotReached, r.error, {} });
                return;
            }
            std::string tag = std::string(secure::PAIRED_TAG) + ";";
            // Anything but the tag at the start and the closing semicolons with a newline counts
            // as a refusal, whose first line becomes the detail.
            if (!r.answer.starts_with(tag) || !r.answer.ends_with(";;\n")) {
                auto word = r.answer.substr(0, r.answer.find('\n'));
                done({ PairResult::Ending::CodeRefused, word, {} });
                return;
            }
            PairedStations::Station s { *r.stationKey, tlsPort, r.answer.substr(tag.size(), r.answer.size() - tag.size() - 3) };
            try {
                // Recorded before success is reported, so Paired means the book took the station.
                // The lambda is mutable so that Add can work on its own copy of the book.
                book.Add(s);
            } catch (const std::exception& e) {
                done({ PairResult::Ending::NotReached, std::string("cannot record the station: ") + e.what(), {} });
                return;
            }
            done({ PairResult::Ending::Paired, {}, s });
        });
}

std::shared_ptr<TlsLink> Send(asio::io_context& context, const std::string& address, const PairedStations::Station& station,
    const secure::Identity& tablet, TlsLink::Parts message, std::function<void(const SendResult&)> done)
{
    asio::ip::tcp::endpoint at;
    try {
        at = { asio::ip::make_address_v4(address), station.tlsPort };
    } catch (const std::exception& e) {
        // The caller gets null here, after done has already been called.
        done({ SendResult::Ending::NotSent, {}, e.what() });
        return nullptr;
    }
    // A copy, since station is the caller's reference and may be gone when the key is checked.
    auto key = station.key;
    return TlsLink::Start(context, at, tablet, [key](const secure::Fingerprint& k) { return k == key; }, std::move(message),
        [done](const TlsLink::Result& r) {
            switch (r.ending) {
            case TlsLink::Ending::WrongStation:
                done({ SendResult::Ending::IdentityChanged, {}, r.error });
                return;
            case TlsLink::Ending::Answered:
                done({ SendResult::Ending::Answered, r.answer, {} });
                return;
            case TlsLink::Ending::Failed:
                // A known station key means the link got as far as seeing it, so part of the
                // message may have left; without one nothing was sent.
                done({ r.stationKey ? SendResult::Ending::Broken : SendResult::Ending::NotSent, {}, r.error });
                return;
            }
        });
}

}
