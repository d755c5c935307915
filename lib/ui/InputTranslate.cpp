/*
 * Checks and writes the input field, rewriting it only while its content still equals textOld.
 */
#include "lib/ui/InputTranslate.h"

void InputTranslate::CheckLanguage()
{
    auto* field = uitext.Get();
    if (!field || field->Text() != textOld)
        return;
    lang = getLang();
    UpdateText(label);
}

void InputTranslate::SetTextValue(const std::string& text)
{
    if (auto* field = uitext.Get())
        field->SetText(text);
}
