/*
 * Reads a folder in one go and then hands the results out one at a time. findFirstFile filters and
 * sorts the entries into a FindSearch, so later changes on disk do not show; findNextFile only
 * steps an index through that list, and findClose frees it. Open searches are recorded in a set
 * under a mutex, which lets the last two refuse a handle that is not in it.
 */
#include "platform/plat_findfile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "platform/plat_codepage.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_path.h"

namespace plat {

struct FindSearch {
  std::vector<FindData> entries;
  size_t next;
};

namespace {

std::mutex searchMutex;
std::set<FindSearch*>& searches() {
  static std::set<FindSearch*> s;
  return s;
}

char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Wildcard match with backtracking over the last "*".
bool matches(std::u16string_view pattern, std::u16string_view name) {
  // Needed because the general match would miss names without a dot.
  if (pattern == u"*.*") return true;
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || fold(pattern[p]) == fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      // The last star takes one more character and matching resumes behind it. For "a*c" and
      // "abcc" the star first takes nothing, then "b"; the first c matches but leaves a character
      // over, so the star grows to "bc" and the final c completes the match.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}


}  // namespace

FindSearch* findFirstFile(const char16_t* pattern, FindData* out) {
  if (!pattern || !out) {
    setLastError(error::kInvalidParameter);
    return nullptr;
  }
  std::u16string_view pat(pattern);
  size_t cut = pat.find_last_of(u"\\/");
  // For "logs\*.txt" the leaf is "*.txt" and the folder part is "logs\", with its separator.
  std::u16string_view leaf = cut == std::u16string_view::npos ? pat : pat.substr(cut + 1);
  // A pattern without a folder searches the root, as a relative name does.
  std::string dir = hostPath(cut == std::u16string_view::npos ? u"\\" : pat.substr(0, cut + 1));
  DIR* d = opendir(dir.c_str());
  if (!d) {
    setLastError(error::kPathNotFound);
    return nullptr;
  }
  auto* search = new FindSearch{{}, 0};
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::u16string wide = utf8ToWide(name);
    if (!matches(leaf, wide)) continue;
    std::string full = dir + (dir.back() == '/' ? "" : "/") + name;
    struct stat st;
    // stat follows links, so a link whose target is gone is left out.
    if (stat(full.c_str(), &st) != 0) continue;
    uint32_t attrs = 0;
    if (S_ISDIR(st.st_mode)) attrs |= kAttrDirectory;
    else if (access(full.c_str(), W_OK) != 0) attrs |= kAttrReadOnly;
    if (name[0] == '.') attrs |= kAttrHidden;
    // The other flags add up, a hidden folder getting 0x12, but kAttrNormal stands alone.
    if (attrs == 0) attrs = kAttrNormal;
    search->entries.push_back({attrs, wide});
  }
  closedir(d);
  std::sort(search->entries.begin(), search->entries.end(),
            [](const FindData& a, const FindData& b) { return a.name < b.name; });
  if (search->entries.empty()) {
    delete search;
    setLastError(error::kFileNotFound);
    return nullptr;
  }
  *out = search->entries[0];
  search->next = 1;
  std::lock_guard<std::mutex> g(searchMutex);
  searches().insert(search);
  return search;
}

bool findNextFile(FindSearch* search, FindData* out) {
  std::lock_guard<std::mutex> g(searchMutex);
  if (!searches().count(search) || !out) {
    setLastError(error::kInvalidHandle);
    return false;
  }
  if (search->next >= search->entries.size()) {
    setLastError(error::kNoMoreFiles);
    return false;
  }
  *out = search->entries[search->next++];
  return true;
}

bool findClose(FindSearch* search) {
  std::lock_guard<std::mutex> g(searchMutex);
  if (!searches().erase(search)) {
    setLastError(error::kInvalidHandle);
    return false;
  }
  delete search;
  return true;
}

}  // namespace plat
