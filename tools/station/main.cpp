#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>

#include "tools/station/Station.h"
#include "tools/station/StationOptions.h"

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
    try {
        asio::io_context context;
        station::Station s(context, options);
        asio::signal_set signals(context, SIGINT, SIGTERM);
        signals.async_wait([&](const asio::error_code&, int) {
            s.Stop();
            // Let the station close its connections, then end the run.
            asio::post(context, [&] { context.stop(); });
        });
        std::cerr << "quorvantelis-station: '" << options.name << "' on " << options.listen << ", discovery "
                  << s.DiscoveryPort() << ", transfers " << s.TransferPort() << ", storing in " << s.Folder().string()
                  << std::endl;
        context.run();
    } catch (const std::exception& e) {
        std::cerr << "quorvantelis-station: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
