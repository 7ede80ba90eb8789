#include "tests/support/test_support.h"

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

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    auto p = std::filesystem::temp_directory_path() /
             ("qolm-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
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
  plat::registrySetDirectory("");
  plat::setRootDirectory("");
}

void PlatformTest::SetUp() { plat::faults::reset(); }
void PlatformTest::TearDown() { plat::faults::reset(); }

}  // namespace qtest
