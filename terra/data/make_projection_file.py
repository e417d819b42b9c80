#!/usr/bin/env python3
"""Writes mapinfow.prj, the projection file of the host stand-in and of the tests.

Run from this folder: python3 make_projection_file.py > mapinfow.prj
Each block opens with its heading line, entries follow, an empty line ends the block.
Entry: "name", type, datum[, units code, parameters in clause order]."""

def utm(datum, label, zones, south=False):
    lines = []
    for zone in zones:
        meridian = 6 * zone - 183
        northing = 10000000 if south else 0
        suffix = "S" if south else ""
        lines.append(f'"UTM Zone {zone}{suffix} ({label})", 8, {datum}, 7, {meridian}, 0, 0.9996, '
                     f'500000, {northing}')
    return lines

blocks = []

blocks.append(("Longitude / Latitude", [
    '"Longitude / Latitude (WGS 84)", 1, 104',
    '"Longitude / Latitude (NAD 83)", 1, 74',
    '"Longitude / Latitude (GRS 80)", 1, 33',
    '"Longitude / Latitude (NAD 27 for Continental US)", 1, 62',
    '"Longitude / Latitude (NAD 27 for Canada)", 1, 66',
    '"Longitude / Latitude (WGS 72)", 1, 103',
    '"Longitude / Latitude (WGS 66)", 1, 102',
    '"Longitude / Latitude (WGS 60)", 1, 101',
    '"Longitude / Latitude (Old Hawaiian)", 1, 77',
    '"Longitude / Latitude (Puerto Rico)", 1, 83',
    '"Longitude / Latitude (ED 50)", 1, 28',
    '"Longitude / Latitude (OSGB 36)", 1, 79',
    '"Longitude / Latitude (RT 90)", 1, 112',
    '"Longitude / Latitude (NTF, Paris meridian)", 1, 1002',
    '"Longitude / Latitude (DHDN)", 1, 1000',
    '"Longitude / Latitude (CH 1903)", 1, 1003',
    '"Longitude / Latitude (AGD 66)", 1, 12',
    '"Longitude / Latitude (AGD 84)", 1, 13',
    '"Longitude / Latitude (Tokyo)", 1, 97',
    '"Longitude / Latitude (Pulkovo 1942)", 1, 1001',
]))

units = [("meters", 7), ("kilometers", 1), ("centimeters", 6), ("millimeters", 5),
         ("feet", 3), ("survey feet", 8), ("inches", 2), ("yards", 4), ("miles", 0),
         ("nautical miles", 9), ("links", 30), ("chains", 31), ("rods", 32)]
blocks.append(("Non-Earth", [f'"Non-Earth ({name})", 0, {code}' for name, code in units]))

blocks.append(("Universal Transverse Mercator (WGS 84)", utm(104, "WGS 84", range(1, 61))))
blocks.append(("Universal Transverse Mercator (WGS 84, southern hemisphere)",
               utm(104, "WGS 84", range(1, 61), south=True)))
blocks.append(("Universal Transverse Mercator (NAD 83)", utm(74, "NAD 83", range(1, 24))))
blocks.append(("Universal Transverse Mercator (NAD 27 for Continental US)",
               utm(62, "NAD 27", range(1, 24))))
blocks.append(("Universal Transverse Mercator (NAD 27 for Canada)",
               utm(66, "NAD 27 Canada", range(7, 23))))
blocks.append(("Universal Transverse Mercator (WGS 72)", utm(103, "WGS 72", range(1, 61))))
blocks.append(("Universal Transverse Mercator (WGS 66)", utm(102, "WGS 66", range(1, 61))))
blocks.append(("Universal Transverse Mercator (WGS 60)", utm(101, "WGS 60", range(1, 61))))
blocks.append(("Universal Transverse Mercator (ED 50)", utm(28, "ED 50", range(28, 39))))
blocks.append(("Universal Transverse Mercator (other datums)",
               utm(77, "Old Hawaiian", range(4, 6)) + utm(83, "Puerto Rico", range(19, 21))))

blocks.append(("British Coordinate Systems", [
    '"British National Grid", 8, 79, 7, -2, 49, 0.9996012717, 400000, -100000',
]))
blocks.append(("Swedish Coordinate Systems", [
    '"RT 90 2.5 gon V", 8, 112, 7, 15.8082777778, 0, 1, 1500000, 0',
]))
blocks.append(("French Coordinate Systems", [
    '"Lambert II etendu (NTF, Paris meridian)", 3, 1002, 7, 0, 46.8, 45.898918964419, '
    '47.696014502038, 600000, 2200000',
]))
blocks.append(("German Coordinate Systems", [
    f'"Gauss-Krueger Zone {z} (DHDN)", 8, 1000, 7, {3 * z}, 0, 1, {z * 1000000 + 500000}, 0'
    for z in range(2, 6)
]))
blocks.append(("Swiss Coordinate Systems", [
    '"Swiss Grid (CH 1903)", 25, 1003, 7, 7.439583333333, 46.952405555556, 600000, 200000',
]))
blocks.append(("New Zealand Coordinate Systems", [
    '"New Zealand Map Grid (GD 49)", 18, 31, 7, 173, -41, 2510000, 6023150',
]))
blocks.append(("World Projections", [
    '"Mercator (WGS 84)", 10, 104, 7, 0',
    '"Miller Cylindrical (WGS 84)", 11, 104, 7, 0',
    '"Robinson (WGS 84)", 12, 104, 7, 0',
    '"Mollweide (WGS 84)", 13, 104, 7, 0',
    '"Sinusoidal (WGS 84)", 16, 104, 7, 0',
    '"American Polyconic (NAD 83)", 27, 74, 7, -96, 0, 0, 0',
]))

out = []
for heading, entries in blocks:
    out.append(f'"--- {heading} ---"')
    out.extend(entries)
    out.append("")
print("\n".join(out), end="")
