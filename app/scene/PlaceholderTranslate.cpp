/*
 * Routes a translated text to the field's placeholder instead of its content, looking the field up
 * when first needed.
 */
#include "app/scene/PlaceholderTranslate.h"

#include "engine/ui/TextField.h"

void PlaceholderTranslate::Init() { field = GetComponent<engine::TextField>(); }

void PlaceholderTranslate::CheckLanguage()
{
    if (!field)
        Init();
    lang = getLang();
    UpdateText(label);
}

void PlaceholderTranslate::SetTextValue(const std::string& text)
{
    if (auto* f = field.Get())
        f->SetPlaceholder(text);
}
