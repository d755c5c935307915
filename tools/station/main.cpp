/*
 * Turns the command line into one run: help, version, an administrative command, a retry or status
 * report on the forwarding queue, or the station itself. The one-off modes are tested in that
 * order and return before any station is built, so the first that applies wins. The station mode
 * wires the optional DICOM side to the station through hooks, then runs the event loop until a
 * signal. A bad command line exits with 2, a failure caught here with 1.
 */
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>

#include "tools/station/Station.h"
#include "tools/station/StationAdmin.h"
#include "tools/station/StationOptions.h"
#include "tools/station/dicom/DicomStation.h"
#include "tools/station/dicom/ForwardQueue.h"

int main(int argc, char** argv)
{
    station::StationOptions options;
    try {
        options = station::StationOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "quorvantelis-station: " << e.what() << "\n\n" << station::StationOptions::Usage();
        return 2;
    }
    if (options.help) {
        std::cout << station::StationOptions::Usage();
        return 0;
    }
    if (options.version) {
        std::cout << "quorvantelis-station " << QV_VERSION << "\n";
        return 0;
    }
    if (options.admin != station::StationOptions::Admin::None)
        return station::RunAdmin(options, std::cout, std::cerr);
    if (!options.forwardRetry.empty()) {
        try {
            std::cout << station::dicom::ForwardQueue::Retry(options.forwardRetry) << std::endl;
        } catch (const std::exception& e) {
            std::cerr << "quorvantelis-station: " << e.what() << std::endl;
            return 1;
        }
        return 0;
    }
    if (options.forwardStatus) {
        // Read only, without the station's lock: a running station keeps it.
        std::error_code ec;
        // With the error_code overload a path that cannot be examined gives false instead of
        // throwing, and so ends like a missing folder.
        if (!std::filesystem::is_directory(options.out, ec)) {
            std::cerr << "quorvantelis-station: no folder " << options.out << std::endl;
            return 1;
        }
        std::cout << station::dicom::ForwardQueue::Status(options.out);
        return 0;
    }
    try {
        // Declaration order matters: locals are destroyed in reverse, so the station goes before
        // the DICOM object its hooks came from, and the context outlives both.
        asio::io_context context;
        std::unique_ptr<station::dicom::DicomStation> dicom;
        station::StoreHooks hooks;
        if (options.dicom) {
            dicom = std::make_unique<station::dicom::DicomStation>(
                options.Dicom(), [](const std::string& line) { std::cerr << (line + "\n") << std::flush; });
            // The station takes its hooks at construction, while Start needs the station's folder;
            // hence the DICOM object is made before the station and started after it.
            hooks = dicom->Hooks();
        }
        station::Station s(context, options, {}, hooks);
        if (dicom)
            dicom->Start(s.Folder());
        asio::signal_set signals(context, SIGINT, SIGTERM);
        signals.async_wait([&](const asio::error_code&, int) {
            // Stop runs inside the loop, and the posted call queues behind handlers already
            // waiting; calling context.stop() here directly would leave those unrun.
            s.Stop();
            // Let the station close its connections, then end the run.
            asio::post(context, [&] { context.stop(); });
        });
        std::cerr << "quorvantelis-station: '" << options.name << "' on " << options.listen << ", discovery "
                  << s.DiscoveryPort() << ", transfers " << s.TransferPort()
                  << (options.acceptUnpaired ? " (plaintext from unpaired senders taken)" : " (plaintext refused)")
                  << ", TLS " << s.TlsPort() << ", key " << secure::Readable(s.Identity().KeyFingerprint()) << ", storing in " << s.Folder().string();
        if (dicom)
            std::cerr << ", DICOM objects under UID root " << dicom->UidRoot()
                      << (options.forward.empty() ? std::string()
                                                              : ", forwarded to " + options.forward
                                  + (options.forwardTls ? " over TLS" : ""));
        std::cerr << std::endl;
        // The pending signal wait counts as work, so an idle station stays in run(). An exception
        // thrown by a handler leaves run() and ends in the catch below.
        context.run();
    } catch (const std::exception& e) {
        std::cerr << "quorvantelis-station: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
