#pragma once
// A family's parameter-file keys as a table in its *_params: the written order, the default
// on reading, Boolean keys, and forced keys (written, but never read back). Only the table;
// param_file.h reads and writes it.

#include <cstddef>
#include <cstdint>

template <class P>
struct TFileKey {
    const char* name = nullptr;   // the record's field name; the engine stores it upper-cased
    int32_t P::*field = nullptr;  // integer key, or
    bool P::*flag = nullptr;      // Boolean key: written "1"/"0", read true unless exactly "0"
    int32_t def = 0;              // default on reading (a Boolean's 0 or 1)
    bool forced = false;          // not read: the record always gets def after a load
};

template <class P>
constexpr TFileKey<P> FileInt(const char* name, int32_t P::*field, int32_t def) {
    TFileKey<P> k;
    k.name = name;
    k.field = field;
    k.def = def;
    return k;
}

template <class P>
constexpr TFileKey<P> FileBool(const char* name, bool P::*flag, bool def) {
    TFileKey<P> k;
    k.name = name;
    k.flag = flag;
    k.def = def ? 1 : 0;
    return k;
}

// Written from the record like any integer key; a load sets the fixed value instead.
template <class P>
constexpr TFileKey<P> FileForced(const char* name, int32_t P::*field, int32_t value) {
    TFileKey<P> k = FileInt(name, field, value);
    k.forced = true;
    return k;
}

template <class P>
struct TFileKeyTable {
    const TFileKey<P>* keys = nullptr;
    size_t count = 0;
    const TFileKey<P>* begin() const { return keys; }
    const TFileKey<P>* end() const { return keys + count; }
    size_t size() const { return count; }
    const TFileKey<P>& operator[](size_t i) const { return keys[i]; }
};

template <class P, size_t N>
constexpr TFileKeyTable<P> FileKeyTable(const TFileKey<P> (&keys)[N]) {
    return {keys, N};
}
