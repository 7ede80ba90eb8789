/*
 * Sets up platform state and memory for tests in constructors and undoes it in destructors. Debug
 * text comes in through a static hook that gets the capturing object back as its context pointer.
 * The scratch platform points registry and root at two temporary directories it owns, and the
 * fixture resets injected faults around each test.
 */
#include "tests/support/test_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "platform/plat_debug.h"
#include "platform/plat_faults.h"
#include "platform/plat_path.h"
#include "platform/plat_registry.h"

namespace qtest {

DebugCapture::DebugCapture() { plat::setDebugCapture(&DebugCapture::hook, this); }
DebugCapture::~DebugCapture() { plat::setDebugCapture(nullptr, nullptr); }

void DebugCapture::hook(const char16_t* text, void* self) { static_cast<DebugCapture*>(self)->text_ += text; }

std::string DebugCapture::utf8() const { return plat::utf16ToUtf8(text_); }

// With 4096-byte pages, 5000 bytes take 2 pages plus the guard: 12288 bytes mapped, the data
// starting at offset 3192 and ending at 8192. Empty input maps the guard page alone, and data_
// points at it.
BytesBeforeGuardPage::BytesBeforeGuardPage(const std::vector<uint8_t>& bytes) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t pages = (bytes.size() + page - 1) / page;
  span_ = (pages + 1) * page;
  void* map = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) {
    ADD_FAILURE() << "no pages for the guarded bytes";
    return;
  }
  map_ = static_cast<uint8_t*>(map);
  if (mprotect(map_ + pages * page, page, PROT_NONE) != 0) ADD_FAILURE() << "no guard page";
  data_ = map_ + pages * page - bytes.size();
  std::copy(bytes.begin(), bytes.end(), data_);
}

BytesBeforeGuardPage::~BytesBeforeGuardPage() {
  if (map_) munmap(map_, span_);
}

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    auto p = std::filesystem::temp_directory_path() /
             ("qolm-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    // False means the name is taken, so the loop draws another; other errors throw and end it.
    if (std::filesystem::create_directory(p)) {
      // Private, as the registry insists of its store.
      std::filesystem::permissions(p, std::filesystem::perms::owner_all);
      path_ = p;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& bytes) const {
  auto p = path_ / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return p;
}

ScratchPlatform::ScratchPlatform() {
  plat::registrySetDirectory(registry_.path().string());
  plat::setRootDirectory(root_.path().string());
}

ScratchPlatform::~ScratchPlatform() {
  // The body runs before the members are destroyed, so both settings are changed while the
  // directories still exist.
  plat::registrySetDirectory("");
  plat::setRootDirectory("");
}

void PlatformTest::SetUp() { plat::faults::reset(); }
void PlatformTest::TearDown() { plat::faults::reset(); }

}  // namespace qtest
