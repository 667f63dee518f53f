/*
 * Holds the interpreter's variables in four kinds: 16-bit integers, 64-bit scaled numbers, strings
 * kept in the VARVALUES area, and arrays made of descriptors over one flat data block. Each kind
 * also has a comma-separated name list in the VARNAMES area. A hash index of entries in creation
 * order maps a stored key to its position within its kind. Names are only ever appended, so
 * varSnapshot and varRestore give local scopes by cutting every structure back to remembered
 * lengths. Values pass through the string stack, where a number is 8 raw bytes scaled by numScale;
 * cached entry points keep a position that is valid until the generation changes. varInit must
 * succeed before use.
 */
#include "lang/varstore.h"

#include "lang/numbers.h"

#include <array>
#include <cstring>
#include <string_view>

#include "core/errors.h"
#include "core/log.h"
#include "core/memblocks.h"
#include "core/strarea.h"
#include "core/strstack.h"
#include "lang/growarray.h"

namespace rt {
namespace {

// One name list, item count and list length per kind; kindIndex of a stored kind must stay below
// this.
constexpr std::uint16_t kKinds = 4;
// Limit on both an array's element count and its data bytes.
constexpr std::uint32_t kArrayMaxBytes = 64u << 20;
// Must be a power of two, since a bucket is picked by masking the hash with count - 1.
constexpr std::uint32_t kFirstBuckets = 64;

// One created variable, in creation order (so a restore drops a tail).
struct IndexEntry {
    // The full hash is kept, so a bucket walk skips most other keys without comparing bytes.
    std::uint32_t hash;
    std::uint32_t keyOff;  // in the NAMEBYTES array
    std::uint16_t keyLen;
    // kindIndex of the variable's kind; pos counts only variables of that kind.
    std::uint8_t kind;
    std::uint8_t unused;
    std::int32_t pos;
    std::int32_t next;  // older entry of the same bucket, -1 at the end
};

// width is the byte size of one element: 2 for integers, 8 for numbers, the initial text's length
// for strings. elemKind holds kindIndex of the element kind.
struct ArrayDesc {
    std::uint8_t elemKind;
    std::uint8_t dims;
    std::uint16_t width;
    // Each dimension holds its highest index + 1; unused dimensions stay 0.
    std::uint32_t extents[4];
    std::uint32_t count;
    std::uint32_t dataOff;  // in the ARRAYDATA array
};

// A name as it is stored: the bytes, plus an implied '(' for array names
// given without it.
struct Key {
    const char* p;
    std::uint16_t len;
    // True when an array name was given without '('; the stored key then ends with one, and size()
    // counts it.
    bool paren;
    std::uint16_t size() const { return static_cast<std::uint16_t>(len + (paren ? 1 : 0)); }
};

// False until varInit succeeds; lookups then find nothing and most entry points fail.
bool g_ready = false;
// Changes whenever variables are dropped: remembered positions (VarCache)
// made before are stale. Never 0, which marks an empty VarCache.
std::uint32_t g_generation = 1;
// The number of variables of each kind, which is also the position the next one of that kind gets.
std::uint16_t g_items[kKinds];
// The byte length of each kind's name list; appendName compares it with the stored list, and
// varRestore cuts lists back to it.
std::uint16_t g_listBytes[kKinds];
std::uint32_t g_bucketMask = 0;
HostHook g_hooks[hook::COUNT];

std::uint16_t kindIndex(VarKind k) { return static_cast<std::uint16_t>(k); }

// A non-zero code is also written to the error record under the given context; the code is
// returned unchanged.
ErrCode recorded(std::uint16_t context, ErrCode code) {
    if (code) ErrorRecordSet(1, context, code, 0);
    return code;
}

// ---- classification and keys ------------------------------------------------

VarKind classify(const char* p, std::uint16_t n) {
    // Examples: "I" is INTEGER, "N#" NUMBER, "A$" STRING, "M#(1,2)" ARRAY, "A,B" INVALID. A '@'
    // anywhere makes the name invalid, while commas after a '(' are argument separators. A '('
    // outweighs '$', which outweighs '#'.
    if (!p || n == 0) return VarKind::INVALID;
    bool paren = false, dollar = false, hash = false, comma = false;
    for (std::uint16_t i = 0; i < n; ++i) {
        switch (p[i]) {
            case '@': return VarKind::INVALID;
            case '(': paren = true; break;
            case '$': dollar = true; break;
            case '#': hash = true; break;
            case ',': if (!paren) comma = true; break;
            default: break;
        }
    }
    if (comma) return VarKind::INVALID;
    if (paren) return VarKind::ARRAY;
    if (dollar) return VarKind::STRING;
    if (hash) return VarKind::NUMBER;
    return VarKind::INTEGER;
}

// The stored key of a name of kind `kind`: array names end at their first '('.
Key keyOf(StrDesc name, VarKind kind) {
    // An ARRAY name always holds a '(', so the key runs up to and including it: "M#(3;4)" gives
    // "M#(".
    if (kind != VarKind::ARRAY) return Key{name.ptr, name.len, false};
    const void* q = std::memchr(name.ptr, '(', name.len);
    return Key{name.ptr, static_cast<std::uint16_t>(static_cast<const char*>(q) - name.ptr + 1), false};
}

// The stored key of an array given as 'M#' or 'M#(...'; the element kind
// (from the name without its '(') goes to elemKind.
Key arrayKey(StrDesc name, VarKind& elemKind) {
    elemKind = VarKind::INVALID;
    // An INVALID element kind tells every caller to stop.
    if (name.isError() || name.len == 0) return Key{"", 0, false};
    const void* q = std::memchr(name.ptr, '(', name.len);
    // The element kind comes from the part before the first '(': "M#(2)" and "M#" both give
    // NUMBER, and both give the stored key "M#(".
    std::uint16_t base = q ? static_cast<std::uint16_t>(static_cast<const char*>(q) - name.ptr) : name.len;
    elemKind = classify(name.ptr, base);
    if (elemKind == VarKind::ARRAY) elemKind = VarKind::INVALID;
    if (q) return Key{name.ptr, static_cast<std::uint16_t>(base + 1), false};
    return Key{name.ptr, name.len, true};
}

std::uint32_t hashKey(Key k) {
    // Each byte is xored in and then multiplied. The implied '(' is hashed like a real byte, so
    // "M#" given without '(' hashes the same as the text "M#(".
    std::uint32_t h = 2166136261u;
    for (std::uint16_t i = 0; i < k.len; ++i) {
        h ^= static_cast<unsigned char>(k.p[i]);
        h *= 16777619u;
    }
    if (k.paren) {
        h ^= static_cast<unsigned char>('(');
        h *= 16777619u;
    }
    return h;
}

// ---- the name index ---------------------------------------------------------

IndexEntry* entries() { return reinterpret_cast<IndexEntry*>(growData(grow::NAMEINDEX)); }
std::int32_t* buckets() { return reinterpret_cast<std::int32_t*>(growData(grow::NAMEBUCKETS)); }

// Walks one bucket from the newest entry. An entry matches when its hash, stored length and bytes
// agree, and when the implied '(' is present as a stored '('.
const IndexEntry* findKey(Key k, std::uint32_t h) {
    if (!g_ready) return nullptr;
    const IndexEntry* e = entries();
    const char* bytes = growData(grow::NAMEBYTES);
    std::uint16_t size = k.size();
    for (std::int32_t i = buckets()[h & g_bucketMask]; i >= 0; i = e[i].next) {
        const IndexEntry& x = e[i];
        if (x.hash != h || x.keyLen != size) continue;
        const char* s = bytes + x.keyOff;
        if (std::memcmp(s, k.p, k.len) == 0 && (!k.paren || s[k.len] == '(')) return &x;
    }
    return nullptr;
}

// -1 when the name is absent or the store is not ready.
std::int32_t findPos(Key k) {
    const IndexEntry* e = findKey(k, hashKey(k));
    return e ? e->pos : -1;
}

// Links entries 0..n-1 into `count` buckets, oldest first (so the newest
// entry of a bucket is its head). False when the buckets cannot be had.
bool rebuildBuckets(std::uint32_t count, std::uint32_t n) {
    // growResize returns non-zero on failure. count must be a power of two for the mask.
    if (growResize(grow::NAMEBUCKETS, count)) return false;
    g_bucketMask = count - 1;
    std::int32_t* b = buckets();
    for (std::uint32_t i = 0; i < count; ++i) b[i] = -1;
    IndexEntry* e = entries();
    // Each entry is pushed onto its bucket's head, so a bucket ends newest first, as appendName
    // keeps it.
    for (std::uint32_t i = 0; i < n; ++i) {
        std::int32_t& head = b[e[i].hash & g_bucketMask];
        e[i].next = head;
        head = static_cast<std::int32_t>(i);
    }
    return true;
}

// Appends the key to its kind's name list and to the index; the value of
// position g_items[kind] must already be in place. 157 on failure, when
// nothing has changed.
ErrCode appendName(VarKind kind, Key key) {
    std::uint16_t k = kindIndex(kind);
    std::uint32_t n = growCount(grow::NAMEINDEX);
    std::uint32_t nBytes = growCount(grow::NAMEBYTES);
    // Old length, a comma unless the list is empty, then the key: adding "C" to "A,B" (3 bytes)
    // gives 5.
    std::uint32_t listLen = static_cast<std::uint32_t>(g_listBytes[k]) + (g_items[k] ? 1u : 0u) + key.size();
    // Positions and list lengths are 16-bit, so a full kind or an over-long list is refused before
    // anything changes.
    if (g_items[k] == 65535 || listLen > 65535) return err::VARNAMEERROR;
    // Puts the index and byte arrays back to their old counts; rebuilt buckets can stay, since
    // they only relink existing entries.
    auto undoIndex = [&] {
        growResize(grow::NAMEINDEX, n);
        growResize(grow::NAMEBYTES, nBytes);
    };
    // Room for the entry and its key bytes is taken first, so the later writes into them cannot
    // fail.
    if (growResize(grow::NAMEINDEX, n + 1) || growResize(grow::NAMEBYTES, nBytes + key.size())) {
        undoIndex();
        return err::VARNAMEERROR;
    }
    // Buckets double once the entries would outnumber them: the 65th entry relinks the first 64
    // into 128 buckets. The new entry is linked separately below.
    if (n + 1 > g_bucketMask + 1 && !rebuildBuckets((g_bucketMask + 1) * 2, n)) {
        undoIndex();
        return err::VARNAMEERROR;
    }
    // The new list: old list, comma, name.
    StrMarkT m = StrMark();
    // Space for the new list on the string stack; the fill byte is overwritten in full.
    if (StrReserve(static_cast<std::uint16_t>(listLen), 255)) {
        undoIndex();
        return err::VARNAMEERROR;
    }
    char* w = StrTopWritable();
    StrDesc old = AreaGet(area::VARNAMES, k);
    if (old.isError() || old.len != g_listBytes[k]) {  // the list was changed behind the store
        StrRelease(m);
        undoIndex();
        return err::INTERNALERROR;
    }
    // Old list, then a comma unless this is the first name, then the key with its implied '('.
    std::memcpy(w, old.ptr, g_listBytes[k]);
    std::uint32_t at = g_listBytes[k];
    if (g_items[k]) w[at++] = ',';
    std::memcpy(w + at, key.p, key.len);
    if (key.paren) w[at + key.len] = '(';
    // The string stack is released whether or not the store succeeds; the area keeps its own copy.
    ErrCode e = AreaSet(area::VARNAMES, k, StrTop());
    StrRelease(m);
    if (e) {
        undoIndex();
        return err::VARNAMEERROR;
    }
    // The list is already stored, so the index entry is filled only now; every step that can fail
    // lies before this.
    char* bytes = growData(grow::NAMEBYTES) + nBytes;
    std::memcpy(bytes, key.p, key.len);
    if (key.paren) bytes[key.len] = '(';
    IndexEntry& x = entries()[n];
    x.hash = hashKey(key);
    x.keyOff = nBytes;
    x.keyLen = key.size();
    x.kind = static_cast<std::uint8_t>(k);
    x.unused = 0;
    // The caller has already placed the value at this position, which is why the count rises only
    // after the entry is written.
    x.pos = g_items[k];
    std::int32_t& head = buckets()[x.hash & g_bucketMask];
    x.next = head;
    head = static_cast<std::int32_t>(n);
    g_items[k]++;
    g_listBytes[k] = static_cast<std::uint16_t>(listLen);
    return err::OK;
}

// ---- values -----------------------------------------------------------------

std::int16_t* intSlots() { return reinterpret_cast<std::int16_t*>(growData(grow::INTEGERS)); }

// Numbers are 8 bytes each in a byte array; memcpy reads them without an alignment requirement.
std::int64_t loadNum(std::uint16_t pos) {
    std::int64_t v;
    std::memcpy(&v, growData(grow::NUMBERS) + static_cast<std::size_t>(pos) * 8, 8);
    return v;
}

void storeNum(std::uint16_t pos, std::int64_t v) {
    std::memcpy(growData(grow::NUMBERS) + static_cast<std::size_t>(pos) * 8, &v, 8);
}

// a / s rounded half away from zero.
std::int64_t divRound(std::int64_t a, std::int64_t s) {
    // Expects s > 0. Examples: 25/10 gives q 2, r 5, and 2*5 >= 10, so 3; -25/10 gives -3; 24/10
    // gives 2.
    std::int64_t q = a / s, r = a % s;
    if (r < 0) r = -r;
    if (2 * r >= s) q += a < 0 ? -1 : 1;
    return q;
}

// Keeps the low 16 bits as a signed value: 70000 becomes 4464, and -1 stays -1.
std::int16_t low16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }

// The value slot is made before the name, as appendName requires; if the name fails, the slot is
// dropped again.
ErrCode createInteger(Key key, std::int16_t value) {
    std::uint16_t pos = g_items[kindIndex(VarKind::INTEGER)];
    if (growResize(grow::INTEGERS, pos + 1u)) return err::VARNAMEERROR;
    intSlots()[pos] = value;
    ErrCode e = appendName(VarKind::INTEGER, key);
    if (e) growResize(grow::INTEGERS, pos);
    return e;
}

ErrCode createNumber(Key key, std::int64_t value) {
    std::uint16_t pos = g_items[kindIndex(VarKind::NUMBER)];
    if (growResize(grow::NUMBERS, pos + 1u)) return err::VARNAMEERROR;
    storeNum(pos, value);
    ErrCode e = appendName(VarKind::NUMBER, key);
    if (e) growResize(grow::NUMBERS, pos);
    return e;
}

ErrCode createString(Key key, StrDesc value) {
    std::uint16_t pos = g_items[kindIndex(VarKind::STRING)];
    // Tells whether AreaSet below adds the entry at pos or overwrites an existing one.
    std::uint16_t before = AreaCount(area::VARVALUES);
    if (AreaSet(area::VARVALUES, pos, value)) return err::VARNAMEERROR;
    ErrCode e = appendName(VarKind::STRING, key);
    if (e) {
        // A grown area is cut back; an entry that already existed is blanked instead.
        if (before <= pos) AreaTruncate(area::VARVALUES, before);
        else AreaSet(area::VARVALUES, pos, StrDesc{"", 0});
    }
    return e;
}

// The read-only string constants ('.lf$' ...), or null.
const StrDesc* stringConstant(StrDesc name) {
    // Only these four names after a '.'; varGet answers them before any lookup, and remember never
    // caches them.
    static const StrDesc lf{"\r\n", 2}, tab{"\t", 1}, pchr{"\\", 1}, null{"", 0};
    if (name.len < 3 || name.ptr[0] != '.') return nullptr;
    unsigned char c = static_cast<unsigned char>(name.ptr[1]);
    if (!((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) return nullptr;
    std::string_view rest(name.ptr + 1, name.len - 1u);
    if (rest == "lf$") return &lf;
    if (rest == "tab$") return &tab;
    if (rest == "pchr$") return &pchr;
    if (rest == "null$") return &null;
    return nullptr;
}

// ---- text to number (numeric input of assignments from outside) ------------

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    // Removes spaces and tabs from both ends.
    return t;
}



// ---- arrays -----------------------------------------------------------------

ArrayDesc* arrayDescs() { return reinterpret_cast<ArrayDesc*>(growData(grow::ARRAYS)); }

// A quoted text argument counts as index 0. A number is divided by the scale, truncating: with a
// scale of 100, 350 gives index 3.
std::int64_t indexOf(const VarArg& a, std::uint16_t scale) { return a.text ? 0 : a.num / scale; }

ErrCode createArray(Key key, VarKind elemKind, const VarArg* args, std::uint16_t n) {
    if (n == 0 || n > 4) return err::DIMSTRUCERROR;
    if (elemKind != VarKind::INTEGER && elemKind != VarKind::NUMBER && elemKind != VarKind::STRING)
        return err::SINTAXERROR;
    std::uint16_t scale = numScale();
    ArrayDesc d{};
    d.elemKind = static_cast<std::uint8_t>(elemKind);
    d.dims = static_cast<std::uint8_t>(n);
    // Reads bounds from the last argument backwards and stops at the first text argument. Example
    // with PRECIS 0: M#(2;3) gives extents 3 and 4, so 12 elements.
    int i = n - 1;
    std::uint64_t count = 1;
    bool tooBig = false;
    for (; i >= 0 && !args[i].text; --i) {
        std::int64_t bound = args[i].num / scale;
        if (bound < 0) return err::SINTAXERROR;
        // A bound that does not fit 32 bits marks tooBig, but the scan goes on, so argument shape
        // errors are still reported first.
        if (bound >= 0xFFFFFFFFll) {
            tooBig = true;
            continue;
        }
        d.extents[i] = static_cast<std::uint32_t>(bound + 1);
        count *= d.extents[i];
        if (count > kArrayMaxBytes) tooBig = true;
    }
    StrDesc init{"", 0};
    if (elemKind == VarKind::STRING) {
        // A string array needs exactly one leading text argument, and it must not be empty. Its
        // length is the element width, and each element starts as a copy: N$('ab';9) gives 10
        // elements of width 2.
        if (i != 0 || args[0].str.isError() || args[0].str.len == 0) return err::SINTAXERROR;
        init = args[0].str;
        d.width = init.len;
        d.extents[0] = 1;
    } else {
        // Numeric arrays take numbers only.
        if (i >= 0) return err::SINTAXERROR;
        d.width = elemKind == VarKind::INTEGER ? 2 : 8;
    }
    // An array of a single element, such as M#(0), is refused.
    if (!tooBig && count < 2) return err::SINTAXERROR;
    if (tooBig || count * d.width > kArrayMaxBytes) return err::STRUCTMEMERROR;
    d.count = static_cast<std::uint32_t>(count);
    std::uint32_t bytes = d.count * d.width;
    // Data is appended at the end of ARRAYDATA, so data offsets grow in creation order; varRestore
    // relies on this to cut the data.
    d.dataOff = growCount(grow::ARRAYDATA);
    if (growResize(grow::ARRAYDATA, d.dataOff + bytes)) return err::STRUCTMEMERROR;
    if (elemKind == VarKind::STRING) {
        char* p = growData(grow::ARRAYDATA) + d.dataOff;
        for (std::uint32_t e = 0; e < d.count; ++e) std::memcpy(p + static_cast<std::size_t>(e) * d.width, init.ptr, d.width);
    }
    // findArray reads an index position as a descriptor position, so ARRAYS must stay as long as
    // the array count in g_items.
    std::uint32_t pos = growCount(grow::ARRAYS);
    if (growResize(grow::ARRAYS, pos + 1)) {
        growResize(grow::ARRAYDATA, d.dataOff);
        return err::STRUCTMEMERROR;
    }
    arrayDescs()[pos] = d;
    ErrCode e = appendName(VarKind::ARRAY, key);
    // A failed name undoes both the descriptor and its data.
    if (e) {
        growResize(grow::ARRAYS, pos);
        growResize(grow::ARRAYDATA, d.dataOff);
    }
    return e;
}

// Flat position of the indexes (filling the last dimensions), or an error.
ErrCode elementAt(const ArrayDesc& d, const VarArg* args, std::uint16_t n, std::uint32_t& at) {
    // Fewer indexes than dimensions fill the last dimensions, and the leading ones count as 0.
    // With extents (3,4), (1;2) gives 1*4+2 = 6, and (2) alone gives 2.
    if (n == 0 || n > 4 || n > d.dims) return err::DIMSTRUCERROR;
    std::uint16_t scale = numScale();
    // Kept in 128 bits so that large indexes times extents cannot overflow before the bounds
    // check.
    __int128 pos = 0, mult = 1;
    for (int j = n - 1, dim = d.dims - 1; j >= 0; --j, --dim) {
        pos += static_cast<__int128>(indexOf(args[j], scale)) * mult;
        mult *= d.extents[dim];
    }
    // Negative positions and positions past the last element are both out of bounds.
    if (pos < 0 || pos >= d.count) return err::DATAOUTBOUND;
    at = static_cast<std::uint32_t>(pos);
    return err::OK;
}

// Checks that value suits the element kind (a number for numeric kinds).
ErrCode checkElementValue(const ArrayDesc& d, StrDesc value) {
    if (value.isError()) return StrError(value);
    std::int64_t v;
    // Numeric element kinds need a number value, that is 8 bytes; string elements accept any text.
    if (d.elemKind != kindIndex(VarKind::STRING) && !numRead(value, v)) return err::SINTAXERROR;
    return err::OK;
}

void writeElement(const ArrayDesc& d, std::uint32_t at, StrDesc value) {
    char* p = growData(grow::ARRAYDATA) + d.dataOff + static_cast<std::size_t>(at) * d.width;
    std::int64_t v = 0;
    if (d.elemKind == kindIndex(VarKind::STRING)) {
        // The copy is cut at the width, and a shorter value leaves the rest of the element as it
        // was. memmove allows a value that lies in the array data itself.
        std::memmove(p, value.ptr, value.len < d.width ? value.len : d.width);
        return;
    }
    numRead(value, v);
    if (d.elemKind == kindIndex(VarKind::INTEGER)) {
        // Integer elements keep the truncated quotient, not a rounded one: with a scale of 100,
        // 1299 stores 12.
        std::int16_t s = low16(v / numScale());
        std::memcpy(p, &s, 2);
    } else {
        std::memcpy(p, &v, 8);
    }
}

// The number of a number or integer element.
std::int64_t elementNumber(const ArrayDesc& d, std::uint32_t at) {
    const char* p = growData(grow::ARRAYDATA) + d.dataOff + static_cast<std::size_t>(at) * d.width;
    if (d.elemKind == kindIndex(VarKind::INTEGER)) {
        std::int16_t s;
        std::memcpy(&s, p, 2);
        // Scaled back up, so integer elements read like numbers.
        return static_cast<std::int64_t>(s) * numScale();
    }
    std::int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

ErrCode pushElement(const ArrayDesc& d, std::uint32_t at) {
    // Numbers are pushed as 8-byte values, and strings at their full width.
    if (d.elemKind != kindIndex(VarKind::STRING)) return numPush(elementNumber(d, at));
    return StrPush(StrDesc{growData(grow::ARRAYDATA) + d.dataOff + static_cast<std::size_t>(at) * d.width, d.width});
}

const ArrayDesc* findArray(Key key) {
    std::int32_t pos = findPos(key);
    return pos < 0 ? nullptr : &arrayDescs()[pos];
}

// An element reference written as text: NAME(a;b) with number literals or
// quoted texts. The arguments point into name.
struct ElementRef {
    // Five slots, so a fifth argument can be parsed and then refused.
    VarArg args[5];
    std::uint16_t count = 0;
};

// Callers pass only names classified as ARRAY, so the '(' is present.
ErrCode parseElementRef(StrDesc name, ElementRef& out) {
    std::string_view s = name.view();
    std::size_t open = s.find('(');
    std::string_view inner = s.substr(open + 1);
    if (inner.empty()) return err::OK;  // 'M#(' alone: no arguments
    if (inner.back() != ')') return err::SINTAXERROR;
    inner.remove_suffix(1);
    std::size_t start = 0;
    char quote = 0;
    // Runs one step past the end with a virtual ';' to close the last argument. Separators inside
    // quotes are skipped: "M#(1;'a;b')" gives 1 and the text a;b.
    for (std::size_t i = 0; i <= inner.size(); ++i) {
        char c = i < inner.size() ? inner[i] : ';';
        if (quote) {
            if (c == quote) quote = 0;
            // At the virtual end, the last argument closes even when its quote is still open.
            if (i < inner.size()) continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (c != ';' && c != ',') continue;
        if (out.count == 5) return err::DIMSTRUCERROR;
        std::string_view a = trimmed(inner.substr(start, i - start));
        VarArg& arg = out.args[out.count++];
        // Only matching quotes at both ends make a text argument, taken without the quotes;
        // anything else is read as a number.
        if (a.size() >= 2 && (a.front() == '\'' || a.front() == '"') && a.back() == a.front()) {
            arg.text = true;
            arg.str = StrMake(a.data() + 1, a.size() - 2);
        } else {
            arg.num = textToNum(StrView(a));
        }
        start = i + 1;
    }
    return out.count > 4 ? err::DIMSTRUCERROR : err::OK;
}

// Reading an unknown array creates it, with the same arguments as bounds and as indexes: reading
// M#(2;3) first makes 3 by 4 elements and then reads element 11, which is 0.
ErrCode getElement(StrDesc name, const VarArg* args, std::uint16_t n) {
    if (!g_ready) return err::STRUCTMEMERROR;
    VarKind elemKind;
    Key key = arrayKey(name, elemKind);
    if (elemKind == VarKind::INVALID) return err::SINTAXERROR;
    const ArrayDesc* d = findArray(key);
    if (!d) {
        ErrCode e = createArray(key, elemKind, args, n);
        if (e) return e;
        d = findArray(key);
    }
    std::uint32_t at;
    ErrCode e = elementAt(*d, args, n, at);
    return e ? e : pushElement(*d, at);
}

ErrCode setElement(StrDesc name, const VarArg* args, std::uint16_t n, StrDesc value) {
    if (!g_ready) return err::STRUCTMEMERROR;
    VarKind elemKind;
    Key key = arrayKey(name, elemKind);
    if (elemKind == VarKind::INVALID) return err::SINTAXERROR;
    const ArrayDesc* d = findArray(key);
    // Unlike reading, writing never creates the array.
    if (!d) return err::DIMSTRUCERROR;
    std::uint32_t at;
    ErrCode e = elementAt(*d, args, n, at);
    // The position and the value are both checked before anything is written, so a failure leaves
    // the element unchanged.
    if (!e) e = checkElementValue(*d, value);
    if (!e) writeElement(*d, at, value);
    return e;
}

void forgetPositions() {
    // Skips 0, which marks an empty VarCache.
    if (++g_generation == 0) g_generation = 1;
}

void resetState() {
    forgetPositions();
    g_ready = false;
    for (std::uint16_t k = 0; k < kKinds; ++k) g_items[k] = g_listBytes[k] = 0;
    g_bucketMask = 0;
    // Host hooks are cleared as well, so they must be set again after each init.
    for (HostHook& h : g_hooks) h = nullptr;
}

}  // namespace

// ---- lifecycle --------------------------------------------------------------

ErrCode varInit() {
    // Clears any earlier state first, so init can be called again to start over.
    varShutdown();
    if (!MemReady() || !AreaReady()) return err::STRUCTMEMERROR;
    // Empties both areas and makes the list entry of every kind exist, since appendName reads
    // them.
    if (AreaTruncate(area::VARNAMES, 0) || AreaTruncate(area::VARVALUES, 0) ||
        AreaSet(area::VARNAMES, kKinds - 1, StrDesc{"", 0}))
        return err::STRUCTMEMERROR;
    ErrCode e = growInit();
    if (e) return e;
    // Element sizes: 2 bytes per integer, 8 per number, one descriptor per array or index entry, 4
    // per bucket, and single bytes for data and keys.
    if (growReset(grow::INTEGERS, 2) || growReset(grow::NUMBERS, 8) || growReset(grow::ARRAYS, sizeof(ArrayDesc)) ||
        growReset(grow::ARRAYDATA, 1) || growReset(grow::NAMEINDEX, sizeof(IndexEntry)) ||
        growReset(grow::NAMEBUCKETS, 4) || growReset(grow::NAMEBYTES, 1)) {
        growShutdown();
        return err::STRUCTMEMERROR;
    }
    g_ready = true;
    // The number and date conversions read their switches from the store.
    numSysBind([](std::uint16_t pos) { return sysGet(pos); },
               [](std::uint16_t pos, std::int16_t v) { sysSet(pos, v); });
    // So does the trace log.
    TraceFlagsBind([] { return static_cast<std::uint16_t>(sysGet(SysVar::TRACE)); },
                   [](std::uint16_t flags) { sysSet(SysVar::TRACE, static_cast<std::int16_t>(flags)); });
    // Must come before the first create, which links into the buckets.
    if (!rebuildBuckets(kFirstBuckets, 0)) {
        varShutdown();
        return err::STRUCTMEMERROR;
    }
    // Positions follow creation order, so the order of kSysIntDefs fixes which integer each SysVar
    // position names in sysGet and sysSet.
    for (const SysVarDef& def : kSysIntDefs) {
        if ((e = createInteger(Key{def.name.data(), static_cast<std::uint16_t>(def.name.size()), false}, def.value))) {
            varShutdown();
            return e;
        }
    }
    // System strings start empty.
    for (std::string_view name : kSysStrDefs) {
        if ((e = createString(Key{name.data(), static_cast<std::uint16_t>(name.size()), false}, StrDesc{"", 0}))) {
            varShutdown();
            return e;
        }
    }
    return err::OK;
}

void varShutdown() {
    // The bindings exist only after a successful init, so they are cleared only when ready.
    if (g_ready) {
        numSysBind(nullptr, nullptr);
        TraceFlagsBind(nullptr, nullptr);
    }
    if (g_ready && AreaReady()) {
        AreaTruncate(area::VARVALUES, 0);
        AreaTruncate(area::VARNAMES, 0);
    }
    growShutdown();
    resetState();
}

// ---- names ------------------------------------------------------------------

VarKind varClassify(StrDesc name) { return classify(name.ptr, name.len); }

// Position -1 when the name is invalid or absent.
VarRef varLookup(StrDesc name) {
    VarKind kind = classify(name.ptr, name.len);
    if (kind == VarKind::INVALID) return VarRef{kind, -1};
    return VarRef{kind, findPos(keyOf(name, kind))};
}

ErrCode varGet(StrDesc name) {
    if (name.isError()) return StrError(name);
    // '_' names go to the FIELDS hook first, with mode 1 for reads and 5 for writes. BADINPUTDATA
    // means the hook did not take the name, and the store goes on.
    if (name.len && name.ptr[0] == '_' && g_hooks[hook::FIELDS]) {
        ErrCode e = g_hooks[hook::FIELDS](name, 1, nullptr);
        if (e != err::BADINPUTDATA) return e;
    }
    VarKind kind = classify(name.ptr, name.len);
    switch (kind) {
        case VarKind::INVALID: return err::SINTAXERROR;
        case VarKind::ARRAY: {
            ElementRef ref;
            ErrCode e = parseElementRef(name, ref);
            return e ? e : recorded(ctx::VarStruct, getElement(name, ref.args, ref.count));
        }
        case VarKind::STRING: {
            // The constants come before lookup, so a variable with the same name is never read.
            if (const StrDesc* c = stringConstant(name)) return StrPush(*c);
            std::int32_t pos = findPos(Key{name.ptr, name.len, false});
            // An unknown string reads as empty and an unknown number as 0; reading never creates a
            // scalar variable.
            return StrPush(pos < 0 ? StrDesc{"", 0} : AreaGet(area::VARVALUES, static_cast<std::uint16_t>(pos)));
        }
        case VarKind::NUMBER: {
            std::int32_t pos = findPos(Key{name.ptr, name.len, false});
            return numPush(pos < 0 ? 0 : loadNum(static_cast<std::uint16_t>(pos)));
        }
        case VarKind::INTEGER: {
            std::int32_t pos = findPos(Key{name.ptr, name.len, false});
            std::int64_t v = pos < 0 ? 0 : intSlots()[pos];
            // Example: with PRECIS 2, an integer holding 7 is pushed as 700.
            return numPush(v * numScale());
        }
    }
    return err::SINTAXERROR;
}

ErrCode varSet(StrDesc name) {
    if (name.isError()) return recorded(ctx::VARNMASSIGN, StrError(name));
    if (name.len && name.ptr[0] == '_' && g_hooks[hook::FIELDS]) {
        ErrCode e = g_hooks[hook::FIELDS](name, 5, nullptr);
        if (e != err::BADINPUTDATA) return recorded(ctx::VARNMASSIGN, e);
    }
    if (!g_ready) return recorded(ctx::VARNMASSIGN, err::STRUCTMEMERROR);
    VarKind kind = classify(name.ptr, name.len);
    // The value is the top of the string stack; the caller pushes it before the call.
    StrDesc value = StrTop();
    std::int64_t num = 0;
    Key key{name.ptr, name.len, false};
    switch (kind) {
        case VarKind::INVALID: return recorded(ctx::VARNMASSIGN, err::SINTAXERROR);
        case VarKind::ARRAY: {
            ElementRef ref;
            ErrCode e = parseElementRef(name, ref);
            if (!e) e = setElement(name, ref.args, ref.count, value);
            return recorded(ctx::VarStruct, e);
        }
        case VarKind::STRING: {
            std::int32_t pos = findPos(key);
            if (pos < 0) return recorded(ctx::VARNMASSIGN, createString(key, value));
            return recorded(ctx::VARNMASSIGN, AreaSet(area::VARVALUES, static_cast<std::uint16_t>(pos), value));
        }
        case VarKind::NUMBER: {
            // A number value is any 8-byte value; other lengths are syntax errors.
            if (!numRead(value, num)) return recorded(ctx::VARNMASSIGN, err::SINTAXERROR);
            std::int32_t pos = findPos(key);
            if (pos < 0) return recorded(ctx::VARNMASSIGN, createNumber(key, num));
            storeNum(static_cast<std::uint16_t>(pos), num);
            return err::OK;
        }
        case VarKind::INTEGER: {
            if (!numRead(value, num)) return recorded(ctx::VARNMASSIGN, err::SINTAXERROR);
            // Rounded, then cut to 16 bits: with PRECIS 2, 1250 stores 13 and -1250 stores -13.
            std::int16_t v = low16(divRound(num, numScale()));
            std::int32_t pos = findPos(key);
            if (pos < 0) return recorded(ctx::VARNMASSIGN, createInteger(key, v));
            intSlots()[pos] = v;
            return err::OK;
        }
    }
    return recorded(ctx::VARNMASSIGN, err::SINTAXERROR);
}

ErrCode varSetInteger(StrDesc name, std::int16_t value) {
    // The value is pushed scaled and given to varSet; the string stack is released afterwards.
    if (classify(name.ptr, name.len) == VarKind::STRING) return recorded(ctx::VARNMASSIGN, err::SINTAXERROR);
    StrMarkT m = StrMark();
    ErrCode e = numPush(static_cast<std::int64_t>(value) * numScale());
    if (!e) e = varSet(name);
    StrRelease(m);
    return e;
}

ErrCode varAssignText(StrDesc name, StrDesc text, bool raw) {
    if (text.isError()) return StrError(text);
    VarKind kind = classify(name.ptr, name.len);
    if (kind == VarKind::INVALID) return recorded(ctx::VARNMASSIGN, err::SINTAXERROR);
    bool asText = kind == VarKind::STRING;
    if (kind == VarKind::ARRAY) {
        VarKind elemKind;
        arrayKey(name, elemKind);
        // Only string elements take the text as it is; other kinds are converted to a number.
        asText = elemKind == VarKind::STRING;
    }
    StrMarkT m = StrMark();
    ErrCode e;
    if (asText) {
        e = StrPush(text);
    } else if (raw) {
        // raw skips cleanNumeric and reads the text directly.
        e = numPush(textToNum(text));
    } else {
        StrDesc clean = cleanNumeric(text);
        e = clean.isError() ? StrError(clean) : numPush(textToNum(clean));
    }
    if (!e) e = varSet(name);
    StrRelease(m);
    return e;
}

// ---- by position ------------------------------------------------------------

std::int16_t sysGet(std::uint16_t pos) {
    // Out-of-range positions read as 0.
    return pos < g_items[kindIndex(VarKind::INTEGER)] ? intSlots()[pos] : 0;
}

ErrCode sysSet(std::uint16_t pos, std::int16_t value) {
    if (pos >= g_items[kindIndex(VarKind::INTEGER)]) return err::DATAOUTBOUND;
    intSlots()[pos] = value;
    return err::OK;
}

int sysTest(std::uint16_t pos, std::uint16_t mask) {
    return (static_cast<std::uint16_t>(sysGet(pos)) & mask) ? 1 : 0;
}

int sysFlag(std::uint16_t pos, std::uint16_t mask, bool on) {
    std::uint16_t v = static_cast<std::uint16_t>(sysGet(pos));
    v = on ? static_cast<std::uint16_t>(v | mask) : static_cast<std::uint16_t>(v & ~mask);
    sysSet(pos, static_cast<std::int16_t>(v));
    // The bit is read back after the write; it is 0 when pos is out of range, since sysSet then
    // changes nothing.
    return sysTest(pos, mask);
}

std::int64_t numGet(std::uint16_t pos) { return pos < g_items[kindIndex(VarKind::NUMBER)] ? loadNum(pos) : 0; }

ErrCode numSet(std::uint16_t pos, std::int64_t value) {
    if (pos >= g_items[kindIndex(VarKind::NUMBER)]) return err::DATAOUTBOUND;
    storeNum(pos, value);
    return err::OK;
}

StrDesc strGet(std::uint16_t pos) {
    if (pos >= g_items[kindIndex(VarKind::STRING)]) return StrDesc{"", 0};
    return AreaGet(area::VARVALUES, pos);
}

ErrCode strSet(std::uint16_t pos, StrDesc value) {
    if (pos >= g_items[kindIndex(VarKind::STRING)]) return err::DATAOUTBOUND;
    return AreaSet(area::VARVALUES, pos, value);
}

// 10^p kept in 16 bits for p = 0..16 (from 16 on the product is 0, read as 1):
// the scale is asked for several times per evaluated operand.
constexpr std::array<std::uint16_t, 17> kScales = [] {
    std::array<std::uint16_t, 17> t{};
    std::uint16_t s = 1;
    for (std::size_t p = 0; p < t.size(); ++p) {
        t[p] = s ? s : 1;
        s = static_cast<std::uint16_t>(s * 10);
    }
    return t;
}();

std::uint16_t numScale() {
    // PRECIS 0 or below, or above the table, means scale 1.
    int p = sysGet(SysVar::PRECIS);
    if (p <= 0) return 1;
    return p < static_cast<int>(kScales.size()) ? kScales[static_cast<std::size_t>(p)] : 1;
}

ErrCode numPush(std::int64_t value) {
    // Reserves 8 bytes on the string stack and copies the raw value over the fill.
    ErrCode e = StrReserve(8, 255);
    if (!e) std::memcpy(StrTopWritable(), &value, 8);
    return e;
}

bool numRead(StrDesc v, std::int64_t& out) {
    // A value is read as a number exactly when it has 8 bytes.
    if (!v.ptr || v.len != 8) return false;
    std::memcpy(&out, v.ptr, 8);
    return true;
}

std::uint16_t varCount(VarKind kind) { return kindIndex(kind) < kKinds ? g_items[kindIndex(kind)] : 0; }

StrDesc varNames(VarKind kind) {
    if (kindIndex(kind) >= kKinds || !g_ready) return StrDesc{"", 0};
    return AreaGet(area::VARNAMES, kindIndex(kind));
}

// ---- local scopes -----------------------------------------------------------

VarMark varSnapshot() {
    // Counts only; varRestore keeps all variables below these counts.
    VarMark m{};
    for (std::uint16_t k = 0; k < kKinds; ++k) {
        m.listBytes[k] = g_listBytes[k];
        m.listItems[k] = g_items[k];
    }
    m.integers = growCount(grow::INTEGERS);
    m.numbers = growCount(grow::NUMBERS);
    m.arrays = growCount(grow::ARRAYS);
    m.strings = g_items[kindIndex(VarKind::STRING)];
    return m;
}

ErrCode varRestore(const VarMark& mark) {
    if (!g_ready) return recorded(ctx::VarStruct, err::INTERNALERROR);
    // Done first, so cached positions are dropped even when the checks below fail.
    forgetPositions();
    for (std::uint16_t k = 0; k < kKinds; ++k) {
        // Nothing is changed when any structure is already shorter than the mark.
        if (AreaGet(area::VARNAMES, k).len < mark.listBytes[k] || g_items[k] < mark.listItems[k])
            return recorded(ctx::VarStruct, err::INTERNALERROR);
    }
    if (growCount(grow::INTEGERS) < mark.integers || growCount(grow::NUMBERS) < mark.numbers ||
        growCount(grow::ARRAYS) < mark.arrays || g_items[kindIndex(VarKind::STRING)] < mark.strings)
        return recorded(ctx::VarStruct, err::INTERNALERROR);
    // Name lists.
    for (std::uint16_t k = 0; k < kKinds; ++k) {
        StrDesc list = AreaGet(area::VARNAMES, k);
        // Names are only appended, so the list at the mark is a prefix of the current one.
        if (list.len > mark.listBytes[k]) {
            ErrCode e = AreaSet(area::VARNAMES, k, StrDesc{list.ptr, mark.listBytes[k]});
            if (e) return recorded(ctx::VarStruct, e);
        }
    }
    // The index: the entries made since the mark are the newest of their buckets.
    std::uint32_t keep = 0;
    // The index holds one entry per variable, so the entries at the mark number the sum of the
    // kinds' counts.
    for (std::uint16_t k = 0; k < kKinds; ++k) keep += mark.listItems[k];
    std::uint32_t n = growCount(grow::NAMEINDEX);
    if (keep < n) {
        IndexEntry* e = entries();
        std::int32_t* b = buckets();
        // Newest first: each dropped entry is then the head of its bucket, so setting the head to
        // its next restores the bucket as it was.
        for (std::uint32_t i = n; i-- > keep;) b[e[i].hash & g_bucketMask] = e[i].next;
        // The first dropped entry's key starts where the key bytes ended at the mark.
        std::uint32_t bytes = e[keep].keyOff;
        growResize(grow::NAMEINDEX, keep);
        growResize(grow::NAMEBYTES, bytes);
    }
    // Values.
    growResize(grow::INTEGERS, mark.integers);
    growResize(grow::NUMBERS, mark.numbers);
    if (growCount(grow::ARRAYS) > mark.arrays) {
        // The first dropped array's data starts where the data ended at the mark.
        std::uint32_t dataEnd = arrayDescs()[mark.arrays].dataOff;
        growResize(grow::ARRAYS, mark.arrays);
        growResize(grow::ARRAYDATA, dataEnd);
    }
    // Dropped string values are blanked from the newest down; their area entries remain.
    for (std::uint16_t pos = g_items[kindIndex(VarKind::STRING)]; pos-- > mark.strings;)
        AreaSet(area::VARVALUES, pos, StrDesc{"", 0});
    for (std::uint16_t k = 0; k < kKinds; ++k) {
        g_items[k] = mark.listItems[k];
        g_listBytes[k] = mark.listBytes[k];
    }
    return err::OK;
}

// ---- arrays -----------------------------------------------------------------

ErrCode arrayCreate(StrDesc name, const VarArg* args, std::uint16_t count) {
    if (!g_ready) return recorded(ctx::VarStruct, err::STRUCTMEMERROR);
    VarKind elemKind;
    Key key = arrayKey(name, elemKind);
    if (elemKind == VarKind::INVALID) return recorded(ctx::VarStruct, err::SINTAXERROR);
    // An existing array is kept as it is, even if the new arguments give another shape.
    if (findArray(key)) return err::OK;
    return recorded(ctx::VarStruct, createArray(key, elemKind, args, count));
}

ErrCode arrayGet(StrDesc name, const VarArg* args, std::uint16_t count) {
    return recorded(ctx::VarStruct, getElement(name, args, count));
}

ErrCode arraySet(StrDesc name, const VarArg* args, std::uint16_t count, StrDesc value) {
    return recorded(ctx::VarStruct, setElement(name, args, count, value));
}

// ---- remembered lookups -------------------------------------------------------

namespace {

// The '_' hook may answer for the name: it is asked every time.
bool hookedName(StrDesc name) { return name.len && name.ptr[0] == '_' && g_hooks[hook::FIELDS]; }

bool holds(const VarCache& cache, VarKind kind) { return cache.generation == g_generation && cache.kind == kind; }

// Remembers where the name (found by the store just now) lives.
void remember(StrDesc name, VarCache& cache) {
    // Cleared first, so every early return leaves an empty cache.
    cache = VarCache{};
    if (!g_ready || name.isError() || hookedName(name)) return;
    VarKind kind = classify(name.ptr, name.len);
    std::int32_t pos = -1;
    switch (kind) {
        case VarKind::STRING:
            // Constants have no position to remember.
            if (stringConstant(name)) return;
            [[fallthrough]];
        case VarKind::NUMBER:
        case VarKind::INTEGER: pos = findPos(Key{name.ptr, name.len, false}); break;
        case VarKind::ARRAY: {
            VarKind elemKind;
            Key key = arrayKey(name, elemKind);
            if (elemKind == VarKind::INVALID) return;
            pos = findPos(key);
            break;
        }
        case VarKind::INVALID: return;
    }
    // Only found variables are remembered, together with their kind.
    if (pos >= 0) cache = VarCache{g_generation, pos, kind};
}

}  // namespace

namespace {

// A '_' name never uses the cache while a hook is set, so the hook is asked every time.
bool cacheHolds(StrDesc name, const VarCache& cache) { return cache.generation == g_generation && !hookedName(name); }

// The number of a remembered number or integer variable; false when the
// lookup is not remembered or names another kind.
bool rememberedNumber(StrDesc name, const VarCache& cache, std::int64_t& number) {
    if (!cacheHolds(name, cache)) return false;
    std::uint16_t pos = static_cast<std::uint16_t>(cache.pos);
    // Any other kind falls back to the full lookup in the caller.
    if (cache.kind == VarKind::NUMBER) number = loadNum(pos);
    else if (cache.kind == VarKind::INTEGER) number = static_cast<std::int64_t>(intSlots()[pos]) * numScale();
    else return false;
    return true;
}

// Stores a number into a remembered number or integer variable; false as above.
bool storeRememberedNumber(StrDesc name, const VarCache& cache, std::int64_t number) {
    if (!cacheHolds(name, cache)) return false;
    std::uint16_t pos = static_cast<std::uint16_t>(cache.pos);
    if (cache.kind == VarKind::NUMBER) storeNum(pos, number);
    else if (cache.kind == VarKind::INTEGER) intSlots()[pos] = low16(divRound(number, numScale()));
    else return false;
    return true;
}

}  // namespace

ErrCode varGetCached(StrDesc name, VarCache& cache) {
    std::int64_t number;
    // Numbers and integers are served from the cache, strings from the area; anything else goes
    // through varGet and is remembered.
    if (rememberedNumber(name, cache, number)) return numPush(number);
    if (cacheHolds(name, cache) && cache.kind == VarKind::STRING)
        return StrPush(AreaGet(area::VARVALUES, static_cast<std::uint16_t>(cache.pos)));
    ErrCode e = varGet(name);
    if (!e) remember(name, cache);
    return e;
}

ErrCode varSetCached(StrDesc name, VarCache& cache) {
    // The value is the top of the string stack, as for varSet.
    StrDesc value = StrTop();
    std::int64_t number = 0;
    // A value that is not a number goes to the store, which reports it.
    if (cache.kind != VarKind::STRING && numRead(value, number) && storeRememberedNumber(name, cache, number))
        return err::OK;
    // A cached string variable is overwritten directly in the area.
    if (cacheHolds(name, cache) && cache.kind == VarKind::STRING)
        return recorded(ctx::VARNMASSIGN, AreaSet(area::VARVALUES, static_cast<std::uint16_t>(cache.pos), value));
    ErrCode e = varSet(name);
    if (!e) remember(name, cache);
    return e;
}

ErrCode arrayGetCached(StrDesc name, const VarArg* args, std::uint16_t count, VarCache& cache) {
    if (holds(cache, VarKind::ARRAY)) {
        // The cached descriptor still goes through the full index and value checks.
        const ArrayDesc& d = arrayDescs()[cache.pos];
        std::uint32_t at;
        ErrCode e = elementAt(d, args, count, at);
        return recorded(ctx::VarStruct, e ? e : pushElement(d, at));
    }
    ErrCode e = arrayGet(name, args, count);
    if (!e) remember(name, cache);
    return e;
}

ErrCode arraySetCached(StrDesc name, const VarArg* args, std::uint16_t count, StrDesc value, VarCache& cache) {
    if (holds(cache, VarKind::ARRAY)) {
        const ArrayDesc& d = arrayDescs()[cache.pos];
        std::uint32_t at;
        ErrCode e = elementAt(d, args, count, at);
        if (!e) e = checkElementValue(d, value);
        if (!e) writeElement(d, at, value);
        return recorded(ctx::VarStruct, e);
    }
    ErrCode e = arraySet(name, args, count, value);
    if (!e) remember(name, cache);
    return e;
}

ErrCode varNumberCached(StrDesc name, VarCache& cache, std::int64_t& number) {
    if (rememberedNumber(name, cache, number)) return err::OK;
    StrMarkT m = StrMark();
    ErrCode e = varGetCached(name, cache);
    if (!e) numRead(StrTop(), number);
    StrRelease(m);
    return e;
}

ErrCode varSetNumberCached(StrDesc name, VarCache& cache, std::int64_t number) {
    if (storeRememberedNumber(name, cache, number)) return err::OK;
    StrMarkT m = StrMark();
    ErrCode e = numPush(number);
    if (!e) e = varSetCached(name, cache);
    StrRelease(m);
    return e;
}

ErrCode arrayNumberCached(StrDesc name, const VarArg* args, std::uint16_t count, VarCache& cache, std::int64_t& number) {
    if (holds(cache, VarKind::ARRAY)) {
        const ArrayDesc& d = arrayDescs()[cache.pos];
        // String arrays take the general path through the string stack.
        if (d.elemKind != kindIndex(VarKind::STRING)) {
            std::uint32_t at;
            if (ErrCode e = elementAt(d, args, count, at)) return recorded(ctx::VarStruct, e);
            number = elementNumber(d, at);
            return err::OK;
        }
    }
    StrMarkT m = StrMark();
    ErrCode e = arrayGetCached(name, args, count, cache);
    if (!e) numRead(StrTop(), number);
    StrRelease(m);
    return e;
}

ErrCode arrayFill(StrDesc name, std::uint32_t from, std::uint32_t to, StrDesc value) {
    if (!g_ready) return recorded(ctx::VarStruct, err::STRUCTMEMERROR);
    VarKind elemKind;
    Key key = arrayKey(name, elemKind);
    if (elemKind == VarKind::INVALID) return recorded(ctx::VarStruct, err::SINTAXERROR);
    const ArrayDesc* d = findArray(key);
    if (!d) return recorded(ctx::VarStruct, err::DIMSTRUCERROR);
    ErrCode e = checkElementValue(*d, value);
    if (e) return recorded(ctx::VarStruct, e);
    // from is inclusive and to exclusive; a to of 0 or past the end means the end. With 12
    // elements, from 3 and to 0 write elements 3 to 11.
    if (to == 0 || to > d->count) to = d->count;
    for (std::uint32_t at = from; at < to; ++at) writeElement(*d, at, value);
    return err::OK;
}

ErrCode arrayShape(StrDesc name, ArrayShape& out) {
    VarKind elemKind;
    Key key = arrayKey(name, elemKind);
    const ArrayDesc* d = elemKind == VarKind::INVALID ? nullptr : findArray(key);
    if (!d) return err::DIMSTRUCERROR;
    out.elemKind = static_cast<VarKind>(d->elemKind);
    out.width = d->width;
    out.dims = d->dims;
    // Unused dimensions report 0.
    for (int i = 0; i < 4; ++i) out.extents[i] = i < d->dims ? d->extents[i] : 0;
    out.count = d->count;
    return err::OK;
}

// ---- screen value descriptors -----------------------------------------------

ErrCode varValueDesc(std::uint16_t n, char& letter, std::int32_t& number) {
    // Builds "_V<n>$" without library formatting: n = 42 gives "_V42$".
    char name[16] = "_V";
    std::size_t len = 2;
    char digits[8];
    std::size_t nd = 0;
    // Digits come out least significant first and are reversed into the name.
    do {
        digits[nd++] = static_cast<char>('0' + n % 10);
        n = static_cast<std::uint16_t>(n / 10);
    } while (n);
    while (nd) name[len++] = digits[--nd];
    name[len++] = '$';
    std::int32_t pos = findPos(Key{name, static_cast<std::uint16_t>(len), false});
    if (pos < 0) return err::VARSCREENFIELD;
    StrDesc v = AreaGet(area::VARVALUES, static_cast<std::uint16_t>(pos));
    if (v.isError() || v.len == 0) return err::VARSCREENFIELD;
    letter = v.ptr[0];
    std::int64_t num = 0;
    // The letter is followed by leading digits up to the first non-digit, and the number stops
    // growing once it reaches 100000000: "A123x" gives 'A' and 123.
    for (std::uint16_t i = 1; i < v.len && v.ptr[i] >= '0' && v.ptr[i] <= '9' && num < 100000000; ++i)
        num = num * 10 + (v.ptr[i] - '0');
    number = static_cast<std::int32_t>(num);
    return err::OK;
}

// ---- host hooks -------------------------------------------------------------

ErrCode hookSet(std::uint16_t slot, HostHook fn, HostHook* previous) {
    if (slot >= hook::COUNT) return err::DATAOUTBOUND;
    // The old hook is handed back, so a caller can chain to it or restore it.
    if (previous) *previous = g_hooks[slot];
    g_hooks[slot] = fn;
    return err::OK;
}

HostHook hookGet(std::uint16_t slot) { return slot < hook::COUNT ? g_hooks[slot] : nullptr; }

ErrCode hookCall(std::uint16_t slot, StrDesc name, std::uint16_t mode, void* arg) {
    HostHook h = hookGet(slot);
    // NOTFOUND when the slot is empty or out of range.
    return h ? h(name, mode, arg) : err::NOTFOUND;
}

}  // namespace rt
