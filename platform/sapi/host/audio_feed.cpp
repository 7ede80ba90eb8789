/*
 * Supplies audio bytes from a vector in memory or from a descriptor read by a background thread.
 * In the second case pump appends chunks to a shared buffer, marks the end and calls the notify
 * function, while read takes bytes out and wakes pump when there is room. mutex_ guards the buffer
 * and both flags, notifyMutex_ the function; no thread here holds both at once.
 */
#include "platform/sapi/host/audio_feed.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sapi::host {

MemoryFeed MemoryFeed::fromSamples(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    bytes[2 * i] = uint8_t(uint16_t(samples[i]));
    bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
  }
  return MemoryFeed(std::move(bytes));
}

size_t MemoryFeed::read(uint8_t* buffer, size_t size) {
  const size_t n = std::min(size, bytes_.size() - at_);
  if (n) std::memcpy(buffer, bytes_.data() + at_, n);
  at_ += n;
  return n;
}

DescriptorFeed::DescriptorFeed(int fd, std::vector<uint8_t> prefix) : fd_(fd), buffer_(prefix.begin(), prefix.end()) {
  // Started in the body, when the members that pump uses have been constructed.
  reader_ = std::thread([this] { pump(); });
}

DescriptorFeed::~DescriptorFeed() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    stopping_ = true;
  }
  // Wakes pump if it waits for room; if it is in poll, it sees the flag on its next round.
  changed_.notify_all();
  reader_.join();
}

void DescriptorFeed::pump() {
  uint8_t chunk[8192];
  for (;;) {
    {
      std::unique_lock<std::mutex> g(mutex_);
      changed_.wait(g, [&] { return stopping_ || buffer_.size() < kMaxBuffered; });
      if (stopping_) break;
    }
    // Waits in steps, so that a feed dropped before its end stops its reader.
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    const ssize_t n = ready < 0 ? -1 : ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    {
      std::lock_guard<std::mutex> g(mutex_);
      if (n > 0) {
        buffer_.insert(buffer_.end(), chunk, chunk + n);
      } else {
        // An error counts as the end, like a read of 0 bytes, so that a waiting read is released.
        ended_ = true;
      }
    }
    changed_.notify_all();
    {
      std::lock_guard<std::mutex> g(notifyMutex_);
      // mutex_ is free here, so the function may ask for available or ended. It must not call
      // setNotify, which takes the mutex held here.
      if (notify_) notify_();
    }
    if (n <= 0) break;
  }
}

uint64_t DescriptorFeed::available() {
  std::lock_guard<std::mutex> g(mutex_);
  return buffer_.size();
}

bool DescriptorFeed::ended() {
  std::lock_guard<std::mutex> g(mutex_);
  return ended_;
}

size_t DescriptorFeed::read(uint8_t* buffer, size_t size) {
  std::unique_lock<std::mutex> g(mutex_);
  // pump stops filling at kMaxBuffered, so waiting for more than that could last forever.
  changed_.wait(g, [&] { return ended_ || stopping_ || buffer_.size() >= std::min(size, kMaxBuffered); });
  const size_t n = std::min(size, buffer_.size());
  std::copy_n(buffer_.begin(), n, buffer);
  buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(n));
  g.unlock();
  changed_.notify_all();
  return n;
}

void DescriptorFeed::setNotify(std::function<void()> notify) {
  std::lock_guard<std::mutex> g(notifyMutex_);
  notify_ = std::move(notify);
}

}  // namespace sapi::host
