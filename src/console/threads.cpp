// The writer and reader threads and the blocks they hand back and forth.
#include "console/threads.hpp"

#include "console/input.hpp"
#include "console/output.hpp"

namespace console {

BlockWriter::BlockWriter(Sink& sink, std::size_t capacity) : sink_(sink) {
  for (std::size_t i = 1; i < kBlocks; ++i) {
    spares_.push_back(std::unique_ptr<char[]>(new char[capacity]));
    free_.push_back(spares_.back().get());
  }
  thread_ = std::thread([this] { loop(); });
}

BlockWriter::~BlockWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BlockWriter::throw_if_failed() {
  if (failure_) std::rethrow_exception(failure_);
}

char* BlockWriter::submit(char* block, std::size_t size) {
  std::unique_lock lock(mutex_);
  if (failure_) {
    // Nothing more is written: the block is free again at once.
    free_.push_back(block);
  } else {
    queue_.push_back({block, size});
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return !free_.empty() || failure_; });
  throw_if_failed();
  char* const next = free_.back();
  free_.pop_back();
  return next;
}

void BlockWriter::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return (queue_.empty() && !writing_) || failure_; });
  throw_if_failed();
}

void BlockWriter::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    const Pending block = queue_.front();
    queue_.pop_front();
    writing_ = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      sink_.write(block.data, block.size);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    writing_ = false;
    free_.push_back(block.data);
    if (failure) {
      // What was queued after the failed block is never written.
      failure_ = failure;
      for (const Pending& dropped : queue_) free_.push_back(dropped.data);
      queue_.clear();
    }
    changed_.notify_all();
  }
}

BlockReader::BlockReader(Source& source, std::size_t capacity, char* held)
    : source_(source), capacity_(capacity), held_(held) {
  for (std::size_t i = 0; i < kAhead; ++i) {
    blocks_.push_back(std::unique_ptr<char[]>(new char[capacity]));
    free_.push_back(blocks_.back().get());
  }
  thread_ = std::thread([this] { loop(); });
}

BlockReader::~BlockReader() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::pair<char*, std::size_t> BlockReader::next() {
  std::unique_lock lock(mutex_);
  if (held_ != nullptr) {
    free_.push_back(held_);
    held_ = nullptr;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return !ready_.empty(); });
  const Filled block = ready_.front();
  if (block.failure || block.size == 0) {
    // The end, or the failure, stays at the head for every later call.
    if (block.failure) std::rethrow_exception(block.failure);
    return {block.data, 0};
  }
  ready_.pop_front();
  held_ = block.data;
  return {block.data, block.size};
}

void BlockReader::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !free_.empty() || stopping_; });
    if (stopping_) return;
    char* const block = free_.back();
    free_.pop_back();
    lock.unlock();
    Filled filled{block, 0, nullptr};
    try {
      filled.size = source_.read(block, capacity_);
    } catch (...) {
      filled.failure = std::current_exception();
    }
    lock.lock();
    ready_.push_back(filled);
    changed_.notify_all();
    if (filled.size == 0) return;  // the end, or a failure: nothing more to read
  }
}

}  // namespace console
