/*
 * Keeps a fixed table of slots, made once by MemInit, that records each long-lived block's owner
 * tag, size and pointer. MemAlloc takes the first free slot and writes the guard bytes just past
 * the requested size. MemFree finds the slot by pointer and checks the guard and then the tag
 * before releasing. MemStore and MemResize go through the same pointer lookup, and MemShutdown
 * frees everything without checks. MemBufferAppend does not touch the table: it only bounds
 * appends into a caller's buffer.
 */
#include "core/memblocks.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace rt {
namespace {

constexpr unsigned char kGuard[4] = {0x00, 0x21, 0x21, 0x00};

// Handles are indices below this count; the table never grows, so at most 64 blocks exist at once.
std::uint16_t g_slotCount = 64;
MemSlot* g_slots = nullptr;

// A linear search by exact pointer: -1 when the table is missing, ptr is null, or no slot holds
// it.
int findSlot(const void* ptr) {
    if (!g_slots || !ptr) return -1;
    for (int i = 0; i < g_slotCount; ++i)
        if (g_slots[i].ptr == ptr) return i;
    return -1;
}

}  // namespace

ErrCode MemInit() {
    if (g_slots) return err::UNDEFWARNING;  // 124: already initialised
    // calloc zero-fills the table, so every slot starts with a null pointer and counts as free.
    g_slots = static_cast<MemSlot*>(std::calloc(g_slotCount ? g_slotCount : 1, sizeof(MemSlot)));
    return g_slots ? err::OK : err::OUTOFMEMORY;
}

bool MemReady() { return g_slots != nullptr; }

void MemShutdown() {
    if (!g_slots) return;
    for (int i = 0; i < g_slotCount; ++i) std::free(g_slots[i].ptr);
    std::free(g_slots);
    g_slots = nullptr;
}

MemHandle MemAlloc(std::uint16_t tag, std::uint32_t size, std::uint8_t fill) {
    if (!g_slots) return MEM_NOSLOT;
    for (int i = 0; i < g_slotCount; ++i) {
        if (g_slots[i].ptr) continue;
        // The four extra bytes hold the guard right after the caller's size bytes.
        char* p = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 4));
        if (!p) return MEM_NOSLOT;
        std::memcpy(p + size, kGuard, 4);
        // A fill of 255 leaves the contents as malloc returned them.
        if (fill != 255) std::memset(p, fill, size);
        g_slots[i] = MemSlot{tag, size, p};
        return static_cast<MemHandle>(i);
    }
    return MEM_NOSLOT;
}

char* MemAllocPtr(std::uint16_t tag, std::uint32_t size) {
    MemHandle h = MemAlloc(tag, size, 0);
    return h == MEM_NOSLOT ? nullptr : g_slots[h].ptr;
}

ErrCode MemResolve(MemHandle h, MemSlot& out) {
    // A handle to a free slot is accepted and yields a slot with a null pointer.
    if (!g_slots || h >= g_slotCount) return err::BADINPUTDATA;
    out = g_slots[h];
    return err::OK;
}

ErrCode MemFree(std::uint16_t tag, const void* ptr) {
    int i = findSlot(ptr);
    if (i < 0) return err::MEMORYALLOCERR;
    MemSlot& s = g_slots[i];
    // The guard is checked before the tag. On either failure the slot and block stay registered.
    if (std::memcmp(s.ptr + s.size, kGuard, 4) != 0) return err::MEMORYOVERFLOW;
    if (s.tag != tag) return err::INTERNALERROR;
    std::free(s.ptr);
    s = MemSlot{};
    return err::OK;
}

ErrCode MemStore(void* ptr, std::uint32_t offset, StrDesc data) {
    int i = findSlot(ptr);
    if (i < 0) return err::MEMORYALLOCERR;
    if (data.isError()) return StrError(data);
    // The sum is widened to 64 bits so it cannot wrap past the check: offset 10 with 6 bytes fits
    // a 16-byte block, and 7 bytes gives DATAOUTBOUND.
    if (static_cast<std::uint64_t>(offset) + data.len > g_slots[i].size) return err::DATAOUTBOUND;
    std::memmove(g_slots[i].ptr + offset, data.ptr, data.len);
    return err::OK;
}

char* MemResize(std::uint16_t tag, void* old, std::uint32_t used, std::uint32_t newSize) {
    char* p = MemAllocPtr(tag, newSize);
    if (!p) return nullptr;
    if (old) {
        // Only the smaller of the used bytes and the new size is copied, so shrinking truncates.
        std::memcpy(p, old, used < newSize ? used : newSize);
        // The old block is freed with the same tag. If that free is refused (guard or tag), the
        // old block stays registered and the new one is still returned.
        MemFree(tag, old);
    }
    return p;
}

std::uint16_t MemSlotCount() { return g_slotCount; }

std::uint16_t MemHighestUsed() {
    if (!g_slots) return 65535;
    for (int i = g_slotCount - 1; i >= 0; --i)
        if (g_slots[i].ptr) return static_cast<std::uint16_t>(i);
    return 65535;
}

ErrCode MemBufferAppend(MemBuffer& b, StrDesc data, bool align4) {
    if (b.error) return b.error;
    if (data.isError()) return StrError(data);
    std::uint32_t at = b.used;
    // Rounds up to a multiple of four: used 5 gives 8, and 8 stays 8.
    if (align4) at = (at + 3u) & ~3u;
    if (at + data.len > b.capacity) {
        // The error is sticky: every later append returns it at once without writing.
        b.error = err::DATAOUTBOUND;
        return b.error;
    }
    std::memmove(b.ptr + at, data.ptr, data.len);
    // This fits 16 bits because at + data.len is at most the 16-bit capacity.
    b.used = static_cast<std::uint16_t>(at + data.len);
    return err::OK;
}

}  // namespace rt
