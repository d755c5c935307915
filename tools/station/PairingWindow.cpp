/*
 * Keeps one pairing code open as three lines of text: expiry second, wrong count and digest of the
 * secret. Open overwrites that file; Use reads it, judges the secret given, then rewrites or
 * removes it. Both hold pairing.lock across the whole step, so two processes trying at once cannot
 * lose a count or both use up the same code.
 */
#include "tools/station/PairingWindow.h"

#include <sstream>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "base/secure/PrivateFile.h"

namespace station {

namespace {

// Hashes the hex text itself, not the bytes it stands for, so the same secret in another letter
// case gives another digest.
std::string SecretDigest(const std::string& secretHex)
{
    unsigned char d[32];
    EVP_Digest(secretHex.data(), secretHex.size(), d, nullptr, EVP_sha256(), nullptr);
    secure::Fingerprint f {};
    std::copy(d, d + 32, f.begin());
    return secure::Hex(f);
}

long long Seconds(std::chrono::system_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}

PairingWindow::PairingWindow(std::filesystem::path identityFolder)
    : folder_(std::move(identityFolder))
{
}

secure::PairingCode PairingWindow::Open(
    const secure::Fingerprint& stationKey, std::chrono::system_clock::time_point now, std::chrono::seconds lasting)
{
    auto code = secure::PairingCode::Make(stationKey);
    secure::FileLock lock(folder_ / "pairing.lock");
    secure::WriteAtomically(folder_ / FILE,
        "until " + std::to_string(Seconds(now + lasting)) + "\nwrong 0\nsecret " + SecretDigest(code.SecretHex()) + "\n");
    return code;
}

PairingWindow::Try PairingWindow::Use(const std::string& secretHex, std::chrono::system_clock::time_point now)
{
    secure::FileLock lock(folder_ / "pairing.lock");
    auto text = secure::ReadWhole(folder_ / FILE);
    if (!text)
        return Try::Closed;
    std::istringstream in(*text);
    std::string k1, k2, k3, digest;
    long long until = 0;
    int wrong = 0;
    in >> k1 >> until >> k2 >> wrong >> k3 >> digest;
    auto close = [&] {
        std::error_code ignored;
        std::filesystem::remove(folder_ / FILE, ignored);
        return Try::Closed;
    };
    // The last second still counts: with until 1000, a try at 1000 goes on and one at 1001 closes
    // the code.
    if (!in || k1 != "until" || k2 != "wrong" || k3 != "secret" || digest.size() != 64 || Seconds(now) > until
        || wrong >= MAX_WRONG)
        return close();
    auto given = SecretDigest(secretHex);
    if (CRYPTO_memcmp(given.data(), digest.data(), digest.size()) == 0) {
        close();
        return Try::Paired;
    }
    // With 4 wrong tries on file, this one makes 5: it still answers Wrong, and the next finds no
    // file and gets Closed.
    if (++wrong >= MAX_WRONG) {
        close();
        return Try::Wrong;
    }
    secure::WriteAtomically(folder_ / FILE,
        "until " + std::to_string(until) + "\nwrong " + std::to_string(wrong) + "\nsecret " + digest + "\n");
    return Try::Wrong;
}

}
