#pragma once

#include <map>
#include <string>

#include "engine/gfx/Color.h"

namespace engine {

// Drawing parameters shared by the controls that use them: named float
// properties (the crop display reads "_MinX" and its kin) and a main colour.
class Material {
public:
    void SetFloat(const std::string& name, float value) { floats_[name] = value; }
    // 0 for a property never set.
    float GetFloat(const std::string& name) const
    {
        auto it = floats_.find(name);
        return it == floats_.end() ? 0.0f : it->second;
    }
    bool HasFloat(const std::string& name) const { return floats_.contains(name); }

    Color MainColor() const { return mainColor_; }
    void SetMainColor(Color c) { mainColor_ = c; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

private:
    std::map<std::string, float, std::less<>> floats_;
    Color mainColor_ { Color::White() };
    std::string name_;
};

}
