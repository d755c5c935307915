#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "lib/model/data/Configuration.h"
#include "lib/model/data/DataObject.h"
#include "lib/model/data/ISerializer.h"
#include "lib/utils/Singleton.h"

namespace Vardel::Lib::Model::DataManager {

// Named data configurations: where each one's data lives, the serializer of
// its kind, and its data once loaded or handed in. Callers use names only.
class DataManager : public Utils::Singleton<DataManager> {
public:
    DataManager() = default;

    bool ConfigurationExists(const std::string& configurationName) const;
    // Registers the configuration unless the name is taken (the earlier one
    // stays), then makes the name's serializer if it has none yet (JSON has none).
    void CreateConfiguration(const std::string& configurationName, const Configuration& parameters);
    void Persist(const std::string& configurationName, DataObject data);
    DataObject GetData(const std::string& configurationName) const;
    // The cached data; loaded and kept when there is none, so a failed load
    // (which yields a default object) is not retried.
    DataObject GetOrLoadData(const std::string& configurationName);
    // Writes the persisted data; "Unable to find configuration <name>" when
    // the name has no serializer, configuration or persisted data.
    void Save(const std::string& configurationName);
    // Reads anew, without keeping the result. A failure of the serializer is
    // logged as a warning and yields a new default object of the root type;
    // an unknown name or one without serializer is a failure
    // ("Unable to load data for configuration <name>").
    DataObject Load(const std::string& configurationName);

    const Configuration* FindConfiguration(const std::string& configurationName) const;
    ISerializer* FindSerializer(const std::string& configurationName) const;

private:
    std::unordered_map<std::string, Configuration> configurations;
    std::unordered_map<std::string, std::shared_ptr<ISerializer>> serializers;
    std::unordered_map<std::string, DataObject> datas;
};

}
