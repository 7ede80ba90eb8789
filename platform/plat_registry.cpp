/*
 * Keeps the registry as one in-memory map of keys, shared by the whole process and guarded by one
 * mutex. Calls that look at keys first run load, which does nothing while the right file is
 * already in memory; calls that change keys then run save, which writes the whole map out again. A
 * handle carries a path and no pointer to its key, so each use looks the key up anew and a handle
 * outlives a reload or the deletion of its key. The seeding functions are built from the public
 * calls and take the lock step by step through them.
 */
#include "platform/plat_registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/plat_codepage.h"
#include "platform/plat_debug.h"
#include "platform/plat_lasterror.h"

namespace plat {

// What an open handle points to. It is owned by the store's handle set from openOrCreate until
// regCloseKey deletes it.
struct RegKeyObject {
  std::u16string path;  // root name and sub-keys, as created
};

namespace {

// One value of a key. The bytes are kept as given, and the type number is not checked against
// them.
struct Value {
  std::u16string name;
  uint32_t type;
  std::vector<uint8_t> bytes;
};

// The path keeps its spelling for enumeration and for the file, while the map that holds the key
// uses the folded form. The order of the values is the order regEnumValue counts in.
struct Key {
  std::u16string path;
  std::vector<Value> values;
};

struct Store {
  std::mutex mutex;
  std::string directorySetting;
  std::string loadedFrom;  // the file the keys were read from
  bool loaded = false;
  bool usable = false;  // the directory passed the checks; changes are refused otherwise
  std::map<std::u16string, Key> keys;  // by folded path
  // The handles now open. A caller's pointer is looked up here before it is dereferenced, so a
  // closed or made-up handle gives an error and is not followed.
  std::set<RegKeyObject*> handles;
};

// The local static is built on first use, and the language makes that initialisation thread-safe.
Store& store() {
  static Store s;
  return s;
}

// The roots are fixed numbers cast to pointers, with no object behind them, so code must rule them
// out here before it reads a handle's path. Null means the handle is not a root.
const char16_t* rootName(RegKey k) {
  if (k == kHkeyClassesRoot) return u"HKEY_CLASSES_ROOT";
  if (k == kHkeyCurrentUser) return u"HKEY_CURRENT_USER";
  if (k == kHkeyLocalMachine) return u"HKEY_LOCAL_MACHINE";
  if (k == kHkeyUsers) return u"HKEY_USERS";
  return nullptr;
}

// Folds ASCII letters and nothing else, one unit for one unit. The length stays the same, and
// regEnumKey relies on that to cut names out of the unfolded path.
std::u16string fold(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  }
  return out;
}

bool sameName(std::u16string_view a, std::u16string_view b) { return fold(a) == fold(b); }

// The user's home: $HOME, else the password database's entry; empty when
// neither names one.
std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  // The strings of the entry lie in the buffer, so the directory has to be copied into the
  // returned string before the buffer goes away.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return "";
}

// Empty when no directory can be named: there is no fallback into a
// directory that other users share.
std::string directoryFor(const Store& s) {
  if (!s.directorySetting.empty()) return s.directorySetting;
  if (const char* env = std::getenv("QOLM_REGISTRY_DIR"); env && *env) return env;
  std::string home = homeDirectory();
  return home.empty() ? "" : home + "/.qolm/registry";
}

// The store's directory, made with mode 0700 where it is missing, and usable
// only when this user owns it and no one else may write to it: whoever can
// write there decides what every registry read and `getenv` answers.
bool secureDirectory(const std::string& dir) {
  if (dir.empty()) return false;
  // Makes each parent in turn: "/a/b/c" gives "/a", then "/a/b", and the line after the loop makes
  // the last part. The search starts at 1 to pass over the leading slash. Results of mkdir are
  // ignored because it also fails for a directory that exists; the stat below decides.
  for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
    mkdir(dir.substr(0, at).c_str(), 0700);
  mkdir(dir.c_str(), 0700);
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Names and paths are written as UTF-8 with '%', CR and LF escaped.
std::string escape(std::u16string_view s) {
  std::string out;
  for (char c : utf16ToUtf8(std::u16string(s))) {
    // The file is read line by line, so a raw line break in a name would split its entry, and '%'
    // must be escaped because it starts an escape. Spaces may stay, since the name is the last
    // field of its line.
    if (c == '%' || c == '\n' || c == '\r') {
      // Room for '%', two hex digits and the terminator: a '%' is written as "%25".
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reverse of escape. Escapes are undone on the UTF-8 bytes before the conversion to UTF-16,
// and false means a '%' without two hex digits after it.
bool unescape(std::string_view s, std::u16string* out) {
  std::string raw;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      raw += s[i];
      continue;
    }
    // Both digits must lie inside the text: in "%41" i is 0 and the size 3, which passes, while
    // "%4" is rejected.
    if (i + 2 >= s.size()) return false;
    int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    raw += char(hi * 16 + lo);
    i += 2;
  }
  *out = utf8ToWide(raw);
  return true;
}

bool parseHex(std::string_view s, std::vector<uint8_t>* out) {
  out->clear();
  // save writes "-" for a value without bytes, so that the field between the two spaces is not
  // empty.
  if (s == "-") return true;
  if (s.size() % 2 != 0) return false;
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(uint8_t(hi * 16 + lo));
  }
  return true;
}

// The file: a header line, then "[path]" lines each followed by its values
// as "<type> <hex bytes, or - for none> <name>". Lines that do not parse are
// skipped, so a damaged file loses only what is damaged.
void load(Store& s) {
  std::string dir = directoryFor(s);
  std::string file = dir + "/registry.txt";
  // Comparing file names is how a changed directory is noticed: the setter stores just the
  // setting, and the next call that comes here reads the new place.
  if (s.loaded && s.loadedFrom == file) return;
  s.keys.clear();
  // Set before the directory is checked, so a refused directory is remembered as an empty store
  // and not tried again until a reload or a change of directory.
  s.loaded = true;
  s.loadedFrom = file;
  s.usable = secureDirectory(dir);
  if (!s.usable) {
    debugPrintf(u"registry: refusing the store directory \"%S\"\n", dir.c_str());
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::string line;
  Key* current = nullptr;
  while (std::getline(in, line)) {
    // A carriage return that belongs to a name is stored as "%0D", so a raw one at the end can be
    // dropped without loss.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::u16string path;
      // Cleared before the path is parsed, so that the values under a damaged key line are skipped
      // and not added to the key before it.
      current = nullptr;
      if (!unescape(std::string_view(line).substr(1, line.size() - 2), &path) || path.empty()) continue;
      Key& k = s.keys[fold(path)];
      k.path = path;
      current = &k;
      continue;
    }
    // This also passes over the header line, which comes before any key.
    if (!current) continue;
    size_t sp1 = line.find(' ');
    // The line is split at its first two spaces: in "4 01000000 My Name" the type is "4", the
    // bytes "01000000" and the name "My Name", with its own space kept.
    size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string::npos) continue;
    char* end = nullptr;
    std::string typeText = line.substr(0, sp1);
    unsigned long type = std::strtoul(typeText.c_str(), &end, 10);
    // The whole field must be a number that fits 32 bits; the end pointer catches trailing text
    // such as "4x".
    if (typeText.empty() || *end != '\0' || type > 0xFFFFFFFFul) continue;
    Value v;
    v.type = uint32_t(type);
    if (!parseHex(std::string_view(line).substr(sp1 + 1, sp2 - sp1 - 1), &v.bytes)) continue;
    if (!unescape(std::string_view(line).substr(sp2 + 1), &v.name)) continue;
    // When a key lists the same name twice, the later line wins but keeps the place of the earlier
    // one.
    bool replaced = false;
    for (Value& old : current->values) {
      if (sameName(old.name, v.name)) {
        old = v;
        replaced = true;
      }
    }
    if (!replaced) current->values.push_back(std::move(v));
  }
}

// The new file is written to a temporary that only this call can have made
// (created exclusively, so no planted link is followed) and then renamed over
// the old one, which replaces a link rather than writing through it.
void save(Store& s) {
  if (!s.usable) return;
  std::string file = s.loadedFrom;
  // The temporary lies beside the file because rename cannot move a file between file systems.
  std::string tmp = file + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return;
  std::ostringstream out;
  {
    out << "qolm registry 1\n";
    // Keys go out in the order of their folded paths and values in their stored order, so value
    // indexes stay the same after a reload. A key without values still gets its bracket line and
    // so survives.
    for (const auto& [folded, k] : s.keys) {
      out << '[' << escape(k.path) << "]\n";
      for (const Value& v : k.values) {
        out << v.type << ' ';
        if (v.bytes.empty()) out << '-';
        for (uint8_t b : v.bytes) {
          char buf[3];
          std::snprintf(buf, sizeof buf, "%02x", b);
          out << buf;
        }
        out << ' ' << escape(v.name) << '\n';
      }
    }
  }
  const std::string text = out.str();
  bool written = true;
  // A write may take just part of the text, so the loop goes on from what is done. An interrupted
  // write is tried again; any other error, or a count of zero, ends the loop as a failure.
  for (size_t done = 0; written && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += size_t(n);
  }
  // close stands first in the condition so that the descriptor is released even after a failed
  // write.
  written = ::close(fd) == 0 && written;
  if (!written || std::rename(tmp.c_str(), file.c_str()) != 0) ::unlink(tmp.c_str());
}

// Joins a sub-key to a path, dropping empty parts ("a\\b\" is "a\b").
std::u16string join(const std::u16string& base, const char16_t* subKey) {
  std::u16string out = base;
  if (!subKey) return out;
  std::u16string_view rest(subKey);
  while (!rest.empty()) {
    size_t cut = rest.find(u'\\');
    // Without a further backslash, cut is npos and substr takes all that is left.
    std::u16string_view part = rest.substr(0, cut);
    if (!part.empty()) {
      out += u'\\';
      out += part;
    }
    if (cut == std::u16string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return out;
}

// The full path of parent and sub-key, and whether that is a root itself;
// false for a bad handle.
bool fullPath(Store& s, RegKey parent, const char16_t* subKey, std::u16string* path, bool* isRoot) {
  if (const char16_t* root = rootName(parent)) {
    *path = join(root, subKey);
    *isRoot = *path == root;
    return true;
  }
  // The membership test must come before parent->path is read.
  if (!s.handles.count(parent)) return false;
  *path = join(parent->path, subKey);
  *isRoot = path->find(u'\\') == std::u16string::npos;  // a handle opened on a root
  return true;
}

// The shared body of open and create. A root opens without an entry in the map; any other path
// must exist or, with create set, is added and saved. Each success allocates a new handle, even
// for a key that is already open, and each needs its own regCloseKey.
uint32_t openOrCreate(RegKey parent, const char16_t* subKey, RegKey* out, bool create) {
  if (!out) return error::kInvalidParameter;
  *out = nullptr;
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  load(s);
  std::u16string path;
  bool isRoot = false;
  if (!fullPath(s, parent, subKey, &path, &isRoot)) return error::kInvalidHandle;
  if (!isRoot && !s.keys.count(fold(path))) {
    if (!create) return error::kFileNotFound;
    if (!s.usable) return error::kAccessDenied;
    // Create every key on the way down, so that each can be opened alone.
    size_t at = path.find(u'\\');
    // For HKEY_CURRENT_USER\A\B the first pass adds HKEY_CURRENT_USER\A; in the second, next is
    // npos, so substr gives the full path and the loop ends. The bare root is not added.
    while (at != std::u16string::npos) {
      size_t next = path.find(u'\\', at + 1);
      std::u16string partial = path.substr(0, next);
      Key& k = s.keys[fold(partial)];
      // A key that already exists keeps the spelling it was first given.
      if (k.path.empty()) k.path = partial;
      at = next;
    }
    save(s);
  }
  auto* h = new RegKeyObject{path};
  s.handles.insert(h);
  *out = h;
  return error::kSuccess;
}

// Null for a root, for an unknown handle and for a live handle whose key has since gone. The
// pointer leads into the map, so it may be used just while the lock is held and before the next
// load.
Key* keyOf(Store& s, RegKey k) {
  if (rootName(k) || !s.handles.count(k)) return nullptr;
  auto it = s.keys.find(fold(k->path));
  return it == s.keys.end() ? nullptr : &it->second;
}

}  // namespace

uint32_t regOpenKey(RegKey parent, const char16_t* subKey, RegKey* out) {
  return openOrCreate(parent, subKey, out, false);
}

uint32_t regCreateKey(RegKey parent, const char16_t* subKey, RegKey* out) {
  return openOrCreate(parent, subKey, out, true);
}

uint32_t regCloseKey(RegKey key) {
  if (rootName(key)) return error::kSuccess;
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  // Erasing first makes a second close of the same handle answer an error instead of deleting it
  // twice.
  if (!s.handles.erase(key)) return error::kInvalidHandle;
  delete key;
  return error::kSuccess;
}

namespace {

// The named value of the key (the caller holds the store's lock).
uint32_t findValue(Store& s, RegKey key, const char16_t* name, const Value** out) {
  load(s);
  if (!rootName(key) && !s.handles.count(key)) return error::kInvalidHandle;
  Key* k = keyOf(s, key);
  if (!k) return error::kFileNotFound;
  std::u16string_view wanted = name ? name : u"";
  for (const Value& v : k->values) {
    if (sameName(v.name, wanted)) {
      *out = &v;
      return error::kSuccess;
    }
  }
  return error::kFileNotFound;
}

}  // namespace

// The type and the size are filled in even when the buffer proves too small, so a caller can
// allocate and ask again. With 4 bytes of room for a value of 10, *size becomes 10, kMoreData is
// returned and data is untouched.
uint32_t regQueryValue(RegKey key, const char16_t* name, uint32_t* type, void* data, uint32_t* size) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  if (data && !size) return error::kInvalidParameter;
  const Value* v = nullptr;
  if (uint32_t r = findValue(s, key, name, &v)) return r;
  if (type) *type = v->type;
  if (!size) return error::kSuccess;
  // The caller's capacity must be read before *size is overwritten with the real size.
  uint32_t room = *size;
  *size = uint32_t(v->bytes.size());
  if (!data) return error::kSuccess;
  if (room < v->bytes.size()) return error::kMoreData;
  if (!v->bytes.empty()) std::memcpy(data, v->bytes.data(), v->bytes.size());
  return error::kSuccess;
}

uint32_t regSetValue(RegKey key, const char16_t* name, uint32_t type, const void* data, uint32_t size) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  load(s);
  if (size && !data) return error::kInvalidParameter;
  if (!rootName(key) && !s.handles.count(key)) return error::kInvalidHandle;
  Key* k = keyOf(s, key);
  // Values cannot be set on a bare root. An open handle whose key was deleted gets kFileNotFound;
  // the key is not made again.
  if (!k) return rootName(key) ? error::kInvalidParameter : error::kFileNotFound;
  if (!s.usable) return error::kAccessDenied;
  std::u16string_view wanted = name ? name : u"";
  const auto* bytes = static_cast<const uint8_t*>(data);
  Value v{std::u16string(wanted), type, std::vector<uint8_t>(bytes, bytes + size)};
  bool replaced = false;
  for (Value& old : k->values) {
    if (sameName(old.name, wanted)) {
      old = v;
      replaced = true;
    }
  }
  if (!replaced) k->values.push_back(std::move(v));
  save(s);
  return error::kSuccess;
}

uint32_t regDeleteValue(RegKey key, const char16_t* name) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  load(s);
  Key* k = keyOf(s, key);
  if (!k) return s.handles.count(key) ? error::kFileNotFound : error::kInvalidHandle;
  std::u16string_view wanted = name ? name : u"";
  for (auto it = k->values.begin(); it != k->values.end(); ++it) {
    if (sameName(it->name, wanted)) {
      // Erasing invalidates the iterator, so the function returns from here without going on with
      // the loop.
      k->values.erase(it);
      save(s);
      return error::kSuccess;
    }
  }
  return error::kFileNotFound;
}

uint32_t regDeleteKey(RegKey parent, const char16_t* subKey) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  load(s);
  std::u16string full;
  bool isRoot = false;
  if (!fullPath(s, parent, subKey, &full, &isRoot)) return error::kInvalidHandle;
  if (isRoot) return error::kAccessDenied;
  std::u16string path = fold(full);
  if (!s.keys.count(path)) return error::kFileNotFound;
  // The closing backslash keeps siblings apart: deleting "\a" must take "\a\b" but leave "\ab".
  std::u16string below = path + u'\\';
  // The whole map is scanned because a key and its children need not be neighbours: "\a!" sorts
  // between "\a" and "\a\b", as '!' comes before the backslash.
  for (auto it = s.keys.begin(); it != s.keys.end();) {
    if (it->first == path || it->first.compare(0, below.size(), below) == 0) it = s.keys.erase(it);
    else ++it;
  }
  save(s);
  return error::kSuccess;
}

// The results are copied out under the lock. An index counts the values as they stand now, so
// deleting one moves the later ones down.
uint32_t regEnumValue(RegKey key, uint32_t index, std::u16string* name, uint32_t* type, std::vector<uint8_t>* data) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  load(s);
  Key* k = keyOf(s, key);
  if (!k) return s.handles.count(key) ? error::kFileNotFound : error::kInvalidHandle;
  if (index >= k->values.size()) return error::kNoMoreItems;
  const Value& v = k->values[index];
  if (name) *name = v.name;
  if (type) *type = v.type;
  if (data) *data = v.bytes;
  return error::kSuccess;
}

uint32_t regEnumKey(RegKey key, uint32_t index, std::u16string* name) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  load(s);
  std::u16string path;
  bool isRoot = false;
  if (!fullPath(s, key, nullptr, &path, &isRoot)) return error::kInvalidHandle;
  if (!isRoot && !s.keys.count(fold(path))) return error::kFileNotFound;
  // The keys are kept by folded path, so the children of a key follow it in
  // the order of their names.
  const std::u16string below = fold(path) + u'\\';
  for (auto it = s.keys.lower_bound(below); it != s.keys.end() && it->first.compare(0, below.size(), below) == 0;
       ++it) {
    // A further backslash marks a deeper descendant, which does not count as a direct child.
    if (it->first.find(u'\\', below.size()) != std::u16string::npos) continue;
    // The index counts down over the children: with index 1 the first child lowers it to 0 and the
    // second is answered.
    if (index-- == 0) {
      // The offset was measured on the folded path but fits the original spelling, as folding
      // keeps the length.
      if (name) *name = it->second.path.substr(below.size());
      return error::kSuccess;
    }
  }
  return error::kNoMoreItems;
}

uint32_t regGetString(RegKey key, const char16_t* name, std::u16string* out) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  const Value* v = nullptr;
  if (uint32_t r = findValue(s, key, name, &v)) return r;
  if (v->type != kRegSz && v->type != kRegExpandSz) return error::kUnsupportedType;
  const size_t units = v->bytes.size() / 2;
  // The last two bytes must both be zero. The test for no units comes before them, so the indexes
  // cannot run below zero.
  if (v->bytes.size() % 2 != 0 || units == 0 || v->bytes[2 * units - 1] != 0 || v->bytes[2 * units - 2] != 0)
    return error::kInvalidData;
  std::u16string text;
  for (size_t i = 0; i < units; ++i) {
    // The low byte comes first: 41 00 00 00 gives the unit 0x0041 and then the zero that ends the
    // loop, so the text is "A".
    const char16_t c = char16_t(v->bytes[2 * i] | v->bytes[2 * i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  *out = std::move(text);
  return error::kSuccess;
}

uint32_t regGetDword(RegKey key, const char16_t* name, uint32_t* out) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  const Value* v = nullptr;
  if (uint32_t r = findValue(s, key, name, &v)) return r;
  if (v->type != kRegDword) return error::kUnsupportedType;
  // The size is checked before the four bytes are indexed; 78 56 34 12 is read as 0x12345678.
  if (v->bytes.size() != 4) return error::kInvalidData;
  const std::vector<uint8_t>& b = v->bytes;
  *out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return error::kSuccess;
}

void registrySetDirectory(const std::string& hostDirectory) {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  s.directorySetting = hostDirectory;
}

std::string registryDirectory() {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  return directoryFor(s);
}

void registryReload() {
  Store& s = store();
  std::lock_guard<std::mutex> g(s.mutex);
  // Nothing is read here. Open handles stay valid and find their keys by path in the newly read
  // map.
  s.loaded = false;
}

// The lock must not be held here, because both calls below take it and std::mutex is not
// recursive. The handle is closed whether or not the value could be set.
uint32_t registrySeed(RegKey root, const char16_t* subKey, const char16_t* name, uint32_t type, const void* data,
                      uint32_t size) {
  RegKey k = nullptr;
  uint32_t r = regCreateKey(root, subKey, &k);
  if (r != error::kSuccess) return r;
  r = regSetValue(k, name, type, data, size);
  regCloseKey(k);
  return r;
}

uint32_t registrySeedString(RegKey root, const char16_t* subKey, const char16_t* name, std::u16string_view value) {
  // Bytes are laid out by hand, low byte first, whatever the host's byte order: "A" becomes 41 00
  // and then the terminator 00 00, four bytes in all.
  std::vector<uint8_t> bytes;
  for (char16_t c : value) {
    bytes.push_back(uint8_t(c & 0xFF));
    bytes.push_back(uint8_t(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return registrySeed(root, subKey, name, kRegSz, bytes.data(), uint32_t(bytes.size()));
}

uint32_t registrySeedDword(RegKey root, const char16_t* subKey, const char16_t* name, uint32_t value) {
  uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return registrySeed(root, subKey, name, kRegDword, bytes, 4);
}

}  // namespace plat
