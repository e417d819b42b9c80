/* ovingest: the grid importer. Recognises files of foreign grid formats and converts them into
 * numeric (.grd) or classified (.grc) grid files with their .tab companions.
 *
 * A caller identifies a file (mode 1) into an IMPORTINFO record, may change the values the
 * record's supply mask asks for and mark them in its given mask, then imports it (mode 2).
 * Every reader and import entry point answers a result word (below); a failing grid operation
 * is answered by the grid library's ApiErrorCode (bit 29 set) as it stands. Calls must not
 * overlap: the reader list and the output-name buffers are shared without locks. */
#pragma once
#include <stddef.h>
#include <stdint.h>

#define OVINGEST_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result words: (severity << 26) | code; the low 12 bits carry the judgement. -------- */

#define IMPORT_OK 0x0u
#define IMPORT_CANCELLED 0x100u   /* the progress callback answered 0; the output is removed */
#define IMPORT_CANNOT_OPEN 0x102u /* the input file could not be opened */
#define IMPORT_NOT_MINE 0x200u    /* the file is not of the reader's format */
#define IMPORT_REJECTED 0x201u    /* the reader's format, but unusable; no other reader tried */
#define IMPORT_FAILED 0x80000202u /* recognised, but the output could not be produced */
#define IMPORT_NO_READER 0x3200u  /* no registered reader */
#define IMPORT_ERROR_FLAG 0x80000000u
#define IMPORT_CODE_MASK 0xFFFu

/* ---- The record of one input file ------------------------------------------------------- */

/* IMPORTINFO.kind */
#define IMPORT_KIND_NUMERIC 1u
#define IMPORT_KIND_CLASSIFIED 2u
#define IMPORT_KIND_WIDE_CLASSES 0x08000000u /* more than 255 classes: 2-byte indices */

/* IMPORTINFO.supplyMask and givenMask */
#define IMPORT_VALUE_COORDSYS 0x1u
#define IMPORT_VALUE_DESCRIPTION 0x2u
#define IMPORT_VALUE_NULL 0x4u
#define IMPORT_VALUE_ZUNITS 0x8u
/* The given mask a reader sets in identification. */
#define IMPORT_GIVEN_ALL 0xFE00000Fu

/* Z-units code of a user-defined units name held in unitsName. */
#define IMPORT_UNITS_USER 65u

#pragma pack(push, 1)
typedef struct IMPORTINFO {
    uint32_t typeId;     /* import type of the reader that identified the file */
    uint32_t kind;       /* IMPORT_KIND_... */
    uint32_t reserved;   /* 0 */
    uint32_t supplyMask; /* values the caller should ask the user for */
    uint32_t givenMask;  /* values of this record the caller vouches for */
    uint32_t ncols;
    uint32_t nrows;
    double xmin; /* centres of the outer columns and rows */
    double xmax;
    double ymin;
    double ymax;
    double cellSize;
    char description[32]; /* zero-terminated, at most 31 characters */
    char coordSys[256];   /* the host's CoordSys clause, zero-terminated */
    uint16_t unitsCode;   /* z units; IMPORT_UNITS_USER: unitsName holds the text */
    char unitsName[32];
    double nullValue; /* input value that means "no value" */
    uint8_t zero[256];
} IMPORTINFO;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(IMPORTINFO) == 654, "IMPORTINFO is 654 bytes");
static_assert(offsetof(IMPORTINFO, supplyMask) == 12, "IMPORTINFO layout");
static_assert(offsetof(IMPORTINFO, ncols) == 20, "IMPORTINFO layout");
static_assert(offsetof(IMPORTINFO, xmin) == 28, "IMPORTINFO layout");
static_assert(offsetof(IMPORTINFO, cellSize) == 60, "IMPORTINFO layout");
static_assert(offsetof(IMPORTINFO, description) == 68, "IMPORTINFO layout");
static_assert(offsetof(IMPORTINFO, coordSys) == 100, "IMPORTINFO layout");
static_assert(offsetof(IMPORTINFO, unitsCode) == 356, "IMPORTINFO layout");
static_assert(offsetof(IMPORTINFO, unitsName) == 358, "IMPORTINFO layout");
static_assert(offsetof(IMPORTINFO, nullValue) == 390, "IMPORTINFO layout");
static_assert(offsetof(IMPORTINFO, zero) == 398, "IMPORTINFO layout");
#endif

/* ---- Callbacks and readers -------------------------------------------------------------- */

/* Callback kinds */
#define IMPORT_CALLBACK_MESSAGE 1u  /* value: address of a zero-terminated text to show */
#define IMPORT_CALLBACK_PROGRESS 2u /* value: percentage 0 to 100; an answer of 0 cancels */

typedef unsigned long (*ImportCallback)(void *context, uintptr_t value, uint32_t kind);
/* The system's ProgressCallback (1 go on, 0 cancel) and ProgressTextCallback, as ovdesk
 * declares them (ovUpdateProgress, ovUpdateProgressText). */
typedef int32_t (*ProgressCallback)(int32_t percent);
typedef int32_t (*ProgressTextCallback)(const char *text);
typedef ProgressTextCallback MessageCallback;

/* A format reader: mode 1 identifies, any other mode imports. info may be null; callback may
 * be null; context is passed back to it unchanged. */
typedef unsigned long (*ImportReader)(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                                      const char *outputName, ImportCallback callback,
                                      void *context);

/* ---- Exports ---------------------------------------------------------------------------- */

/* 11: the number of import types. */
OVINGEST_API int32_t ovGetImpTypeCnt(void);
/* Writes the 11 type ids in table order into ids (room for 11); 0. */
OVINGEST_API int32_t ovGetImpTypes(uint32_t *ids);
/* The display name of a type id, owned by the library; null for an unknown id. */
OVINGEST_API const char *ovGetImpTypeName(uint32_t typeId);
/* Stores the address of the built-in reader table; the low 16 bits of the result are its
 * count (10). */
OVINGEST_API uint32_t GetImpFns(const ImportReader **table);
/* Appends a reader to the list unless it is listed already; 1. */
OVINGEST_API int32_t ovAddImportFn(ImportReader reader);
/* Offers the file to the registered readers in order; the answer that stopped the walk, the
 * last reader's answer, or IMPORT_NO_READER. */
OVINGEST_API uint32_t ovImport(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                               const char *outputName, ImportCallback callback, void *context);
/* ovImport with the system's progress and message functions (either may be null). */
OVINGEST_API uint32_t ovImportVarA(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                                   const char *outputName, ProgressCallback progress,
                                   MessageCallback message);
OVINGEST_API uint32_t ovImportVarAStdCall(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                                          const char *outputName, ProgressCallback progress,
                                          MessageCallback message);
/* Builds the base output name (folder and file name without extension) from the input path
 * and the caller's output name (a folder, a .tab or grid path, or empty), stripping the first
 * of extensions[0..count) found in the input's name. *result receives the library's buffer
 * (overwritten by the next call). kind & 0xF == 1: numeric (".grd"), else classified
 * (".grc"). 1 when the name is usable, 0 when no free name was found. */
OVINGEST_API int32_t GetName(const char *inputPath, const char *outputName,
                             const char *const *extensions, uint16_t count, char **result,
                             uint8_t kind);

typedef int32_t (*ovGetImpTypeCntFn)(void);
typedef int32_t (*ovGetImpTypesFn)(uint32_t *ids);
typedef const char *(*ovGetImpTypeNameFn)(uint32_t typeId);
typedef uint32_t (*GetImpFnsFn)(const ImportReader **table);
typedef int32_t (*ovAddImportFnFn)(ImportReader reader);
typedef uint32_t (*ovImportFn)(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                               const char *outputName, ImportCallback callback, void *context);
typedef uint32_t (*ovImportVarAFn)(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                                   const char *outputName, ProgressCallback progress,
                                   MessageCallback message);
typedef int32_t (*GetNameFn)(const char *inputPath, const char *outputName,
                             const char *const *extensions, uint16_t count, char **result,
                             uint8_t kind);

#ifdef __cplusplus
}
#endif
