#pragma once

#include "tests/support/ScopedEnvironment.h"

namespace qvtest {

// Keeps the pixel loops to the forms that machines without AVX2 run, while
// it lives; the caller's setting comes back afterwards.
class BaselineForms {
public:
    explicit BaselineForms(bool on = true)
    {
        if (on)
            environment_.Set("QV_PIXEL_BASELINE", "1");
    }
    BaselineForms(const BaselineForms&) = delete;
    BaselineForms& operator=(const BaselineForms&) = delete;

private:
    ScopedEnvironment environment_;
};

}
