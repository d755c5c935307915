#pragma once

#include <cstdlib>

namespace qvtest {

// Keeps the pixel loops to the forms that machines without AVX2 run, while
// it lives.
class BaselineForms {
public:
    explicit BaselineForms(bool on = true)
    {
        if (on)
            setenv("QV_PIXEL_BASELINE", "1", 1);
    }
    ~BaselineForms() { unsetenv("QV_PIXEL_BASELINE"); }
    BaselineForms(const BaselineForms&) = delete;
    BaselineForms& operator=(const BaselineForms&) = delete;
};

}
