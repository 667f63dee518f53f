/*
 * Keeps sorted lists of fixed-length records in tagged memory blocks and gives the application a
 * handle string that carries the header's address together with a magic and a serial. Every call
 * resolves the handle by finding a live SORTLISTS block at that address in the memory-block
 * registry and then matching the magic and serial, so a handle whose header was freed is refused.
 * SortAdd inserts a space-padded record at its key position, SortMove moves the cursor, and
 * SortGet pushes the record under it. SortKill and SortFreeAll release the blocks. SortText works
 * on its own, sorting a comma- or NUL-separated text list into a new string.
 */
#include "lang/sortlist.h"

#include <algorithm>
#include <cstring>

#include "core/lists.h"
#include "core/memblocks.h"
#include "core/strstack.h"

namespace rt {
namespace {

// Written into both the header and the handle; resolve requires both to match.
constexpr char kMagic[4] = {'S', 'R', 'T', '1'};
// Upper limit on one list's record storage; SortAdd refuses to grow past it.
constexpr std::uint32_t kMaxBytes = 64u * 1024u * 1024u;

// The list's state; its block never moves, so the handle can point at it.
struct SortHeader {
    char magic[4];
    // Copied into the handle at creation; a header with another serial does not belong to that
    // handle.
    std::uint32_t serial;
    std::uint16_t keyLen, recLen, flags;
    std::uint32_t count, capacity;
    std::int64_t cursor;  // -1: on no record
    // Grown by SortAdd, which doubles the capacity when the list is full; records stay ordered by
    // their first keyLen bytes.
    char* records;        // capacity * recLen bytes, null while empty
};

// The handle's bytes: header address, magic, serial, lengths, flags.
struct SortHandle {
    SortHeader* header;
    char magic[4];
    std::uint32_t serial;
    std::uint16_t keyLen, recLen, flags, spare;
};
// resolve compares a handle's length with SORT_HANDLE_BYTES before copying it into this struct, so
// the two must agree.
static_assert(sizeof(SortHandle) == SORT_HANDLE_BYTES);

// Raised for each new list, so a list created at the address of a freed one gets a different
// serial and the old handle fails the serial check.
std::uint32_t g_serial = 0;

// The live list the handle names, or null.
SortHeader* resolve(StrDesc handle) {
    // Error values and strings of any other length are not handles.
    if (handle.isError() || handle.len != SORT_HANDLE_BYTES) return nullptr;
    SortHandle h;
    // Copied out because the handle's bytes lie in string storage with no alignment promise.
    std::memcpy(&h, handle.ptr, sizeof h);
    if (std::memcmp(h.magic, kMagic, 4) != 0 || !h.header) return nullptr;
    // Only a pointer held by a live block of this module is followed.
    std::uint16_t slots = MemSlotCount();
    for (MemHandle s = 0; s < slots; ++s) {
        MemSlot slot;
        // Slots that do not resolve, or hold another address, are skipped; if no slot holds the
        // address, the loop ends with null.
        if (MemResolve(s, slot) != 0 || slot.ptr != reinterpret_cast<char*>(h.header)) continue;
        // A block at that address with another tag or size is not a list header, so it is refused
        // without being read as one.
        if (slot.tag != tag::SORTLISTS || slot.size != sizeof(SortHeader)) return nullptr;
        SortHeader* hd = h.header;
        if (std::memcmp(hd->magic, kMagic, 4) != 0 || hd->serial != h.serial) return nullptr;
        return hd;
    }
    return nullptr;
}

// Only the first keyLen bytes count, compared byte by byte as unsigned values; bytes after the key
// do not affect the order.
int compareKeys(const SortHeader& hd, const char* a, const char* b) {
    return std::memcmp(a, b, hd.keyLen);
}

// Exact, case-sensitive match with the short verb or, when given, its long form.
bool isVerb(StrDesc v, const char* a, const char* b) {
    std::string_view s = v.view();
    return s == a || (b && s == b);
}

}  // namespace

StrDesc SortNew(std::uint16_t keyLen, std::uint16_t recLen, std::uint16_t flags) {
    // The key must be non-empty and fit inside the record; records are compared on their leading
    // keyLen bytes.
    if (keyLen == 0 || keyLen > recLen) return StrErrorValue(err::SINTAXERROR);
    // Lists share the memory-block registry with the whole runtime: lists
    // an application forgets to free must not exhaust it.
    std::uint16_t live = 0, slots = MemSlotCount();
    // Counts the live list headers over all slots, so the SORT_MAX_LISTS limit holds however many
    // handles the application has dropped.
    for (MemHandle s = 0; s < slots; ++s) {
        MemSlot slot;
        if (MemResolve(s, slot) == 0 && slot.ptr && slot.tag == tag::SORTLISTS) ++live;
    }
    if (live >= SORT_MAX_LISTS) return StrErrorValue(err::OUTOFMEMORY);
    auto* hd = reinterpret_cast<SortHeader*>(MemAllocPtr(tag::SORTLISTS, sizeof(SortHeader)));
    if (!hd) return StrErrorValue(err::OUTOFMEMORY);
    std::memcpy(hd->magic, kMagic, 4);
    hd->serial = ++g_serial;
    hd->keyLen = keyLen;
    hd->recLen = recLen;
    hd->flags = flags;
    hd->count = hd->capacity = 0;
    hd->cursor = -1;
    hd->records = nullptr;
    SortHandle h{};
    std::memcpy(h.magic, kMagic, 4);
    h.header = hd;
    h.serial = hd->serial;
    h.keyLen = keyLen;
    h.recLen = recLen;
    h.flags = flags;
    // If the handle cannot be pushed, the header is freed again, so a failed call leaves no block
    // behind.
    if (ErrCode e = StrPush(StrMake(reinterpret_cast<const char*>(&h), sizeof h))) {
        MemFree(tag::SORTLISTS, hd);
        return StrErrorValue(e);
    }
    return StrTop();
}

ErrCode SortAdd(StrDesc handle, StrDesc record, std::int64_t& outcome) {
    outcome = 0;
    SortHeader* hd = resolve(handle);
    if (!hd) return err::SINTAXERROR;
    if (record.isError()) return StrError(record);
    // Longer records are refused. Shorter ones are padded with spaces up to recLen by the reserve
    // below.
    if (record.len > hd->recLen) return err::BADINPUTDATA;
    // The padded record, built on the string stack (the record may lie in
    // the list's own storage, which may move below).
    StrMarkT m = StrMark();
    if (ErrCode e = StrReserve(hd->recLen, ' ')) return e;
    char* rec = StrTopWritable();
    std::memcpy(rec, record.ptr, record.len);
    const bool desc = hd->flags & sortflag::DESCENDING;
    std::uint32_t at = 0;
    // Linear scan for the first stored record the new one belongs before. Ascending lists stop at
    // the first key not below the new one, so a duplicate goes before its equals. Example: keys A,
    // C and new key B: B against A gives c > 0 and the scan moves on; B against C gives c < 0, so
    // at = 1.
    while (at < hd->count) {
        int c = compareKeys(*hd, rec, hd->records + static_cast<std::size_t>(at) * hd->recLen);
        if (desc ? c >= 0 : c <= 0) {
            // With UNIQUE, an equal key adds nothing and reports outcome 5 with error code 0.
            if (c == 0 && (hd->flags & sortflag::UNIQUE)) {
                StrRelease(m);
                outcome = 5;
                return 0;
            }
            break;
        }
        ++at;
    }
    if (hd->count == hd->capacity) {
        // Capacity grows to twice count + 1: 0 to 2, 2 to 6, 6 to 14.
        std::uint64_t cap = 2ull * (hd->count + 1ull);
        std::uint64_t bytes = cap * hd->recLen;
        // Beyond kMaxBytes the list stays as it was and the call fails.
        if (bytes > kMaxBytes) {
            StrRelease(m);
            return err::OUTOFMEMORY;
        }
        // The bytes in use are passed along so that the resize keeps the existing records.
        std::uint32_t used = hd->count * static_cast<std::uint32_t>(hd->recLen);
        char* p = hd->records ? MemResize(tag::SORTRECORDS, hd->records, used, static_cast<std::uint32_t>(bytes))
                              : MemAllocPtr(tag::SORTRECORDS, static_cast<std::uint32_t>(bytes));
        if (!p) {
            StrRelease(m);
            return err::OUTOFMEMORY;
        }
        hd->records = p;
        hd->capacity = static_cast<std::uint32_t>(cap);
    }
    char* place = hd->records + static_cast<std::size_t>(at) * hd->recLen;
    // Moves the records from at onward up by one record to open the slot.
    std::memmove(place + hd->recLen, place, static_cast<std::size_t>(hd->count - at) * hd->recLen);
    std::memcpy(place, rec, hd->recLen);
    ++hd->count;
    // Example: with the cursor on record 3 and an insert at 1, the cursor becomes 4 and still
    // names the same record.
    if (hd->cursor >= static_cast<std::int64_t>(at)) ++hd->cursor;  // stays on its record
    StrRelease(m);
    return 0;
}

ErrCode SortMove(StrDesc handle, StrDesc verb, std::int64_t& outcome) {
    outcome = 0;
    SortHeader* hd = resolve(handle);
    if (!hd || verb.isError()) return err::SINTAXERROR;
    // -1 for an empty list, so TOP and BOT report outcome 2 and leave the cursor as it is.
    const std::int64_t last = static_cast<std::int64_t>(hd->count) - 1;
    if (isVerb(verb, "TOP", nullptr)) {
        if (last < 0) outcome = 2;
        else hd->cursor = 0;
    } else if (isVerb(verb, "BOT", "BOTTOM")) {
        if (last < 0) outcome = 2;
        else hd->cursor = last;
    } else if (isVerb(verb, "NXT", "NEXT")) {
        // A cursor still at -1 on a non-empty list moves to record 0. At the last record, outcome
        // 2 is reported and the cursor stays.
        if (hd->cursor >= last) outcome = 2;
        else ++hd->cursor;
    } else if (isVerb(verb, "PRV", "PREVIOUS")) {
        if (hd->cursor <= 0) outcome = 2;
        else --hd->cursor;
    } else {
        // An unknown verb is a syntax error and leaves outcome at 0.
        return err::SINTAXERROR;
    }
    return 0;
}

StrDesc SortGet(StrDesc handle) {
    SortHeader* hd = resolve(handle);
    if (!hd) return StrErrorValue(err::SINTAXERROR);
    // When the cursor is on no record, an empty string is pushed instead.
    StrDesc r{"", 0};
    if (hd->cursor >= 0 && hd->cursor < static_cast<std::int64_t>(hd->count))
        r = StrMake(hd->records + static_cast<std::size_t>(hd->cursor) * hd->recLen, hd->recLen);
    if (ErrCode e = StrPush(r)) return StrErrorValue(e);
    return StrTop();
}

ErrCode SortKill(StrDesc handle) {
    SortHeader* hd = resolve(handle);
    if (!hd) return err::SINTAXERROR;
    if (hd->records) MemFree(tag::SORTRECORDS, hd->records);
    // The header's magic is zeroed before its block is freed, so the bytes no longer pass the
    // magic check.
    std::memset(hd->magic, 0, sizeof hd->magic);
    MemFree(tag::SORTLISTS, hd);
    return 0;
}

std::uint16_t SortCount(StrDesc handle) {
    SortHeader* hd = resolve(handle);
    // 65535 means a bad handle; real counts are capped at 65534 so they never read as that.
    if (!hd) return 65535;
    return hd->count > 65534 ? 65534 : static_cast<std::uint16_t>(hd->count);
}

void SortFreeAll() {
    if (!MemReady()) return;
    std::uint16_t slots = MemSlotCount();
    for (MemHandle s = 0; s < slots; ++s) {
        MemSlot slot;
        // Frees every list header and record block in the registry, whether or not a handle still
        // names it.
        if (MemResolve(s, slot) == 0 && slot.ptr && (slot.tag == tag::SORTLISTS || slot.tag == tag::SORTRECORDS))
            MemFree(slot.tag, slot.ptr);
    }
}

StrDesc SortText(StrDesc list, std::uint16_t flags) {
    if (list.isError()) return list;
    StrMarkT m = StrMark();
    const char sep = (flags & sortflag::NULSEP) ? '\0' : ',';
    ErrCode failure = err::OK;
    // The items are split on the string stack above mark; each exit returns through StrReturn with
    // that mark.
    StrArrayT items = ListSplit(list, sep, &failure);
    if (failure) return StrReturn(m, StrErrorValue(failure));
    if (items.count == 0) return StrReturn(m, StrDesc{"", 0});
    std::uint32_t total = 0;
    for (std::uint16_t i = 0; i < items.count; ++i) {
        StrDesc& it = items.items[i];
        if (flags & sortflag::TRIMRIGHT)
            while (it.len && it.ptr[it.len - 1] == ' ') --it.len;
        // Each item is counted with one separator.
        total += it.len + 1u;
    }
    // Byte order, and a prefix sorts first: "AB" comes before "ABC".
    std::sort(items.items, items.items + items.count, [](const StrDesc& a, const StrDesc& b) {
        int c = std::memcmp(a.ptr, b.ptr, std::min(a.len, b.len));
        return c < 0 || (c == 0 && a.len < b.len);
    });
    // Example: three items of lengths 2, 3 and 1 give total 9, less 1 gives 8 = 6 bytes plus 2
    // separators.
    total -= 1;  // no separator after the last item
    if (total > 65535) return StrReturn(m, StrErrorValue(err::STRINGTOOLONG));
    // The fill byte is overwritten in full by the copy loop below.
    if (ErrCode e = StrReserve(static_cast<std::uint16_t>(total), 255)) return StrReturn(m, StrErrorValue(e));
    char* w = StrTopWritable();
    std::uint32_t n = 0;
    for (std::uint16_t i = 0; i < items.count; ++i) {
        if (i) w[n++] = sep;
        std::memcpy(w + n, items.items[i].ptr, items.items[i].len);
        n += items.items[i].len;
    }
    return StrReturn(m, StrTop());
}

}  // namespace rt
