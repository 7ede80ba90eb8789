#pragma once
// Shared helpers of the unit tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qtest {

// Collects everything written to the platform's debug output while alive.
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
  const std::u16string& text() const { return text_; }
  std::string utf8() const;
  void clear() { text_.clear(); }

 private:
  static void hook(const char16_t* text, void* self);
  std::u16string text_;
};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the directory and answers its path.
  std::filesystem::path write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// While alive, the platform's registry lives in a fresh directory of its
// own, and paths that start with a backslash lead into another one.
class ScratchPlatform {
 public:
  ScratchPlatform();
  ~ScratchPlatform();
  ScratchPlatform(const ScratchPlatform&) = delete;
  ScratchPlatform& operator=(const ScratchPlatform&) = delete;
  const TempDir& registry() const { return registry_; }
  const TempDir& root() const { return root_; }

 private:
  TempDir registry_;
  TempDir root_;
};

// A copy of some bytes that ends where an inaccessible page begins, so that
// reading one byte past them faults.
class BytesBeforeGuardPage {
 public:
  explicit BytesBeforeGuardPage(const std::vector<uint8_t>& bytes);
  ~BytesBeforeGuardPage();
  BytesBeforeGuardPage(const BytesBeforeGuardPage&) = delete;
  BytesBeforeGuardPage& operator=(const BytesBeforeGuardPage&) = delete;
  uint8_t* data() const { return data_; }

 private:
  uint8_t* map_ = nullptr;
  size_t span_ = 0;
  uint8_t* data_ = nullptr;
};

// A test fixture that starts and ends with a platform free of injected faults.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace qtest
