#include "app/scene/MainSceneRefs.h"
#include "app/scene/Theme.h"
#include "engine/core/SceneObject.h"

using namespace engine;

void BuildCaptureScreen(MainSceneRefs& refs)
{
    auto& screen = refs.canvas->CreateChild("Capture");
    theme::Fill(screen);
    screen.SetActive(false);
    refs.capture = &screen;
}
