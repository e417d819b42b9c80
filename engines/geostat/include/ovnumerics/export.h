// Visibility of ovnumerics' exports. The library is built with hidden visibility like every
// other; what it hands to ovlag and ovestimate is marked here. Other libraries that compile
// the grid classes into themselves (ovsmooth, ClassSieve, Vectorize) keep their own builds
// hidden: an instantiation is only as visible as its build description.
#pragma once

#define OV_NUMERICS_API __attribute__((visibility("default")))
