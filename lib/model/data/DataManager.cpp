/*
 * Keeps three maps under the same configuration names: the configurations, their serializers and
 * the data held in memory. Registering a name fills the first two, and Persist or a first
 * GetOrLoadData fills the third. Save and Load need both a configuration and a serializer, and
 * hand the file work to the serializer.
 */
#include "lib/model/data/DataManager.h"

#include <cxxabi.h>

#include <cstdlib>
#include <stdexcept>
#include <typeinfo>

#include "engine/core/Log.h"
#include "lib/model/data/RawXmlSerializer.h"
#include "lib/model/data/XmlSerializer.h"
#include "lib/model/language/TranslationSerializer.h"

namespace Vardel::Lib::Model::DataManager {

namespace {

// "type: message", the text form of a failure.
std::string FullText(const std::exception& e)
{
    // Since std::exception is polymorphic, typeid gives the thrown type, not the base: a
    // std::runtime_error saying "x" becomes "std::runtime_error: x". The demangled text is
    // allocated with malloc, hence the free; when demangling fails, the raw name is used.
    const char* raw = typeid(e).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : raw;
    std::free(readable);
    return name + ": " + e.what();
}

}

bool DataManager::ConfigurationExists(const std::string& configurationName) const
{
    return configurations.contains(configurationName);
}

void DataManager::CreateConfiguration(const std::string& configurationName, const Configuration& parameters)
{
    if (!configurations.contains(configurationName)) {
        engine::Log::Info("[DataManager] Configuration \"" + configurationName + "\" registered");
        configurations.emplace(configurationName, parameters);
    }
    if (serializers.contains(configurationName))
        return;
    // Shared ownership matters for RawXmlSerializer, which can only hand out shares of itself when
    // a shared_ptr holds it.
    std::shared_ptr<ISerializer> serializer;
    switch (parameters.fileType) {
    case ConfigurationFileType::TRANSLATION:
        serializer = std::make_shared<TranslationSerializer>();
        break;
    case ConfigurationFileType::RAWXML:
        serializer = std::make_shared<RawXmlSerializer>();
        break;
    case ConfigurationFileType::XML:
        serializer = std::make_shared<XmlSerializer>(parameters.rootType);
        break;
    // The name stays registered without a serializer: Persist and GetData still work for it, while
    // Save and Load throw.
    default:
        return;
    }
    serializers.emplace(configurationName, std::move(serializer));
}

void DataManager::Persist(const std::string& configurationName, DataObject data)
{
    // Only memory changes here, and the name need not be registered.
    datas[configurationName] = std::move(data);
}

DataObject DataManager::GetData(const std::string& configurationName) const
{
    // A lookup that adds no entry for an unknown name. The object returned shares its content with
    // the cached one.
    auto it = datas.find(configurationName);
    return it == datas.end() ? DataObject() : it->second;
}

DataObject DataManager::GetOrLoadData(const std::string& configurationName)
{
    // A persisted none object counts as absent and leads to a load. If Load throws, nothing is
    // cached.
    if (auto data = GetData(configurationName))
        return data;
    auto data = Load(configurationName);
    Persist(configurationName, data);
    return data;
}

void DataManager::Save(const std::string& configurationName)
{
    auto* serializer = FindSerializer(configurationName);
    auto* configuration = FindConfiguration(configurationName);
    auto data = GetData(configurationName);
    if (!serializer || !configuration || data.IsNone())
        throw std::runtime_error("Unable to find configuration " + configurationName);
    // Unlike in Load, a serializer's exception passes through to the caller.
    serializer->Save(data, *configuration);
}

DataObject DataManager::Load(const std::string& configurationName)
{
    auto* serializer = FindSerializer(configurationName);
    auto* configuration = FindConfiguration(configurationName);
    if (!serializer || !configuration)
        throw std::runtime_error("Unable to load data for configuration " + configurationName);
    try {
        return serializer->Load(*configuration);
    } catch (const std::exception& e) {
        engine::Log::Warning("DataManager Load catch : " + FullText(e), this);
    } catch (...) {
        engine::Log::Warning("DataManager Load catch : unknown failure", this);
    }
    // With no root type registered, CreateDefault throws, so the failed load then does reach the
    // caller as an exception.
    return configuration->rootType.CreateDefault();
}

const Configuration* DataManager::FindConfiguration(const std::string& configurationName) const
{
    // The pointer stays valid as more names are added, because unordered_map does not move its
    // elements and no method here erases one.
    auto it = configurations.find(configurationName);
    return it == configurations.end() ? nullptr : &it->second;
}

ISerializer* DataManager::FindSerializer(const std::string& configurationName) const
{
    auto it = serializers.find(configurationName);
    return it == serializers.end() ? nullptr : it->second.get();
}

}
