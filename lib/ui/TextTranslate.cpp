/*
 * Passes the text on to the label, if there is one.
 */
#include "lib/ui/TextTranslate.h"

void TextTranslate::SetTextValue(const std::string& text)
{
    if (auto* control = uitext.Get())
        control->SetText(text);
}
