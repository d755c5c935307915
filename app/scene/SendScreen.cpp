#include "app/scene/MainSceneRefs.h"
#include "app/scene/Theme.h"
#include "engine/core/SceneObject.h"

using namespace engine;

void BuildSendScreen(MainSceneRefs& refs)
{
    auto& screen = refs.canvas->CreateChild("Send");
    theme::Fill(screen);
    screen.SetActive(false);
    refs.send = &screen;
}
