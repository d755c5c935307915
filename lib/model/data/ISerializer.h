#pragma once

#include "lib/model/data/Configuration.h"
#include "lib/model/data/DataObject.h"

namespace Vardel::Lib::Model::DataManager {

// Writes and reads a configuration's data at the place it describes.
class ISerializer {
public:
    virtual ~ISerializer() = default;
    virtual void Save(const DataObject& root, const Configuration& conf) = 0;
    virtual DataObject Load(const Configuration& conf) = 0;
};

}
