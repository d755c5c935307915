#pragma once

#include "engine/core/Ref.h"
#include "lib/ui/BaseUITranslate.h"

namespace engine {
class TextField;
}

// Shows a translated hint in an empty text field. Unlike a translated
// default text, the hint is never part of what the user types.
class PlaceholderTranslate : public BaseUITranslate {
public:
    QV_CLONEABLE(PlaceholderTranslate)
    PlaceholderTranslate() = default;
    PlaceholderTranslate(const PlaceholderTranslate& other)
        : BaseUITranslate(other)
    {
    }
    void CheckLanguage() override;

protected:
    void Init() override;
    void SetTextValue(const std::string& text) override;

private:
    engine::Ref<engine::TextField> field;
};
