#pragma once

#include "engine/core/Ref.h"
#include "engine/ui/TextField.h"
#include "lib/ui/BaseUITranslate.h"

// A translated input field: writes the field's content (not its
// placeholder), and leaves a content the user has changed alone.
class InputTranslate : public BaseUITranslate {
public:
    QV_CLONEABLE(InputTranslate)

    InputTranslate() = default;
    // A copy finds its own object's control at its start step; until then it
    // must not write into the original's.
    InputTranslate(const InputTranslate& other)
        : BaseUITranslate(other)
    {
    }

    void CheckLanguage() override;

protected:
    void Init() override { uitext = GetComponent<engine::TextField>(); }
    void SetTextValue(const std::string& text) override;

private:
    engine::Ref<engine::TextField> uitext;
};
