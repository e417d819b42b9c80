// The library's one class: no state, only its assignment is exported.
#include "ovfactor/ovfactor.h"

COvfactor &COvfactor::operator=(const COvfactor &other) {
    byte_ = other.byte_;
    return *this;
}
