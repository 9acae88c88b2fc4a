// The two helper threads of the console layer: one writes the output's full
// blocks while the program fills the next, one reads the input's next block
// while the program works on this one. Each hands whole blocks back and
// forth with the program's thread through a small ring, so the memory they
// add is a fixed number of blocks, and each reports its failure on the
// program's thread, where it would have happened without it.
//
// Once a helper has started, handing blocks over allocates nothing: every
// block is always in exactly one of a few places (the program's, queued,
// being read or written, free), each a fixed ring of as many slots as there
// are blocks. A helper thread that runs out of memory, or meets any other
// failure, keeps it for the program's thread instead of ending the process.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace console {

class Sink;
class Source;

/// A first-in, first-out queue of at most N items in place: pushing never
/// allocates. Pushing onto a full ring is a fault of the caller's counting.
template <class T, std::size_t N>
class Ring {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  T& front() { return items_[head_]; }
  void push(T item) noexcept {
    items_[(head_ + size_) % N] = std::move(item);
    ++size_;
  }
  T pop() noexcept {
    T item = std::move(items_[head_]);
    head_ = (head_ + 1) % N;
    --size_;
    return item;
  }

 private:
  std::array<T, N> items_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

/// Writes blocks to a sink on a thread of its own, in the order given.
/// After a failed write nothing more is written, and the failure is thrown
/// by the next call on the program's thread (and by every call after it).
class BlockWriter {
 public:
  /// Blocks that may be filled or written at one time, the one the
  /// program is filling among them.
  static constexpr std::size_t kBlocks = 3;
  /// Writes that may wait in the queue at one time, the program's own
  /// bytes (submit_stable) among them.
  static constexpr std::size_t kQueue = 64;

  /// Starts the thread with kBlocks - 1 spare blocks of `capacity` bytes
  /// (the program's block is its own). Throws std::bad_alloc or
  /// std::system_error when there is no memory or no thread for it.
  BlockWriter(Sink& sink, std::size_t capacity);
  /// Writes what is still queued, then stops the thread.
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  /// Queues the `size` bytes at `block` (no longer the caller's) and returns
  /// a free block to fill next, waiting for one when all are queued.
  char* submit(char* block, std::size_t size);

  /// Queues the `size` bytes at `data`, which are the caller's and stay as
  /// they are until wait() returns: written from where they lie, without a
  /// copy. Waits while the queue is full.
  void submit_stable(const char* data, std::size_t size);

  /// Waits until every queued block is written.
  void wait();

  /// Waits until the thread is done with everything queued: written, or
  /// dropped after a failed write, which wait() then reports.
  void drain() noexcept;

 private:
  struct Pending {
    const char* data = nullptr;
    std::size_t size = 0;
    char* block = nullptr;  // the block to free once written; null for the caller's own bytes
  };
  void loop() noexcept;
  void throw_if_failed();

  Sink& sink_;
  std::array<std::unique_ptr<char[]>, kBlocks - 1> spares_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Ring<Pending, kQueue> queue_;
  Ring<char*, kBlocks> free_;
  bool writing_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

/// Reads a source ahead on a thread of its own, one block at a time, in
/// blocks of `capacity` bytes. The end of the input and a failed read are
/// handed over in their turn, after every block read before them.
class BlockReader {
 public:
  /// Blocks read ahead or being read while the program works on one.
  static constexpr std::size_t kAhead = 2;

  /// Starts the thread with kAhead blocks of `capacity` bytes; `held`, the
  /// caller's block of that size, becomes one of them at the first next().
  /// Throws std::bad_alloc or std::system_error when there is no memory or
  /// no thread for it.
  BlockReader(Source& source, std::size_t capacity, char* held);
  /// Stops the thread once its read in progress returns.
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  /// The next block read: its bytes stay the caller's until the next call.
  /// Empty at the end of the input; throws what the read threw.
  std::pair<char*, std::size_t> next();

 private:
  struct Filled {
    char* data = nullptr;
    std::size_t size = 0;
    std::exception_ptr failure;
  };
  static constexpr std::size_t kBlocks = kAhead + 1;
  void loop() noexcept;

  Source& source_;
  std::size_t capacity_;
  std::array<std::unique_ptr<char[]>, kAhead> blocks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Ring<Filled, kBlocks> ready_;
  Ring<char*, kBlocks> free_;
  char* held_ = nullptr;  // the block the caller has
  bool stopping_ = false;
  std::thread thread_;
};

/// Work in pieces shared by the program's thread and a helper thread, taken
/// back in order: pieces 0, 1, 2, ... are each worked on by whichever
/// thread is free, at most `slots` of them at a time, each into a slot of
/// the program's own (piece k into slot k % slots), and next() hands them
/// back one after another on the program's thread. Without a helper (one
/// processor, or no thread to be had) the program's thread works on every
/// piece itself.
class OrderedPieces {
 public:
  /// Works on piece `piece` into slot `slot`; what it throws is kept for
  /// next() to throw in its turn.
  using Work = std::function<void(std::size_t piece, std::size_t slot)>;

  /// Starts the helper on `pieces` pieces. Throws std::bad_alloc when there
  /// is no memory for the bookkeeping.
  OrderedPieces(std::size_t pieces, std::size_t slots, Work work);
  /// Stops handing out pieces and waits for the helper's piece in progress.
  ~OrderedPieces();
  OrderedPieces(const OrderedPieces&) = delete;
  OrderedPieces& operator=(const OrderedPieces&) = delete;

  /// The slot of the next piece in order, once it has been worked on (the
  /// program's thread works on pieces itself while it waits), or nothing
  /// after the last piece; throws what that piece's work threw. The slot is
  /// the caller's until the next call, which frees it for another piece.
  std::optional<std::size_t> next();

 private:
  // Whether a piece may be taken: there is one, and its slot is free.
  bool can_take() const { return taken_ < pieces_ && taken_ < given_ + slots_; }
  // Takes the next piece and works on it, the lock released meanwhile.
  void work_one(std::unique_lock<std::mutex>& lock);
  void loop() noexcept;

  const std::size_t pieces_;
  const std::size_t slots_;
  Work work_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<char> done_;                  // per slot: its piece is worked on
  std::vector<std::exception_ptr> failed_;  // per slot: what its work threw
  std::size_t taken_ = 0;                   // pieces handed out to work on
  std::size_t given_ = 0;                   // pieces handed back by next() and freed
  bool holding_ = false;                    // next() handed back piece given_, not yet freed
  bool stopping_ = false;
  std::thread helper_;
};

/// A BlockWriter or BlockReader made from `args`, or null when there is no
/// memory or no thread for it: the program then does the work itself.
template <class Helper, class... Args>
std::unique_ptr<Helper> start_helper(Args&&... args) {
  try {
    return std::make_unique<Helper>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::system_error&) {
    return nullptr;
  }
}

}  // namespace console
