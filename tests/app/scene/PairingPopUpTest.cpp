/*
 * Tries to pair through the pop-up and checks what it says, whether it stays open and what is
 * recorded. Pairing builds the few scene objects that the pop-up needs and gives it a temporary
 * folder for its paired stations. Try opens it, enters a code and steps frames until it is no
 * longer busy. The tests then read that folder through a PairedStations of their own, so they see
 * what was stored and not only what the pop-up reports.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/network/PairedStations.h"
#include "app/scene/PairingPopUp.h"
#include "base/secure/PairingCode.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/TextField.h"
#include "tests/support/SceneHarness.h"
#include "tests/support/StationRunner.h"
#include "tests/support/TempDir.h"
#include "tools/station/PairingWindow.h"

using namespace engine;
using Ending = PairingPopUp::Ending;

namespace {

// The pairing pop-up against a real station on loopback, its code field
// typed into as a person does.
struct Pairing {
    qvtest::SceneHarness h;
    qvtest::TempDir tablet;
    PairingPopUp* popUp {};
    TextField* code {};
    SceneObject* root {};

    Pairing()
    {
        auto& screen = h.Create("send");
        screen.AddComponent<LayoutRect>();
        root = &h.Create("popUp", &screen);
        auto& field = h.Create("code", root);
        field.AddComponent<LayoutRect>();
        code = &field.AddComponent<TextField>();
        // The pop-up starts closed. Its component sits on the screen and not on this root, so
        // hiding the root does not switch the component off.
        root->SetActive(false);
        popUp = &screen.AddComponent<PairingPopUp>();
        popUp->root = Ref<SceneObject>(root);
        popUp->code = Ref<TextField>(code);
        popUp->pairedFolder = tablet.Path().string();
        popUp->deviceName = "Tablet 3";
        h.Step();
    }

    // Opens the pop-up for the station, types the code, presses Pair and
    // waits (10 s at most) for the ending.
    std::optional<Ending> Try(const Server& station, const std::string& typed)
    {
        popUp->Open(station);
        code->SetText(typed);
        popUp->TryPair();
        for (int i = 0; i < 2000 && popUp->Busy(); ++i) {
            h.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return popUp->LastEnding();
    }
};

// Opens a pairing window for the station and returns the code's text. The folder must be the one
// the station runs in, because the window is kept in the identity folder below it.
std::string Code(qvtest::StationRunner& st, const std::filesystem::path& out)
{
    return station::PairingWindow(out / ".station-identity")
        .Open(st->Identity().KeyFingerprint(), std::chrono::system_clock::now())
        .Text();
}

// Each way a pairing ends, in the order a person may meet them; only the
// right code pairs, and a mistyped one never reaches the station (the
// right code still works after it).
TEST(PairingPopUp, EachEndingIsSaidAndOnlyTheRightCodePairs)
{
    qvtest::TempDir out;
    qvtest::StationRunner st(out.Path().string(), "Room 2");
    Pairing p;
    Server station("Room 2", "127.0.0.1", st->Identity().KeyFingerprint(), st->TlsPort());
    auto right = Code(st, out.Path());
    auto secret = secure::PairingCode::Parse(right);
    // Flipping the lowest bit always gives a different secret while the key part stays right. The
    // code still has to be well formed, so that the station refuses it and not the check in the
    // pop-up.
    secret.secret ^= 1;
    auto other = secure::PairingCode::Make(secure::Fingerprint {}).Text();
    std::string mistyped = right;
    // The first character always changes, to 7, or to 8 if it was 7. Both are characters a code
    // may hold, so the check fails and not the alphabet.
    mistyped[0] = mistyped[0] == '7' ? '8' : '7';

    // The order matters: the failures come first and must leave the window open for the right
    // code. Once that has paired, the window is closed, so the same code is refused in the last
    // case.
    struct Case {
        const char* what;
        std::string typed;
        Ending ending;
        const char* said;
    } cases[] = {
        { "a mistyped character", mistyped, Ending::BadCode, "PAIR_BAD_CHECK" },
        { "too short", right.substr(0, 9), Ending::BadCode, "PAIR_BAD_LENGTH" },
        { "a letter no code has", "U" + right.substr(1), Ending::BadCode, "PAIR_BAD_CHARACTER" },
        { "another station's code", other, Ending::WrongStation, "PAIR_WRONG_STATION" },
        { "the right key, a wrong secret", secret.Text(), Ending::CodeRefused, "PAIR_WRONG_CODE" },
        { "the code as typed: lower case, spaces", [&] {
              std::string t;
              // The cast is needed because tolower is undefined for negative char values.
              for (char c : right)
                  t += c == '-' ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
              return t;
          }(),
            Ending::Paired, "" },
        { "the same code once more", right, Ending::CodeRefused, "PAIR_CODE_CLOSED" },
    };
    for (auto& c : cases) {
        // The book is read from the folder again for each case. A failure must leave the record as
        // it was, including the last case, where the station is already paired.
        bool pairedBefore = PairedStations(p.tablet.Path()).Find(*station.Key()).has_value();
        EXPECT_EQ(p.Try(station, c.typed), c.ending) << c.what;
        EXPECT_EQ(p.popUp->Said(), c.said) << c.what;
        EXPECT_EQ(p.root->ActiveSelf(), c.ending != Ending::Paired) << c.what << ": only pairing closes the pop-up";
        EXPECT_EQ(PairedStations(p.tablet.Path()).Find(*station.Key()).has_value(), pairedBefore || c.ending == Ending::Paired)
            << c.what;
    }
    auto recorded = PairedStations(p.tablet.Path()).Find(*station.Key());
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->name, "Room 2");
    EXPECT_EQ(recorded->tlsPort, st->TlsPort());
}

TEST(PairingPopUp, AStationThatDoesNotAnswerIsNotReached)
{
    Pairing p;
    // Nothing listens on port 1 of loopback.
    Server station("Room 2", "127.0.0.1", secure::Fingerprint {}, 1);
    // The code is made for the same fingerprint as the server above, so it passes the checks on
    // the tablet and the attempt gets as far as connecting.
    auto code = secure::PairingCode::Make(secure::Fingerprint {}).Text();
    EXPECT_EQ(p.Try(station, code), Ending::NotReached);
    EXPECT_EQ(p.popUp->Said(), "PAIR_NOT_REACHED");
    EXPECT_TRUE(PairedStations(p.tablet.Path()).All().empty());
}

}
