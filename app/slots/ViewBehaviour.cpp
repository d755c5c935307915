/*
 * Ties the picture a slot displays to the View that holds its encoded photo. OnCreate finds the
 * image control and builds the View from what it shows; SetTexture and Dispose later update both
 * sides. ActivateImage changes visibility alone and touches neither.
 */
#include "app/slots/ViewBehaviour.h"

#include <stdexcept>

#include "engine/core/SceneObject.h"
#include "engine/gfx/Picture.h"
#include "engine/ui/ImageView.h"

using namespace engine;

void ViewBehaviour::SetCroix(engine::SceneObject* o) { croix = Ref<SceneObject>(o); }
void ViewBehaviour::SetImage(engine::ImageView* i) { image = Ref<ImageView>(i); }

namespace {

// The platform's default for pictures made at run time.
constexpr float defaultPixelsPerUnit = 100;

}

// Neither the photo nor the image reference is copied: the view starts without a texture, and
// OnCreate looks up the copy's own image control.
ViewBehaviour::ViewBehaviour(const ViewBehaviour& other)
    : Component(other)
    , typeView(other.typeView)
    , isVertical(other.isVertical)
    , croix(other.croix)
    , listObjectsFond(other.listObjectsFond)
    , view(nullptr, other.typeView)
{
}

void ViewBehaviour::SetTypeView(::TypeView type)
{
    typeView = type;
    // The kind is stored here and in the view, and both must change together.
    view.SetTypeView(type);
}

std::vector<SceneObject*> ViewBehaviour::ListObjectsFond() const
{
    std::vector<SceneObject*> out;
    for (auto& o : listObjectsFond)
        out.push_back(o.Get());
    return out;
}

void ViewBehaviour::SetListObjectsFond(const std::vector<SceneObject*>& objects)
{
    listObjectsFond.clear();
    for (auto* o : objects)
        listObjectsFond.emplace_back(o);
}

void ViewBehaviour::OnCreate()
{
    image = Ref<ImageView>(GetComponent<ImageView>());
    TexturePtr shown;
    if (auto* i = image.Get(); i && i->GetPicture())
        shown = i->GetPicture()->GetTexture();
    view = ::View(std::move(shown), typeView);
}

bool ViewBehaviour::HoldsPhoto() const
{
    auto* i = image.Get();
    return i && i->HasPicture();
}

void ViewBehaviour::SetTexture(TexturePtr texture)
{
    if (!texture)
        throw std::invalid_argument("A slot needs a photo to show");
    auto* i = image.Get();
    if (!i)
        throw std::logic_error(std::string("The slot ") + TypeViewName(typeView) + " has no image control");
    // Encoding comes first, so if it throws the control still shows its previous picture.
    view.SetTexture(texture);
    float w = float(texture->Width());
    float h = float(texture->Height());
    // The rectangle covers the whole texture and the point passed is its centre: 4032 by 3024
    // gives (2016, 1512).
    auto picture = std::make_shared<Picture>(texture, Rect { 0, 0, w, h }, Vec2 { w * 0.5f, h * 0.5f }, defaultPixelsPerUnit);
    i->SetPicture(picture);
    picture->SetName(TypeViewName(typeView));
}

void ViewBehaviour::ActivateImage(bool activate)
{
    if (auto* i = image.Get())
        i->SetEnabled(activate);
    if (auto* c = croix.Get())
        c->SetActive(activate);
    // The background objects take the opposite state, so they stand in while the slot is shown as
    // empty.
    ActivateListObject(!activate);
}

void ViewBehaviour::ActivateListObject(bool active)
{
    for (auto& o : listObjectsFond)
        if (auto* obj = o.Get())
            obj->SetActive(active);
}

void ViewBehaviour::Dispose()
{
    // Pictures are shared pointers: letting go of it is what destroys it.
    if (auto* i = image.Get())
        i->SetPicture(nullptr);
    view.Dispose();
}
