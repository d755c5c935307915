#pragma once

#include "engine/core/Ref.h"
#include "engine/ui/Label.h"
#include "lib/ui/BaseUITranslate.h"

// A translated text label: writes into the Label on its object.
class TextTranslate : public BaseUITranslate {
public:
    QV_CLONEABLE(TextTranslate)

    TextTranslate() = default;
    // A copy finds its own object's control at its start step; until then it
    // must not write into the original's.
    TextTranslate(const TextTranslate& other)
        : BaseUITranslate(other)
    {
    }

protected:
    void Init() override { uitext = GetComponent<engine::Label>(); }
    void SetTextValue(const std::string& text) override;

private:
    engine::Ref<engine::Label> uitext;
};
