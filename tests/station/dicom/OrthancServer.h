#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

// A real Orthanc for the tests, with its storage, configuration and log in
// a folder of the test's and ports chosen free. Orthanc binds every
// interface, so only start one inside a private network namespace. Every
// instance it accepts (a copy it already has included) is appended to
// "received.txt" by a Lua ReceivedInstanceFilter, across restarts.
class OrthancServer {
public:
    // refuseFirst: how many of the first instances it receives (in each
    // run) its filter fails on; Orthanc then answers a failure status (a
    // filter that returns false would be answered with success).
    // DICOM TLS on its DICOM port: its certificate and key, and the
    // certificates a calling station's must chain to (required).
    struct Tls {
        std::filesystem::path certificate, key, trusted;
    };

    explicit OrthancServer(std::filesystem::path folder, std::string aet = "ORTHANC", int refuseFirst = 0,
        const Tls* tls = nullptr);
    ~OrthancServer();
    OrthancServer(const OrthancServer&) = delete;
    OrthancServer& operator=(const OrthancServer&) = delete;

    static bool Installed();

    // Starts it and waits until both its ports answer; std::runtime_error
    // with its log when it does not within 20 s.
    void Start();
    // SIGKILL by process id, and waits for it: a crash, or a teardown.
    void Kill();
    bool Running() const { return pid_ > 0; }

    const std::string& Aet() const { return aet_; }
    std::uint16_t DicomPort() const { return dicomPort_; }

    // The body of a GET on its REST API; std::runtime_error unless 200.
    std::string Get(const std::string& path) const;
    // From now on (also across restarts) its filter fails on this instance
    // every time; an empty UID ends that.
    void RefuseAlways(const std::string& sopInstanceUid);
    // From now on its filter does not return (so no store is answered)
    // until Answer; Hanging says a store is being held so.
    void Hang();
    void Answer();
    bool Hanging() const;

    // The SOP Instance UIDs received, in order.
    std::vector<std::string> Received() const;
    std::string Log() const;

private:
    std::filesystem::path folder_;
    std::string aet_;
    std::uint16_t dicomPort_ { 0 };
    std::uint16_t httpPort_ { 0 };
    pid_t pid_ { -1 };
};

}
