// SDTS raster transfers (digital elevation models) written as ISO 8211 modules for the tests,
// the benchmarks and the fuzz seeds: the eight modules the importer reads, from a plain
// description that tests change to make the transfer they need.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace ovtest {

struct SdtsDomainEntry {
    std::string rava; // "MIN", "MAX", "VALUE" ...
    std::string admu; // units
    double value = 0;
};

struct SdtsTransfer {
    std::string title = "TEST QUADRANGLE", daid = "TEST DEM";
    int nrows = 3, ncols = 3; // LDEF
    std::vector<double> xs = {500005, 500095}, ys = {4000005, 4000095}; // SPDM corners: 3 x 3
    std::string irefName = "Internal Spatial Reference";
    double xhrs = 30, yhrs = 30;
    std::string zone = "13", hdat = "NAS";
    char dvalFormat = 'I'; // of DDOM's DVAL: 'I' or 'R'
    std::vector<SdtsDomainEntry> ddom = {{"MIN", "METERS", 0}, {"MAX", "METERS", 100}};
    std::string fmt = "BI16"; // DDSH's FMT; the CEL0 values are written in it
    std::vector<std::vector<double>> rows; // CEL0 records, north first
    std::vector<std::string> leaveOut;     // modules not written ("XREF" ...)
};

// Module name ("IDEN", "LDEF", "SPDM", "IREF", "XREF", "DDOM", "DDSH", "CEL0") to file bytes.
std::map<std::string, std::string> SdtsModules(const SdtsTransfer &transfer);

// The modules as files prefix + name + ".DDF" (prefix: folder and file-name prefix).
void WriteSdtsTransfer(const SdtsTransfer &transfer, const std::string &prefix);

} // namespace ovtest
