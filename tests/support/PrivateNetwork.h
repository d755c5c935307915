#pragma once

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace qvtest {

// Broadcasts must never leave this machine, nor reach its real network: a
// test that broadcasts runs again in a private user and network namespace
// whose only interface is loopback, with a route for 255.255.255.255 on it.
//
//   TEST(Suite, Case)
//   {
//       QV_IN_PRIVATE_NETWORK();
//       ... runs only inside the namespace ...
//   }
class PrivateNetwork {
public:
    struct Outcome {
        enum Kind { Passed, Failed, Refused } kind;
        std::string output;
    };

    // True in the process started by RunCurrentTest (the variable it sets is
    // there); whether that process really is isolated is Isolated's question.
    static bool Inside();
    // True when this process's network namespace is not the one that started
    // it and loopback is its only interface.
    static bool Isolated();
    // Runs the current test in a fresh namespace, this binary filtered to it,
    // killed after the limit. Refused when the system does not allow one.
    static Outcome RunCurrentTest(std::chrono::seconds limit = std::chrono::seconds(60));
};

}

// Outside: runs the test inside a namespace and reports its result (skipped
// where namespaces are refused). Inside: lets the test go on once isolation
// is confirmed.
#define QV_IN_PRIVATE_NETWORK()                                                                                   \
    do {                                                                                                           \
        if (!::qvtest::PrivateNetwork::Inside()) {                                                                 \
            auto qvRun = ::qvtest::PrivateNetwork::RunCurrentTest();                                               \
            if (qvRun.kind == ::qvtest::PrivateNetwork::Outcome::Refused)                                          \
                GTEST_SKIP() << "no private network namespace here (unshare -rn refused), so no broadcast: "      \
                             << qvRun.output;                                                                      \
            EXPECT_EQ(qvRun.kind, ::qvtest::PrivateNetwork::Outcome::Passed) << qvRun.output;                      \
            return;                                                                                                \
        }                                                                                                          \
        ASSERT_TRUE(::qvtest::PrivateNetwork::Isolated()) << "refusing to broadcast outside a private namespace"; \
    } while (false)
