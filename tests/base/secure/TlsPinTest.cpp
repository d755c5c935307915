/*
 * Checks that an identity is kept on disk with private permissions, and that a TLS client talks
 * only to the server whose key it was told to expect. The identity tests work on files in a
 * temporary folder. The pin test makes three identities and passes them to Connect, which runs a
 * real handshake over loopback with the server in a second thread and returns what both sides saw.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/write.hpp>

#include <openssl/ssl.h>

#include "base/secure/Identity.h"
#include "base/secure/Tls.h"

namespace {

namespace fs = std::filesystem;
using asio::ip::tcp;

struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/qv-secure-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path); }
};

unsigned Mode(const fs::path& p)
{
    struct stat st {};
    ::stat(p.c_str(), &st);
    // The mask drops the file type bits and keeps only the permissions, so folders and files
    // compare alike.
    return st.st_mode & 0777;
}

TEST(Identity, MadeOncePrivateAndKept)
{
    TempDir dir;
    auto folder = dir.path / "id";
    auto first = secure::Identity::LoadOrCreate(folder, "Room 2");
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Mode(folder / secure::Identity::KEY_FILE), 0600u);
    EXPECT_EQ(Mode(folder / secure::Identity::CERTIFICATE_FILE), 0600u);
    // A different name makes no difference once the folder holds an identity: the stored key is
    // loaded, not replaced.
    EXPECT_EQ(secure::Identity::LoadOrCreate(folder, "other").KeyFingerprint(), first.KeyFingerprint());

    fs::remove_all(folder);
    EXPECT_NE(secure::Identity::LoadOrCreate(folder, "Room 2").KeyFingerprint(), first.KeyFingerprint());
}

TEST(Identity, AKeyThatIsNotTheCertificatesIsRefused)
{
    TempDir dir;
    secure::Identity::LoadOrCreate(dir.path / "a", "a");
    secure::Identity::LoadOrCreate(dir.path / "b", "b");
    fs::copy_file(dir.path / "b" / secure::Identity::KEY_FILE, dir.path / "a" / secure::Identity::KEY_FILE,
        fs::copy_options::overwrite_existing);
    EXPECT_THROW(secure::Identity::LoadOrCreate(dir.path / "a", "a"), std::runtime_error);
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // next line loads it. A damaged identity must throw, not be quietly replaced by a new key.
    std::ofstream(dir.path / "b" / secure::Identity::CERTIFICATE_FILE) << "not a certificate";
    EXPECT_THROW(secure::Identity::LoadOrCreate(dir.path / "b", "b"), std::runtime_error);
}

// One TLS connection on loopback; what each side saw.
struct Outcome {
    bool clientHandshake { false };
    bool serverHandshake { false };
    std::string serverGot;
    std::optional<secure::Fingerprint> clientSeenByServer;
};

Outcome Connect(const secure::Identity& server, const secure::Identity& client, secure::TlsContext::Check pin,
    bool clientOnlyTls12 = false)
{
    asio::io_context io;
    // Port 0 lets the system pick a free one. The acceptor is already listening before the thread
    // starts, so the client can connect even if accept hasn't been called yet.
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    auto serverTls = secure::TlsContext::Server(server);
    auto clientTls = secure::TlsContext::Client(client, std::move(pin));
    // Setting both ends of the range leaves the client nothing but TLS 1.2 to offer.
    if (clientOnlyTls12) {
        SSL_CTX_set_min_proto_version(clientTls->Context().native_handle(), TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(clientTls->Context().native_handle(), TLS1_2_VERSION);
    }
    Outcome out;
    std::thread serverSide([&] {
        asio::ssl::stream<tcp::socket> s(acceptor.accept(), serverTls->Context());
        asio::error_code ec;
        s.handshake(asio::ssl::stream_base::server, ec);
        out.serverHandshake = !ec;
        if (ec)
            return;
        out.clientSeenByServer = secure::PeerKey(s.native_handle());
        char buffer[64];
        // This waits for exactly the five bytes of "hello" or an error; n then says how many
        // arrived.
        auto n = asio::read(s, asio::buffer(buffer, 5), ec);
        out.serverGot.assign(buffer, n);
    });
    asio::ssl::stream<tcp::socket> c(io, clientTls->Context());
    c.next_layer().connect(acceptor.local_endpoint());
    asio::error_code ec;
    c.handshake(asio::ssl::stream_base::client, ec);
    // Recorded now, because the write below reuses ec.
    out.clientHandshake = !ec;
    if (!ec)
        asio::write(c, asio::buffer(std::string("hello")), ec);
    // Closing comes before join: it ends a handshake or read the server may still be waiting in,
    // which could otherwise block join for good.
    c.next_layer().close();
    serverSide.join();
    // The server thread writes its fields of out without a lock; they may be read only because
    // join has returned.
    return out;
}

TEST(TlsPin, OnlyThePinnedStationHearsTheTablet)
{
    TempDir dir;
    auto station = secure::Identity::LoadOrCreate(dir.path / "station", "station");
    // The stranger bears the same name as the station, so only the key can tell them apart.
    auto stranger = secure::Identity::LoadOrCreate(dir.path / "stranger", "station");
    auto tablet = secure::Identity::LoadOrCreate(dir.path / "tablet", "tablet");
    auto pinned = station.KeyFingerprint();
    auto pin = [pinned](const secure::Fingerprint& f) { return f == pinned; };

    auto good = Connect(station, tablet, pin);
    EXPECT_TRUE(good.clientHandshake);
    EXPECT_EQ(good.serverGot, "hello");
    EXPECT_EQ(good.clientSeenByServer, tablet.KeyFingerprint());

    auto impostor = Connect(stranger, tablet, pin);
    EXPECT_FALSE(impostor.clientHandshake);
    EXPECT_EQ(impostor.serverGot, "");

    // Here the key is the right one, so the TLS version alone makes the handshake fail.
    auto old = Connect(station, tablet, pin, true);
    EXPECT_FALSE(old.clientHandshake);
    EXPECT_FALSE(old.serverHandshake);
    EXPECT_EQ(old.serverGot, "");
}

}
