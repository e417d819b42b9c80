/* Kestrane, the 3-D viewer of numeric grids: what other parts of the system need to start
 * it and what it keeps outside its own files.
 *
 * Command line: one path, a numeric grid file (.grd) or a workspace (.ksw); without one an
 * empty viewer starts. The viewer reads the grid files itself and loads ovgate from its own
 * folder only to compare coordinate systems.
 * Exit codes: 0 after the main window was closed; 1 when the start failed (ovgate missing,
 * or the file of the command line could not be opened). */
#ifndef KESTRANE_KESTRANE_H
#define KESTRANE_KESTRANE_H

/* The program file as the system names it (the platform layer drops ".exe"). */
#define KESTRANE_PROGRAM_FILE "Kestrane.exe"

/* HKEY_LOCAL_MACHINE key of the viewer's preferences: "Precision", "Refresh Delay",
 * "UpdateWhileRendering" (32-bit numbers) and "default colours 1" (8 bytes: null-value
 * colour, background colour, each 0x00BBGGRR). */
#define KESTRANE_SETTINGS_KEY "software\\Brivane\\Ovrelle\\Kestrane"

/* The viewer's help topic. */
#define KESTRANE_HELP_TOPIC 38003

#endif
