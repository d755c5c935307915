/*
 * Carries out one administrative command on the station's folder and turns the result into an exit
 * status. RunAdmin makes the private folder, then works through the identity, the pairing window
 * or the list of paired devices kept there. It opens neither a store nor a port.
 */
#include "tools/station/StationAdmin.h"

#include <chrono>
#include <filesystem>

#include "base/secure/Identity.h"
#include "base/secure/PrivateFile.h"
#include "base/secure/QrCode.h"
#include "tools/station/PairedDevices.h"
#include "tools/station/PairingWindow.h"

namespace station {

// Returns 0 when the command is done, 1 when it throws or the id to unpair is unknown, and 2 when
// no command was chosen.
int RunAdmin(const StationOptions& options, std::ostream& out, std::ostream& err)
{
    using Admin = StationOptions::Admin;
    try {
        std::filesystem::path dir = options.out;
        secure::MakePrivateFolder(dir);
        auto identityFolder = dir / ".station-identity";
        switch (options.admin) {
        case Admin::Identity: {
            auto id = secure::Identity::LoadOrCreate(identityFolder, options.name);
            out << "Station key fingerprint (SHA-256):\n  " << secure::Readable(id.KeyFingerprint()) << "\n";
            return 0;
        }
        case Admin::Pair: {
            auto id = secure::Identity::LoadOrCreate(identityFolder, options.name);
            // The window is opened for the same fingerprint that is printed below, the one the
            // tablet pins.
            auto code = PairingWindow(identityFolder).Open(id.KeyFingerprint(), std::chrono::system_clock::now(), options.pairingWindow);
            // A count of 300 prints as 5 minutes.
            auto minutes = options.pairingWindow.count() / 60;
            out << "Pairing code (works once, for " << minutes << " minutes; five wrong tries close it):\n\n  "
                << code.Text() << "\n\n"
                << secure::QrForTerminal(code.Text()) << "\n"
                << "Give it to the tablet being paired; it pins this station by the key below.\n"
                << "Station key fingerprint: " << secure::Readable(id.KeyFingerprint()) << "\n";
            return 0;
        }
        case Admin::Paired: {
            auto all = PairedDevices(dir).All();
            if (all.empty()) {
                out << "No paired tablets.\n";
                return 0;
            }
            out << "ID        PAIRED            LAST TRANSFER     LABEL\n";
            for (auto& d : all) {
                std::string last = d.lastTransfer.empty() ? "none" : d.lastTransfer;
                // Pads the column to the 18 characters its heading takes: "none" gets 14 spaces,
                // and a text of 18 or more still gets one.
                out << d.id << "  " << d.pairedAt << "  " << last << std::string(last.size() < 18 ? 18 - last.size() : 1, ' ')
                    << d.label << "\n          key " << secure::Readable(d.key) << "\n";
            }
            return 0;
        }
        case Admin::Unpair:
            // Remove tells whether the id was there; an unknown one is an error for scripts, too.
            if (!PairedDevices(dir).Remove(options.unpairId)) {
                err << "quorvantelis-station: no paired tablet " << options.unpairId << " (see --paired)\n";
                return 1;
            }
            out << "Unpaired " << options.unpairId << ": its next transfer is refused.\n";
            return 0;
        case Admin::None:
            break;
        }
    } catch (const std::exception& e) {
        err << "quorvantelis-station: " << e.what() << "\n";
        return 1;
    }
    return 2;
}

}
