#pragma once
// The program's own INI engine and the small routines around it.
//
// One INI document is open at a time (IniOpen ... IniClose). Section and key names are
// upper-cased (ASCII letters only), values are kept as 8-bit bytes exactly as stored.
// The Settings... routines each run a whole open/operation/close cycle on the settings
// file, section "Default".

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// --- INI engine --------------------------------------------------------------------------

// Loads a file into the process-wide document. Returns false when an existing file could
// not be read (no permission, a folder or device in its place, larger than 1 MiB); the
// document is then marked unreadable and IniClose writes nothing, so a file we could not
// read is never overwritten with a partial copy.
bool IniOpen(const QString& fileName);
// Writes the document back if it changed (to a temporary file renamed over the old one,
// through a symbolic link to its target, in place where the folder allows no temporary
// file), then releases it. Returns false when a needed write failed.
bool IniClose();
// Why the last IniOpen or IniClose failed (the system's text), empty after success.
QString IniError();
bool IniFindSection(const QByteArray& section);
// Values are kept whole in the document; a reader sees at most 255 characters (cut after a
// whole UTF-8 character).
bool IniFindIdent(const QByteArray& key, QByteArray* value = nullptr);
QByteArray IniReadString(const QByteArray& section, const QByteArray& key, const QByteArray& def);
int32_t IniReadInteger(const QByteArray& section, const QByteArray& key, int32_t def);
bool IniReadBool(const QByteArray& section, const QByteArray& key, bool def);
// Refuse (return false, change nothing) a section, key or value holding a line break, and
// a key holding "=" or starting with "[": written raw they would come back as other keys.
bool IniWriteString(const QByteArray& section, const QByteArray& key, const QByteArray& value);
bool IniWriteInteger(const QByteArray& section, const QByteArray& key, int32_t value);
bool IniWriteBool(const QByteArray& section, const QByteArray& key, bool value);

// Replaces a file's content all at once (temporary file in the same folder, renamed over the
// old one; a symbolic link is followed to its target). When no temporary file can be made
// beside an existing file, the file is rewritten in place. Returns false when anything
// failed (reason: the system's text); a failed rename leaves the old file untouched.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

// Integer rule of the store: leading blanks, optional sign, decimal digits or hexadecimal
// digits after "$", "x", "X", "0x", "0X"; the whole text must be used and fit 32 bits.
bool ParseIniInteger(const QByteArray& text, int32_t* out);
// ASCII-only upper-casing used for section and key names.
QByteArray IniUpper(const QByteArray& text);

// Stored bytes to display text: UTF-8 when valid, else Windows-1252 (files of the old platform).
QString DecodeText(const QByteArray& bytes);
QByteArray EncodeText(const QString& text);

// --- Settings file -------------------------------------------------------------------------

// AppDataFolder() + "tessaro-one.ini". Every read-change-write of it holds an advisory lock
// on "tessaro-one.ini.lock" beside it, so that two running programs do not lose each
// other's writes.
QString SettingsFileName();
int32_t SettingsReadInteger(const QString& key, int32_t def);
QString SettingsReadString(const QString& key, const QString& def);
// A file name: read whole, not cut to 255 characters.
QString SettingsReadPath(const QString& key, const QString& def);
bool SettingsReadBool(const QString& key, bool def);
bool SettingsWriteInteger(const QString& key, int32_t value);
bool SettingsWriteString(const QString& key, const QString& value);
bool SettingsWriteBool(const QString& key, bool value);
// The first failure to read or write the settings file since the last call: file name and
// the reason. False when there was none. The window tells the user once.
bool TakeSettingsFailure(QString* fileName, QString* reason);

// --- Folders ------------------------------------------------------------------------------

// Folder of the running executable, with a trailing "/".
QString ProgramFolder();
// XDG documents folder when it exists, else ProgramFolder(); trailing "/".
QString PersonalFolder();
// $XDG_CONFIG_HOME (default ~/.config), created when missing, else ProgramFolder(); trailing "/".
QString AppDataFolder();

// --- Utilities ----------------------------------------------------------------------------

// Millisecond tick counter (CLOCK_MONOTONIC), 32 bits.
uint32_t GetTickCount32();
// Replaces the clock of GetTickCount32 and BusyWait (null: the real one). Fuzzers and timing
// tests drive a virtual clock through it.
void SetTickClock(uint32_t (*now)(), void (*wait)(uint32_t));
// Waits the given time. Sleeps instead of spinning; processes no window messages.
void BusyWait(uint32_t milliseconds);
// Halves away from zero.
int64_t RoundNearest(double x);
QString LeftText(const QString& text, int n);
QString RightText(const QString& text, int n);
// Starts a program with an argument list (never through a shell). "Explorer" means the
// desktop's opener. With wait, blocks until the program ends. Returns whether it started.
bool RunProgram(const QString& program, const QStringList& arguments, bool wait);
