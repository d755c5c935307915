#pragma once

#include <stdexcept>

namespace Vardel::Lib::Model::DataManager {

// An input/output failure whose message is exactly the text given
// (std::ios_base::failure appends its own words).
class IOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}
