/*
 * Keeps a registry of keys and typed values in one text file per hive. A handle is just a number
 * for a hive, a path and a write flag; an operation looks it up, parses the hive file into a fresh
 * Node tree and resolves the path there, so no tree outlives a call. Queries go through WithKey
 * and take no hive lock. Changes go through ModifyHive, which holds a mutex and a file lock from
 * reading the old version until the new one is renamed into place.
 */
#include "platform/registry.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/environment.h"
#include "platform/process_info.h"
#include "platform/utf8.h"

namespace tq::platform {
namespace {

// ---------------------------------------------------------------------------
// The hive as a tree.

struct Value {
  // May be empty; such a value is written as ""= and found by an empty name.
  std::u16string name;
  std::uint32_t type = 0;
  // The bytes as the caller gave them, with no terminator added or removed.
  std::string data;
};

// One key and, through subkeys, its whole subtree. The root has an empty name. subkeys must stay
// sorted by CompareNames, because LowerSubkey finds its place by bisection.
struct Node {
  std::u16string name;
  std::vector<Value> values;                   // in creation order
  std::vector<std::unique_ptr<Node>> subkeys;  // in name order
};

// Folds a to z only, so letters beyond ASCII compare by exact unit: "é" and "É" are two different
// names.
char16_t FoldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Compares folded units, then lengths: "AB" sorts before "abc" because the first two units match
// and 2 < 3.
int CompareNames(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNames(a, b) == 0;
}

// Position of the subkey named name, or of where it would go.
std::vector<std::unique_ptr<Node>>::iterator LowerSubkey(Node& node, std::u16string_view name) {
  return std::lower_bound(
      node.subkeys.begin(), node.subkeys.end(), name,
      [](const std::unique_ptr<Node>& n, std::u16string_view k) { return CompareNames(n->name, k) < 0; });
}

Node* FindSubkey(Node& node, std::u16string_view name) {
  // The position found may be the end or belong to the next larger name, so the name itself is
  // checked as well.
  auto it = LowerSubkey(node, name);
  return (it != node.subkeys.end() && SameName((*it)->name, name)) ? it->get() : nullptr;
}

// Inserts at the sorted place without looking for a duplicate: the caller must first have got null
// from FindSubkey for this name. The spelling given here is the one kept; later lookups in another
// case leave it alone.
Node* AddSubkey(Node& node, std::u16string_view name) {
  auto it = LowerSubkey(node, name);
  auto child = std::make_unique<Node>();
  child->name.assign(name);
  return node.subkeys.insert(it, std::move(child))->get();
}

// A linear search, since values stay in creation order, which is also the order RegEnumValue
// counts in. The pointer is good only until node.values next grows or shrinks.
Value* FindValue(Node& node, std::u16string_view name) {
  for (Value& v : node.values) {
    if (SameName(v.name, name)) return &v;
  }
  return nullptr;
}

using Path = std::vector<std::u16string>;

// An empty path yields the root itself, which is how the two predefined keys resolve.
Node* Resolve(Node& root, const Path& path) {
  Node* n = &root;
  for (const auto& part : path) {
    n = FindSubkey(*n, part);
    if (n == nullptr) return nullptr;
  }
  return n;
}

// ---------------------------------------------------------------------------
// The file's text form: UTF-8 lines. A unit that would break a line or the
// syntax (controls, '%', '"'), and a lone surrogate, is written as %XXXX.

void AppendHex(std::string& out, unsigned value, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  // Highest digit first: 0x2F with 4 digits is shifted by 12, 8, 4 and 0 and gives "002F".
  for (int i = digits - 1; i >= 0; --i) out.push_back(kHex[(value >> (4 * i)) & 0xF]);
}

void AppendEscaped(std::string& out, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // Tested before the surrogate range below, so that only unpaired surrogates get there. A pair
    // takes two units: one is skipped here, the other by the loop.
    if (const char32_t cp = SurrogatePairAt(text, i)) {
      AppendUtf8(out, cp);
      ++i;
    } else if (u < 0x20 || u == 0x7F || u == u'%' || u == u'"' || (u >= 0xD800 && u <= 0xDFFF)) {
      out.push_back('%');
      // Four digits hold any 16-bit unit, so the reader needs no end mark: a tab becomes %0009 and
      // a '%' becomes %0025.
      AppendHex(out, u, 4);
    } else {
      AppendUtf8(out, u);
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseHex(std::string_view s, std::uint64_t& value) {
  // Sixteen digits fill 64 bits exactly, so the shift below loses nothing. On false, value may be
  // partly built and must not be used.
  if (s.empty() || s.size() > 16) return false;
  value = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    value = (value << 4) | static_cast<unsigned>(d);
  }
  return true;
}

// Decodes escaped UTF-8 text; false for anything the writer never makes.
bool Unescape(std::string_view s, std::u16string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 == '%') {
      std::uint64_t v;
      // An escape is five characters long, and one cut short by the end of the text is refused.
      // For "%0041x" at i = 0, the digits "0041" give U+0041 and i moves on to 5.
      if (i + 5 > s.size() || !ParseHex(s.substr(i + 1, 4), v)) return false;
      out.push_back(static_cast<char16_t>(v));
      i += 5;
      continue;
    }
    // AppendEscaped writes these only as escapes, so a bare one is not its work.
    if (b0 < 0x20 || b0 == 0x7F || b0 == '"') return false;
    char32_t cp;
    const std::size_t len = DecodeUtf8At(s, i, cp);
    if (len == 0) return false;
    AppendUtf16(out, cp);
    i += len;
  }
  return true;
}

// Has to be the entire first line. If this text changes, hive files written before are answered
// with kErrorBadDb.
constexpr std::string_view kHeader = "TQREG 1";

// Uses a readable form only when ParseData can rebuild the same type and bytes from it. A
// kRegDword value of 3 bytes, or a kRegSz value with an odd byte count, goes out as hex with its
// type number instead, so nothing is cut or padded.
void AppendData(std::string& out, const Value& v) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(v.data.data());
  if (v.type == kRegDword && v.data.size() == 4) {
    std::uint32_t x;
    std::memcpy(&x, bytes, 4);
    out += "dword:";
    AppendHex(out, x, 8);
  } else if (v.type == kRegQword && v.data.size() == 8) {
    std::uint64_t x;
    std::memcpy(&x, bytes, 8);
    out += "qword:";
    // AppendHex takes an unsigned, so the 64 bits go out as two halves, high half first, making
    // the 16 digits ParseData insists on.
    AppendHex(out, static_cast<unsigned>(x >> 32), 8);
    AppendHex(out, static_cast<unsigned>(x & 0xFFFFFFFFu), 8);
  } else if (v.type == kRegSz && v.data.size() % 2 == 0) {
    std::u16string units(v.data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
      // The low byte comes first: 41 00 makes u'A'. A terminating zero in the data is a unit like
      // the others and shows up as %0000.
      units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    out += "sz:\"";
    AppendEscaped(out, units);
    out += '"';
  } else {
    if (v.type == kRegBinary) {
      out += "hex:";
    } else {
      out += "hex(";
      char buf[16];
      const int n = std::snprintf(buf, sizeof buf, "%x", v.type);
      out.append(buf, static_cast<std::size_t>(n));
      out += "):";
    }
    for (std::size_t i = 0; i < v.data.size(); ++i) {
      if (i) out.push_back(',');
      AppendHex(out, bytes[i], 2);
    }
  }
}

// Writes a key's section, then its subkeys, depth first. A key without values still gets its
// section line, or it would be gone at the next read; the root gets "[]" only when it has values.
// path is one buffer shared by the whole recursion and is back at its old length when a call
// returns.
void Serialize(const Node& node, std::u16string& path, std::string& out, bool isRoot) {
  if (!isRoot || !node.values.empty()) {
    out.push_back('[');
    AppendEscaped(out, path);
    out += "]\n";
    for (const Value& v : node.values) {
      out.push_back('"');
      AppendEscaped(out, v.name);
      out += "\"=";
      AppendData(out, v);
      out.push_back('\n');
    }
  }
  for (const auto& child : node.subkeys) {
    const std::size_t keep = path.size();
    // Top-level names get no leading backslash, since Parse refuses an empty path part.
    if (!isRoot) path.push_back(u'\\');
    path += child->name;
    Serialize(*child, path, out, false);
    // Back to this key's own path for the next sibling: from "A" (length 1), child "B" makes
    // "A\B", and the cut leaves "A" again.
    path.resize(keep);
  }
}

std::string Serialize(const Node& root) {
  std::string out(kHeader);
  out.push_back('\n');
  std::u16string path;
  Serialize(root, path, out, true);
  return out;
}

// The way back of AppendData. It fills type and data but not the name. On false v may be half
// filled, and Parse then drops it.
bool ParseData(std::string_view s, Value& v) {
  auto starts = [&](std::string_view p) { return s.substr(0, p.size()) == p; };
  v.data.clear();
  if (starts("dword:") || starts("qword:")) {
    const bool dword = s[0] == 'd';
    std::uint64_t x;
    const std::string_view digits = s.substr(6);
    // The digit count must be exact, so a number that lost its tail fails instead of reading as a
    // smaller one.
    if (digits.size() != (dword ? 8u : 16u) || !ParseHex(digits, x)) return false;
    v.type = dword ? kRegDword : kRegQword;
    // Narrowed first, because the first four bytes of the 64-bit x are its low half only on a
    // little-endian machine.
    const std::uint32_t lo = static_cast<std::uint32_t>(x);
    if (dword) {
      v.data.assign(reinterpret_cast<const char*>(&lo), 4);
    } else {
      v.data.assign(reinterpret_cast<const char*>(&x), 8);
    }
    return true;
  }
  if (starts("sz:\"")) {
    // With four characters the opening quote would also pass for the closing one. The shortest
    // valid form is sz:"" with five, and 5 - 5 = 0 units of text.
    if (s.size() < 5 || s.back() != '"') return false;
    std::u16string units;
    if (!Unescape(s.substr(4, s.size() - 5), units)) return false;
    v.type = kRegSz;
    for (char16_t u : units) {
      v.data.push_back(static_cast<char>(u & 0xFF));
      v.data.push_back(static_cast<char>(u >> 8));
    }
    return true;
  }
  std::string_view bytes;
  if (starts("hex:")) {
    v.type = kRegBinary;
    bytes = s.substr(4);
  } else if (starts("hex(")) {
    const std::size_t close = s.find("):");
    std::uint64_t t;
    // "hex(" takes indexes 0 to 3 and a 32-bit type at most eight digits, so the closing bracket
    // stands at index 12 or before.
    if (close == std::string_view::npos || close > 12 || !ParseHex(s.substr(4, close - 4), t) ||
        t > 0xFFFFFFFFu) {
      return false;
    }
    v.type = static_cast<std::uint32_t>(t);
    bytes = s.substr(close + 2);
  } else {
    return false;
  }
  // A value without bytes is valid, yet the length test below would refuse it, as (0 + 1) % 3 is
  // 1.
  if (bytes.empty()) return true;
  // n bytes take 2n digits and n - 1 commas, 3n - 1 characters in all: "01,FF" has 5, and 5 + 1
  // divides by 3.
  if ((bytes.size() + 1) % 3 != 0) return false;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const int hi = HexDigit(bytes[i]), lo = HexDigit(bytes[i + 1]);
    // The last pair has no comma after it, hence the bound check before looking at i + 2.
    if (hi < 0 || lo < 0 || (i + 2 < bytes.size() && bytes[i + 2] != ',')) return false;
    v.data.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// Builds the tree line by line. Sections may come in any order, because missing parents are added
// on the way. A line that fits no known form fails the whole parse, so a later change cannot write
// the hive back without the part that was not understood. On false root may be partly filled.
bool Parse(std::string_view text, Node& root) {
  root = Node{};
  std::size_t pos = 0;
  bool first = true;
  // The key that value lines belong to, null until the first section line. It survives later
  // inserts because the vectors hold pointers to nodes, not the nodes.
  Node* current = nullptr;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Accepts files with CRLF line ends, although Serialize writes '\n' alone.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    // Comment lines are not kept in the tree, so the next change to the hive removes them from the
    // file.
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // Only the last character has to be the bracket: a ']' inside a key name is not escaped and
      // is still read correctly.
      if (line.size() < 2 || line.back() != ']') return false;
      std::u16string path;
      if (!Unescape(line.substr(1, line.size() - 2), path)) return false;
      Node* n = &root;
      if (!path.empty()) {
        std::size_t start = 0;
        for (;;) {
          const std::size_t sep = path.find(u'\\', start);
          // For "A\BC" the first turn has start 0 and sep 1 and gives "A"; the second has start 2
          // and no separator, and the count npos takes the rest, "BC".
          const std::u16string_view part =
              std::u16string_view(path).substr(start, sep == std::u16string::npos ? sep : sep - start);
          // A part is empty when the path has a leading, trailing or doubled backslash.
          if (part.empty() || part.size() > 255) return false;
          Node* child = FindSubkey(*n, part);
          n = child ? child : AddSubkey(*n, part);
          if (sep == std::u16string::npos) break;
          start = sep + 1;
        }
      }
      current = n;
      continue;
    }
    if (line[0] != '"' || current == nullptr) return false;
    // The first quote after the opening one ends the name, since a quote within a name is written
    // as %0022.
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos || close + 1 >= line.size() || line[close + 1] != '=') return false;
    Value v;
    // The order matters: the name must be decoded before the search for a duplicate. Two names
    // that differ only in ASCII case count as duplicates and fail the parse.
    if (!Unescape(line.substr(1, close - 1), v.name) || FindValue(*current, v.name) != nullptr ||
        !ParseData(line.substr(close + 2), v)) {
      return false;
    }
    current->values.push_back(std::move(v));
  }
  // Still true for text of no bytes, which therefore fails for want of a header.
  return !first;
}

// ---------------------------------------------------------------------------
// The files.

enum class Hive { CurrentUser = 0, LocalMachine = 1 };

const char* HiveFileName(Hive h) {
  return h == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE.tqreg" : "HKEY_CURRENT_USER.tqreg";
}
// The lock needs a file of its own. The hive file is replaced by rename, so a lock on it would
// stay with the old file while the next writer locked the new one.
const char* HiveLockName(Hive h) {
  return h == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE.lock" : "HKEY_CURRENT_USER.lock";
}

std::int32_t CodeFromErrno(int e) {
  if (e == EACCES || e == EPERM) return kErrorAccessDenied;
  return kErrorRegistryIoFailed;
}

// The registry root folder, or an error.
std::int32_t RootFolder(std::string& root) {
  // The first usable variable wins: TQ_REGISTRY_ROOT is taken as it is, the other two get a
  // subfolder. A relative XDG_CONFIG_HOME is passed over in favour of HOME.
  std::string v;
  if (ReadNativeEnvironment("TQ_REGISTRY_ROOT", v) && !v.empty()) {
    root = v;
    return kErrorSuccess;
  }
  if (ReadNativeEnvironment("XDG_CONFIG_HOME", v) && !v.empty() && v[0] == '/') {
    root = v + "/tqreg";
    return kErrorSuccess;
  }
  if (ReadNativeEnvironment("HOME", v) && !v.empty()) {
    root = v + "/.config/tqreg";
    return kErrorSuccess;
  }
  return kErrorPathNotFound;
}

// Creates missing parents first, by recursion. For "/a/b/c" with only "/a" present, the call for
// "/a/b" finds "/a" and makes b, then this one makes c. The recursion ends at an existing folder
// or when no parent is left to cut off.
std::int32_t MakeFolders(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? kErrorSuccess : kErrorPathNotFound;
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    const std::int32_t rc = MakeFolders(path.substr(0, slash));
    if (rc != kErrorSuccess) return rc;
  }
  // EEXIST is no failure: another process may have made the folder since the stat above.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return errno == ENOENT || errno == ENOTDIR ? kErrorPathNotFound : CodeFromErrno(errno);
  }
  return kErrorSuccess;
}

// Opens a hive or lock file without waiting on whatever was planted there (an
// open of a FIFO blocks until a writer comes) and keeps it only when it is a
// regular file; -1 with the error in rc otherwise (and *missing set when there
// is no such file).
int OpenRegularFile(const std::string& file, int flags, std::int32_t& rc, bool* missing = nullptr) {
  if (missing) *missing = false;
  // With O_NOFOLLOW a symbolic link as the last path component fails to open. The mode matters
  // only when flags contain O_CREAT.
  const int fd = ::open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (missing) *missing = errno == ENOENT || errno == ENOTDIR;
    // Set for a missing file too; whether that is an error is left to the caller.
    rc = CodeFromErrno(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    rc = kErrorRegistryIoFailed;
    return -1;
  }
  // Regular files ignore O_NONBLOCK; clear it all the same.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  rc = kErrorSuccess;
  return fd;
}

// Reads the whole hive file; a missing file (or folder) is an empty hive.
std::int32_t ReadHiveFile(const std::string& file, std::string& text, bool& exists) {
  text.clear();
  exists = false;
  std::int32_t rc;
  bool missing;
  const int fd = OpenRegularFile(file, O_RDONLY, rc, &missing);
  if (fd < 0) return missing ? kErrorSuccess : rc;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      rc = kErrorRegistryIoFailed;
      break;
    }
  }
  ::close(fd);
  // A file of no bytes does exist, and Parse then refuses it; only an absent file stands for an
  // empty hive. After a failed read text may hold a part of the file, and exists stays false.
  exists = rc == kErrorSuccess;
  return rc;
}

// Needs no lock: a writer renames a finished file into place, and a descriptor already open stays
// with the version it opened, so one read does not mix two versions.
std::int32_t LoadHive(Hive hive, Node& root) {
  std::string folder;
  std::int32_t rc = RootFolder(folder);
  if (rc != kErrorSuccess) return rc;
  std::string text;
  bool exists;
  rc = ReadHiveFile(folder + "/" + HiveFileName(hive), text, exists);
  if (rc != kErrorSuccess) return rc;
  root = Node{};
  if (!exists) return kErrorSuccess;
  return Parse(text, root) ? kErrorSuccess : kErrorBadDb;
}

// A new version is written to <hive file>.tmp.<pid>.<n> and renamed into place.
constexpr std::string_view kTempInfix = ".tmp.";

// A decimal number as std::to_string writes one: digits, no leading zero.
bool IsDecimal(std::string_view s) {
  // Ten digits are enough for the largest 32-bit number, 4294967295, and keep the sum in
  // ParseTempName far from overflowing 64 bits.
  return !s.empty() && s.size() <= 10 && (s[0] != '0' || s.size() == 1) &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether name is exactly one of hiveFile's temporary names; answers its pid.
bool ParseTempName(std::string_view name, std::string_view hiveFile, std::int32_t& pid) {
  // From "HKEY_CURRENT_USER.tqreg.tmp.812.0" the two prefixes are taken off, leaving "812.0", so
  // id is "812" and n is "0". Any further dot lands in n and fails IsDecimal.
  if (name.substr(0, hiveFile.size()) != hiveFile) return false;
  name.remove_prefix(hiveFile.size());
  if (name.substr(0, kTempInfix.size()) != kTempInfix) return false;
  name.remove_prefix(kTempInfix.size());
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view id = name.substr(0, dot), n = name.substr(dot + 1);
  if (!IsDecimal(id) || !IsDecimal(n)) return false;
  std::uint64_t value = 0;
  for (char c : id) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value == 0 || value > 0x7FFFFFFFu) return false;
  pid = static_cast<std::int32_t>(value);
  return true;
}

// Removes the temporary files a killed writer of the hive left behind. Runs
// under the hive's lock, so no living writer is between creating its file and
// renaming it; the pid check keeps that true should the lock ever fail us.
void RemoveDeadWritersTemporaries(const std::string& folder, Hive hive) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  // Names are gathered first and unlinked afterwards, so this loop does not alter the folder while
  // readdir walks it.
  std::vector<std::string> gone;
  while (const dirent* e = ::readdir(dir)) {
    std::int32_t pid;
    if (ParseTempName(e->d_name, HiveFileName(hive), pid) && ProcessIsGone(pid)) gone.emplace_back(e->d_name);
  }
  for (const std::string& name : gone) {
    struct stat st;
    // Links are not followed, so a link or folder with such a name is left alone. Failures are
    // ignored: a leftover does not stop the change, and the next writer tries again.
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
  }
  ::closedir(dir);
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // write may take fewer bytes than offered, so the next round goes on from done. After EINTR
    // nothing was written and the same call is repeated.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Must run under the hive's lock. The temporary file lies in the hive's own folder, because rename
// works only within one file system. If a step fails after its creation it is unlinked, and the
// old hive file stays in place.
std::int32_t ReplaceHiveFile(const std::string& file, const std::string& data) {
  static std::atomic<unsigned> counter{0};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // O_EXCL refuses a name already taken, and the next attempt uses the next number. The counter
    // is shared by all threads and both hives, so two writers in this process get different names
    // until it wraps.
    tmp = file + std::string(kTempInfix) + std::to_string(ProcessId()) + "." + std::to_string(counter++);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return CodeFromErrno(errno);
  }
  if (fd < 0) return kErrorRegistryIoFailed;
  // The data has to reach the disk before the rename; otherwise a crash could leave the hive's
  // name on an incomplete file.
  const bool ok = WriteAll(fd, data) && ::fdatasync(fd) == 0;
  // Kept out of the expression above so that the descriptor is closed even when writing failed.
  const bool closed = ::close(fd) == 0;
  if (!ok || !closed || ::rename(tmp.c_str(), file.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return kErrorRegistryIoFailed;
  }
  return kErrorSuccess;
}

std::mutex& HiveMutex(Hive h) {
  // Indexed by the Hive value, so another hive needs a longer array.
  static std::mutex* m = new std::mutex[2];
  return m[static_cast<int>(h)];
}

// Runs change on the current version of the hive and writes the result when
// change succeeds and reports that it changed something.
template <class F>
std::int32_t ModifyHive(Hive hive, F change) {
  // The mutex comes first, then the file lock, and both last until the new file is in place; to
  // other writers the read, change and write are one step. change must not start another change of
  // the same hive, as std::mutex is not re-entrant.
  std::lock_guard<std::mutex> guard(HiveMutex(hive));
  std::string folder;
  std::int32_t rc = RootFolder(folder);
  // The folder and the lock file are made even if change then finds nothing to do.
  if (rc == kErrorSuccess) rc = MakeFolders(folder);
  if (rc != kErrorSuccess) return rc;
  const std::string lockName = folder + "/" + HiveLockName(hive);
  const int lockFd = OpenRegularFile(lockName, O_RDWR | O_CREAT, rc);
  if (lockFd < 0) return rc;
  while (::flock(lockFd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(lockFd);
      return kErrorRegistryIoFailed;
    }
  }
  RemoveDeadWritersTemporaries(folder, hive);
  const std::string file = folder + "/" + HiveFileName(hive);
  std::string text;
  bool exists;
  Node root;
  rc = ReadHiveFile(file, text, exists);
  // A hive that cannot be parsed ends the change here, so its file is kept and not overwritten.
  if (rc == kErrorSuccess && exists && !Parse(text, root)) rc = kErrorBadDb;
  if (rc == kErrorSuccess) {
    bool changed = false;
    rc = change(root, changed);
    if (rc == kErrorSuccess && changed) rc = ReplaceHiveFile(file, Serialize(root));
  }
  ::close(lockFd);  // releases the lock
  return rc;
}

// ---------------------------------------------------------------------------
// Handles.

struct OpenKey {
  Hive hive;
  // Names from the root rather than a Node pointer, since trees live for one call. The handle
  // therefore outlasts rewrites of the file, and if the key is removed, its use gives
  // kErrorKeyDeleted.
  Path path;
  bool writable;
};

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, OpenKey> keys;
  // Counts upward only, so the number of a closed key is not handed out for another one.
  std::uint64_t next = 0x100000000ull;
};

HandleTable& Handles() {
  // Never destroyed: stores held by static objects close their keys at exit.
  static HandleTable* t = new HandleTable;
  return *t;
}

// Copies the entry out, so the table's lock is not held during file work and another thread may
// close the handle meanwhile. The predefined keys are not in the table; they stand for an empty
// path with writing allowed.
bool LookUp(RegKey key, OpenKey& out) {
  if (key == kHkeyCurrentUser || key == kHkeyLocalMachine) {
    out = OpenKey{key == kHkeyLocalMachine ? Hive::LocalMachine : Hive::CurrentUser, {}, true};
    return true;
  }
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.keys.find(static_cast<std::uint64_t>(key));
  if (it == t.keys.end()) return false;
  out = it->second;
  return true;
}

// Lengths are in UTF-16 units. Zero units are refused because the enumeration calls return names
// with a terminating zero. An empty name passes; callers that need one must test for it.
bool ValidName(std::u16string_view name, std::size_t maxUnits) {
  return name.size() <= maxUnits && name.find(u'\0') == std::u16string_view::npos;
}

// Parse enforces the same limit with a literal 255. Raising only this one would allow keys that
// make their hive unreadable.
constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxValueName = 16383;

// KEY_SET_VALUE or KEY_CREATE_SUB_KEY: the handle may change the key.
bool WritesAllowed(std::uint32_t access) { return (access & 0x6u) != 0; }

// Reads the hive and finds the handle's key; answers the error otherwise.
template <class F>
std::int32_t WithKey(RegKey key, F use) {
  // The node given to use belongs to a tree that dies with this call: pointers into it must not be
  // kept, and changes to it are not saved.
  OpenKey k;
  if (!LookUp(key, k)) return kErrorInvalidHandle;
  Node root;
  const std::int32_t rc = LoadHive(k.hive, root);
  if (rc != kErrorSuccess) return rc;
  Node* node = Resolve(root, k.path);
  if (node == nullptr) return kErrorKeyDeleted;
  return use(*node);
}

template <class F>
std::int32_t ChangeKey(RegKey key, F change) {
  // The handle is checked before any lock is taken, but its path is resolved inside ModifyHive, on
  // the version being changed, because another process may have removed the key in between.
  OpenKey k;
  if (!LookUp(key, k)) return kErrorInvalidHandle;
  if (!k.writable) return kErrorAccessDenied;
  return ModifyHive(k.hive, [&](Node& root, bool& changed) -> std::int32_t {
    Node* node = Resolve(root, k.path);
    if (node == nullptr) return kErrorKeyDeleted;
    return change(*node, changed);
  });
}

}  // namespace

// Opens the subkey, creating whatever parts are missing. If it exists already, nothing is written
// and a read-only parent will do. On failure after the first check *result is left as
// RegKey::Null.
std::int32_t RegCreateKey(RegKey parent, std::u16string_view subkey, std::uint32_t access, RegKey* result) {
  if (result == nullptr) return kErrorInvalidParameter;
  *result = RegKey::Null;
  OpenKey base;
  if (!LookUp(parent, base)) return kErrorInvalidHandle;
  if (subkey.find(u'\0') != std::u16string_view::npos) return kErrorInvalidParameter;
  // One trailing backslash is dropped: "A\B\" means "A\B". A second one leaves an empty part,
  // which is refused below. If nothing remains, the result is another handle to the parent's own
  // key.
  if (!subkey.empty() && subkey.back() == u'\\') subkey.remove_suffix(1);
  Path rel;
  if (!subkey.empty()) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t sep = subkey.find(u'\\', start);
      const std::u16string_view part =
          subkey.substr(start, sep == std::u16string_view::npos ? sep : sep - start);
      if (part.empty() || !ValidName(part, kMaxKeyName)) return kErrorInvalidParameter;
      rel.emplace_back(part);
      if (sep == std::u16string_view::npos) break;
      start = sep + 1;
    }
  }

  Path full = base.path;
  full.insert(full.end(), rel.begin(), rel.end());
  Node root;
  std::int32_t rc = LoadHive(base.hive, root);
  if (rc != kErrorSuccess) return rc;
  if (Resolve(root, base.path) == nullptr) return kErrorKeyDeleted;
  if (Resolve(root, full) == nullptr) {
    if (!base.writable) return kErrorAccessDenied;
    rc = ModifyHive(base.hive, [&](Node& r, bool& changed) -> std::int32_t {
      // r is a newer reading than root above, so the parent is looked up again. If another writer
      // has added all the parts by now, changed stays false and no file is written.
      Node* n = Resolve(r, base.path);
      if (n == nullptr) return kErrorKeyDeleted;
      for (const auto& part : rel) {
        Node* child = FindSubkey(*n, part);
        if (child == nullptr) {
          child = AddSubkey(*n, part);
          changed = true;
        }
        n = child;
      }
      return kErrorSuccess;
    });
    if (rc != kErrorSuccess) return rc;
  }

  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  const std::uint64_t id = t.next++;
  // The write flag follows the access asked for here, not the flag of the parent's handle.
  t.keys.emplace(id, OpenKey{base.hive, std::move(full), WritesAllowed(access)});
  *result = RegKey{id};
  return kErrorSuccess;
}

std::int32_t RegCloseKey(RegKey key) {
  if (key == kHkeyCurrentUser || key == kHkeyLocalMachine) return kErrorSuccess;
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.keys.erase(static_cast<std::uint64_t>(key)) ? kErrorSuccess : kErrorInvalidHandle;
}

std::int32_t RegSetValue(RegKey key, std::u16string_view name, std::uint32_t type, const void* data,
                         std::uint32_t size) {
  const RegValueData value{name, type, data, size};
  return RegSetValues(key, &value, 1);
}

// Checks and copies all values before taking a lock, then stores them with one file write, so the
// file gets all of them or none. If a name occurs twice, the later entry wins.
std::int32_t RegSetValues(RegKey key, const RegValueData* values, std::size_t count) {
  if (values == nullptr && count != 0) return kErrorInvalidParameter;
  std::vector<std::string> bytes;
  bytes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const RegValueData& v = values[i];
    if (!ValidName(v.name, kMaxValueName) || (v.data == nullptr && v.size != 0))
      return kErrorInvalidParameter;
    bytes.push_back(v.data ? std::string(static_cast<const char*>(v.data), v.size) : std::string());
  }
  return ChangeKey(key, [&](Node& node, bool& changed) -> std::int32_t {
    for (std::size_t i = 0; i < count; ++i) {
      Value* v = FindValue(node, values[i].name);
      if (v == nullptr) {
        node.values.push_back(Value{std::u16string(values[i].name), values[i].type, std::move(bytes[i])});
      } else {
        // An existing value keeps its position and the spelling of its name.
        v->type = values[i].type;
        v->data = std::move(bytes[i]);
      }
    }
    // Set even if the new bytes equal the old ones, so the file is rewritten in that case too.
    changed = count != 0;
    return kErrorSuccess;
  });
}

std::int32_t RegQueryValue(RegKey key, std::u16string_view name, std::uint32_t* type, void* data,
                           std::uint32_t* size) {
  if (!ValidName(name, kMaxValueName) || (data != nullptr && size == nullptr)) {
    return kErrorInvalidParameter;
  }
  return WithKey(key, [&](Node& node) -> std::int32_t {
    const Value* v = FindValue(node, name);
    if (v == nullptr) return kErrorFileNotFound;
    // Delivered before the size check, so the caller learns the type even when the buffer is too
    // small.
    if (type != nullptr) *type = v->type;
    // size can be null only along with data, so this is a plain test for existence.
    if (size == nullptr) return kErrorSuccess;
    const auto actual = static_cast<std::uint32_t>(v->data.size());
    // Saved before *size is overwritten with the real length. For a 10-byte value and a capacity
    // of 4, the caller gets kErrorMoreData, *size is 10 and data is untouched.
    const std::uint32_t capacity = *size;
    *size = actual;
    if (data == nullptr) return kErrorSuccess;
    if (capacity < actual) return kErrorMoreData;
    std::memcpy(data, v->data.data(), actual);
    return kErrorSuccess;
  });
}

// All the values come from one reading of the hive, so they belong to the same version. A missing
// or too long value does not fail the call; it shows in that entry's own result.
std::int32_t RegQueryValues(RegKey key, RegValueQuery* values, std::size_t count) {
  if (values == nullptr && count != 0) return kErrorInvalidParameter;
  for (std::size_t i = 0; i < count; ++i) {
    if (!ValidName(values[i].name, kMaxValueName)) return kErrorInvalidParameter;
  }
  return WithKey(key, [&](Node& node) -> std::int32_t {
    for (std::size_t i = 0; i < count; ++i) {
      RegValueQuery& q = values[i];
      q.data.clear();
      const Value* v = FindValue(node, q.name);
      if (v == nullptr) {
        q.result = kErrorFileNotFound;
        q.type = 0;
        q.size = 0;
        continue;
      }
      q.type = v->type;
      q.size = static_cast<std::uint32_t>(v->data.size());
      q.result = q.size > q.capacity ? kErrorMoreData : kErrorSuccess;
      // When the value does not fit, data stays empty and size tells the capacity needed.
      if (q.result == kErrorSuccess) q.data = v->data;
    }
    return kErrorSuccess;
  });
}

// index counts in name order on a fresh reading for each call, so changes in between shift it:
// after the key at 0 is deleted, the former 1 is at 0.
std::int32_t RegEnumKey(RegKey key, std::uint32_t index, char16_t* name, std::uint32_t capacity) {
  if (name == nullptr) return kErrorInvalidParameter;
  return WithKey(key, [&](Node& node) -> std::int32_t {
    if (index >= node.subkeys.size()) return kErrorNoMoreItems;
    const std::u16string& n = node.subkeys[index]->name;
    // The capacity includes the terminating zero: a name of 5 units needs 6.
    if (n.size() + 1 > capacity) return kErrorMoreData;
    std::copy(n.begin(), n.end(), name);
    name[n.size()] = u'\0';
    return kErrorSuccess;
  });
}

// *length comes in as the capacity with the terminating zero and goes out as the length without
// it: a 4-unit name needs 5 and returns 4. On an error it is not changed, so after kErrorMoreData
// the caller has to guess a larger buffer.
std::int32_t RegEnumValue(RegKey key, std::uint32_t index, char16_t* name, std::uint32_t* length) {
  if (name == nullptr || length == nullptr) return kErrorInvalidParameter;
  return WithKey(key, [&](Node& node) -> std::int32_t {
    if (index >= node.values.size()) return kErrorNoMoreItems;
    const std::u16string& n = node.values[index].name;
    if (n.size() + 1 > *length) return kErrorMoreData;
    std::copy(n.begin(), n.end(), name);
    name[n.size()] = u'\0';
    *length = static_cast<std::uint32_t>(n.size());
    return kErrorSuccess;
  });
}

std::int32_t RegDeleteValue(RegKey key, std::u16string_view name) {
  if (!ValidName(name, kMaxValueName)) return kErrorInvalidParameter;
  return ChangeKey(key, [&](Node& node, bool& changed) -> std::int32_t {
    auto it = std::find_if(node.values.begin(), node.values.end(),
                           [&](const Value& v) { return SameName(v.name, name); });
    if (it == node.values.end()) return kErrorFileNotFound;
    node.values.erase(it);
    changed = true;
    return kErrorSuccess;
  });
}

std::int32_t RegDeleteKey(RegKey key, std::u16string_view subkey) {
  // An empty subkey is refused, so a key cannot be deleted through its own handle. The limit here
  // applies to the whole path, not to a single part.
  if (subkey.empty() || !ValidName(subkey, 0xFFFF)) return kErrorInvalidParameter;
  return ChangeKey(key, [&](Node& node, bool& changed) -> std::int32_t {
    Node* parent = &node;
    std::u16string_view rest = subkey;
    if (rest.back() == u'\\') rest.remove_suffix(1);
    // Walks down to the parent of the last part: "A\B\C" steps into A, then B, and leaves "C" in
    // rest.
    for (std::size_t sep; (sep = rest.find(u'\\')) != std::u16string_view::npos;) {
      parent = FindSubkey(*parent, rest.substr(0, sep));
      if (parent == nullptr) return kErrorFileNotFound;
      rest.remove_prefix(sep + 1);
    }
    auto it = LowerSubkey(*parent, rest);
    // rest is empty when subkey was a lone backslash or ended in two of them.
    if (rest.empty() || it == parent->subkeys.end() || !SameName((*it)->name, rest)) {
      return kErrorFileNotFound;
    }
    // Only a key without subkeys can go, so a subtree has to be deleted from its leaves up. The
    // key's values go with it.
    if (!(*it)->subkeys.empty()) return kErrorAccessDenied;
    parent->subkeys.erase(it);
    changed = true;
    return kErrorSuccess;
  });
}

// The texts are fixed English and end in a line break; a code not listed gives an empty string.
std::u16string RegErrorText(std::int32_t code) {
  switch (code) {
    case kErrorSuccess:
      return u"The operation completed successfully.\r\n";
    case kErrorFileNotFound:
      return u"The system cannot find the file specified.\r\n";
    case kErrorPathNotFound:
      return u"The system cannot find the path specified.\r\n";
    case kErrorAccessDenied:
      return u"Access is denied.\r\n";
    case kErrorInvalidHandle:
      return u"The handle is invalid.\r\n";
    case kErrorInvalidParameter:
      return u"The parameter is incorrect.\r\n";
    case kErrorMoreData:
      return u"More data is available.\r\n";
    case kErrorNoMoreItems:
      return u"No more data is available.\r\n";
    case kErrorBadDb:
      return u"The configuration registry database is corrupt.\r\n";
    case kErrorRegistryIoFailed:
      return u"An I/O operation initiated by the registry failed unrecoverably. The registry could not "
             u"read in, or write out, or flush, one of the files that contain the system's image of the "
             u"registry.\r\n";
    case kErrorKeyDeleted:
      return u"Illegal operation attempted on a registry key that has been marked for deletion.\r\n";
    default:
      return std::u16string();
  }
}

}  // namespace tq::platform
