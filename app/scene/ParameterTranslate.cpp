/*
 * Show stores the label, values and plural choice, then CheckLanguage refreshes the language and
 * UpdateText translates and writes the text.
 */
#include "app/scene/ParameterTranslate.h"

#include "engine/ui/Label.h"
#include "lib/model/language/LanguageManager.h"

using Vardel::Lib::Model::LanguageManager::LanguageManager;

void ParameterTranslate::Init() { uitext = GetComponent<engine::Label>(); }

void ParameterTranslate::CheckLanguage()
{
    // Also before the start step: values may arrive while it is hidden.
    if (!uitext)
        Init();
    lang = getLang();
    UpdateText(label);
}

void ParameterTranslate::Show(std::string newLabel, Parameters parameters, bool isPlural)
{
    // All three are stored before CheckLanguage, because the translation reads the members.
    label = std::move(newLabel);
    parameters_ = std::move(parameters);
    isPlural_ = isPlural;
    CheckLanguage();
}

void ParameterTranslate::UpdateText(const std::string& newLabel)
{
    label = newLabel;
    // An empty label leaves the text already shown in place.
    if (label.empty())
        return;
    auto text = LanguageManager::STranslate(Vardel::Lib::Utils::ToString(lang), label, parameters_, isPlural_);
    textOld = text;
    langOld = lang;
    labelOld = label;
    if (auto* control = uitext.Get())
        control->SetText(text);
}
