#include "services/streams/buffered_binary_ifstream.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/large_buffer.h"
#include "platform/stdio_file.h"
#include "runtime/exception.h"
#include "services/files/file_access.h"

namespace misc {

struct tqBufferedBinaryIFStream::Data : std::enable_shared_from_this<tqBufferedBinaryIFStream::Data> {
  std::FILE* file = nullptr;
  std::uint64_t capacity = 0;
  std::uint64_t ringPages = 0;
  std::uint64_t fileSize = 0;
  std::uint64_t pageSize = 0;
  std::uint64_t totalPages = 0;
  std::uint64_t delivered = 0;
  std::uint64_t pageOffset = 0;
  std::uint64_t ringPos = 0;
  std::uint64_t pageValid = 0;  // bytes the file gave for the page being read
  // Zero pages from the system: the worker faults them in as it fills them,
  // rather than the reading thread clearing the whole ring before the first
  // read.
  tq::platform::LargeBuffer buffer{0};
  unsigned char* bufferData = nullptr;
  // Bytes each ring page received from the file, set with produced.
  std::vector<std::uint64_t> validBytes;
  std::mutex mutex;
  std::condition_variable condition;
  std::uint64_t produced = 0;
  std::uint64_t consumed = 0;
  bool stop = false;
  // The worker shares the data with the stream. The first page is read by
  // the reading thread itself; the worker is started by the first read after
  // the stream went back to its start (a reader that looked at the first
  // bytes reads the file from there), by a read that needs a page the ring
  // does not hold, and by a page handed back while none is there. It ends
  // once it has had nothing to do for kLinger: the file read to its end, or
  // the ring full. So a stream held and not read keeps no thread, nor does
  // one read to its end, a moment later. When the stream goes while the
  // worker is there, the worker takes the stream's share and frees the data
  // as it ends: the stream then waits neither for the thread to end nor for
  // the ring to go back to the system (which, as a read ends, waits for the
  // memory the read's other threads give back).
  static constexpr std::chrono::milliseconds kLinger{50};
  bool working = false;   // the worker may touch the file and the ring
  bool attached = false;  // a worker is there to take the stream's share
  bool retiring = false;  // the stream is going
  std::shared_ptr<Data> handedOver;
  std::thread worker;             // touched by the reading thread only
  bool startAtNextRead = false;  // reading thread only: the stream went back to its start

  ~Data() {
    if (file != nullptr) std::fclose(file);
  }

  // Under the lock.
  void StartWorker() {
    if (worker.joinable()) worker.join();  // one that ended with nothing to do
    working = attached = true;
    try {
      worker = std::thread([self = shared_from_this()] { self->Work(); });
    } catch (...) {
      working = attached = false;
      throw;
    }
  }

  // Under the lock: a worker for the pages ahead, where none is there and
  // the ring has room. Only advice: a thread that cannot be started leaves
  // the pages to the reading thread when it needs them.
  void ReadAhead() noexcept {
    if (attached || produced == totalPages || produced - consumed == ringPages) return;
    try {
      StartWorker();
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }

  // The first read since the stream went back to its start.
  void StartAtThisRead() {
    startAtNextRead = false;
    const std::lock_guard<std::mutex> lock(mutex);
    ReadAhead();
  }

  // Stops the worker, if any, and waits for its thread to end.
  void StopWorker() {
    {
      std::unique_lock<std::mutex> lock(mutex);
      stop = true;
      condition.notify_all();
      condition.wait(lock, [this] { return !attached; });
    }
    if (worker.joinable()) worker.join();
  }

  // The stream is gone: the file is closed now, the rest goes with a worker
  // still reading.
  static void Retire(std::shared_ptr<Data> self) {
    Data& d = *self;
    std::unique_lock<std::mutex> lock(d.mutex);
    d.stop = d.retiring = true;
    d.condition.notify_all();
    d.condition.wait(lock, [&d] { return !d.working; });
    if (d.file != nullptr) std::fclose(d.file);
    d.file = nullptr;
    if (!d.attached) {
      // No worker, or one that ended at the end of the file: freed here.
      lock.unlock();
      if (d.worker.joinable()) d.worker.join();
      return;
    }
    d.worker.detach();
    d.handedOver = std::move(self);
    // Nothing of the data is touched once the lock is let go.
    d.condition.notify_all();
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex);
    // Once the ring is full the worker waits until half of it is free and
    // then reads on: a wake-up for every page the reading thread hands back
    // would cost both threads a system call a page.
    const std::uint64_t refill = RefillPages();
    while (!stop) {
      if (produced == totalPages) {
        condition.wait_for(lock, kLinger, [this] { return stop; });
        break;
      }
      if (produced - consumed == ringPages &&
          !condition.wait_for(lock, kLinger,
                              [this, refill] { return ringPages - (produced - consumed) >= refill || stop; }))
        break;
      if (stop) break;
      const std::uint64_t slot = produced % ringPages;
      lock.unlock();
      const std::size_t got = std::fread(bufferData + slot * pageSize, 1, pageSize, file);
      lock.lock();
      validBytes[slot] = got;
      ++produced;
      lock.unlock();
      condition.notify_all();
      lock.lock();
    }
    working = false;
    if (!retiring) {
      attached = false;  // nothing to do, or a rewind: the stream keeps the data
      condition.notify_all();
      return;
    }
    condition.notify_all();
    condition.wait(lock, [this] { return handedOver != nullptr; });
    const std::shared_ptr<Data> last = std::move(handedOver);
    lock.unlock();
  }

  // Free pages the worker waits for when the ring is full.
  std::uint64_t RefillPages() const { return std::max<std::uint64_t>(1, ringPages / 2); }

  // Back to the file's first byte. While no page has been handed back, the
  // ring still holds the start; otherwise the file is read again from its
  // start, as just opened.
  static void Rewind(const std::shared_ptr<Data>& self) {
    Data& d = *self;
    if (d.consumed != 0) {
      d.StopWorker();
      if (!tq::platform::SeekFile(d.file, 0, SEEK_SET)) throw tqException(0, u"Error! File read failed");
      d.produced = 0;
      d.consumed = 0;
      d.stop = false;
      d.validBytes.assign(d.ringPages, 0);
      d.ReadFirstPage();
    }
    d.RewindReading();
  }

  // The first page, read on the reading thread: opening a stream starts no
  // thread, and a file of one page never needs one.
  void ReadFirstPage() {
    if (totalPages != 0) ReadPageHere();
  }

  // The next page, read on the reading thread while no worker runs.
  void ReadPageHere() {
    const std::uint64_t slot = produced % ringPages;
    validBytes[slot] = std::fread(bufferData + slot * pageSize, 1, pageSize, file);
    ++produced;
  }

  void RewindReading() {
    delivered = 0;
    pageOffset = 0;
    ringPos = 0;
    pageValid = 0;
  }

  // The page being read, waiting for the worker at a page start. A page the
  // ring does not hold and no worker coming starts the worker. A worker that
  // cannot be started (no memory, no thread left) leaves the page to the
  // reading thread: the bytes come all the same, and a stream over the
  // reader does not turn the failure into a broken file.
  void EnterPage() {
    if (pageOffset != 0) return;
    std::unique_lock<std::mutex> lock(mutex);
    if (produced == consumed) {
      ReadAhead();
      if (!attached) ReadPageHere();
    }
    condition.wait(lock, [this] { return produced > consumed; });
    pageValid = validBytes[consumed % ringPages];
  }

  // Up to n of the next ring bytes, from the page being read only; nothing moves.
  std::uint64_t PeekRing(unsigned char* dest, std::uint64_t n) {
    if (startAtNextRead) StartAtThisRead();
    if (delivered == fileSize || n == 0) return 0;
    EnterPage();
    if (pageOffset >= pageValid) throw tqException(0, u"Error! File read failed");
    const std::uint64_t chunk = std::min({n, fileSize - delivered, pageValid - pageOffset});
    std::memcpy(dest, bufferData + ringPos, chunk);
    return chunk;
  }

  // dest null: the bytes are passed over, not copied.
  std::uint64_t ReadRing(unsigned char* dest, std::uint64_t n) {
    if (startAtNextRead) StartAtThisRead();
    if (delivered == fileSize) return 0;
    n = std::min(n, fileSize - delivered);
    // Within the page being read, short of its end: no page change to handle.
    if (pageOffset != 0 && pageOffset + n < pageSize && pageOffset + n <= pageValid) {
      if (dest != nullptr) std::memcpy(dest, bufferData + ringPos, n);
      delivered += n;
      pageOffset += n;
      ringPos += n;
      return n;
    }
    std::uint64_t copied = 0;
    while (copied < n) {
      EnterPage();
      const std::uint64_t chunk = std::min(pageSize - pageOffset, n - copied);
      // Stale ring bytes must never pass for file content.
      if (pageOffset + chunk > pageValid) throw tqException(0, u"Error! File read failed");
      if (dest != nullptr) std::memcpy(dest + copied, bufferData + ringPos, chunk);
      copied += chunk;
      delivered += chunk;
      pageOffset += chunk;
      ringPos += chunk;
      if (ringPos == capacity) ringPos = 0;
      if (pageOffset == pageSize) {
        pageOffset = 0;
        bool room;
        {
          std::lock_guard<std::mutex> lock(mutex);
          ++consumed;
          room = ringPages - (produced - consumed) >= RefillPages();
          // A worker that ended on a full ring comes back for the room.
          if (room) ReadAhead();
        }
        // Only a worker with room may go on; the reading thread itself waits
        // only on an empty ring, which is room.
        if (room) condition.notify_all();
      }
    }
    return copied;
  }

  // Eight bytes from the ring, the first in the lowest byte; fewer at the end.
  std::uint64_t ReadWord(std::uint64_t& value) {
    unsigned char bytes[8] = {};
    std::uint64_t n = 8;
    if (pageOffset != 0 && pageOffset + 8 < pageSize && pageOffset + 8 <= pageValid &&
        fileSize - delivered >= 8) {
      std::memcpy(bytes, bufferData + ringPos, 8);
      delivered += 8;
      pageOffset += 8;
      ringPos += 8;
    } else {
      n = ReadRing(bytes, 8);
    }
    value = std::uint64_t{bytes[0]} | std::uint64_t{bytes[1]} << 8 | std::uint64_t{bytes[2]} << 16 |
            std::uint64_t{bytes[3]} << 24 | std::uint64_t{bytes[4]} << 32 | std::uint64_t{bytes[5]} << 40 |
            std::uint64_t{bytes[6]} << 48 | std::uint64_t{bytes[7]} << 56;
    return n;
  }
};

tqBufferedBinaryIFStream::tqBufferedBinaryIFStream(const tqstring& fileName, std::uint32_t bufferSize,
                                                   std::uint32_t pageSize) {
  if (bufferSize < pageSize)
    throw tqException(0, u"Error! Buffer page size cannot be larger than the overall buffer size");
  if (bufferSize == 0) throw tqException(0, u"Error! Buffer size cannot be zero");
  if (pageSize == 0) throw tqException(0, u"Error! Buffer page size cannot be zero");
  data = std::make_shared<Data>();
  data->file = FileOpen(fileName, "rb");
  if (data->file == nullptr) throw tqException(0, u"Error! File does not exist or is inaccessible");
  std::FILE* f = data->file;
  if (!tq::platform::SeekFile(f, 0, SEEK_END))
    throw tqException(0, u"Error! File does not exist or is inaccessible");
  const std::int64_t end = tq::platform::TellFile(f);
  if (end < 0 || !tq::platform::SeekFile(f, 0, SEEK_SET)) {
    throw tqException(0, u"Error! File does not exist or is inaccessible");
  }
  Data& d = *data;
  d.fileSize = static_cast<std::uint64_t>(end);
  d.pageSize = pageSize;
  const std::uint64_t filePages = (d.fileSize + d.pageSize - 1) / d.pageSize;
  const std::uint64_t bufferPages = (std::uint64_t{bufferSize} + d.pageSize - 1) / d.pageSize;
  d.capacity = d.pageSize * std::min(filePages, bufferPages);
  d.ringPages = d.capacity / d.pageSize;
  d.buffer = tq::platform::LargeBuffer(d.capacity);
  d.bufferData = static_cast<unsigned char*>(d.buffer.data());
  d.totalPages = filePages;
  d.validBytes.assign(d.ringPages, 0);
  d.ReadFirstPage();
  try {
    wordBytes = ReadValue(word);
  } catch (...) {
    Data::Retire(std::move(data));
    throw;
  }
  wordPos = 0;
}

tqBufferedBinaryIFStream::~tqBufferedBinaryIFStream() {
  if (data) Data::Retire(std::move(data));
}

std::uint64_t tqBufferedBinaryIFStream::GetRemainingLength() const {
  return (wordBytes - wordPos) + (data->fileSize - data->delivered);
}

std::uint64_t tqBufferedBinaryIFStream::ReadBufferedMore(void* destination, std::uint64_t n) {
  // Here n reaches past the look-ahead word: all of it goes out, then the
  // ring, then the word is refilled.
  auto* dest = static_cast<unsigned char*>(destination);
  const std::uint64_t fromWord = wordBytes - wordPos;
  for (std::uint64_t i = 0; i < fromWord; ++i) dest[i] = static_cast<unsigned char>((word >> (8 * i)) & 0xFF);
  wordPos = wordBytes;
  const std::uint64_t fromRing = n > fromWord ? data->ReadRing(dest + fromWord, n - fromWord) : 0;
  wordBytes = data->ReadWord(word);
  wordPos = 0;
  return fromWord + fromRing;
}

void tqBufferedBinaryIFStream::Rewind() {
  Data::Rewind(data);
  wordBytes = ReadValue(word);
  wordPos = 0;
  data->startAtNextRead = true;
}

std::uint64_t tqBufferedBinaryIFStream::PeekBuffered(void* destination, std::uint64_t n) {
  auto* dest = static_cast<unsigned char*>(destination);
  const std::uint64_t fromWord = std::min(n, wordBytes - wordPos);
  for (std::uint64_t i = 0; i < fromWord; ++i) dest[i] = static_cast<unsigned char>((word >> (8 * i)) & 0xFF);
  // Behind the look-ahead, the rest of the page being read.
  if (fromWord < n) return fromWord + data->PeekRing(dest + fromWord, n - fromWord);
  return fromWord;
}

void tqBufferedBinaryIFStream::SkipBuffered(std::uint64_t n) {
  const std::uint64_t fromWord = wordBytes - wordPos;
  if (n < fromWord) {
    word >>= 8 * n;
    wordPos += n;
    return;
  }
  wordPos = wordBytes;
  if (n > fromWord) data->ReadRing(nullptr, n - fromWord);
  wordBytes = data->ReadWord(word);
  wordPos = 0;
}

std::int32_t tqBufferedBinaryIFStream::Read(void* destination, std::int32_t count) {
  if (count <= 0) return 0;
  return static_cast<std::int32_t>(
      data->ReadRing(static_cast<unsigned char*>(destination), static_cast<std::uint64_t>(count)));
}

std::uint64_t tqBufferedBinaryIFStream::ReadValue(std::uint64_t& value) { return data->ReadWord(value); }

std::uint64_t tqBufferedBinaryIFStream::ReadValue(std::uint32_t& value) {
  unsigned char bytes[4] = {};
  const std::uint64_t n = data->ReadRing(bytes, sizeof bytes);
  value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[i];
  return n;
}

}  // namespace misc
