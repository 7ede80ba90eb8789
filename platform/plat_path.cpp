/*
 * Turns UTF-16 platform paths into UTF-8 host paths under one process-wide root, which a mutex
 * guards and hostPath asks for afresh on each call.
 */
#include "platform/plat_path.h"

#include <cstdlib>
#include <mutex>

#include "platform/plat_debug.h"

namespace plat {

namespace {

std::mutex rootMutex;
std::string rootSetting;

constexpr std::u16string_view kDataPrefixes[] = {u"DATA.FILE:",   u"DATA.MMAP:",    u"DATA.DYNMOD:",
                                                 u"DATA.MEMORY:", u"DATA.MEMFILE:", u"DATA.USER:"};

bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

void setRootDirectory(const std::string& hostDirectory) {
  std::lock_guard<std::mutex> g(rootMutex);
  rootSetting = hostDirectory;
}

std::string rootDirectory() {
  {
    std::lock_guard<std::mutex> g(rootMutex);
    if (!rootSetting.empty()) return rootSetting;
  }
  const char* env = std::getenv("QOLM_ROOT");
  return env && *env ? env : "/";
}

std::string hostPath(std::u16string_view p) {
  // At most one prefix is dropped, matched with its case as written, and this comes first so that
  // a drive behind it stands at the start for the next test.
  for (std::u16string_view prefix : kDataPrefixes) {
    if (p.substr(0, prefix.size()) == prefix) {
      p.remove_prefix(prefix.size());
      break;
    }
  }
  if (p.size() >= 2 && isLetter(p[0]) && p[1] == u':') p.remove_prefix(2);
  std::u16string s(p);
  for (char16_t& c : s) {
    if (c == u'\\') c = u'/';
  }
  std::string path = utf16ToUtf8(s);
  // An empty path stays empty instead of naming the root directory itself.
  if (path.empty()) return path;
  std::string root = rootDirectory();
  while (!root.empty() && root.back() == '/') root.pop_back();
  // The root has lost its trailing slashes, so "/" has become "" and "/x" comes out as "/x", not
  // "//x".
  return root + (path[0] == '/' ? "" : "/") + path;
}

}  // namespace plat
