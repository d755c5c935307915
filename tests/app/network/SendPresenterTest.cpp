#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/network/SendPresenter.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutRect.h"
#include "tests/app/network/FakeTransport.h"
#include "tests/support/SceneHarness.h"

using namespace engine;

namespace {

// The uploading pop-up with its bar and percentage, fed by a session whose
// network the test plays.
struct Uploading {
    qvtest::SceneHarness h;
    double now { 10 };
    SendSession session { [this] { return now; } };
    std::shared_ptr<nettest::FakeTransport> transport = std::make_shared<nettest::FakeTransport>();
    SendPresenter presenter;
    std::vector<std::string> shown; // the labels the status line was given
    LayoutRect* fill {};
    Label* percent {};

    Uploading()
    {
        auto& popUp = h.Create("uploading");
        popUp.SetActive(false);
        auto& bar = h.Create("fill");
        fill = &bar.AddComponent<LayoutRect>();
        percent = &h.Create("percent").AddComponent<Label>();
        presenter.popUpUploading = Ref<SceneObject>(popUp);
        presenter.progressFill = Ref<LayoutRect>(fill);
        presenter.progressPercent = Ref<Label>(percent);
        presenter.showMessage = [this](SceneObject&, const std::string& label, const SendPresenter::Parameters&) {
            shown.push_back(label);
        };
        PhotoSet photos({ { TypeView::VISAGE, std::make_shared<const std::vector<std::uint8_t>>(4000, 1), nullptr } });
        EXPECT_TRUE(session.Start(transport, "127.0.0.1", "7778", "Name", photos));
        presenter.ShowUploading("Room 2");
    }
    void Frame()
    {
        session.Poll();
        presenter.ShowProgress(session);
    }
};

// Every byte handed to the kernel is not every byte taken: the wait for
// the verdict is told only once the station took the last one.
TEST(SendPresenter, TellsOfTheWaitOnlyOnceTheStationTookEveryByteWithTheBarFull)
{
    Uploading u;
    u.transport->Report([&](ITCPHandler& h) { h.ConnectCallback(u.transport->context); });
    u.transport->unacknowledged = 1500;
    u.transport->Report([&](ITCPHandler& h) { h.FinishSend(u.transport->context, std::int32_t(u.transport->total)); });
    u.Frame();
    ASSERT_EQ(u.session.CurrentPhase(), SendSession::Phase::Waiting);
    EXPECT_EQ(u.shown, std::vector<std::string> { "SEND_UPLOADING_TO" });
    EXPECT_LT(u.fill->AnchorMax().x, 1.0f);
    EXPECT_NE(u.percent->Text(), "100%");

    u.transport->unacknowledged = 0;
    u.Frame();
    EXPECT_EQ(u.shown, (std::vector<std::string> { "SEND_UPLOADING_TO", "SEND_WAITING_FOR" }));
    EXPECT_FLOAT_EQ(u.fill->AnchorMax().x, 1.0f);
    EXPECT_EQ(u.percent->Text(), "100%");
    u.Frame();
    EXPECT_EQ(u.shown.size(), 2u) << "told once";
}

}
