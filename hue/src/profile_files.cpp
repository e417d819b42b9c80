/*
 * Saves colour stops to a text file and reads them back, either as z values or as percentiles of
 * the grid's histogram. The magic word at the start tells the two kinds apart. Percentiles are
 * worked out from z values on writing and turned back into z values on reading, so callers see z
 * values only. Both directions go through the same numbering of bins from 1 to 65535, and the two
 * formulas must stay inverse to each other.
 */
#include "profile_files.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace hue {

const char* const kMagicByValue = "BVQT_OVCP_AA_QxTeLo";
const char* const kMagicByPercentile = "BVQT_OVCP_AB_QXTELO";

namespace {

// Values at or beyond the ends are answered first, which also keeps a flat range (zMin equal to
// zMax) away from the division by zRange.
double PercentileOf(float value, const ProfileRange& range) {
    if (value <= range.zMin)
        return 0;
    if (value >= range.zMax)
        return 100;
    // Rounds to the nearest bin, with zMin in bin 1 and zMax in bin 65535. For a range of 0 to
    // 1000, the value 500 gives 32767 + 1.5, cut to bin 32768.
    const double bin = std::trunc((double(value) - range.zMin) * 65534 / range.zRange + 1.5);
    return range.bins->BinToPercentile(int64_t(bin));
}

}  // namespace

bool WriteProfileFile(const std::string& path, bool byPercentile,
                      const std::vector<ColourGradientEntry>& stops, const ProfileRange& range) {
    std::string text = std::string(byPercentile ? kMagicByPercentile : kMagicByValue) + "\r\n" +
                       std::to_string(stops.size()) + "\r\n";
    char line[128];
    for (const ColourGradientEntry& stop : stops) {
        const double value = byPercentile ? PercentileOf(stop.value, range) : double(stop.value);
        // Red is the lowest byte of colour, so 0x00FF0000 is written as "0 0 255". The longest
        // float takes 47 characters with %f, which leaves ample room in line.
        std::snprintf(line, sizeof line, "%f %u %u %u\r\n", value, stop.colour & 0xFF,
                      (stop.colour >> 8) & 0xFF, (stop.colour >> 16) & 0xFF);
        text += line;
    }
    // Written beside the file and renamed over it: a failed write leaves no half profile.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // The flush brings out a write error while the old file is still in place.
        if (!out || !(out << text) || !out.flush()) {
            out.close();
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

ProfileRead ReadProfileFile(const std::string& path, const ProfileRange& range,
                            std::vector<ColourGradientEntry>* stops) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    if (!in || !(in >> magic) || magic.size() > 19)
        return ProfileRead::NotAProfile;
    const bool byPercentile = magic == kMagicByPercentile;
    if (!byPercentile && magic != kMagicByValue)
        return ProfileRead::NotAProfile;
    long long count = 0;
    if (!(in >> count) || count < 0)
        return ProfileRead::NotAProfile;
    // Cleared only once the header is accepted: NotAProfile leaves the caller's stops alone, while
    // Damaged leaves the stops read before the bad one.
    stops->clear();
    // The count reserves no memory. One larger than the file holds ends as Damaged when the fields
    // run out.
    for (long long i = 0; i < count; ++i) {
        std::string fields[4];
        if (!(in >> fields[0] >> fields[1] >> fields[2] >> fields[3]))
            return ProfileRead::Damaged;
        char* end = nullptr;
        const double value = std::strtod(fields[0].c_str(), &end);
        if (end == fields[0].c_str() || *end)
            return ProfileRead::Damaged;
        unsigned parts[3];
        for (int c = 0; c < 3; ++c) {
            const char* text = fields[c + 1].c_str();
            const unsigned long part = std::strtoul(text, &end, 10);
            // strtoul accepts a minus sign and wraps the number round, so the sign is refused by
            // itself.
            if (end == text || *end || *text == '-' || part > 255)
                return ProfileRead::Damaged;
            parts[c] = unsigned(part);
        }
        ColourGradientEntry stop{};
        stop.colour = parts[0] | parts[1] << 8 | parts[2] << 16;
        if (byPercentile) {
            // Written as a negated test so that "nan", which strtod accepts, fails too.
            if (!(value >= 0 && value <= 100))
                return ProfileRead::Damaged;
            const int bin = range.bins->PercentileToBin(value);
            // Bin 0 means that the histogram is empty and no percentile has a place in it.
            if (bin == 0)
                return ProfileRead::Damaged;
            // The inverse of PercentileOf's bin: with 0 to 1000, bin 32768 gives 32767 * 1000 /
            // 65534 = 500.
            stop.value = float(range.zMin + (bin - 1) * double(range.zRange) / 65534);
        } else {
            stop.value = float(value);
        }
        stops->push_back(stop);
    }
    return ProfileRead::Ok;
}

}  // namespace hue
