#pragma once
// Parameter files: INI text with one section per product code ("[T256]" for a laser sensor),
// written and read through the program's INI engine, so that sections of other products and
// keys we do not know survive a save.
//
// Each family lists its keys in its *_params as a TFileKey table: the written order, the
// default on reading, Boolean keys, and forced keys (written, but never read back).

#include "store/settings.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

struct AppState;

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

// On the open INI document: the family's keys in table order.
template <class P>
void WriteFileKeys(const QByteArray& section, const P& p, TFileKeyTable<P> keys) {
    for (const TFileKey<P>& k : keys) {
        if (k.flag) IniWriteBool(section, k.name, p.*k.flag);
        else IniWriteInteger(section, k.name, p.*k.field);
    }
}

// On the open INI document: a missing key or an integer that does not parse gives the key's
// default; forced keys always get theirs.
template <class P>
void ReadFileKeys(const QByteArray& section, P& p, TFileKeyTable<P> keys) {
    for (const TFileKey<P>& k : keys) {
        if (k.flag) p.*k.flag = IniReadBool(section, k.name, k.def != 0);
        else if (k.forced) p.*k.field = k.def;
        else p.*k.field = IniReadInteger(section, k.name, k.def);
    }
}

// "T" + the whole product code as unsigned decimal, without brackets.
QByteArray ParameterSection(uint16_t productCode);

// Larger files are refused: a parameter file with every product's section is a few kB, and
// reading something huge would hold the program for nothing.
constexpr qint64 kMaxParameterFileSize = 1 << 20;

enum class TParamFileResult {
    Ok,
    NoFamily,     // no device with a file key table is selected
    Missing,      // load: the file does not exist
    NotRegular,   // a folder, FIFO, device, ...
    TooLarge,
    Unreadable,   // open or read failed; reason holds the system's text
    NoSection,    // load: no section for this product code
    WriteFailed,  // save: the file could not be rewritten (it is left as it was)
    WriteProtected,  // save: the file may not be written (it is left as it was)
};

struct TParamFileStatus {
    TParamFileResult result = TParamFileResult::Ok;
    QString reason;  // the system's error text where there is one
    bool ok() const { return result == TParamFileResult::Ok; }
};

// Whether the family of a product code has a file key table.
bool HasParameterFileKeys(uint16_t productCode);

// Whether a save could replace the file: a new file, or a regular one of a parameter file's
// size that may be written. Nothing is touched.
TParamFileStatus CheckParameterFileTarget(const QString& fileName);

// Writes the record of the family of state.ProductCode into its section of the file. Other
// sections and unknown keys stay as they were; on failure the file is left untouched.
TParamFileStatus WriteParameterFile(const QString& fileName, const AppState& state);

// Reads the family's record from its section. The record changes only when the whole read
// succeeded: a missing file, a file without the section, or anything that is not a regular
// file of sane size leaves it as it was.
TParamFileStatus ReadParameterFile(const QString& fileName, AppState& state);

// The message for a failed save or load, in the given language (1 German, 2 English).
QString ParameterFileMessage(const TParamFileStatus& status, const QString& fileName, uint16_t productCode,
                             bool saving, int language);
