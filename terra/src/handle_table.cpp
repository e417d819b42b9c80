/*
 * Hands out numbers that stand for pointers: the high half of a handle picks an entry, and the low
 * half must match the tag drawn when that entry was filled. Storing, looking up and dropping all
 * go through SlotOf, which first has CheckHandleTable find the table in the registry. liveMutex
 * covers the registry alone, not the entries or the tag generator. Teardown takes two calls in
 * order, DestroyHandleTable and then FreeHandleTableRecord.
 */
#include "handle_table.h"

#include "ovwin/crt.h"
#include "ovwin/message_box.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <new>
#include <random>
#include <set>

namespace terra {

namespace {

std::mutex liveMutex;
std::set<const HandleTable*>& LiveTables() {
    static std::set<const HandleTable*> tables;
    return tables;
}

std::minstd_rand& TagGenerator() {
    static std::minstd_rand generator(1);
    return generator;
}

// A 0 is drawn again once and a second 0 becomes 1, so the tag lies in 1..32767. With no tag of 0
// there is no handle of 0, which leaves 0 free as NewHandle's failure value.
uint16_t NewTag() {
    std::uniform_int_distribution<int> draw(0, 32767);
    int tag = draw(TagGenerator());
    if (tag == 0)
        tag = draw(TagGenerator());
    return static_cast<uint16_t>(tag == 0 ? 1 : tag);
}

// Handle 0x00030005 means entry 3 with tag 5. A reused entry gets a newly drawn tag, so an old
// handle fits it only if the same tag comes up again.
HandleEntry* SlotOf(HandleTable* table, uint32_t handle) {
    uint32_t index = handle >> 16;
    if (!CheckHandleTable(table) || index >= table->capacity)
        return nullptr;
    HandleEntry* slot = &table->entries[index];
    if (slot->tag != (handle & 0xFFFF) || slot->inUse != 1)
        return nullptr;
    return slot;
}

}  // namespace

void SeedHandleTags() { TagGenerator().seed(static_cast<unsigned>(std::time(nullptr))); }

HandleTable* CreateHandleTable(uint16_t capacity, uint16_t growth) {
    auto* table = new (std::nothrow) HandleTable{};
    if (!table)
        return nullptr;
    // A capacity of 0 still allocates one entry, since calloc of nothing may return null and look
    // like a failure. The recorded capacity stays 0, so the first NewHandle grows the table.
    table->entries = static_cast<HandleEntry*>(std::calloc(capacity ? capacity : 1, sizeof(HandleEntry)));
    if (!table->entries) {
        delete table;
        return nullptr;
    }
    table->capacity = capacity;
    table->growth = growth;
    table->magic = kHandleTableMagic;
    std::lock_guard<std::mutex> lock(liveMutex);
    LiveTables().insert(table);
    return table;
}

HandleTable* CheckHandleTable(HandleTable* table) {
    if (!table)
        return nullptr;
    {
        // The address is looked up before magic is read, so an unregistered pointer is never
        // dereferenced.
        std::lock_guard<std::mutex> lock(liveMutex);
        if (!LiveTables().count(table))
            return nullptr;
    }
    return table->magic == kHandleTableMagic ? table : nullptr;
}

uint32_t NewHandle(HandleTable* table) {
    if (!CheckHandleTable(table))
        return 0;
    uint32_t index = 0;
    while (index < table->capacity && table->entries[index].inUse != 0)
        ++index;
    if (index == table->capacity) {
        // The sum is taken in 32 bits so that passing 65535 shows: a table growing by 8 from 8
        // reaches 65528, and the next step to 65536 is refused.
        uint32_t grown = uint32_t(table->capacity) + table->growth;
        if (table->growth == 0 || grown > 65535)
            return 0;
        auto* entries = static_cast<HandleEntry*>(std::realloc(table->entries, grown * sizeof(HandleEntry)));
        if (!entries)
            return 0;
        // realloc leaves the added entries unset, while the search above needs inUse to be 0 in a
        // free one.
        std::memset(entries + table->capacity, 0, table->growth * sizeof(HandleEntry));
        table->entries = entries;
        table->capacity = static_cast<uint16_t>(grown);
    }
    HandleEntry& slot = table->entries[index];
    slot.object = nullptr;
    slot.tag = NewTag();
    slot.inUse = 1;
    return index * 65536u + slot.tag;
}

int StoreHandleObject(HandleTable* table, uint32_t handle, void* object) {
    HandleEntry* slot = SlotOf(table, handle);
    if (!slot)
        return 0;
    slot->object = object;
    return 1;
}

int LookUpHandle(HandleTable* table, uint32_t handle, void** object) {
    HandleEntry* slot = SlotOf(table, handle);
    if (!slot)
        return 0;
    if (object)
        *object = slot->object;
    return 1;
}

int DropHandle(HandleTable* table, uint32_t handle) {
    HandleEntry* slot = SlotOf(table, handle);
    if (!slot)
        return 0;
    *slot = HandleEntry{};
    return 1;
}

int DestroyHandleTable(HandleTable* table, HandleCloseFn closeFn) {
    if (!CheckHandleTable(table))
        return 0;
    if (closeFn)
        for (uint32_t index = 0; index < table->capacity; ++index) {
            // The entry is fetched anew on each turn and the table is still live here, because
            // closeFn looks the handle up and drops it in this same table.
            const HandleEntry& slot = table->entries[index];
            if (slot.inUse == 1)
                closeFn(index * 65536u + slot.tag);
        }
    std::memset(table->entries, 0, table->capacity * sizeof(HandleEntry));
    std::free(table->entries);
    table->magic = 0;
    table->entries = nullptr;
    table->capacity = 0;
    table->growth = 0;
    return 1;
}

void FreeHandleTableRecord(HandleTable* table) {
    if (!table)
        return;
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        LiveTables().erase(table);
    }
    if (table->entries)
        std::free(table->entries);
    delete table;
}

void ReportFault(const char* moduleLetter, unsigned step, uint32_t exceptionCode) {
    static const uint32_t kCodes[] = {
        0xC0000005, 0x80000002, 0x80000003, 0x80000004, 0xC000008C, 0xC000008D,
        0xC000008E, 0xC000008F, 0xC0000090, 0xC0000091, 0xC0000092, 0xC0000093,
        0xC0000094, 0xC0000095, 0xC0000096, 0xC0000006, 0xC000001D, 0xC0000025,
        0xC00000FD, 0xC0000026, 0x80000001, 0xC0000008,
    };
    // Code 0xC0000094 is entry 12 of the list, so letter "A" and step 3 give "Error: A-3-12".
    unsigned short index = 65535;
    for (unsigned i = 0; i < std::size(kCodes); ++i)
        if (kCodes[i] == exceptionCode)
            index = static_cast<unsigned short>(i);
    win::MessageBox(nullptr, crt::Format("Error: %s-%u-%hu", moduleLetter, step, index), "Error",
                    win::MB_OK | win::MB_ICONERROR);
}

}  // namespace terra
