#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/DropDown.h"

// The language chooser on a DropDown whose item identifiers are language
// names. Picking an item stores it as the current language and dispatches
// LANG_CHANGE, so every translated element rewrites its text at once.
class ChangeLanguage : public engine::Component {
public:
    QV_CLONEABLE(ChangeLanguage)

    const std::string& CurrentLanguage() const { return currentLanguage; }

protected:
    void OnCreate() override;

private:
    void SetDropDownStartItem();
    void OnChangeLanguage(int index);

    std::string currentLanguage;
    engine::Ref<engine::DropDown> dropDownList;
};
