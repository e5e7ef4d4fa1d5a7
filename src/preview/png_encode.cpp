// PNG encoding into memory with libpng; its errors come back through setjmp.
#include "preview/png_encode.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace velnor::preview {

namespace {

// libpng and zlib take a few hundred kilobytes for every image (zlib's window and hash tables)
// and free them at its end; the C allocator hands blocks that large back to the system, so every
// label faulted them in afresh. A thread keeps the blocks of its last images for its next ones
// (at most 16 blocks of up to 1 MiB each).
class BlockCache {
 public:
  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    for (Slot& slot : slots_) std::free(slot.block);
  }

  // A block of `size` usable bytes after a header that remembers the size; null when out of memory.
  void* take(std::size_t size) {
    for (Slot& slot : slots_) {
      if (slot.block != nullptr && slot.size == size) {
        void* block = slot.block;
        slot.block = nullptr;
        return block;
      }
    }
    if (size > SIZE_MAX - kHeader) return nullptr;
    void* block = std::malloc(kHeader + size);
    if (block != nullptr) *static_cast<std::size_t*>(block) = size;
    return block;
  }

  void give(void* block) {
    const std::size_t size = *static_cast<std::size_t*>(block);
    if (size <= kLargestKept) {
      for (Slot& slot : slots_) {
        if (slot.block == nullptr) {
          slot = {block, size};
          return;
        }
      }
    }
    std::free(block);
  }

  static constexpr std::size_t kHeader = alignof(std::max_align_t);

 private:
  static constexpr std::size_t kLargestKept = std::size_t{1} << 20;
  struct Slot {
    void* block = nullptr;
    std::size_t size = 0;
  };
  Slot slots_[16];
};

thread_local BlockCache block_cache;

png_voidp cached_malloc(png_structp, png_alloc_size_t size) {
  void* block = block_cache.take(size);
  return block == nullptr ? nullptr : static_cast<char*>(block) + BlockCache::kHeader;
}

void cached_free(png_structp, png_voidp memory) {
  if (memory != nullptr) block_cache.give(static_cast<char*>(memory) - BlockCache::kHeader);
}

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void flush(png_structp) {}

// Eight bytes a step: as far as the compiler knows the two rows may overlap, so a byte loop
// stays a byte loop.
void invert_row(const std::uint8_t* from, std::size_t count, png_bytep to) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, from + i, sizeof word);
    word = ~word;
    std::memcpy(to + i, &word, sizeof word);
  }
  for (; i < count; ++i) to[i] = static_cast<png_byte>(~from[i]);
}

// Everything a longjmp may cross is plain data set up before setjmp. The label's 1 = black is
// inverted here, a row at a time into `row`, rather than by libpng's own transform, which goes
// a byte at a time through its general transform path.
bool encode(png_structp png, png_infop info, int width, int height, int stride,
            const std::uint8_t* bits, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // One-bit label images compress best unfiltered, and filtering costs time; the fastest
  // deflate level keeps a label within a few kilobytes at a fraction of the default's time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  const std::size_t row_bytes = static_cast<std::size_t>(width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = bits + static_cast<std::size_t>(y) * stride;
    invert_row(from, row_bytes, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool encode_png(int width, int height, int stride, const std::uint8_t* bits,
                std::vector<std::uint8_t>* out) {
  if (width <= 0 || height <= 0) return false;
  std::vector<png_byte> row;
  try {
    row.resize(static_cast<std::size_t>(width + 7) / 8);
  } catch (const std::bad_alloc&) {
    return false;
  }
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr,
                                              nullptr, cached_malloc, cached_free);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  out->clear();
  png_set_write_fn(png, out, append, flush);
  const bool ok = encode(png, info, width, height, stride, bits, row.data());
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace velnor::preview
