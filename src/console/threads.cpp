// The writer and reader threads and the blocks they hand back and forth.
#include "console/threads.hpp"

#include "console/input.hpp"
#include "console/output.hpp"
#include "console/system.hpp"

namespace console {

BlockWriter::BlockWriter(Sink& sink, std::size_t capacity) : sink_(sink) {
  for (auto& spare : spares_) {
    spare.reset(new char[capacity]);
    free_.push(spare.get());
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
  changed_.wait(lock, [this] { return queue_.size() < kQueue || failure_; });
  if (failure_) {
    // Nothing more is written: the block is free again at once.
    free_.push(block);
  } else {
    queue_.push({block, size, block});
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return !free_.empty() || failure_; });
  throw_if_failed();
  return free_.pop();
}

void BlockWriter::submit_stable(const char* data, std::size_t size) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kQueue || failure_; });
  throw_if_failed();
  queue_.push({data, size, nullptr});
  changed_.notify_all();
}

void BlockWriter::wait() {
  drain();
  const std::lock_guard lock(mutex_);
  throw_if_failed();
}

void BlockWriter::drain() noexcept {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return (queue_.empty() && !writing_) || failure_; });
}

void BlockWriter::loop() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    const Pending block = queue_.pop();
    writing_ = true;
    lock.unlock();
    // Whatever the write throws (a write error, or no memory for its
    // message) is the program's to report.
    std::exception_ptr failure;
    try {
      sink_.write(block.data, block.size);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    writing_ = false;
    if (block.block != nullptr) free_.push(block.block);
    if (failure) {
      // What was queued after the failed block is never written.
      failure_ = failure;
      while (!queue_.empty()) {
        const Pending dropped = queue_.pop();
        if (dropped.block != nullptr) free_.push(dropped.block);
      }
    }
    changed_.notify_all();
  }
}

BlockReader::BlockReader(Source& source, std::size_t capacity, char* held)
    : source_(source), capacity_(capacity), held_(held) {
  for (auto& block : blocks_) {
    block.reset(new char[capacity]);
    free_.push(block.get());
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
    free_.push(held_);
    held_ = nullptr;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return !ready_.empty(); });
  Filled& block = ready_.front();
  if (block.failure || block.size == 0) {
    // The end, or the failure, stays at the head for every later call.
    if (block.failure) std::rethrow_exception(block.failure);
    return {block.data, 0};
  }
  const Filled taken = ready_.pop();
  held_ = taken.data;
  return {taken.data, taken.size};
}

void BlockReader::loop() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !free_.empty() || stopping_; });
    if (stopping_) return;
    Filled filled{free_.pop(), 0, nullptr};
    lock.unlock();
    // A failed read, or no memory for its message, is handed over in its
    // turn like a block.
    try {
      filled.size = source_.read(filled.data, capacity_);
    } catch (...) {
      filled.failure = std::current_exception();
    }
    lock.lock();
    const bool last = filled.size == 0;  // the end, or a failure: nothing more to read
    ready_.push(std::move(filled));
    changed_.notify_all();
    if (last) return;
  }
}

OrderedPieces::OrderedPieces(std::size_t pieces, std::size_t slots, Work work)
    : pieces_(pieces), slots_(slots == 0 ? 1 : slots), work_(std::move(work)), done_(slots_), failed_(slots_) {
  // On one processor, or with no thread to be had, the program's thread
  // does all the work.
  if (!system::spare_processor()) return;
  try {
    helper_ = std::thread([this] { loop(); });
  } catch (const std::system_error&) {
  }
}

OrderedPieces::~OrderedPieces() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (helper_.joinable()) helper_.join();
}

void OrderedPieces::work_one(std::unique_lock<std::mutex>& lock) {
  const std::size_t piece = taken_++;
  const std::size_t slot = piece % slots_;
  lock.unlock();
  std::exception_ptr failure;
  try {
    work_(piece, slot);
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  done_[slot] = 1;
  failed_[slot] = failure;
  changed_.notify_all();
}

std::optional<std::size_t> OrderedPieces::next() {
  std::unique_lock lock(mutex_);
  if (holding_) {
    // The piece handed back last is done with: its slot is free.
    done_[given_ % slots_] = 0;
    failed_[given_ % slots_] = nullptr;
    ++given_;
    holding_ = false;
    changed_.notify_all();
  }
  for (;;) {
    if (given_ == pieces_) return std::nullopt;
    const std::size_t slot = given_ % slots_;
    if (done_[slot] != 0) {
      holding_ = true;
      if (failed_[slot]) std::rethrow_exception(failed_[slot]);
      return slot;
    }
    if (can_take()) {
      work_one(lock);
    } else {
      changed_.wait(lock);
    }
  }
}

void OrderedPieces::loop() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || can_take() || taken_ == pieces_; });
    if (stopping_ || taken_ == pieces_) return;
    work_one(lock);
  }
}

}  // namespace console
