#pragma once

#include <string>

#include "engine/core/Component.h"
#include "lib/model/events/Event.h"
#include "lib/model/events/IEventListener.h"
#include "lib/model/language/VardelLanguage.h"

// Shows a catalogue label in the current language and rewrites it whenever
// the language changes. Registered with the event manager from creation to
// destruction, so disabled elements follow a change too.
class BaseUITranslate : public engine::Component, public Vardel::Lib::Model::EventManager::IEventListener {
public:
    using VardelLanguage = Vardel::Lib::Utils::VardelLanguage;

    void RegisterListener() override;
    void UnregisterListener() override;
    virtual void CheckLanguage();

    // Writing the label does not refresh the text.
    const std::string& Label() const { return label; }
    void SetLabel(std::string value) { label = std::move(value); }
    VardelLanguage Lang() const { return lang; }
    void SetLang(VardelLanguage value) { lang = value; }
    const std::string& TextOld() const { return textOld; }

protected:
    void OnCreate() override { RegisterListener(); }
    void OnEnable() override { CheckLanguage(); }
    void OnStart() override { Start(); }
    void OnDestroy() override { UnregisterListener(); }

    // The start step, once before the element's first frame.
    virtual void Start();
    virtual void Init() { }
    virtual void UpdateText(const std::string& newLabel);
    virtual void SetTextValue(const std::string&) { }
    // The stored current language; a name that is no language gives Unknown,
    // whose lookups fall back to the catalogue's default language.
    virtual VardelLanguage getLang();

    bool IsPlaying() const;

    VardelLanguage lang { VardelLanguage::French };
    std::string label;
    std::string labelOld;
    VardelLanguage langOld { VardelLanguage::French };
    std::string textOld;

private:
    bool ChangeLang(const Vardel::Lib::Model::EventManager::Event& ev);
};
