/*
 * Ties a drop-down list to the stored language: the list starts on the current language, and a
 * later choice is stored and then announced as an event.
 */
#include "lib/ui/ChangeLanguage.h"

#include <stdexcept>

#include "lib/model/events/EventManager.h"
#include "lib/model/language/LanguageManager.h"

using Vardel::Lib::Model::EventManager::Event;
using Vardel::Lib::Model::EventManager::EventManager;
using Vardel::Lib::Model::EventManager::EventType;
using Vardel::Lib::Model::LanguageManager::LanguageManager;

void ChangeLanguage::OnCreate()
{
    currentLanguage = LanguageManager::GetCurrentLanguage();
    dropDownList = GetComponent<engine::DropDown>();
    if (!dropDownList)
        return;
    // Done before the callback is added, so setting the start item cannot reach OnChangeLanguage
    // and dispatch an event.
    SetDropDownStartItem();
    // Through a ref: the control may outlive this component.
    dropDownList->onSelectionChanged.Add([self = engine::Ref<ChangeLanguage>(this)](int index) {
        if (auto* chooser = self.Get())
            chooser->OnChangeLanguage(index);
    });
}

void ChangeLanguage::SetDropDownStartItem()
{
    int index = dropDownList->IndexOf(currentLanguage);
    // A stored name that is not in the list shows item 0, while currentLanguage keeps the name.
    dropDownList->SetStartItemIndex(index < 0 ? 0 : index);
}

void ChangeLanguage::OnChangeLanguage(int index)
{
    auto* control = dropDownList.Get();
    if (!control)
        throw std::logic_error("ChangeLanguage: the drop-down list is gone");
    std::string language = control->Item(index).identifier;
    currentLanguage = language;
    // Stored before the dispatch, because listeners ask for the stored language while they handle
    // LANG_CHANGE.
    LanguageManager::SetCurrentLanguage(language);
    if (auto* manager = EventManager::Instance())
        manager->Dispatch(Event(nullptr, EventType::LANG_CHANGE, language));
}
