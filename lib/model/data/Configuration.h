#pragma once

#include <filesystem>
#include <string>

#include "lib/model/data/ConfigurationFileType.h"
#include "lib/model/data/RootType.h"

namespace Vardel::Lib::Model::DataManager {

// Where one configuration's data lives: a packaged resource (addressed by
// URL() without extension) or a file (URL() + Extension()).
class Configuration {
public:
    static constexpr char DIRECTORY_SEPARATOR = std::filesystem::path::preferred_separator;
    // The packaged resources' folder inside the project, where a resource
    // configuration is saved.
    static inline const std::string RESOURCES = std::string("Assets") + DIRECTORY_SEPARATOR + "Resources";

    ConfigurationFileType fileType { ConfigurationFileType::XML };
    // Consulted by no operation.
    bool remote { false };
    RootType rootType;
    bool isResource { false };

    const std::string& URL() const { return url; }
    // Splits v into the location and its extension: the extension runs from
    // the last dot of the last path component to the end ("translations.data.xml"
    // gives "translations.data" and ".xml"); without a dot, or with a dot at
    // the end, it is empty.
    void SetURL(const std::string& v);
    const std::string& Extension() const { return ext; }

    // A resource's source file inside the project, or the file itself. A
    // resource location that would leave the resources folder (absolute,
    // or with a ".." component) is a failure (std::invalid_argument).
    std::string GetSavePath() const;
    // A resource without extension, or the file itself.
    std::string GetLoadPath() const;

private:
    std::string url;
    std::string ext;
};

}
