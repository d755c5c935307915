/*
 * Keeps a UI text in the current language. Start and each LANG_CHANGE event lead to UpdateText,
 * which looks the label up in the shared catalogue and passes the result to SetTextValue. The
 * language itself comes from the stored settings, not from the event.
 */
#include "lib/ui/BaseUITranslate.h"

#include "engine/core/Engine.h"
#include "engine/device/DeviceServices.h"
#include "lib/model/events/EventManager.h"
#include "lib/model/language/LanguageManager.h"

using Vardel::Lib::Model::EventManager::Event;
using Vardel::Lib::Model::EventManager::EventHandler;
using Vardel::Lib::Model::EventManager::EventManager;
using Vardel::Lib::Model::EventManager::EventType;
using Vardel::Lib::Model::LanguageManager::LanguageManager;

void BaseUITranslate::RegisterListener()
{
    if (!IsPlaying())
        return;
    if (auto* manager = EventManager::Instance())
        manager->AddEventListener(EventType::LANG_CHANGE, EventHandler(this, &BaseUITranslate::ChangeLang));
}

void BaseUITranslate::UnregisterListener()
{
    // At quit the manager may already be gone; asking for it would only warn.
    if (!EventManager::IsAlive())
        return;
    if (auto* manager = EventManager::Instance())
        manager->RemoveEventListener(EventType::LANG_CHANGE, EventHandler(this, &BaseUITranslate::ChangeLang));
}

bool BaseUITranslate::ChangeLang(const Event&)
{
    // The event's content is ignored, so the new language must be stored before LANG_CHANGE is
    // dispatched; SetCurrentLanguage does not dispatch it.
    CheckLanguage();
    return true;
}

void BaseUITranslate::CheckLanguage()
{
    lang = getLang();
    UpdateText(label);
}

void BaseUITranslate::Start()
{
    Init();
    // Outside play the language already held is kept. This also avoids GetCurrentLanguage, which
    // writes to the settings when no language is stored yet.
    if (IsPlaying())
        lang = getLang();
    UpdateText(label);
}

void BaseUITranslate::UpdateText(const std::string& newLabel)
{
    label = newLabel;
    auto text = LanguageManager::STranslate(Vardel::Lib::Utils::ToString(lang), label);
    // Records what was last shown, and the language and label it came from.
    textOld = text;
    langOld = lang;
    labelOld = label;
    SetTextValue(text);
}

BaseUITranslate::VardelLanguage BaseUITranslate::getLang()
{
    // A stored name such as "ChineseSimplified" has no value here and becomes Unknown; the lookup
    // then falls back to French unless the catalogue has a text under "Unknown".
    auto parsed = Vardel::Lib::Utils::TryParseVardelLanguage(LanguageManager::GetCurrentLanguage());
    return parsed ? *parsed : VardelLanguage::Unknown;
}

bool BaseUITranslate::IsPlaying() const
{
    auto* app = GetEngine().Device().application.get();
    // With no application service the component counts as playing.
    return !app || app->IsPlaying();
}
