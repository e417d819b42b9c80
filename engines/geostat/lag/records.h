// The converters of the variogram records that stay inside ovlag.
#pragma once
#include "ovlag/ovlag.h"

// Copies the request's counts, lag and trimming limits and its first nDirections azimuths
// and tolerances and max(nDirections, nVariables) measures (at most 6 of each) into new
// arrays; lagPerDirection stays.
void VCDSet(VCData *data, const VCD_Trans *request);
// Frees the azimuth, tolerance and measure arrays.
void DelVCD(VCData *data);
// The heap model back into the flat record.
void OVDGet(OVD_Trans *model, const OVData *data);
// A model into the fitted form (arrays allocated when absent) with its status.
void OVDFromModel(const VariogramModel *model, OVDataFitted *data);

// Fills n values of a table of six with the first `count` (0..6) of `source`.
template <class T> void CopyFirst(T *target, const T *source, int count) {
    for (int i = 0; i < count && i < 6; ++i)
        target[i] = source[i];
}
