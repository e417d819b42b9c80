#!/usr/bin/env python3
"""Builds the coordinate-system data files of the table library.

    make_crs_data.py <host-crs folder> <proj.db> <output folder>

The host-crs folder is the compiled set of the host's numbering (datums in table order,
ellipsoids, projections, units). Its rows are copied exactly as given. Rows the set leaves
open are filled from the EPSG dataset in proj.db: the datum is found by name, and its
ellipsoid and its transformation to WGS 84 (EPSG:4326) are taken from that record; a host
datum that is one region of an EPSG datum takes the transformation of its region. Every
output row says where it came from. The output is deterministic for one proj.db.
"""
import csv
import os
import re
import sqlite3
import sys

HOST_SET = "shared host-crs set"

# Host datum names that the EPSG dataset spells differently, each checked by hand against
# the EPSG record (name, area, ellipsoid). Numbers absent here, from REGIONAL_TRANSFORMATION
# and from the name match stay open: some host datums (the two Indian rows, Belgium) cannot be
# told apart from their EPSG namesakes, and a guess would give wrong shifts without saying so.
EPSG_DATUM_BY_HOST_NUMBER = {
    9: 6707,     # Astro B4 Sorol Atoll = Tern Island 1961 (EPSG area "Tern Island and Sorel Atoll")
    11: 6711,    # Astronomic Station 1952 = Marcus Island 1952 (the station on Marcus Island)
    4: 6708,     # Anna 1 Astro 1965 = Cocos Islands 1965 (EPSG alias "Anna 1 1965")
    8: 6709,     # Astro Beacon "E" = Iwo Jima 1945 (EPSG alias "Beacon E 1945")
    12: 6202,    # Australian Geodetic 1966
    13: 6203,    # Australian Geodetic 1984
    16: 6218,    # Bogota Observatory = Bogota 1975
    18: 6716,    # Canton Astro 1966 = Phoenix Islands 1966 (EPSG alias "Canton 1966")
    22: 6672,    # Chatham 1971 = Chatham Islands Datum 1971
    23: 6224,    # Chua Astro = Chua
    25: 6211,    # Djakarta (Batavia) = Batavia
    30: 6684,    # Gandajika Base = Gan 1970 (Maldives; the EPSG datum Gandajika 1970 is withdrawn)
    28: 6230,    # European 1950
    29: 6668,    # European 1979
    108: 6231,   # European 1987
    31: 6272,    # Geodetic Datum 1949 = New Zealand Geodetic Datum 1949
    38: 6739,    # Hong Kong 1963 on International 1924 = Hong Kong 1963(67) (EPSG's Hong Kong
                 # 1963 lies on Clarke 1858 and has no transformation to WGS 84)
    42: 6299,    # Ireland 1965 = TM65
    43: 6724,    # ISTS 073 Astro 1969 = Diego Garcia 1969 (EPSG alias "ISTS 073 1969")
    46: 6698,    # Kerguelen Island = IGN 1962 Kerguelen
    47: 6245,    # Kertau 1948 = Kertau 1968 (EPSG alias "Kertau")
    113: 6207,   # Lisboa (DLx) = Lisbon 1937
    114: 6274,   # Melrica 1973 (D73) = Datum 73
    56: 6727,    # Midway Astro 1961 = Midway 1961
    61: 6271,    # Naparima, BWI = Naparima 1972 (Trinidad and Tobago)
    109: 6289,   # Netherlands = Amersfoort
    73: 6268,    # North American 1927 on Modified Clarke 1866 = NAD27 Michigan (Clarke 1866
                 # Michigan), withdrawn by EPSG without a transformation to WGS 84: stays open
    78: 6232,    # Oman = Fahud (Oman mainland, Clarke 1880 (RGS))
    80: 6728,    # Pico de las Nieves = Pico de las Nieves 1984 (EPSG alias "Pico de Las Nieves")
    81: 6729,    # Pitcairn Astro 1967 = Pitcairn 1967
    82: 6248,    # Provisional South American 1956
    84: 6285,    # Qatar National = Qatar 1974 (EPSG alias "Qatar")
    85: 6194,    # Qornoq = Qornoq 1927 (replaces the withdrawn EPSG datum 6287)
    86: 6626,    # Reunion = Reunion 1947
    89: 6184,    # Sao Braz = Azores Oriental Islands 1940 (Sao Miguel and Santa Maria)
    94: 6615,    # Southeast Base = Porto Santo 1936 (Porto Santo and Madeira)
    95: 6183,    # Southwest Base = Azores Central Islands 1948
    112: 6124,   # Rikets Triangulering 1990 = Rikets koordinatsystem 1990
    92: 6618,    # South American 1969
    98: 6734,    # Tristan Astro 1968 = Tristan 1968
    99: 6752,    # Viti Levu 1916 = Viti Levu 1912 (replaces the withdrawn EPSG datum 6731)
    100: 6732,   # Wake-Eniwetok 1960 = Marshall Islands 1960 (EPSG alias "Wake Eniwetok 1960")
    1003: 6149,  # Switzerland (CH 1903) = CH1903
}
# Host datums that are regions of one EPSG datum, which EPSG gives one transformation to WGS 84
# per region: the regional rows of North American 1927, Luzon and Nahrwan, whose names the
# shared set gives alike (twelve times "North American 1927 (NAD 27)"), and three island
# datums that EPSG keeps as regions of one datum. The region of each number is the area that
# the host's published datum list gives it; the shared set copies the names only. Each row
# takes the 3-parameter transformation of its EPSG datum whose area of use has exactly the name
# given here (the lowest code when several do), so each row has its own values and the clause
# writer gives its number back. Row 73, North American 1927 on the Michigan ellipsoid, is no
# region of EPSG's NAD27 (see EPSG_DATUM_BY_HOST_NUMBER).
#   host number: (EPSG datum, the host's region, EPSG area of use)
REGIONAL_TRANSFORMATION = {
    26: (6718, "Gizo Island (DOS 1968)", "Solomon Islands - New Georgia - Ghizo (Gizo)"),
    35: (6718, "Guadalcanal Island (GUX 1 Astro)", "Solomon Islands - Guadalcanal Island"),
    48: (6726, "Cayman Brac (L.C. 5 Astro)", "Cayman Islands - Little Cayman and Cayman Brac"),
    50: (6253, "Philippines excluding Mindanao", "Philippines - onshore excluding Mindanao"),
    51: (6253, "Mindanao", "Philippines - Mindanao onshore"),
    58: (6270, "Masirah Island (Oman)", "Oman - Masirah Island"),
    59: (6270, "United Arab Emirates", "UAE"),
    60: (6270, "Saudi Arabia", "Saudi Arabia - onshore Gulf coast"),
    62: (6267, "Continental US", "USA - CONUS - onshore"),
    63: (6267, "Alaska", "USA - Alaska mainland"),
    64: (6267, "Bahamas except San Salvador Island", "Bahamas - main islands onshore"),
    65: (6267, "San Salvador Island", "Bahamas (San Salvador Island) - onshore"),
    66: (6267, "Canada", "Canada - NAD27"),
    67: (6267, "Canal Zone", "Panama - Canal Zone"),
    68: (6267, "Caribbean", "Caribbean - central (DMA tfm)"),
    69: (6267, "Central America", "Central America - Belize to Costa Rica"),
    70: (6267, "Cuba", "Cuba - onshore"),
    71: (6267, "Greenland", "Greenland - Hayes Peninsula"),
    72: (6267, "Mexico", "Mexico - onshore"),
}

# Rows left open although EPSG has datums of a like name, and why.
OPEN_BY_HAND = {
    40: "EPSG has several Indian datums (1954, 1960, 1975) and the host set names neither "
        "the region nor the year of this row",
    41: "EPSG has several Indian datums (1954, 1960, 1975) and the host set names neither "
        "the region nor the year of this row",
    110: "two EPSG datums on International 1924 cover Belgium (Reseau National Belge 1950 "
         "and 1972) and the host set names no year",
}

# The second row of 36 is the same datum as the first (the table holds it twice).
SAME_AS_EARLIER_ROW = {"Provisional South Chilean 1963": "Hito XVIII 1963"}

# Host ellipsoid numbers that the host-crs set ties to an EPSG ellipsoid through a datum.
HOST_ELLIPSOID_BY_EPSG = {
    7019: 0,    # GRS 1980 (host datums 33 and 74)
    7024: 3,    # Krassowsky 1940
    7004: 10,   # Bessel 1841 (host datum 1000)
    7013: 15,   # Clarke 1880 (Arc); the host's own rounding of a and 1/f is kept
    7030: 28,   # WGS 84 (host datum 104)
    7012: 6,    # Clarke 1880 (RGS): ellipsoid of EPSG datum 6201 Adindan, host datum 1
    7011: 30,   # Clarke 1880 (IGN): ellipsoid of EPSG datum 6275 NTF, host datums 107 and 1002
}
# Ellipsoids the host numbers but does not describe where we could read it.
ELLIPSOID_NOTES = {
    6: "number: host datum 1 of the %s; values EPSG:7012 Clarke 1880 (RGS), the ellipsoid of "
       "EPSG datum 6201 Adindan" % HOST_SET,
    30: "number: host datum 1002 of the %s; values EPSG:7011 Clarke 1880 (IGN), the ellipsoid "
        "of EPSG datum 6275 Nouvelle Triangulation Francaise" % HOST_SET,
}
# Ellipsoids without a host number get numbers from 101 up, in the order of first use in
# the datum table, so that a clause from elsewhere naming an unknown low number is refused
# rather than read as a different ellipsoid.
FIRST_PROJECT_ELLIPSOID = 101

METHODS_CF = {9607, 1032}
METHODS_PV = {9606, 1033}
METHODS_TRANSLATION = {9603, 1031}


def norm(text):
    return re.sub(r"[^a-z0-9]", "", text.lower())


def num(value):
    """Shortest text that reads back as the same double."""
    if value == int(value) and abs(value) < 1e15:
        return str(int(value))
    return repr(float(value))


class Epsg:
    def __init__(self, path):
        self.db = sqlite3.connect(path)
        self.uom = {str(code): factor for code, factor in self.db.execute(
            "select code, conv_factor from unit_of_measure where auth_name='EPSG'")}
        self.datums = {}
        self.by_name = {}
        for code, name, ell, pm, dep in self.db.execute(
                "select code, name, ellipsoid_code, prime_meridian_code, deprecated "
                "from geodetic_datum where auth_name='EPSG'"):
            self.datums[int(code)] = (name, int(ell), int(pm), dep)
        for code, alt in self.db.execute(
                "select code, alt_name from alias_name where table_name='geodetic_datum' "
                "and auth_name='EPSG'"):
            alt = alt[2:] if alt.startswith("D_") else alt
            self.by_name.setdefault(norm(alt.replace("_", " ")), set()).add(int(code))
        for code, (name, _, _, _) in self.datums.items():
            self.by_name.setdefault(norm(name), set()).add(int(code))

    def find_datum(self, name):
        for key in (name, re.sub(r"\(.*?\)", "", name).strip()):
            codes = sorted(c for c in self.by_name.get(norm(key), ()) if not self.datums[c][3])
            if len(codes) == 1:
                return codes[0]
        return None

    def ellipsoid(self, code):
        name, a, uom, rf, b = self.db.execute(
            "select name, semi_major_axis, uom_code, inv_flattening, semi_minor_axis "
            "from ellipsoid where auth_name='EPSG' and code=?", (code,)).fetchone()
        factor = self.uom[str(uom)]
        a *= factor
        if rf is None:
            b *= factor
            rf = 0.0 if a == b else a / (a - b)
        return name, a, rf

    def prime_meridian_deg(self, code):
        lon, uom = self.db.execute(
            "select longitude, uom_code from prime_meridian where auth_name='EPSG' and code=?",
            (code,)).fetchone()
        return lon * self.uom[str(uom)] * 180.0 / 3.141592653589793 if str(uom) != "9122" else lon

    def area(self, code):
        best = 0.0
        for s, n, w, e in self.db.execute(
                "select e.south_lat, e.north_lat, e.west_lon, e.east_lon from usage u join "
                "extent e on e.auth_name=u.extent_auth_name and e.code=u.extent_code where "
                "u.object_table_name='helmert_transformation' and u.object_auth_name='EPSG' "
                "and u.object_code=?", (code,)):
            width = e - w if e >= w else e - w + 360.0
            best = max(best, (n - s) * width)
        return best

    def helmert_to_wgs84(self, datum_code):
        """The EPSG Helmert transformations from the datum's geographic 2D system to EPSG:4326
        that are not withdrawn."""
        crs = [c for (c,) in self.db.execute(
            "select code from geodetic_crs where auth_name='EPSG' and datum_auth_name='EPSG' "
            "and datum_code=? and type='geographic 2D' and deprecated=0", (datum_code,))]
        found = []
        for c in crs:
            found += self.db.execute(
                "select code, name, method_code, tx, ty, tz, translation_uom_code, rx, ry, rz, "
                "rotation_uom_code, scale_difference, scale_difference_uom_code "
                "from helmert_transformation where auth_name='EPSG' and deprecated=0 and "
                "source_crs_auth_name='EPSG' and source_crs_code=? and "
                "target_crs_auth_name='EPSG' and target_crs_code='4326'", (c,)).fetchall()
        return found

    def to_wgs84(self, datum_code):
        """The datum's transformation to WGS 84: among its Helmert transformations to WGS 84,
        the one with the largest area of use (lowest code on a tie), as (values in the host's
        convention, source)."""
        found = [f for f in self.helmert_to_wgs84(datum_code)
                 if int(f[2]) in METHODS_CF | METHODS_PV | METHODS_TRANSLATION]
        if not found:
            return None
        found.sort(key=lambda f: (-self.area(f[0]), int(f[0])))
        return self.host_values(found[0])

    def regional_to_wgs84(self, datum_code, area_name):
        """The 3-parameter transformation of the datum to WGS 84 whose area of use is named
        area_name (the lowest code when several are), as to_wgs84 gives it. A pairing that
        finds none stops the script: the dataset has changed and the row must be looked at."""
        found = [f for f in self.helmert_to_wgs84(datum_code)
                 if int(f[2]) in METHODS_TRANSLATION and area_name in self.area_names(f[0])]
        if not found:
            sys.exit("no 3-parameter transformation of EPSG datum %d to WGS 84 for area %r"
                     % (datum_code, area_name))
        found.sort(key=lambda f: int(f[0]))
        return self.host_values(found[0])

    def area_names(self, code):
        return {name for (name,) in self.db.execute(
            "select e.name from usage u join extent e on e.auth_name=u.extent_auth_name and "
            "e.code=u.extent_code where u.object_table_name='helmert_transformation' and "
            "u.object_auth_name='EPSG' and u.object_code=?", (code,))}

    def host_values(self, record):
        code, name, method, tx, ty, tz, tu, rx, ry, rz, ru, s, su = record
        method = int(method)
        t = self.uom[str(tu)]
        shifts = [tx * t, ty * t, tz * t]
        rot = [0.0, 0.0, 0.0]
        scale = 0.0
        if method not in METHODS_TRANSLATION:
            arcsec = self.uom["9104"]
            rot = [v * self.uom[str(ru)] / arcsec for v in (rx, ry, rz)]
            # Scale differences are kept in parts per million.
            scale = s * self.uom[str(su)] / self.uom["9202"]
            if method in METHODS_PV:
                rot = [-v for v in rot]   # the host's values rotate the coordinate frame
        vals = [round(v, 10) for v in shifts + rot] + [round(scale, 10)]
        return vals, "EPSG:%s %s" % (code, name)


def main():
    host, proj_db, out = sys.argv[1:4]
    epsg = Epsg(proj_db)
    rows = list(csv.DictReader(open(os.path.join(host, "datum-table-order.csv"),
                                    encoding="utf-8")))
    ells = list(csv.DictReader(open(os.path.join(host, "ellipsoids.csv"), encoding="utf-8")))

    host_ell = {int(r["number"]): r for r in ells}
    ell_out = {}
    for number, r in host_ell.items():
        ell_out[number] = (r["name"], r["semi_major_m"], r["inverse_flattening"],
                           HOST_SET + " (ellipsoids.csv)")
    project_numbers = {}

    def ellipsoid_number(epsg_code):
        nonlocal project_numbers
        if epsg_code in HOST_ELLIPSOID_BY_EPSG:
            n = HOST_ELLIPSOID_BY_EPSG[epsg_code]
        elif epsg_code in project_numbers:
            n = project_numbers[epsg_code]
        else:
            n = FIRST_PROJECT_ELLIPSOID + len(project_numbers)
            project_numbers[epsg_code] = n
        if n not in ell_out:
            name, a, rf = epsg.ellipsoid(epsg_code)
            source = ELLIPSOID_NOTES.get(
                n, "number assigned by this project (host number not published); values "
                   "EPSG:%d %s" % (epsg_code, name))
            ell_out[n] = (name, num(a), num(rf), source)
        return n

    # Datum 0's ellipsoid 29 is named nowhere we could read; datum 0 has no shifts, so it is
    # given WGS 84's defining constants and converts like WGS 84.
    ell_out[29] = ("(ellipsoid of datum 0)", "6378137", "298.257223563",
                   "number: host datum 0 of the %s; values not published, WGS 84 constants "
                   "assumed by this project" % HOST_SET)

    datum_out = []
    by_name = {}
    for r in rows:
        number = int(r["number"])
        name = r["name"]
        if r["status"] == "sourced":
            vals = [r[k] for k in ("ellipsoid_number", "dx", "dy", "dz", "rx", "ry", "rz",
                                   "scale_ppm", "prime_meridian_deg")]
            rec = [r["index"], r["number"], name] + vals + [HOST_SET + " (datum-table-order.csv)"]
        elif name in SAME_AS_EARLIER_ROW and SAME_AS_EARLIER_ROW[name] in by_name:
            rec = by_name[SAME_AS_EARLIER_ROW[name]][:]
            rec[0], rec[2] = r["index"], name
            rec[-1] = "same datum as the row before it with this number; " + rec[-1]
        elif number in REGIONAL_TRANSFORMATION:
            code, region, area = REGIONAL_TRANSFORMATION[number]
            dname, dell, dpm, _ = epsg.datums[code]
            vals, tsource = epsg.regional_to_wgs84(code, area)
            pm = epsg.prime_meridian_deg(str(dpm))
            rec = ([r["index"], r["number"], name, str(ellipsoid_number(dell))] +
                   [num(v) for v in vals] + [num(round(pm, 12))] +
                   ["EPSG datum %d %s, region %s matched by hand; shifts %s, area %s" % (
                       code, dname, region, tsource, area)])
        else:
            by_hand = number in EPSG_DATUM_BY_HOST_NUMBER
            code = EPSG_DATUM_BY_HOST_NUMBER.get(number) or epsg.find_datum(name)
            t = epsg.to_wgs84(code) if code else None
            if code is None or t is None:
                if code is None:
                    why = OPEN_BY_HAND.get(number, "no EPSG datum found by name")
                else:
                    why = "EPSG datum %d %s has no Helmert transformation to WGS 84" % (
                        code, epsg.datums[code][0])
                rec = [r["index"], r["number"], name] + [""] * 9 + ["open: " + why]
            else:
                dname, dell, dpm, _ = epsg.datums[code]
                vals, tsource = t
                pm = epsg.prime_meridian_deg(str(dpm))
                rec = ([r["index"], r["number"], name, str(ellipsoid_number(dell))] +
                       [num(v) for v in vals] + [num(round(pm, 12))] +
                       ["EPSG datum %d %s, %s; shifts %s" % (
                           code, dname, "name matched by hand" if by_hand else "found by name",
                           tsource)])
        by_name.setdefault(name, rec)
        datum_out.append(rec)

    with open(os.path.join(out, "crs_datums.csv"), "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["index", "number", "name", "ellipsoid", "dx", "dy", "dz", "rx", "ry", "rz",
                    "scale_ppm", "prime_meridian_deg", "source"])
        w.writerows(datum_out)
    with open(os.path.join(out, "crs_ellipsoids.csv"), "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["number", "name", "semi_major_m", "inverse_flattening", "source"])
        for n in sorted(ell_out):
            w.writerow([n] + list(ell_out[n]))

    copy_with_source(os.path.join(host, "units.csv"), os.path.join(out, "crs_units.csv"), {})
    copy_with_source(os.path.join(host, "projections.csv"),
                     os.path.join(out, "crs_projections.csv"), PROJ_PARAMETERS)


# How each clause parameter of a projection type becomes a PROJ parameter ("-": the value has
# no PROJ counterpart, such as the display range of the polar azimuthal types). Angles are in
# degrees; false eastings and northings are converted from the clause units to metres.
PROJ_PARAMETERS = {
    1: "", 2: "lon_0 lat_ts", 3: "lon_0 lat_0 lat_1 lat_2 x_0 y_0", 4: "lon_0 lat_0 -",
    5: "lon_0 lat_0 -", 6: "lon_0 lat_0 lat_1 lat_2 x_0 y_0", 7: "lonc lat_0 alpha k_0 x_0 y_0",
    8: "lon_0 lat_0 k_0 x_0 y_0", 9: "lon_0 lat_0 lat_1 lat_2 x_0 y_0",
    10: "lon_0", 11: "lon_0", 12: "lon_0", 13: "lon_0", 14: "lon_0", 15: "lon_0", 16: "lon_0",
    17: "lon_0", 18: "lon_0 lat_0 x_0 y_0", 19: "lon_0 lat_0 lat_1 lat_2 x_0 y_0",
    20: "lon_0 lat_0 k_0 x_0 y_0", 24: "lon_0 lat_0 k_0 x_0 y_0", 25: "lon_0 lat_0 x_0 y_0",
    26: "lon_0 lat_ts", 27: "lon_0 lat_0 x_0 y_0",
}


def ProjectNote(text):
    """The shared set's free-text notes name the clause's parameter table by the document it
    comes from; the project names it by what it is. Values are never touched."""
    text = re.sub(r" \(5 parameters per \w+ 2\.103\)", " (5 parameters, as the clause table gives type 8)", text)
    return re.sub(r"outside \w+ 2\.103 range", "outside the clause range 1 to 27", text)


def copy_with_source(src, dst, extra):
    """Copies a file of the shared set row by row, its values unchanged, adding the row's source and,
    for projections, the PROJ parameter of each clause parameter."""
    rows = list(csv.reader(open(src, encoding="utf-8")))
    with open(dst, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        head = rows[0] + (["proj_parameters"] if extra else []) + ["source"]
        w.writerow(head)
        for r in rows[1:]:
            added = []
            if extra:
                n = int(r[0])
                added = [extra.get(n, "")]
                note = ("; proj_parameters: this project's reading of the PROJ operator's "
                        "parameters" if n in extra and extra[n] else "")
            else:
                note = ""
            w.writerow([ProjectNote(field) for field in r] + added + [HOST_SET + note])


if __name__ == "__main__":
    main()
