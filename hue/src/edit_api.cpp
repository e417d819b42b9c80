// The exported functions of the editor over the one edit state.
#include "edit_state.h"
#include "grid_colour_tool.h"
#include "language.h"

#include "ovforms/application.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace hue {

// Runs a colour-gradient edit for a host through C functions that share one static state.
// InputInitialColourGradientC checks and stores the input, EditColourGradient shows the modal
// dialog and takes its results on OK, and the two Get functions read them back; until an input is
// accepted, these later three return 0. ovEditIps runs the whole sequence on one packed record,
// replacing the shared state, and changes the record only after the dialog is accepted.
EditState& TheEditState() {
    static EditState state;
    return state;
}

}  // namespace hue

using hue::TheEditState;

namespace {

// The four steps on the host's flat record.
int32_t EditIps(EditIpsData* data) {
    // A null table is accepted only with a count of 0; the capacity below is then 0, so nothing is
    // written through it.
    if (!data || (data->count > 0 && !data->inflections))
        return 0;
    constexpr size_t kStopBytes = 7;
    const int count = data->count;
    std::vector<ColourGradientEntry> input(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* stop = data->inflections + kStopBytes * size_t(i);
        // Stops lie 7 bytes apart, so their 4-byte values are mostly unaligned and need memcpy.
        // The colour bytes go lowest first: 0x10, 0x20, 0x30 become 0x302010.
        std::memcpy(&input[size_t(i)].value, stop, 4);
        input[size_t(i)].colour = uint32_t(stop[4]) | uint32_t(stop[5]) << 8 | uint32_t(stop[6]) << 16;
    }
    // The table has room for at least its own count, and a grid's table holds 64.
    ColourGradientEntry none{};
    const uint32_t flags = data->flags;
    // An empty table passes the address of none, as null entries would be refused. Flag bit 0 is
    // relief on, bit 1 relief available, bit 2 mode given.
    if (!InputInitialColourGradientC(count, input.empty() ? &none : input.data(), data->zMin,
                                     data->zMax, data->histogram, (flags >> 1) & 1, flags & 1,
                                     data->azimuth, data->inclination, data->brightness,
                                     data->contrast, (flags >> 2) & 1, data->mode,
                                     data->gridPath))
        return 0;
    if (!EditColourGradient())
        return 0;
    const int size = GetColourGradientSize();
    std::vector<ColourGradientEntry> edited(size_t(std::max(size, 1)));
    int32_t reliefOn = 0;
    // With relief off this leaves the record's azimuth, inclination, brightness and contrast as
    // they were.
    GetColourGradientC(edited.data(), &reliefOn, &data->azimuth, &data->inclination,
                       &data->brightness, &data->contrast, &data->mode);
    const int capacity = data->inflections ? std::max(kIpsMinimumCapacity, count) : 0;
    // Edited stops beyond the capacity are left out of the record, and its count becomes the
    // number written.
    const int written = std::min(size, capacity);
    for (int i = 0; i < written; ++i) {
        uint8_t* stop = data->inflections + kStopBytes * size_t(i);
        std::memcpy(stop, &edited[size_t(i)].value, 4);
        stop[4] = uint8_t(edited[size_t(i)].colour);
        stop[5] = uint8_t(edited[size_t(i)].colour >> 8);
        stop[6] = uint8_t(edited[size_t(i)].colour >> 16);
    }
    data->count = uint16_t(written);
    data->flags = (flags & ~uint32_t(kIpsReliefOn)) | (reliefOn ? uint32_t(kIpsReliefOn) : 0u);
    return 1;
}
}  // namespace

extern "C" {

const char szColourControlClassName[] = "KillerColourControl";

OV_EXPORT int32_t InputInitialColourGradientC(int32_t count, const ColourGradientEntry* entries,
                                              double zMin, double zMax, const uint32_t* histogram,
                                              int32_t reliefAvailable, int32_t reliefOn,
                                              double azimuth, double inclination,
                                              uint8_t brightness, uint8_t contrast,
                                              int32_t modeGiven, int32_t mode,
                                              const char* gridPath) {
    hue::EditState& state = TheEditState();
    if (zMin == zMax)
        zMax = zMin + 0.00001;
    // The negated comparison also refuses NaN limits, and equal limits so large that the 0.00001
    // above is lost in rounding, such as 1e12.
    if (count < 0 || !entries || !histogram || !(zMin < zMax)) {
        state.valid = false;
        return 0;
    }
    try {
        state.gradient.assign(entries, entries + count);
        state.gridPath = gridPath ? gridPath : "";
    } catch (const std::bad_alloc&) {
        state.valid = false;
        return 0;
    }
    state.zMin = zMin;
    state.zMax = zMax;
    // Only the pointer is kept, unlike the copied stops, so the host's counters must stay alive
    // until EditColourGradient has returned.
    state.histogram = histogram;
    state.reliefAvailable = reliefAvailable;
    state.reliefOn = reliefOn;
    state.azimuth = azimuth;
    state.inclination = inclination;
    state.brightness = brightness;
    state.contrast = contrast;
    state.modeGiven = modeGiven;
    state.mode = mode >= 0 && mode <= 2 ? mode : 0;
    state.valid = true;
    return 1;
}

OV_EXPORT int32_t EditColourGradient() {
    hue::EditState& state = TheEditState();
    if (!state.valid)
        return 0;
    try {
        forms::EnsureApplication();
        uint32_t total = 0;  // the dialog counts its cells in 32 bits
        // Bin 0 is left out of the total, and the last index means the histogram needs 65536
        // counters.
        for (int b = 1; b <= 65535; ++b)
            total += state.histogram[b];
        // Declared before the dialog, so it is destroyed after it.
        hue::DictionaryScope texts;
        QWidget* owner = QApplication::activeWindow();
        hue::GridColourToolDialog dialog(owner ? owner : forms::ApplicationOwner(), state, total);
        if (dialog.ShowModal() != forms::mrOk)
            return 0;
        dialog.TakeResults(state);
        return 1;
    } catch (...) {
        // No exception may cross the C interface, so a failure gives the same 0 as a cancelled
        // dialog.
        return 0;
    }
}

OV_EXPORT int32_t GetColourGradientSize() {
    const hue::EditState& state = TheEditState();
    return state.valid ? int32_t(state.gradient.size()) : 0;
}

OV_EXPORT int32_t GetColourGradientC(ColourGradientEntry* out, int32_t* reliefOn,
                                     double* azimuth, double* inclination, uint8_t* brightness,
                                     uint8_t* contrast, int32_t* mode) {
    const hue::EditState& state = TheEditState();
    if (!state.valid)
        return 0;
    // The settings are written before out is tested, so a null out still delivers them though the
    // result is 0.
    if (reliefOn) {
        *reliefOn = state.reliefOn;
        if (state.reliefOn) {
            if (azimuth)
                *azimuth = state.azimuth;
            if (inclination)
                *inclination = state.inclination;
            if (brightness)
                *brightness = state.brightness;
            if (contrast)
                *contrast = state.contrast;
        }
    }
    if (mode)
        *mode = state.mode;
    if (!out)
        return 0;
    // The caller's array needs room for as many entries as GetColourGradientSize returns.
    if (!state.gradient.empty())
        std::memcpy(out, state.gradient.data(), state.gradient.size() * sizeof(ColourGradientEntry));
    return 1;
}

OV_EXPORT int32_t ovEditIps(EditIpsData* data) {
    try {
        return EditIps(data);
    } catch (...) {
        return 0;
    }
}
}
