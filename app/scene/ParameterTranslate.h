#pragma once

#include <map>
#include <string>

#include "engine/core/Ref.h"
#include "lib/ui/BaseUITranslate.h"

namespace engine {
class Label;
}

// A translated label whose text carries values ("${count}") and a
// singular/plural choice; it keeps them across language changes.
class ParameterTranslate : public BaseUITranslate {
public:
    using Parameters = std::map<std::string, std::string>;

    QV_CLONEABLE(ParameterTranslate)
    ParameterTranslate() = default;
    ParameterTranslate(const ParameterTranslate& other)
        : BaseUITranslate(other)
        , parameters_(other.parameters_)
        , isPlural_(other.isPlural_)
    {
    }

    // A new label and values, shown at once in the current language.
    void Show(std::string newLabel, Parameters parameters, bool isPlural);
    const Parameters& Values() const { return parameters_; }
    bool IsPlural() const { return isPlural_; }
    void CheckLanguage() override;

protected:
    void Init() override;
    void UpdateText(const std::string& newLabel) override;

private:
    engine::Ref<engine::Label> uitext;
    Parameters parameters_;
    bool isPlural_ { false };
};
