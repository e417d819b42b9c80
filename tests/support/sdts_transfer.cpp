/*
 * Turns the plain description of a raster transfer into the bytes of its ISO 8211 modules, keyed
 * by module name. Each block of SdtsModules declares a module's fields, adds its records and
 * stores the bytes; the order of the values added must follow the subfield labels declared.
 * Elevations pass through Binary, whose width BinaryBits repeats in the field's declaration.
 * WriteSdtsTransfer saves the resulting map as separate files.
 */
#include "sdts_transfer.h"

#include "iso8211_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace ovtest {

namespace {

// Ten significant digits keep a northing such as 4000005 whole, while 12345678901 would turn into
// 1.23456789e+10.
std::string Real(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// The cast drops the fraction toward zero, so 12.9 gives 12 and -12.9 gives -12.
std::string Integer(double v) { return std::to_string(static_cast<long long>(v)); }

// A value in a binary format of the FIPS 173 kind, big-endian.
std::string Binary(const std::string &fmt, double v) {
    if (fmt == "BFP32")
        return IsoFloat32(static_cast<float>(v));
    if (fmt == "BFP64")
        return IsoFloat64(v);
    // Two bytes serve BI16 and any format name not tested here; BinaryBits must fall back to the
    // same width.
    size_t bytes = 2;
    if (fmt == "BI8" || fmt == "BUI8")
        bytes = 1;
    else if (fmt == "BI24" || fmt == "BUI24")
        bytes = 3;
    else if (fmt == "BI32" || fmt == "BUI32")
        bytes = 4;
    // Going through a signed integer keeps negative values defined: -1 becomes all one bits, the
    // two's complement form at any width.
    return IsoBigEndian(static_cast<uint64_t>(static_cast<int64_t>(v)), bytes);
}

// Must agree with Binary format by format, since the CVLS declaration tells a reader where one
// value ends and the next begins.
size_t BinaryBits(const std::string &fmt) {
    if (fmt == "BFP64")
        return 64;
    if (fmt == "BI8" || fmt == "BUI8")
        return 8;
    if (fmt == "BI24" || fmt == "BUI24")
        return 24;
    if (fmt == "BI32" || fmt == "BUI32" || fmt == "BFP32")
        return 32;
    return 16;
}

// Record numbers of six digits, so that the records of a module have one length.
std::string Padded(int n) {
    std::string s = std::to_string(n);
    // 7 becomes 000007. A longer number is kept whole, and the size test keeps the unsigned
    // subtraction from wrapping.
    return std::string(s.size() < 6 ? 6 - s.size() : 0, '0') + s;
}

// The two subfields, MODN and RCID, that open the main field of each module below.
std::string Head(const std::string &module, int record) {
    return IsoDelimited(module) + IsoDelimited(Padded(record));
}

} // namespace

std::map<std::string, std::string> SdtsModules(const SdtsTransfer &t) {
    std::map<std::string, std::string> modules;

    Iso8211Module iden({{"IDEN", "Identification", "MODN!RCID!TITL!DAID", "(A,I,A,A)"}});
    iden.Add({{"IDEN", Head("IDEN", 1) + IsoDelimited(t.title) + IsoDelimited(t.daid)}});
    modules["IDEN"] = iden.Bytes();

    Iso8211Module ldef({{"LDEF", "Layer Definition", "MODN!RCID!NROW!NCOL", "(A,I,I,I)"}});
    ldef.Add({{"LDEF", Head("LDEF", 1) + IsoDelimited(std::to_string(t.nrows)) +
                           IsoDelimited(std::to_string(t.ncols))}});
    modules["LDEF"] = ldef.Bytes();

    Iso8211Module spdm({{"SPDM", "Spatial Domain", "MODN!RCID!DTYP", "(A,I,A)"},
                        {"DMSA", "Domain Spatial Address", "*X!Y", "(R,R)"}});
    std::string points;
    // The shorter list repeats its last value: two xs and one y give (x0, y0) and (x1, y0). Each
    // list therefore needs a value unless both are empty.
    for (size_t i = 0; i < std::max(t.xs.size(), t.ys.size()); ++i)
        points += IsoDelimited(Real(i < t.xs.size() ? t.xs[i] : t.xs.back())) +
                  IsoDelimited(Real(i < t.ys.size() ? t.ys[i] : t.ys.back()));
    spdm.Add({{"SPDM", Head("SPDM", 1) + IsoDelimited("MINMAX")}, {"DMSA", points}});
    modules["SPDM"] = spdm.Bytes();

    Iso8211Module iref({{"IREF", t.irefName, "MODN!RCID!SATP!XHRS!YHRS", "(A,I,A,2R)"}});
    iref.Add({{"IREF", Head("IREF", 1) + IsoDelimited("2-TUPLE") + IsoDelimited(Real(t.xhrs)) +
                           IsoDelimited(Real(t.yhrs))}});
    modules["IREF"] = iref.Bytes();

    Iso8211Module xref(
        {{"XREF", "External Spatial Reference", "MODN!RCID!RSNM!ZONE!HDAT", "(A,I,3A)"}});
    xref.Add({{"XREF", Head("XREF", 1) + IsoDelimited("UTM") + IsoDelimited(t.zone) +
                           IsoDelimited(t.hdat)}});
    modules["XREF"] = xref.Bytes();

    // dvalFormat goes into the declared format and also picks the text form of the values below,
    // so the two stay in step.
    Iso8211Module ddom({{"DDOM", "Data Dictionary/Domain", "MODN!RCID!ATLB!RAVA!ADMU!DVAL",
                         std::string("(A,I,3A,") + t.dvalFormat + ")"}});
    int r = 1;
    for (const SdtsDomainEntry &e : t.ddom)
        ddom.Add({{"DDOM", Head("DDOM", r++) + IsoDelimited("ELEVATION") + IsoDelimited(e.rava) +
                               IsoDelimited(e.admu) +
                               IsoDelimited(t.dvalFormat == 'R' ? Real(e.value)
                                                                : Integer(e.value))}});
    modules["DDOM"] = ddom.Bytes();

    Iso8211Module ddsh({{"DDSH", "Data Dictionary/Schema", "MODN!RCID!ATLB!FMT", "(A,I,2A)"}});
    ddsh.Add({{"DDSH", Head("DDSH", 1) + IsoDelimited("ELEVATION") + IsoDelimited(t.fmt)}});
    modules["DDSH"] = ddsh.Bytes();

    // The format carries the width of one value in bits, (B(16)) for BI16, and the last string
    // replaces the default field controls.
    Iso8211Module cel0({{"CELL", "Cell", "MODN!RCID!ROWI!COLI", "(A,3I)"},
                        {"CVLS", "Cell Values", "*ELEVATION",
                         "(B(" + std::to_string(BinaryBits(t.fmt)) + "))", "2500;&"}});
    r = 1;
    // One record holds a whole row, so COLI stays 1 and r serves as both record number and row
    // number. The row count and lengths come from rows alone; nrows and ncols are not consulted.
    for (const std::vector<double> &row : t.rows) {
        std::string values;
        for (double v : row)
            values += Binary(t.fmt, v);
        cel0.Add({{"CELL", Head("CEL0", r) + IsoDelimited(Padded(r)) + IsoDelimited("1")},
                  {"CVLS", values}});
        ++r;
    }
    modules["CEL0"] = cel0.Bytes();

    // Leaving out happens after building, so a name that matches no module has no effect.
    for (const std::string &name : t.leaveOut)
        modules.erase(name);
    return modules;
}

void WriteSdtsTransfer(const SdtsTransfer &transfer, const std::string &prefix) {
    // The prefix is joined as it stands, so a folder needs its closing slash: out/T gives
    // out/TCEL0.DDF. The temporary stream closes its file at the end of the statement.
    for (const auto &[name, bytes] : SdtsModules(transfer))
        std::ofstream(prefix + name + ".DDF", std::ios::binary) << bytes;
}

} // namespace ovtest
