#pragma once

#include "engine/core/Ref.h"
#include "engine/ui/TextField.h"
#include "lib/ui/BaseUITranslate.h"

// A translated input field: writes the field's content (not its
// placeholder), and leaves a content the user has changed alone.
class InputTranslate : public BaseUITranslate {
public:
    QV_CLONEABLE(InputTranslate)

    void CheckLanguage() override;

protected:
    void Init() override { uitext = GetComponent<engine::TextField>(); }
    void SetTextValue(const std::string& text) override;

private:
    engine::Ref<engine::TextField> uitext;
};
