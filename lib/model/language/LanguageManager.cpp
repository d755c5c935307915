#include "lib/model/language/LanguageManager.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "engine/core/Engine.h"
#include "engine/device/DeviceServices.h"
#include "lib/model/data/DataManager.h"
#include "lib/utils/Config.h"

namespace Vardel::Lib::Model::LanguageManager {

namespace Data = Vardel::Lib::Model::DataManager;
using Utils::Config;

namespace {

// Whether the element's name lies in an XML namespace: a prefix, or a
// default namespace declared on it or an ancestor.
bool InNamespace(pugi::xml_node element)
{
    if (std::string_view(element.name()).find(':') != std::string_view::npos)
        return true;
    for (auto n = element; n && n.type() == pugi::node_element; n = n.parent())
        if (auto xmlns = n.attribute("xmlns"))
            return *xmlns.value() != '\0';
    return false;
}

// All text below the element joined, markup removed.
std::string InnerText(pugi::xml_node element)
{
    struct Collect : pugi::xml_tree_walker {
        std::string text;
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
                text += node.value();
            return true;
        }
    } collect;
    element.traverse(collect);
    return std::move(collect.text);
}

engine::DeviceServices& Device()
{
    auto* engine = engine::Engine::Current();
    if (!engine)
        throw std::logic_error("[LanguageManager] No engine is running");
    return engine->Device();
}

engine::StoredSettings& Settings()
{
    auto& settings = Device().settings;
    if (!settings)
        throw std::logic_error("[LanguageManager] There are no stored settings");
    return *settings;
}

Data::Configuration TranslationConfiguration(const std::string& file)
{
    Data::Configuration conf;
    conf.fileType = Data::ConfigurationFileType::TRANSLATION;
    conf.SetURL(file);
    conf.rootType = Data::RootType::Of<LanguageManager>("LanguageManager");
    conf.isResource = true;
    return conf;
}

// The data manager with the configuration registered; none once it has been
// destroyed at quit.
Data::DataManager* Registered(const std::string& name, const std::string& file)
{
    auto* manager = Data::DataManager::Instance();
    if (manager && !manager->ConfigurationExists(name))
        manager->CreateConfiguration(name, TranslationConfiguration(file));
    return manager;
}

std::shared_ptr<LanguageManager> AsCatalogue(const Data::DataObject& data, const std::string& name)
{
    auto catalogue = data.As<LanguageManager>();
    if (!catalogue)
        throw std::runtime_error("[LanguageManager] The data of " + name + " is not a translation catalogue");
    return catalogue;
}

// What lookups use once the data manager is gone at quit: every label
// stands for itself, and nothing brings the manager back.
std::shared_ptr<LanguageManager> EmptyCatalogue() { return std::make_shared<LanguageManager>(); }

}

void LanguageManager::AddText(const std::string& lang, const std::string& label, const std::string& value)
{
    texts.insert_or_assign(lang + SEPARATOR + label, value);
}

void LanguageManager::ParseXmlDocument(const pugi::xml_document& xml)
{
    for (const auto& languageNode : xml.select_nodes("root/language")) {
        auto language = languageNode.node();
        if (InNamespace(language))
            continue;
        auto name = language.attribute("name");
        if (!name)
            throw std::runtime_error("[LanguageManager] A language element has no attribute \"name\"");
        const std::string lang = name.value();
        for (const auto& textNode : language.select_nodes("text")) {
            auto text = textNode.node();
            if (InNamespace(text))
                continue;
            auto label = text.attribute("label");
            if (!label)
                throw std::runtime_error("[LanguageManager] A text element of " + lang + " has no attribute \"label\"");
            AddText(lang, label.value(), InnerText(text));
        }
    }
}

std::string LanguageManager::Translate(const std::string& lang, const std::string& label,
    const std::optional<std::string>& langDefaultIfNotLang) const
{
    const std::string& fallback = langDefaultIfNotLang ? *langDefaultIfNotLang : DEFAULT_LANGUAGE;
    if (auto it = texts.find(lang + SEPARATOR + label); it != texts.end())
        return it->second;
    if (lang != fallback)
        if (auto it = texts.find(fallback + SEPARATOR + label); it != texts.end())
            return it->second;
    return label;
}

std::string LanguageManager::Translate(const std::string& lang, const std::string& label,
    const Parameters& parameters) const
{
    return ReplaceParameters(Translate(lang, label, std::nullopt), parameters);
}

std::string LanguageManager::Translate(const std::string& lang, const std::string& label,
    const Parameters& parameters, bool isPlural) const
{
    // The choices first: a value put in by a parameter is not a choice.
    return ReplaceParameters(ReplacePlural(Translate(lang, label, std::nullopt), isPlural), parameters);
}

std::map<std::string, std::string> LanguageManager::SearchKeysContains(const std::string& lang,
    const std::string& value) const
{
    std::map<std::string, std::string> result;
    const std::string marker = lang + SEPARATOR;
    for (const auto& [key, text] : texts) {
        if (key.find(marker) == std::string::npos || key.find(value) == std::string::npos)
            continue;
        auto cut = key.find(SEPARATOR);
        if (cut == 0 || cut == std::string::npos || cut + SEPARATOR.size() == key.size())
            continue;
        auto label = key.substr(cut + SEPARATOR.size());
        if (!result.emplace(label, text).second)
            throw std::invalid_argument("An item with the same key has already been added. Key: " + label);
    }
    return result;
}

// One pass over the text: a value goes in as it stands, so a value holding
// a mark (a patient's name, a station's) is never substituted in turn.
std::string LanguageManager::ReplaceParameters(std::string text, const Parameters& parameters)
{
    std::string out;
    std::size_t from = 0;
    for (auto open = text.find("${"); open != std::string::npos; open = text.find("${", from)) {
        auto close = text.find('}', open + 2);
        if (close == std::string::npos)
            break;
        auto it = parameters.find(text.substr(open + 2, close - open - 2));
        if (it == parameters.end()) {
            out.append(text, from, open + 1 - from); // the mark stays; a mark may start inside it
            from = open + 1;
            continue;
        }
        out.append(text, from, open - from);
        out.append(it->second);
        from = close + 1;
    }
    if (from == 0)
        return text;
    out.append(text, from, std::string::npos);
    return out;
}

// Resolves, left to right and without overlap, the matches of
// \[([^\|]*)\|([^\]]*)\]: from an opening bracket to the first bar after it,
// then to the first closing bracket after that bar. When the leftmost
// remaining bracket starts no match, no later one can, so one plain scan does
// it, without the expression's backtracking, and what a choice gives is not
// looked at again.
std::string LanguageManager::ReplacePlural(const std::string& text, bool isPlural)
{
    std::string out;
    std::size_t from = 0;
    while (true) {
        auto open = text.find('[', from);
        if (open == std::string::npos)
            break;
        auto bar = text.find('|', open + 1);
        if (bar == std::string::npos)
            break;
        auto close = text.find(']', bar + 1);
        if (close == std::string::npos)
            break;
        out.append(text, from, open - from);
        if (isPlural)
            out.append(text, bar + 1, close - bar - 1);
        else
            out.append(text, open + 1, bar - open - 1);
        from = close + 1;
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::shared_ptr<LanguageManager> LanguageManager::LoadTranslations()
{
    auto* manager = Registered(CONFIGURATION_TRANSLATION, Config::DEFAULT_TRANSLATION_FILE);
    if (!manager)
        return EmptyCatalogue();
    return AsCatalogue(manager->GetOrLoadData(CONFIGURATION_TRANSLATION), CONFIGURATION_TRANSLATION);
}

std::string LanguageManager::STranslate(const std::string& lang, const std::string& label)
{
    return LoadTranslations()->Translate(lang, label, std::nullopt);
}

std::string LanguageManager::STranslate(const std::string& lang, const std::string& label,
    const Parameters& parameters)
{
    return LoadTranslations()->Translate(lang, label, parameters);
}

std::string LanguageManager::STranslate(const std::string& lang, const std::string& label,
    const Parameters& parameters, bool isPlural)
{
    return LoadTranslations()->Translate(lang, label, parameters, isPlural);
}

std::shared_ptr<LanguageManager> LanguageManager::LoadTranslationsCollection()
{
    auto* manager = Registered(CONFIGURATION_COLLECTION, COLLECTION_FILE);
    if (!manager)
        return EmptyCatalogue();
    return AsCatalogue(manager->Load(CONFIGURATION_COLLECTION), CONFIGURATION_COLLECTION);
}

std::string LanguageManager::STranslateCollection(const std::string& lang, const std::string& label)
{
    return LoadTranslationsCollection()->Translate(lang, label, std::nullopt);
}

std::string LanguageManager::GetCurrentLanguage(const std::string& playerPrefKey)
{
    auto& settings = Settings();
    if (!settings.HasKey(playerPrefKey)) {
        std::string lang;
        if (auto& app = Device().application)
            lang = app->DeviceLanguage();
        if (lang.empty() || lang == "Unknown")
            lang = DEFAULT_LANGUAGE;
        settings.SetString(playerPrefKey, lang);
        settings.Save();
    }
    return settings.GetString(playerPrefKey).value_or(std::string());
}

std::string LanguageManager::GetCurrentLanguage()
{
    return GetCurrentLanguage(Config::PLAYER_PREF_LANG);
}

void LanguageManager::SetCurrentLanguage(const std::string& lang)
{
    auto& settings = Settings();
    settings.SetString(Config::PLAYER_PREF_LANG, lang);
    // Kept at once: a device may end the application without a quit.
    settings.Save();
}

void LanguageManager::SetCurrentLanguageFrom(const std::string& playerPrefKey)
{
    SetCurrentLanguage(GetCurrentLanguage(playerPrefKey));
}

}
