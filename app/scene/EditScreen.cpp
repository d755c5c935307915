#include "app/scene/MainSceneRefs.h"
#include "app/scene/Theme.h"
#include "engine/core/SceneObject.h"

using namespace engine;

void BuildEditScreen(MainSceneRefs& refs)
{
    auto& screen = refs.canvas->CreateChild("Edit");
    theme::Fill(screen);
    screen.SetActive(false);
    refs.edit = &screen;
}
