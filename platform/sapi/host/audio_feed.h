#pragma once
// Where a recognition stream's audio comes from: the samples of a file read
// whole, or a file descriptor (standard input) read as the bytes arrive.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sapi::host {

class AudioFeed {
 public:
  virtual ~AudioFeed() = default;
  // Bytes that can be read now without waiting.
  virtual uint64_t available() = 0;
  // Whether no bytes beyond those available will come.
  virtual bool ended() = 0;
  // Waits until `size` bytes are there or the feed ends; answers the bytes
  // delivered (fewer than asked only at the end).
  virtual size_t read(uint8_t* buffer, size_t size) = 0;
  // Called, from any thread, when bytes arrive or the feed ends; once
  // setNotify(nullptr) has returned, the old function is not called again.
  virtual void setNotify(std::function<void()> notify) { (void)notify; }
};

class MemoryFeed : public AudioFeed {
 public:
  explicit MemoryFeed(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // 16-bit samples, little-endian.
  static MemoryFeed fromSamples(const std::vector<int16_t>& samples);

  uint64_t available() override { return bytes_.size() - at_; }
  bool ended() override { return true; }
  size_t read(uint8_t* buffer, size_t size) override;

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

// Reads a file descriptor on a thread of its own into a buffer of at most
// kMaxBuffered bytes (the reader waits while it is full). The descriptor is
// not closed.
class DescriptorFeed : public AudioFeed {
 public:
  static constexpr size_t kMaxBuffered = size_t(1) << 20;

  // `prefix`: bytes already read from the descriptor that come first.
  explicit DescriptorFeed(int fd, std::vector<uint8_t> prefix = {});
  ~DescriptorFeed() override;
  DescriptorFeed(const DescriptorFeed&) = delete;
  DescriptorFeed& operator=(const DescriptorFeed&) = delete;

  uint64_t available() override;
  bool ended() override;
  size_t read(uint8_t* buffer, size_t size) override;
  void setNotify(std::function<void()> notify) override;

 private:
  void pump();

  int fd_;
  std::mutex mutex_;
  std::mutex notifyMutex_;  // held while notify_ is called or changed
  std::condition_variable changed_;
  std::deque<uint8_t> buffer_;
  bool ended_ = false;
  bool stopping_ = false;
  std::function<void()> notify_;
  std::thread reader_;
};

}  // namespace sapi::host
