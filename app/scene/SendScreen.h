#pragma once

namespace engine {
class SceneObject;
}
class SearchServer;
class SendDataServer;

// What the send screen's builder leaves for the rest of the scene and tests.
struct SendScreenParts {
    SearchServer* search { nullptr };
    SendDataServer* send { nullptr };
};

// Opens the send screen from the home screen: hides home, shows send, and
// starts a fresh station search.
void OpenSendScreen(engine::SceneObject& home, engine::SceneObject& send);
