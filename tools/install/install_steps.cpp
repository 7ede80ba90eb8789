/*
 * Carries out a Plan on the host's file system and in the registry store, and takes it away again.
 * Installing stops at the first failure and then runs uninstallPlan over the same plan, so the
 * removal steps must cope with items that were never put there. Servers come last when installing
 * and first when uninstalling, because their registration code runs from the installed library.
 * Removal also prunes the keys and folders that it leaves empty, working upwards until something
 * is still in use.
 */
#include "tools/install/install_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/com/com_activation.h"
#include "platform/com/com_guid.h"
#include "platform/plat_debug.h"
#include "platform/plat_dynlib.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_path.h"
#include "platform/plat_registry.h"

namespace install {

namespace {

namespace fs = std::filesystem;

std::string utf8(const std::u16string& s) { return plat::utf16ToUtf8(s); }

std::string registryProblem(uint32_t error) {
  if (error == plat::error::kAccessDenied)
    return "the registry store refused the change (its folder " + plat::registryDirectory() +
           " must belong to you and be writable by no one else)";
  return "registry error " + std::to_string(error);
}

// "0x", eight digits and the terminator take 11 of the 16 bytes. The cast to unsigned prints a
// failure such as E_FAIL as 0x80004005.
std::string hresultText(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", unsigned(hr));
  return buffer;
}

// The key's path with a sub-key appended ("" adds nothing).
std::u16string below(const std::u16string& key, const std::u16string& sub) {
  return sub.empty() ? key : key + u"\\" + sub;
}

// The key is passed separately because the values of a KeyItem hold keys relative to their owner,
// which the caller joins first. Types other than kRegDword are written as strings.
uint32_t setValue(const ValueItem& v, const std::u16string& key) {
  if (v.type == plat::kRegDword) return plat::registrySeedDword(v.root, key.c_str(), v.name.c_str(), v.dword);
  return plat::registrySeedString(v.root, key.c_str(), v.name.c_str(), v.text);
}

// Asks for the first value and the first sub-key. An error other than kNoMoreItems counts as not
// empty, so a key that cannot be read is kept.
bool isEmptyKey(plat::RegKey key) {
  std::u16string name;
  return plat::regEnumValue(key, 0, nullptr, nullptr, nullptr) == plat::error::kNoMoreItems &&
         plat::regEnumKey(key, 0, &name) == plat::error::kNoMoreItems;
}

// Removes the key when it is empty, and then each key above it that is left
// empty.
void pruneKeys(plat::RegKey root, std::u16string path) {
  // A key that cannot be opened is passed over and the walk goes on with its parent; uninstallPlan
  // relies on this, as it has already deleted the key it passes. The path shrinks from
  // "SOFTWARE\Halvorin\Environment" to "SOFTWARE\Halvorin", then "SOFTWARE", then "", which ends
  // the loop.
  while (!path.empty()) {
    plat::RegKey key = nullptr;
    if (plat::regOpenKey(root, path.c_str(), &key) == 0) {
      const bool empty = isEmptyKey(key);
      plat::regCloseKey(key);
      if (!empty || plat::regDeleteKey(root, path.c_str()) != 0) return;
    }
    const size_t cut = path.rfind(u'\\');
    path.resize(cut == std::u16string::npos ? 0 : cut);
  }
}

// Removes every empty key below the key, deepest first: what a server's
// unregistration leaves of the keys its registration made above its own
// (AppID, TypeLib, CLSID).
void pruneEmptyKeysBelow(plat::RegKey root, const std::u16string& path) {
  plat::RegKey key = nullptr;
  if (plat::regOpenKey(root, path.empty() ? nullptr : path.c_str(), &key) != 0) return;
  // The names are collected before anything is deleted, because deleting during the enumeration
  // could shift the indexes and skip a key.
  std::vector<std::u16string> children;
  std::u16string name;
  for (uint32_t i = 0; plat::regEnumKey(key, i, &name) == 0; ++i) children.push_back(name);
  plat::regCloseKey(key);
  for (const std::u16string& child : children) {
    const std::u16string childPath = below(path, child);
    // The child's own sub-keys go first, so a key that held nothing but empty keys is itself empty
    // by the check below.
    pruneEmptyKeysBelow(root, childPath);
    plat::RegKey k = nullptr;
    if (plat::regOpenKey(root, childPath.c_str(), &k) != 0) continue;
    const bool empty = isEmptyKey(k);
    plat::regCloseKey(k);
    if (empty) plat::regDeleteKey(root, childPath.c_str());
  }
}

// The parent_path of "/a/b/" is "/a/b", the same folder again, so the slash has to go before
// pruneFolders climbs.
fs::path withoutTrailingSlash(const fs::path& p) {
  const fs::path normal = p.lexically_normal();
  return normal.has_filename() ? normal : normal.parent_path();
}

// Removes the folder when it is empty, and each folder above it that is
// left empty, strictly below the platform root.
void pruneFolders(const fs::path& start) {
  const fs::path root = withoutTrailingSlash(plat::hostPath(u"\\"));
  std::error_code ec;
  for (fs::path folder = withoutTrailingSlash(start); !folder.empty(); folder = folder.parent_path()) {
    // With root "/r" and start "/r/qolm/asr", inside is "qolm/asr", then "qolm", then ".", where
    // the walk stops and the root stays. A path outside the root begins with "..". A missing
    // folder ends the walk too, since is_empty returns false on an error.
    const fs::path inside = folder.lexically_relative(root);
    if (inside.empty() || inside == "." || *inside.begin() == ".." || !fs::is_empty(folder, ec) ||
        !fs::remove(folder, ec))
      return;
  }
}

// A new file or link written beside the host file `to` and renamed over it.
bool putFile(const std::string& source, const fs::path& to, bool link, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    err << source << ": no such file to install\n";
    return false;
  }
  fs::create_directories(to.parent_path(), ec);
  // The temporary name lies in the target's folder, so the rename stays on one file system and
  // replaces the target in one step. An existing symbolic link is replaced itself; writing through
  // it would change the file it points to.
  std::string temp = to.string() + ".install-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    err << to.string() << ": cannot be written (" << std::generic_category().message(errno) << ")\n";
    return false;
  }
  bool written = true;
  if (link) {
    ::close(fd);
    ::unlink(temp.c_str());
    // The link needs a free name, hence the unlink of the file mkstemp made. Its target is
    // absolute because a relative one would be resolved from the link's folder.
    fs::create_symlink(fs::absolute(source), temp, ec);
    written = !ec;
  } else {
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // write may take fewer bytes than it was offered, so the loop goes on from done until all are
    // out or a call fails.
    for (size_t done = 0; written && done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      written = n > 0;
      if (written) done += size_t(n);
    }
    // mkstemp creates the file readable by its owner alone; 0644 lets other users load it.
    written = !in.bad() && fchmod(fd, 0644) == 0 && written;
    // close stands before written in the condition so that the descriptor is released after a
    // failed write as well.
    written = ::close(fd) == 0 && written;
  }
  if (!written || std::rename(temp.c_str(), to.c_str()) != 0) {
    ::unlink(temp.c_str());
    err << to.string() << ": cannot be written\n";
    return false;
  }
  return true;
}

// Installing and uninstalling both find the host path here, so a file is removed from where it was
// put.
fs::path hostFile(const FileItem& f) {
  return f.library ? fs::path(plat::hostLibraryPath(f.target)) : fs::path(plat::hostPath(f.target));
}

void removeFile(const fs::path& path) {
  std::error_code ec;
  // is_regular_file follows links and would miss one whose target is gone, so is_symlink is asked
  // first. Removing a link leaves its target alone.
  if (fs::is_symlink(path, ec) || fs::is_regular_file(path, ec)) fs::remove(path, ec);
  pruneFolders(path.parent_path());
}

// An empty default value counts as missing, so installServer then writes the class key.
bool hasServerValue(const CLSID& clsid) {
  plat::RegKey key = nullptr;
  const std::u16string path = com::classKeyPath(clsid) + u"\\InprocServer32";
  if (plat::regOpenKey(plat::kHkeyClassesRoot, path.c_str(), &key) != 0) return false;
  std::u16string name;
  const bool present = plat::regGetString(key, nullptr, &name) == 0 && !name.empty();
  plat::regCloseKey(key);
  return present;
}

// The library must be in place before selfRegister is called with its platform name, and the class
// keys are checked only afterwards, because the registration may have written them itself.
bool installServer(const ServerItem& s, bool link, std::ostream& err) {
  if (!putFile(s.source, plat::hostLibraryPath(s.target), link, err)) return false;
  if (const HRESULT hr = com::selfRegister(s.target.c_str(), true); FAILED(hr)) {
    err << utf8(s.target) << ": its registration failed (" << hresultText(hr) << ")\n";
    return false;
  }
  for (const CLSID& c : s.classes) {
    if (hasServerValue(c)) continue;
    const std::u16string key = com::classKeyPath(c) + u"\\InprocServer32";
    uint32_t r = plat::registrySeedString(plat::kHkeyClassesRoot, key.c_str(), nullptr, s.target);
    if (r == 0) r = plat::registrySeedString(plat::kHkeyClassesRoot, key.c_str(), u"ThreadingModel", u"Both");
    if (r != 0) {
      err << utf8(com::classKeyPath(c)) << ": " << registryProblem(r) << "\n";
      return false;
    }
  }
  return true;
}

void uninstallServer(const ServerItem& s, std::ostream& err) {
  std::error_code ec;
  // Unregistering runs code in the library, so it comes before the file is removed and is left out
  // when the file is gone. A failure is reported but does not stop the removal.
  if (fs::exists(plat::hostLibraryPath(s.target), ec)) {
    if (const HRESULT hr = com::selfRegister(s.target.c_str(), false); FAILED(hr))
      err << utf8(s.target) << ": its unregistration failed (" << hresultText(hr) << "); going on\n";
  }
  for (const CLSID& c : s.classes) plat::regDeleteKey(plat::kHkeyClassesRoot, com::classKeyPath(c).c_str());
  removeFile(plat::hostLibraryPath(s.target));
}

}  // namespace

bool installPlan(const Plan& plan, bool link, std::ostream& err) {
  bool ok = true;
  // Reports only the first failure; once ok is false, the later steps are skipped.
  const auto registry = [&](uint32_t r, const std::u16string& where) {
    if (r != 0 && ok) {
      err << utf8(where) << ": " << registryProblem(r) << "\n";
      ok = false;
    }
  };
  for (const ValueItem& v : plan.values) {
    if (ok) registry(setValue(v, v.key), v.key);
  }
  for (const KeyItem& k : plan.keys) {
    plat::RegKey key = nullptr;
    if (ok) registry(plat::regCreateKey(k.root, k.key.c_str(), &key), k.key);
    if (key) plat::regCloseKey(key);
    for (const ValueItem& v : k.values) {
      if (ok) registry(setValue(v, below(k.key, v.key)), below(k.key, v.key));
    }
  }
  for (const std::u16string& folder : plan.folders) {
    std::error_code ec;
    // create_directories also returns false for a folder that already exists, so ec tells an error
    // from that case.
    if (ok && !fs::create_directories(plat::hostPath(folder), ec) && ec) {
      err << plat::hostPath(folder) << ": cannot be made (" << ec.message() << ")\n";
      ok = false;
    }
  }
  for (const FileItem& f : plan.files) ok = ok && putFile(f.source, hostFile(f), link, err);
  for (const std::u16string& s : plan.stale) {
    std::error_code ec;
    // A file that is not there gives false without an error, which is fine here.
    if (ok && !fs::remove(plat::hostPath(s), ec) && ec) {
      err << plat::hostPath(s) << ": cannot be removed (" << ec.message() << ")\n";
      ok = false;
    }
  }
  for (const ServerItem& s : plan.servers) ok = ok && installServer(s, link, err);
  if (!ok) {
    // The undo writes its messages to a stream nobody reads, so the user sees only the failure
    // that caused it. It goes by the plan, not by how far this call got.
    std::ostringstream quiet;
    uninstallPlan(plan, quiet);
  }
  return ok;
}

// The result speaks for the plan's registry keys and values; trouble with a server's
// unregistration only reaches err.
bool uninstallPlan(const Plan& plan, std::ostream& err) {
  for (auto s = plan.servers.rbegin(); s != plan.servers.rend(); ++s) uninstallServer(*s, err);
  // This sweeps all of HKEY_CLASSES_ROOT, so it is done only when the plan has servers.
  if (!plan.servers.empty()) pruneEmptyKeysBelow(plat::kHkeyClassesRoot, u"");
  for (const FileItem& f : plan.files) removeFile(hostFile(f));
  for (const std::u16string& s : plan.stale) removeFile(plat::hostPath(s));
  for (const std::u16string& folder : plan.folders) pruneFolders(plat::hostPath(folder));
  bool ok = true;
  for (const KeyItem& k : plan.keys) {
    const uint32_t r = plat::regDeleteKey(k.root, k.key.c_str());
    // A key that is already gone counts as removed, so uninstalling twice succeeds.
    if (r != 0 && r != plat::error::kFileNotFound) {
      err << utf8(k.key) << ": " << registryProblem(r) << "\n";
      ok = false;
    }
    pruneKeys(k.root, k.key);
  }
  // These keys may be shared with others, so only the named value is deleted, and the key goes
  // only if that leaves it empty.
  for (const ValueItem& v : plan.values) {
    plat::RegKey key = nullptr;
    if (plat::regOpenKey(v.root, v.key.c_str(), &key) == 0) {
      const uint32_t r = plat::regDeleteValue(key, v.name.c_str());
      plat::regCloseKey(key);
      if (r != 0 && r != plat::error::kFileNotFound) {
        err << utf8(v.key) << ": " << registryProblem(r) << "\n";
        ok = false;
      }
    }
    pruneKeys(v.root, v.key);
  }
  return ok;
}

}  // namespace install
