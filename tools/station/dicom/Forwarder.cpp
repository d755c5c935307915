/*
 * Checks the forwarding options and runs one worker thread that sends queued sets to a PACS by
 * C-STORE. The constructor, Enqueue and Rescan fill queue_. Run picks the first set that is due,
 * releases mutex_ while Forward does the disk and network work, then takes it again to remove the
 * set or to time its next attempt. Forward prepares a record before each store and commits it once
 * the PACS reports success, so a later attempt sends only what is not recorded as stored.
 * socketMutex_ guards just the duplicated socket, which Stop shuts down to end a blocked store.
 */
#include "tools/station/dicom/Forwarder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/dcmlayer.h>
#include <dcmtk/dcmnet/scu.h>
#include <dcmtk/dcmtls/tlslayer.h>
#include <dcmtk/oflog/oflog.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "tools/station/dicom/ForwardQueue.h"

namespace station::dicom {

namespace fs = std::filesystem;

// Throws std::invalid_argument with `what` naming the setting, so one check serves several titles.
// The backslash is refused because DICOM uses it to separate values.
void CheckAeTitle(std::string_view title, std::string_view what)
{
    bool printable = std::all_of(title.begin(), title.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; });
    bool blank = title.find_first_not_of(' ') == std::string_view::npos;
    if (title.empty() || title.size() > 16 || !printable || blank)
        throw std::invalid_argument(std::string(what) + " must be 1 to 16 printable ASCII characters without \\, not only spaces: '"
            + std::string(title) + "'");
}

// Splits at the last @ and the last colon, so the title may contain either: "ARCHIVE@pacs:11112"
// gives title ARCHIVE, host pacs and port 11112, and "A:1@pacs:104" gives title A:1. A colon found
// only before the @ means the port is missing.
ForwardTarget ForwardTarget::Parse(std::string_view text)
{
    auto at = text.rfind('@');
    auto colon = text.rfind(':');
    if (at == std::string_view::npos || colon == std::string_view::npos || colon < at)
        throw std::invalid_argument("--forward takes AET@HOST:PORT, not '" + std::string(text) + "'");
    ForwardTarget t;
    t.calledAet = std::string(text.substr(0, at));
    t.host = std::string(text.substr(at + 1, colon - at - 1));
    auto port = text.substr(colon + 1);
    CheckAeTitle(t.calledAet, "the called AE title of --forward");
    if (t.host.empty() || t.host.find_first_of(" \t\n/") != std::string::npos)
        throw std::invalid_argument("--forward needs a host: '" + std::string(text) + "'");
    unsigned long n = 0;
    // At most five digits reach std::stoul, so it cannot overflow; 70000 passes here and fails the
    // range check below.
    bool digits = !port.empty() && port.size() <= 5
        && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        n = std::stoul(std::string(port));
    if (!digits || n == 0 || n > 65535)
        throw std::invalid_argument("--forward needs a port from 1 to 65535: '" + std::string(text) + "'");
    t.port = static_cast<std::uint16_t>(n);
    return t;
}

// Colons are dropped and letters lowered, so "AB:CD" becomes "abcd". The result is compared as
// text with PublicKeySha256, which writes lower-case digits without separators. The length is
// checked after the colons are gone: 32 bytes make 64 digits.
std::string ForwardTls::NormalisePin(std::string_view text)
{
    std::string hex;
    for (char c : text) {
        if (c == ':')
            continue;
        // The cast is needed because isxdigit and tolower are undefined for negative char values.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::invalid_argument("--forward-pin wants the SHA-256 of the PACS's public key, 64 hex digits");
        hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (hex.size() != 64)
        throw std::invalid_argument("--forward-pin wants the SHA-256 of the PACS's public key, 64 hex digits");
    return hex;
}

namespace {

// Hashes the DER form of the certificate's public key, not the certificate, so a renewed
// certificate with the same key still matches the pin. A failure gives an empty string, which
// equals no pin, since a pin is only set up when it is not empty.
std::string PublicKeySha256(X509* cert)
{
    // With a null pointer i2d_X509_PUBKEY allocates the buffer itself, and it must be released
    // with OPENSSL_free.
    unsigned char* der = nullptr;
    int n = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
    if (n <= 0)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    bool ok = EVP_Digest(der, static_cast<std::size_t>(n), digest, &size, EVP_sha256(), nullptr) == 1;
    OPENSSL_free(der);
    if (!ok)
        return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// The slot under which a TLS context keeps its pin. It is requested once per process, because
// SetUpTls and VerifyPin must use the same number.
int PinIndex()
{
    static int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// With a pin the chain does not matter: the PACS's own key does.
int VerifyPin(int, X509_STORE_CTX* store)
{
    // Depth 0 is the PACS's own certificate; those above it are accepted here without a look, and
    // the errors found on them are cleared.
    if (X509_STORE_CTX_get_error_depth(store) != 0) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* pin = ssl ? static_cast<const std::string*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), PinIndex())) : nullptr;
    X509* cert = X509_STORE_CTX_get_current_cert(store);
    // A missing pin or certificate is refused like a wrong key, so a set-up that lost its pin
    // cannot connect.
    if (!pin || !cert || PublicKeySha256(cert) != *pin) {
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
        return 0;
    }
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
}

// Keeps a duplicate of the association's socket, so that another thread
// can shut it down; the duplicate also keeps the number from being reused.
class SocketWatch {
public:
    SocketWatch(std::mutex& m, int& fd, const std::atomic<bool>& stopping)
        : mutex_(m)
        , fd_(fd)
        , stopping_(stopping)
    {
    }
    ~SocketWatch() { Clear(); }
    void Set(int socket)
    {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0)
            ::close(fd_);
        // The duplicate refers to the same connection, so a shutdown on it also ends reads and
        // writes on DCMTK's descriptor. If duplicating fails, the value is negative, which Stop
        // and Clear take as no socket.
        fd_ = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        // A stop that came before the connection did not see it.
        if (stopping_ && fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
    }
    // Closing under the mutex keeps Stop from using a descriptor number that has just been closed.
    void Clear()
    {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    std::mutex& mutex_;
    int& fd_;
    const std::atomic<bool>& stopping_;
};

// Used for connections without TLS, only to see the socket as soon as it exists. It passes OFFalse
// because useSecureConnection makes DCMTK ask for a secure connection, which the base layer does
// not provide.
class PlainLayer : public DcmTransportLayer {
public:
    explicit PlainLayer(SocketWatch& watch)
        : watch_(watch)
    {
    }
    DcmTransportConnection* createConnection(DcmNativeSocketType socket, OFBool) override
    {
        watch_.Set(socket);
        return DcmTransportLayer::createConnection(socket, OFFalse);
    }

private:
    SocketWatch& watch_;
};

// Hands the socket to the watch before the TLS handshake begins, so that a stop can also end a
// handshake that hangs.
class TlsLayer : public DcmTLSTransportLayer {
public:
    explicit TlsLayer(SocketWatch& watch)
        : DcmTLSTransportLayer(NET_REQUESTOR, nullptr, OFTrue)
        , watch_(watch)
    {
    }
    DcmTransportConnection* createConnection(DcmNativeSocketType socket, OFBool secure) override
    {
        watch_.Set(socket);
        return DcmTLSTransportLayer::createConnection(socket, secure);
    }

private:
    SocketWatch& watch_;
};

// The transport layer is DcmSCU's to choose only through a protected call.
class Scu : public DcmSCU {
public:
    using DcmSCU::useSecureConnection;
};

// The TLS side set up as the options say; the error, or empty.
std::string SetUpTls(TlsLayer& layer, const ForwardTls& tls, std::string& pin)
{
    if (!layer)
        return "cannot start TLS";
    if (layer.setTLSProfile(TSP_Profile_BCP195).bad() || layer.activateCipherSuites().bad())
        return "cannot choose the TLS cipher suites";
    if (layer.setPrivateKeyFile(tls.key.c_str(), DCF_Filetype_PEM).bad())
        return "cannot read the station's key " + tls.key;
    if (layer.setCertificateFile(tls.certificate.c_str(), DCF_Filetype_PEM).bad())
        return "cannot read the station's certificate " + tls.certificate;
    // Needs both files loaded, so it comes after the two calls above.
    if (!layer.checkPrivateKeyMatchesCertificate())
        return "the station's key does not match its certificate";
    if (!tls.pin.empty()) {
        pin = tls.pin;
        auto* ctx = layer.getNativeHandle();
        // The context keeps only the address of the string, so `pin` belongs to the caller and
        // must stay alive and unchanged while handshakes run.
        SSL_CTX_set_ex_data(ctx, PinIndex(), &pin);
        // A pin replaces the trust list: tls.ca is read only in the other branch.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, VerifyPin);
    } else {
        if (layer.addTrustedCertificateFile(tls.ca.c_str(), DCF_Filetype_PEM).bad())
            return "cannot read the certificates to trust " + tls.ca;
        layer.setCertificateVerification(DCV_requireCertificate);
    }
    return {};
}

bool StoredStatus(Uint16 status)
{
    // Success, or one of the warnings that still mean stored.
    return status == 0x0000 || status == 0xB000 || status == 0xB006 || status == 0xB007;
}

// A full disk or a used-up quota would stop the record of any set, so Run holds back the whole
// queue for it. EDQUOT is compared by number because std::errc has no name for it.
bool NoRoom(const std::system_error& e)
{
    return e.code() == std::errc::no_space_on_device || e.code().value() == EDQUOT;
}

// Holds the set's folder open for one attempt, so the record writes made through it reach the same
// folder even if its path changes meanwhile.
class FolderFd {
public:
    explicit FolderFd(const fs::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), "cannot open the set's folder");
    }
    ~FolderFd() { ::close(fd_); }
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}

Forwarder::Forwarder(fs::path out, ForwardOptions options, Log log)
    : out_(std::move(out))
    , options_(std::move(options))
    , log_(std::move(log))
{
    // Our own log lines say what happened; DCMTK's would repeat it on stderr.
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    std::error_code ec;
    // Read before the scan: a retry that arrives between the two changes the time again and causes
    // a rescan, rather than being missed. Without the file the value is the error result of
    // last_write_time, which differs from the time of a file created later.
    retrySeen_ = fs::last_write_time(out_ / ForwardQueue::RETRY_FILE, ec);
    for (auto& f : ForwardQueue::Waiting(out_))
        queue_.push_back({ f });
    // Started last, because Run uses the members filled above, and the queue was filled without
    // the lock.
    thread_ = std::thread([this] { Run(); });
}

Forwarder::~Forwarder() { Stop(); }

// A set already queued is left as it is, even while it is being sent, so no folder has two
// entries.
void Forwarder::Enqueue(const fs::path& folder)
{
    {
        std::lock_guard lock(mutex_);
        if (std::any_of(queue_.begin(), queue_.end(), [&](auto& e) { return e.folder == folder; }))
            return;
        // Sets stored now come after every set already queued.
        queue_.push_back({ folder });
    }
    wake_.notify_all();
}

// May be called again, as the destructor does: joinable is false after the first join. It must not
// be called from the worker thread, for example inside the log function, because a thread cannot
// join itself.
void Forwarder::Stop()
{
    {
        // Setting the flag under the mutex keeps the wake-up from falling between Run's check of
        // the flag and its wait. It is set before the socket is looked at: a connection made later
        // then sees the flag in SocketWatch::Set, and one made earlier is shut down below.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    {
        // A store the PACS does not answer ends now, not at its time-out.
        std::lock_guard lock(socketMutex_);
        if (socket_ >= 0)
            ::shutdown(socket_, SHUT_RDWR);
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::size_t Forwarder::ForwardedCount() const
{
    std::lock_guard lock(mutex_);
    return forwarded_;
}

// Counts failed attempts, not sets: a set refused twice and then parked on the third attempt adds
// 3. Dropped and stopped sets add nothing.
std::size_t Forwarder::FailureCount() const
{
    std::lock_guard lock(mutex_);
    return failures_;
}

std::size_t Forwarder::ParkedCount() const
{
    std::lock_guard lock(mutex_);
    return parked_;
}

std::vector<std::chrono::steady_clock::time_point> Forwarder::AttemptTimes() const
{
    std::lock_guard lock(mutex_);
    return attempts_;
}

// Zero means no failure yet and gives the first wait; after that it doubles up to the cap. With a
// first wait of 5 s and a cap of 60 s the waits are 5, 10, 20, 40, 60 and 60 s.
std::chrono::milliseconds Forwarder::Next(std::chrono::milliseconds backoff) const
{
    return std::min(backoff.count() ? backoff * 2 : options_.firstBackoff, options_.maxBackoff);
}

// Called with mutex_ held. It scans the folder only when the touched time has changed, and sets it
// finds join at the end of queue_ whatever their sequence number; the next start sorts them by it.
void Forwarder::Rescan()
{
    // A set put back by --forward-retry, from another process.
    std::error_code ec;
    auto touched = fs::last_write_time(out_ / ForwardQueue::RETRY_FILE, ec);
    if (ec || touched == retrySeen_)
        return;
    retrySeen_ = touched;
    for (auto& f : ForwardQueue::Waiting(out_))
        if (std::none_of(queue_.begin(), queue_.end(), [&](auto& e) { return e.folder == f; }))
            queue_.push_back({ f });
}

void Forwarder::Run()
{
    constexpr auto poll = std::chrono::seconds(1);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        Rescan();
        auto now = Clock::now();
        if (queue_.empty()) {
            // Wakes at once for a new set, but also each second so that Rescan can notice a retry
            // made by another process.
            wake_.wait_for(lock, poll, [&] { return stopping_ || !queue_.empty(); });
            continue;
        }
        // This hold applies to every set and is kept apart from the sets' own waits. The sleep
        // lasts at most one second, so retries are still noticed.
        if (now < queueNotBefore_) {
            wake_.wait_until(lock, std::min(queueNotBefore_, now + poll), [&] { return stopping_.load(); });
            continue;
        }
        // The first set in queue order whose own wait is over.
        auto due = std::find_if(queue_.begin(), queue_.end(), [&](auto& e) { return e.notBefore <= now; });
        if (due == queue_.end()) {
            auto soonest = std::min_element(queue_.begin(), queue_.end(),
                [](auto& a, auto& b) { return a.notBefore < b.notBefore; })->notBefore;
            wake_.wait_until(lock, std::min(soonest, now + poll), [&] { return stopping_.load(); });
            continue;
        }
        // Copied because the entry cannot be relied on once the lock is released: Enqueue may add
        // to the queue meanwhile.
        fs::path folder = due->folder;
        attempts_.push_back(now);
        lock.unlock();

        std::string error;
        std::size_t sent = 0;
        // The result kept when Forward throws something other than a std::system_error; that set
        // then waits alone.
        Outcome o = Outcome::Refused;
        try {
            o = Forward(folder, error, sent);
        } catch (const std::system_error& e) {
            error = e.what();
            o = NoRoom(e) ? Outcome::NoRoom : Outcome::Refused;
        } catch (const std::exception& e) {
            error = e.what();
        }
        auto label = ForwardQueue::Label(folder);

        lock.lock();
        // Looked up again by folder, since the queue may have changed while it was unlocked.
        auto entry = std::find_if(queue_.begin(), queue_.end(), [&](auto& e) { return e.folder == folder; });
        if (entry == queue_.end())
            continue;
        std::string line;
        switch (o) {
        // The entry stays queued and the loop ends, because Stopped is returned only once
        // stopping_ is set. The record on disk lets the next start resume.
        case Outcome::Stopped: continue;
        case Outcome::Forwarded:
        case Outcome::Dropped:
        case Outcome::Parked:
            queue_.erase(entry);
            // The next failure that holds the whole queue starts again from the first wait.
            queueBackoff_ = std::chrono::milliseconds(0);
            if (o == Outcome::Forwarded) {
                ++forwarded_;
                line = "forwarded " + label + " to " + options_.target.Text() + ": " + std::to_string(sent)
                    + " instances sent";
            } else if (o == Outcome::Dropped) {
                line = "not forwarding " + label + ": " + error;
            } else {
                ++failures_;
                ++parked_;
                line = "parked " + label + " after " + std::to_string(options_.maxAttempts)
                    + " refused attempts, the last: " + error + " (--forward-retry with its folder puts it back)";
            }
            break;
        case Outcome::Unreachable:
        case Outcome::NoRoom:
        case Outcome::Refused: {
            ++failures_;
            std::chrono::milliseconds wait;
            if (o == Outcome::Refused) {
                // This set waits on its own; the others go on.
                entry->backoff = Next(entry->backoff);
                // Timed from now, not from the start of the attempt, which may have lasted longer
                // than the wait itself.
                entry->notBefore = Clock::now() + entry->backoff;
                wait = entry->backoff;
                queueBackoff_ = std::chrono::milliseconds(0);
            } else {
                // The PACS or the disk: the next set would fail the same way.
                queueBackoff_ = Next(queueBackoff_);
                queueNotBefore_ = Clock::now() + queueBackoff_;
                wait = queueBackoff_;
            }
            char text[32];
            // A wait of 2500 ms shows as "2.5 s".
            std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(wait.count()) / 1000.0);
            line = "cannot forward " + label + " to " + options_.target.Text() + " (next attempt in " + text + "): " + error;
            break;
        }
        }
        // The log function runs without the lock, so it may call the count methods, which take the
        // same mutex.
        lock.unlock();
        log_(line);
        lock.lock();
    }
}

// Makes one attempt at one set, on the worker thread and without mutex_. `error` receives the
// reason for any result but Forwarded or Stopped, and `sent` counts only the instances stored in
// this attempt. A std::system_error from a record write may leave it, and Run turns that into
// NoRoom or Refused.
Forwarder::Outcome Forwarder::Forward(const fs::path& folder, std::string& error, std::size_t& sent)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = "its folder is gone";
        return Outcome::Dropped;
    }
    // The objects are the truth; the record only says how far we got.
    auto objects = ForwardQueue::Objects(folder);
    std::string note;
    auto loaded = ForwardQueue::Reconcile(folder, objects, note);
    if (!note.empty())
        log_(note);
    if (!loaded) {
        error = "no DICOM object of it can be read";
        return Outcome::Dropped;
    }
    ForwardRecord record = *loaded;
    if (record.Forwarded())
        return Outcome::Forwarded;
    if (record.state == ForwardRecord::State::Parked) {
        error = "it is parked";
        return Outcome::Dropped;
    }
    // Gives the file for each UID in the record. Reconcile returns a record that names exactly
    // these objects, so the at() below finds every one.
    std::map<std::string, fs::path> files(objects.begin(), objects.end());
    FolderFd dir(folder);

    ++record.attempts;
    record.lastAttempt = ForwardRecord::UtcNow();
    // Throws on a full disk: then nothing is sent.
    record.SaveAt(dir.Get(), options_.sync);
    // Ends a failed attempt and saves the reason. Only Refused counts towards parking: with
    // maxAttempts 3, the third refusal returns Parked, while any number of Unreachable or NoRoom
    // results leaves the set waiting. The count is kept in the record, so it goes on after a
    // restart.
    auto fail = [&](std::string why, Outcome o) {
        error = std::move(why);
        record.lastError = error;
        if (o == Outcome::Refused && ++record.failures >= options_.maxAttempts) {
            record.state = ForwardRecord::State::Parked;
            o = Outcome::Parked;
        }
        try {
            record.SaveAt(dir.Get(), options_.sync);
        } catch (const std::exception&) {
            // The counts are only advice; what was stored is already kept.
        }
        return o;
    };
    // Happens when an earlier run committed the last instance but ended before it could save the
    // final state; no connection is needed then.
    if (record.StoredCount() == record.instances.size()) {
        record.state = ForwardRecord::State::Forwarded;
        record.lastError.clear();
        record.SaveAt(dir.Get(), options_.sync);
        return Outcome::Forwarded;
    }

    SocketWatch watch(socketMutex_, socket_, stopping_);
    Scu scu;
    scu.setAETitle(options_.callingAet.c_str());
    scu.setPeerAETitle(options_.target.calledAet.c_str());
    scu.setPeerHostName(options_.target.host.c_str());
    scu.setPeerPort(options_.target.port);
    auto association = static_cast<Uint32>(options_.associationTimeout.count());
    scu.setACSETimeout(association);
    scu.setConnectionTimeout(static_cast<Sint32>(association));
    // DCMTK applies the DIMSE time-out only in non-blocking mode; in blocking mode it would wait
    // for an answer without limit.
    scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    scu.setDIMSETimeout(static_cast<Uint32>(options_.storeTimeout.count()));
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_JPEGProcess1TransferSyntax);
    scu.addPresentationContext(UID_VLPhotographicImageStorage, syntaxes);
    if (OFCondition c = scu.initNetwork(); c.bad())
        return fail(std::string("cannot start the network: ") + c.text(), Outcome::Unreachable);

    std::unique_ptr<DcmTransportLayer> layer;
    std::string pin;
    if (options_.tls.enabled) {
        auto tls = std::make_unique<TlsLayer>(watch);
        // A faulty key, certificate or trust file would fail every set alike, so it counts as
        // Unreachable: the queue waits and no set is parked for it.
        if (auto why = SetUpTls(*tls, options_.tls, pin); !why.empty())
            return fail(why, Outcome::Unreachable);
        layer = std::move(tls);
    } else {
        layer = std::make_unique<PlainLayer>(watch);
    }
    // Comes after initNetwork, which creates the network the layer is attached to. DCMTK does not
    // take ownership, so `layer` keeps it for the whole association.
    if (OFCondition c = scu.useSecureConnection(layer.get()); c.bad())
        return fail(std::string("cannot start the network: ") + c.text(), Outcome::Unreachable);
    if (stopping_)
        return Outcome::Stopped;
    if (OFCondition c = scu.negotiateAssociation(); c.bad()) {
        // A stop shuts the socket down, which shows up here as a failed association; it must not
        // be recorded as the PACS's fault.
        if (stopping_)
            return Outcome::Stopped;
        return fail(std::string(options_.tls.enabled ? "no TLS association: " : "no association: ") + c.text(),
            Outcome::Unreachable);
    }
    auto context = scu.findPresentationContextID(UID_VLPhotographicImageStorage, UID_JPEGProcess1TransferSyntax);
    if (context == 0) {
        scu.releaseAssociation();
        // It would be the same for every set, so the queue waits and the set's refusals do not
        // rise.
        return fail("the PACS accepts no VL Photographic Image in JPEG Baseline", Outcome::Unreachable);
    }

    // A file that cannot be read or is refused does not end the loop. The reasons are gathered and
    // the other instances still go out, so the next attempt has only the failed ones left.
    std::string failures;
    for (std::size_t i = 0; i < record.instances.size(); ++i) {
        auto& [uid, stored] = record.instances[i];
        if (stored)
            continue;
        // Between instances: a stop never waits for the rest of the set.
        if (stopping_) {
            scu.abortAssociation();
            return Outcome::Stopped;
        }
        const fs::path& file = files.at(uid);
        DcmFileFormat f;
        if (OFCondition c = f.loadFile(file.c_str()); c.bad()) {
            failures += (failures.empty() ? "" : "; ") + ("cannot read " + file.filename().string() + ": " + c.text());
            continue;
        }
        // The record that says this one is stored is on the disk before the
        // store starts: without room for it, nothing is sent.
        ForwardRecord next = record;
        next.instances[i].second = true;
        try {
            next.Prepare(dir.Get(), options_.sync);
        } catch (const std::system_error& e) {
            scu.abortAssociation();
            return fail(std::string("no room for the record of the next store, waiting: ") + e.what(),
                NoRoom(e) ? Outcome::NoRoom : Outcome::Refused);
        }
        // Starts as a value StoredStatus rejects, so a status that was never filled in does not
        // count as stored.
        Uint16 status = 0xFFFF;
        OFCondition c = scu.sendSTORERequest(context, OFFilename(), f.getDataset(), status);
        // The prepared record claims this instance is stored, so it is removed when the store
        // failed or was refused.
        if (c.bad() || !StoredStatus(status))
            ForwardRecord::Discard(dir.Get());
        if (c.bad()) {
            scu.abortAssociation();
            if (stopping_)
                return Outcome::Stopped;
            // A broken connection holds the whole queue. Instances committed before it stay
            // recorded and are skipped next time.
            return fail("storing " + file.filename().string() + ": " + c.text(), Outcome::Unreachable);
        }
        if (StoredStatus(status)) {
            // Renamed only after the PACS's answer. If the process ends between the two, the
            // record still says waiting and the instance is sent again under the same UID, rather
            // than being taken as stored when it was not.
            ForwardRecord::Commit(dir.Get(), options_.sync);
            record = next;
            ++sent;
            if (options_.afterStore)
                options_.afterStore(uid);
        } else {
            // The status has 16 bits, so the text is six characters, as in "0xA700", and fits with
            // its terminator.
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%04X", status);
            failures += (failures.empty() ? "" : "; ") + (file.filename().string() + " refused with status " + hex);
        }
    }
    // From here a stop no longer cuts the connection, so the release can finish in order. The
    // duplicate must also be closed before the connection can fully close.
    watch.Clear();
    scu.releaseAssociation();
    if (!failures.empty())
        return fail(failures, Outcome::Refused);
    // Reached only when every instance is stored. If this save throws, the next attempt finds them
    // all recorded and finishes without connecting.
    record.state = ForwardRecord::State::Forwarded;
    record.lastError.clear();
    record.SaveAt(dir.Get(), options_.sync);
    return Outcome::Forwarded;
}

}
