#include "app/scene/MainSceneRefs.h"
#include "app/scene/Theme.h"
#include "engine/core/SceneObject.h"

using namespace engine;

void BuildHomeScreen(MainSceneRefs& refs)
{
    auto& home = refs.canvas->CreateChild("Home");
    theme::Fill(home);
    refs.home = &home;
    refs.homeHeader = &theme::Header(home, "HOME_TITLE");
}
