#include <gtest/gtest.h>

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "frontend/Window.h"
#include "tests/frontend/PngProbe.h"
#include "tests/support/MainSceneDriver.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    std::size_t at = 0;
    while (at <= rest.size()) {
        std::size_t end = rest.find(':', at);
        std::string dir = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return false;
}

// Starts a program with stdout and stderr thrown away; -1 on failure.
// Descriptors opened without close-on-exec are inherited.
pid_t Spawn(const std::vector<std::string>& args, int closeInChild = -1)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (closeInChild >= 0)
        posix_spawn_file_actions_addclose(&actions, closeInChild);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Ends a child: asked first, killed if it does not go within a few seconds.
void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        ::usleep(100 * 1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A virtual X server on a display number of its own choosing (so two runs
// side by side never meet), for as long as this lives.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const char* size = "1600x1600x24")
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::string fd = std::to_string(fds[1]);
        pid_ = Spawn({ "Xvfb", "-displayfd", fd, "-screen", "0", size, "-nolisten", "tcp", "-noreset" },
            fds[0]);
        ::close(fds[1]);
        std::string number;
        auto until = Clock::now() + std::chrono::seconds(60);
        while (pid_ > 0 && Clock::now() < until) {
            pollfd p { fds[0], POLLIN, 0 };
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char c = 0;
            if (::read(fds[0], &c, 1) != 1)
                break;
            if (c == '\n') {
                display_ = ":" + number;
                break;
            }
            number += c;
        }
        ::close(fds[0]);
    }
    ~VirtualDisplay() { Stop(pid_); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty when the server did not come up.
    const std::string& Name() const { return display_; }

private:
    pid_t pid_ { -1 };
    std::string display_;
};

// Plays the person at the window: clicks through the X server, one step
// after the other as the screens come, and ends the run when done or when
// the time allowed is up, so the test cannot hang.
// What the person saw, noted as it happens: the scene, the person with
// it, is gone once the run has ended.
struct Notes {
    std::vector<std::string> seen;
    bool captureOpened { false };
    bool slotFilled { false };
    bool editingShown { false };
    bool turned { false };
};

class Person : public Component {
public:
    QV_CLONEABLE(Person)

    qvtest::MainSceneDriver* d { nullptr };
    std::function<bool()> windowIsTall;
    Notes* notes { nullptr };

protected:
    void OnUpdate() override
    {
        Reap();
        auto now = Clock::now();
        if (now > deadline_) {
            notes->seen.push_back("gave up waiting");
            GetEngine().Quit();
            return;
        }
        auto& slot = d->Slot(TypeView::VISAGE);
        if (!notes->captureOpened && d->Capture().ActiveInHierarchy()) {
            notes->captureOpened = true;
            notes->seen.push_back("capture screen opened");
        }
        bool ready = child_ < 0 && now - lastAction_ > std::chrono::seconds(2);
        if (!notes->captureOpened) {
            if (ready)
                Click(slot.GetSceneObject(), "slot");
        } else if (!slot.HoldsPhoto()) {
            if (ready && d->TakePhoto().CanTakePhoto())
                for (const char* layout : { "TakeVertical", "TakeHorizontal" })
                    if (d->Named(layout).ActiveInHierarchy())
                        Click(d->Named(layout).GetComponentInChildren<Button>()->GetSceneObject(), "shutter");
        } else if (!notes->slotFilled) {
            notes->slotFilled = true;
            notes->editingShown = d->Editing().GetSceneObject().ActiveInHierarchy();
            notes->seen.push_back("slot filled");
        } else if (windowIsTall()) {
            notes->turned = true;
            notes->seen.push_back("window turned upright");
            GetEngine().Quit();
        } else if (ready) {
            Run({ "key", "F5" }, "F5");
        }
    }

private:
    void Click(const SceneObject& o, const char* what)
    {
        Vec2 c = d->Centre(o);
        Vec2 screen = GetEngine().Ui().ScreenSize();
        Run({ "search", "--sync", "--name", "^Quorvantelis", "mousemove", "--window", "%1",
                std::to_string(int(c.x)), std::to_string(int(screen.y - c.y)), "click", "1" },
            what);
    }
    void Run(std::vector<std::string> args, const char* what)
    {
        args.insert(args.begin(), { "timeout", "10", "xdotool" });
        child_ = Spawn(args);
        lastAction_ = Clock::now();
        notes->seen.push_back(std::string("pressed ") + what);
    }
    void Reap()
    {
        if (child_ > 0 && ::waitpid(child_, nullptr, WNOHANG) == child_)
            child_ = -1;
    }
    void OnDestroy() override
    {
        if (child_ > 0)
            ::waitpid(child_, nullptr, 0); // bounded by timeout(1)
    }

    // Only against hanging: each step waits for the screen it needs.
    Clock::time_point deadline_ { Clock::now() + std::chrono::seconds(120) };
    Clock::time_point lastAction_ {};
    pid_t child_ { -1 };
};

struct LeakCheckPause {
#if defined(__SANITIZE_ADDRESS__)
    LeakCheckPause() { __lsan_disable(); }
    ~LeakCheckPause() { __lsan_enable(); }
#endif
};

std::string Join(const std::vector<std::string>& lines)
{
    std::string out;
    for (auto& l : lines)
        out += l + "; ";
    return out;
}

TEST(WindowSmoke, AClickOnASlotOpensTheCaptureAndTheShutterFillsIt)
{
    for (const char* program : { "Xvfb", "xdotool", "timeout" })
        if (!OnPath(program))
            GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it): no real window to try";
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    qvtest::ScopedEnvironment env("DISPLAY", display.Name().c_str());
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("SDL_VIDEODRIVER", "x11");

    qvtest::SceneHarness h;
    qvtest::MainSceneDriver d(h);
    d.Load(1280, 800, ScreenOrientation::LandscapeLeft);
    // SDL's X11 video, D-Bus and the GL driver it loads leave a few small
    // allocations behind for the life of the process, not ours to free;
    // the leak check skips what is allocated while the window lives.
    [[maybe_unused]] LeakCheckPause pause;
    frontend::Window window({ "Quorvantelis", 1280, 800 });
    Notes notes;
    auto& person = h.Add<Person>("Person");
    person.d = &d;
    person.notes = &notes;
    person.windowIsTall = [&window] {
        auto [w, h] = window.PixelSize();
        return h > w;
    };
    window.Run(h.Engine());

    EXPECT_TRUE(notes.captureOpened) << Join(notes.seen);
    EXPECT_TRUE(notes.slotFilled) << Join(notes.seen);
    EXPECT_TRUE(notes.editingShown) << "the shot opens the editing screen";
    EXPECT_TRUE(notes.turned) << "F5 turns the tablet upright and the window with it: " << Join(notes.seen);

    qvtest::TempDir dir;
    window.SaveLastFrame(dir / "last.png");
    qvtest::PngProbe frame(dir / "last.png");
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(dir / "last.png").permissions() & perms::all, perms::owner_read | perms::owner_write)
        << "the window's last frame may show a photo or a name";
    EXPECT_EQ(frame.Width(), 800);
    EXPECT_EQ(frame.Height(), 1280);
}

// Turns the tablet with F5 and back with Shift+F5 on a display no taller
// than the window is wide, noting what the window and the engine have
// after each turn.
struct TurnSeen {
    std::pair<int, int> window;
    Vec2 screen;
    float zoom;
};

class Turner : public Component {
public:
    QV_CLONEABLE(Turner)

    frontend::Window* window { nullptr };
    // Outside the scene, which is gone once the run has ended.
    std::vector<TurnSeen>* seenBy { nullptr };

protected:
    void OnUpdate() override
    {
        auto& seen = *seenBy;
        auto now = Clock::now();
        if (now > deadline_ || seen.size() == 3) {
            GetEngine().Quit();
            return;
        }
        // Each turn is noted once the window has settled on its size.
        auto size = window->PixelSize();
        if (size != last_) {
            last_ = size;
            changed_ = now;
            return;
        }
        if (now - changed_ < std::chrono::milliseconds(500))
            return;
        bool tall = size.second > size.first;
        // Landscape, then upright after F5, then landscape after Shift+F5.
        if (tall != (seen.size() == 1))
            return;
        seen.push_back({ size, GetEngine().Ui().ScreenSize(), window->Zoom() });
        if (seen.size() < 3)
            Press(seen.size() == 2);
    }

private:
    void Press(bool shift)
    {
        SDL_Event e {};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_F5;
        e.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
        SDL_PushEvent(&e);
        changed_ = Clock::now();
    }

    Clock::time_point deadline_ { Clock::now() + std::chrono::seconds(20) };
    Clock::time_point changed_ { Clock::now() };
    std::pair<int, int> last_ {};
};

TEST(WindowSmoke, TurningTheTabletOnASmallDisplayKeepsItsScreenAndTurningBackGivesTheWindowBack)
{
    for (const char* program : { "Xvfb" })
        if (!OnPath(program))
            GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it): no real window to try";
    // No window manager: the whole display is usable, 800 pixels tall.
    VirtualDisplay display("1280x800x24");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    qvtest::ScopedEnvironment env("DISPLAY", display.Name().c_str());
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("SDL_VIDEODRIVER", "x11");

    qvtest::SceneHarness h;
    qvtest::MainSceneDriver d(h);
    d.Load(1280, 800, ScreenOrientation::LandscapeLeft);
    [[maybe_unused]] LeakCheckPause pause;
    frontend::Window window({ "Quorvantelis", 1280, 800 });
    auto& turner = h.Add<Turner>("Turner");
    turner.window = &window;
    std::vector<TurnSeen> seen;
    turner.seenBy = &seen;
    window.Run(h.Engine());

    ASSERT_EQ(seen.size(), 3u) << "F5 and Shift+F5 both turned the window";
    const auto& first = seen[0];
    const auto& turned = seen[1];
    const auto& back = seen[2];
    EXPECT_EQ(first.window, std::pair(1280, 800));
    EXPECT_EQ(first.screen, Vec2(1280, 800));
    // Upright the tablet's screen is its own size turned, shown whole.
    EXPECT_EQ(turned.screen, Vec2(800, 1280)) << "laid out as on the tablet, not for the window";
    EXPECT_LE(turned.window.second, 800);
    EXPECT_NEAR(float(turned.window.first) / float(turned.window.second), 800.0f / 1280.0f, 0.01f);
    EXPECT_NEAR(turned.zoom, float(turned.window.second) / 1280.0f, 0.01f);
    // Back: the window the run began with, not the small one turned.
    EXPECT_EQ(back.window, std::pair(1280, 800));
    EXPECT_EQ(back.screen, Vec2(1280, 800));
    EXPECT_EQ(back.zoom, 1.0f);
}

}
