// Guarded handle tables: working records of the splice and resampling code live behind 32-bit
// handles (slot index in the high 16 bits, a check tag of 1..32767 in the low 16 bits), so a
// stale, foreign or made-up value is refused instead of being used as a pointer.
#pragma once
#include <cstdint>

namespace terra {

struct HandleEntry {
    void* object;
    uint16_t tag;
    uint16_t inUse;
};

struct HandleTable {
    uint32_t magic;  // kHandleTableMagic while live, 0 once destroyed
    HandleEntry* entries;
    uint16_t capacity;
    uint16_t growth;
};

constexpr uint32_t kHandleTableMagic = 0xEDBAFCAD;

// The owner's close operation for one record; it looks the handle up, frees its record and
// drops the handle itself.
using HandleCloseFn = void (*)(uint32_t handle);

// null when the record or its slots cannot be allocated.
HandleTable* CreateHandleTable(uint16_t capacity, uint16_t growth);
// The table when it is one that CreateHandleTable made and that is still live, else null.
// Tables are known by a registry of live tables rather than by probing memory.
HandleTable* CheckHandleTable(HandleTable* table);
// A new handle with a null object, or 0 when the table cannot grow.
uint32_t NewHandle(HandleTable* table);
int StoreHandleObject(HandleTable* table, uint32_t handle, void* object);
int LookUpHandle(HandleTable* table, uint32_t handle, void** object);
int DropHandle(HandleTable* table, uint32_t handle);
// Closes every live handle in slot order through closeFn (when given), then empties the
// table. The record stays allocated, zeroed, so later use fails CheckHandleTable.
int DestroyHandleTable(HandleTable* table, HandleCloseFn closeFn);
// Releases a destroyed table's record (at library unload).
void FreeHandleTableRecord(HandleTable* table);

// Seeds the tag generator; called at library load before any handle exists.
void SeedHandleTags();

// "Error: <letter>-<step>-<index of the fault code, 65535 when not listed>" in a modal
// message box with the error icon.
void ReportFault(const char* moduleLetter, unsigned step, uint32_t exceptionCode);

}  // namespace terra
