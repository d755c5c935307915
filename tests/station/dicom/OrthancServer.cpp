/*
 * Runs a real Orthanc as a child process and steers it through files in its folder. The
 * constructor picks the ports and writes the configuration and a Lua filter; Start spawns the
 * program and returns once it answers, and Kill ends it. RefuseAlways, Hang and Answer create or
 * remove files that the filter looks for at each instance, and the filter reports back through
 * files that Hanging and Received read. As ports, configuration and storage stay in place, a
 * killed server can be started again as the same one.
 */
#include "tests/station/dicom/OrthancServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

// POSIX leaves this declaration to the program; Start passes it on so the child inherits the
// environment.
extern char** environ;

namespace qvtest {

namespace fs = std::filesystem;
using asio::ip::tcp;

namespace {

std::uint16_t FreePort()
{
    asio::io_context io;
    // Port 0 lets the kernel choose. The acceptor closes on return, which Orthanc needs to bind
    // the port itself.
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

// A missing file reads as an empty string, so Received and Log work before anything was written.
std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

bool Answers(std::uint16_t port)
{
    asio::io_context io;
    tcp::socket s(io);
    asio::error_code ec;
    // The error_code overload turns a refused connection into false instead of an exception.
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    return !ec;
}

}

OrthancServer::OrthancServer(fs::path folder, std::string aet, int refuseFirst, const Tls* tls)
    : folder_(std::move(folder))
    , aet_(std::move(aet))
{
    fs::create_directories(folder_ / "storage");
    dicomPort_ = FreePort();
    // The first port is already released, so the kernel may hand it out again; draw until the two
    // differ.
    do
        httpPort_ = FreePort();
    while (httpPort_ == dicomPort_);
    auto file = [&](const char* name) { return (folder_ / name).string(); };
    // The filter checks in order: hang, the UID in refuse.txt, the count, and only then writes
    // received.txt, which so lists only instances it let through. With refuseFirst 2, two
    // instances are refused and the third passes; refusals by UID do not use up the count. The
    // count lives in the script, so it begins again at each Start.
    std::ofstream(folder_ / "count.lua") << "refused = 0\n"
                                            "function ReceivedInstanceFilter(dicom, origin, info)\n"
                                            "  local h = io.open(\"" << file("hang") << "\")\n"
                                            "  if h then\n"
                                            "    h:close()\n"
                                            "    local m = io.open(\"" << file("hanging") << "\", \"w\")\n"
                                            "    m:close()\n"
                                            "    while true do\n"
                                            "      local still = io.open(\"" << file("hang") << "\")\n"
                                            "      if not still then break end\n"
                                            "      still:close()\n"
                                            "    end\n"
                                            "  end\n"
                                            "  local r = io.open(\"" << file("refuse.txt") << "\")\n"
                                            "  if r then\n"
                                            "    local uid = r:read(\"*l\")\n"
                                            "    r:close()\n"
                                            "    if uid == dicom.SOPInstanceUID then error(\"refused by the test\") end\n"
                                            "  end\n"
                                            "  if refused < " << refuseFirst << " then\n"
                                            "    refused = refused + 1\n"
                                            "    error(\"refused by the test\")\n"
                                            "  end\n"
                                            "  local f = io.open(\"" << file("received.txt") << "\", \"a\")\n"
                                            "  f:write(tostring(dicom.SOPInstanceUID) .. \"\\n\")\n"
                                            "  f:close()\n"
                                            "  return true\n"
                                            "end\n";
    std::ofstream config(folder_ / "config.json");
    config << "{\n"
              "  \"Name\": \"QV-TEST\",\n"
              "  \"StorageDirectory\": \"" << (folder_ / "storage").string() << "\",\n"
              "  \"IndexDirectory\": \"" << (folder_ / "storage").string() << "\",\n"
              "  \"DicomAet\": \"" << aet_ << "\",\n"
              "  \"DicomPort\": " << dicomPort_ << ",\n"
              "  \"HttpPort\": " << httpPort_ << ",\n"
              "  \"DicomCheckCalledAet\": true,\n"
              "  \"RemoteAccessAllowed\": false,\n"
              "  \"AuthenticationEnabled\": false,\n"
              "  \"LuaScripts\": [\"" << file("count.lua") << "\"],\n";
    if (tls)
        config << "  \"DicomTlsEnabled\": true,\n"
                  "  \"DicomTlsCertificate\": \"" << tls->certificate.string() << "\",\n"
                  "  \"DicomTlsPrivateKey\": \"" << tls->key.string() << "\",\n"
                  "  \"DicomTlsTrustedCertificates\": \"" << tls->trusted.string() << "\",\n"
                  "  \"DicomTlsRemoteCertificateRequired\": true,\n";
    // The last entry has no comma, so the optional TLS lines before it can all end in one.
    config << "  \"Plugins\": []\n"
              "}\n";
}

// Holds one UID at a time: a new call replaces it and an empty one clears it. It works on a
// running server, as the filter reopens the file for each instance.
void OrthancServer::RefuseAlways(const std::string& uid)
{
    if (uid.empty())
        fs::remove(folder_ / "refuse.txt");
    else
        std::ofstream(folder_ / "refuse.txt") << uid << "\n";
}

void OrthancServer::Hang() { std::ofstream(folder_ / "hang") << "1\n"; }

void OrthancServer::Answer()
{
    // The hang file goes first: while it exists, an arriving instance would write hanging again.
    fs::remove(folder_ / "hang");
    fs::remove(folder_ / "hanging");
}

bool OrthancServer::Hanging() const { return fs::exists(folder_ / "hanging"); }

OrthancServer::~OrthancServer() { Kill(); }

bool OrthancServer::Installed() { return fs::exists("/usr/sbin/Orthanc"); }

void OrthancServer::Start()
{
    if (pid_ > 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    auto log = (folder_ / "orthanc.log").string();
    // Appending keeps the output of earlier starts in the log. Descriptor 1 must be opened before
    // it is duplicated to 2.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    auto config = (folder_ / "config.json").string();
    std::string program = "/usr/sbin/Orthanc";
    char* argv[] = { program.data(), config.data(), nullptr };
    int r = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        // After a failed spawn the value of pid_ is unspecified, so it is reset before Kill can
        // use it.
        pid_ = -1;
        throw std::runtime_error("cannot start Orthanc");
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG gives 0 while the child runs. A match means it has ended and been reaped, so the
        // pid must be forgotten before throwing.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("Orthanc ended at start:\n" + Log());
        }
        // Open ports do not yet mean a working server: Get must also return a 200, and a failure
        // just means another round.
        if (Answers(dicomPort_) && Answers(httpPort_)) {
            try {
                Get("/system");
                return;
            } catch (const std::exception&) {
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Stops the child before the log is read for the message.
    Kill();
    throw std::runtime_error("Orthanc did not answer within 20 s:\n" + Log());
}

void OrthancServer::Kill()
{
    // A pid of 0 or -1 would make kill signal a whole group of processes, not one child.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    // Waiting reaps the child and makes sure it is gone before a new Start needs its ports.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string OrthancServer::Get(const std::string& path) const
{
    asio::io_context io;
    tcp::socket s(io);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), httpPort_));
    // HTTP/1.0 with Connection: close makes the server end the connection after the body, so
    // reading until an error collects the whole response.
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    asio::write(s, asio::buffer(request));
    std::string response;
    asio::error_code ec;
    std::array<char, 65536> buf;
    while (!ec) {
        std::size_t n = s.read_some(asio::buffer(buf), ec);
        response.append(buf.data(), n);
    }
    auto end = response.find("\r\n\r\n");
    // In "HTTP/1.1 200 OK" the status begins at index 9. The two earlier tests ensure at least 11
    // characters, so substr cannot throw.
    if (end == std::string::npos || !response.starts_with("HTTP/1.") || response.substr(9, 3) != "200")
        throw std::runtime_error("GET " + path + ": " + response.substr(0, response.find("\r\n")));
    return response.substr(end + 4);
}

// UIDs in the order the filter let them through, across restarts; an instance sent twice appears
// twice.
std::vector<std::string> OrthancServer::Received() const
{
    std::vector<std::string> uids;
    std::istringstream lines(Slurp(folder_ / "received.txt"));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            uids.push_back(line);
    return uids;
}

std::string OrthancServer::Log() const { return Slurp(folder_ / "orthanc.log"); }

}
