/*
 * Keeps fonts, bitmaps and contexts in separate maps whose handles come from one shared counter,
 * so looking a handle up tells what kind of object it is. Creating a font only records the
 * request; the first measuring or drawing with it builds the raster font. To draw, a caller
 * derives a memory context from an existing one, selects a font and a bitmap into it, calls
 * text_out and reads the pixels back from the bitmap.
 */
#include "platform/posix/posix_text_device.h"

#include <algorithm>
#include <cstring>

#include "platform/no_throw.h"
#include "platform/posix/text_decoding.h"

namespace velnor::platform::posix {

PosixTextDevice::PosixTextDevice() {
  // The default shape has height 0, so this font gets the default em of (12 * 203 + 36) / 72 = 34
  // pixels.
  fonts_[kStockFont].shape = FontShape{};
  bitmaps_.emplace(kStockBitmap, MonoBitmap(1, 1));
}

PosixTextDevice::~PosixTextDevice() = default;

GdiObject PosixTextDevice::create_font(const FontRequest& request) {
  return or_failure<GdiObject>(0, [&]() -> GdiObject {
    Font font;
    // Kept apart from the string because a null name cannot be stored in it, and an empty name is
    // not the same request.
    font.shape.has_face = request.face_name != nullptr;
    if (font.shape.has_face) font.shape.face = request.face_name;
    font.shape.height = request.height;
    font.shape.width = request.width;
    font.shape.escapement = request.escapement;
    font.shape.weight = request.weight;
    font.shape.italic = request.italic != 0;
    font.shape.underline = request.underline != 0;
    font.shape.strikeout = request.strikeout != 0;
    const GdiObject handle = next_handle();
    fonts_.emplace(handle, std::move(font));
    return handle;
  });
}

DeviceContext PosixTextDevice::create_dc(const char* device) {
  return or_failure<DeviceContext>(0, [&]() -> DeviceContext {
    if (device == nullptr) return 0;
    const bool known =
        std::any_of(std::begin(kDeviceNames), std::end(kDeviceNames),
                    [&](const char* name) { return std::strcmp(name, device) == 0; });
    if (!known) return 0;
    const DeviceContext dc = next_handle();
    contexts_[dc] = Context{false, kStockFont, 0};
    return dc;
  });
}

DeviceContext PosixTextDevice::create_compatible_dc(DeviceContext dc) {
  return or_failure<DeviceContext>(0, [&]() -> DeviceContext {
    // The source context only has to exist; its selections are not carried over.
    if (contexts_.count(dc) == 0) return 0;
    const DeviceContext memory = next_handle();
    contexts_[memory] = Context{true, kStockFont, kStockBitmap};
    return memory;
  });
}

bool PosixTextDevice::selected_anywhere(GdiObject object) const {
  return std::any_of(contexts_.begin(), contexts_.end(), [&](const auto& entry) {
    return entry.second.font == object || entry.second.bitmap == object;
  });
}

GdiObject PosixTextDevice::select_object(DeviceContext dc, GdiObject object) {
  auto context = contexts_.find(dc);
  if (context == contexts_.end()) return 0;
  if (fonts_.count(object) != 0) return std::exchange(context->second.font, object);
  if (bitmaps_.count(object) != 0 && context->second.memory) {
    // Has to come before the next check, which would find the bitmap in this very context and
    // refuse it.
    if (context->second.bitmap == object) return object;
    // The stock bitmap is exempt because every new memory context starts with it selected.
    if (object != kStockBitmap && selected_anywhere(object)) return 0;
    return std::exchange(context->second.bitmap, object);
  }
  return 0;
}

RasterFont* PosixTextDevice::raster(GdiObject handle) {
  auto it = fonts_.find(handle);
  if (it == fonts_.end()) return nullptr;
  Font& font = it->second;
  if (!font.tried) {
    // Set before the attempt, so a font that cannot be built stays null instead of being searched
    // for on each call.
    font.tried = true;
    auto kept = std::find_if(kept_.begin(), kept_.end(),
                             [&](const auto& raster) { return raster->shape() == font.shape; });
    if (kept != kept_.end()) {
      // Moves the match to the front without copying, which makes the last entry the one to drop
      // next. Only a font object's first use gets here, so later uses do not change the order.
      kept_.splice(kept_.begin(), kept_, kept);
      font.raster = kept_.front();
    } else {
      font.raster = RasterFont::create(library_, font.shape);
      if (font.raster != nullptr) {
        kept_.push_front(font.raster);
        // A ninth shape pushes out the last one. Font objects still holding that raster font share
        // its ownership, so it lives on for them.
        if (kept_.size() > kKeptFonts) kept_.pop_back();
      }
    }
  }
  return font.raster.get();
}

bool PosixTextDevice::text_extent(DeviceContext dc, const char* text, int length, int* cx,
                                  int* cy) {
  return or_failure<bool>(false, [&]() -> bool {
    auto context = contexts_.find(dc);
    if (context == contexts_.end() || length < 0 || (text == nullptr && length > 0)) return false;
    RasterFont* font = raster(context->second.font);
    int width = 0;
    // Measuring goes into a local, so the caller's outputs stay untouched on failure.
    if (font == nullptr || !font->measure(decode_text(text, length), &width)) return false;
    *cx = width;
    *cy = font->cell_height();
    return true;
  });
}

GdiObject PosixTextDevice::create_bitmap(int width, int height, unsigned planes,
                                         unsigned bits_per_pixel) {
  return or_failure<GdiObject>(0, [&]() -> GdiObject {
    if (planes != 1 || bits_per_pixel != 1) return 0;
    if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) return 0;
    // Rows are counted in whole 16-bit words: a width of 17 gives (17 + 15) / 16 = 2 words, or 4
    // bytes a row.
    if (static_cast<std::size_t>((width + 15) / 16) * 2 * static_cast<std::size_t>(height) >
        kMaxBitmapBytes) {
      return 0;
    }
    const GdiObject handle = next_handle();
    bitmaps_.emplace(handle, MonoBitmap(width, height));
    return handle;
  });
}

long PosixTextDevice::set_bitmap_bits(GdiObject bitmap, std::uint32_t size, const void* bits) {
  auto it = bitmaps_.find(bitmap);
  if (it == bitmaps_.end() || bitmap == kStockBitmap || bits == nullptr) return 0;
  std::vector<std::uint8_t>& target = it->second.bits();
  // A short buffer changes only the leading bytes and an oversized one is cut off; the count
  // returned is what was really copied.
  const std::size_t count = std::min<std::size_t>(size, target.size());
  std::memcpy(target.data(), bits, count);
  return static_cast<long>(count);
}

bool PosixTextDevice::bitmap_size(GdiObject bitmap, int* width, int* height) {
  auto it = bitmaps_.find(bitmap);
  if (it == bitmaps_.end()) return false;
  *width = it->second.width();
  *height = it->second.height();
  return true;
}

bool PosixTextDevice::text_out(DeviceContext dc, int x, int y, const char* text, int length) {
  return or_failure<bool>(false, [&]() -> bool {
    auto context = contexts_.find(dc);
    if (context == contexts_.end() || !context->second.memory) return false;
    if (length < 0 || (text == nullptr && length > 0)) return false;
    RasterFont* font = raster(context->second.font);
    if (font == nullptr) return false;
    // Tested after the font, so a font that cannot be built still fails here. The stock bitmap is
    // shared by contexts and stays unchanged.
    if (context->second.bitmap == kStockBitmap) return true;  // nothing to draw on
    // The lookup cannot miss, since delete_object refuses a bitmap that is still selected.
    font->draw(bitmaps_.at(context->second.bitmap), x, y, decode_text(text, length));
    return true;
  });
}

long PosixTextDevice::get_bitmap_bits(GdiObject bitmap, std::uint32_t size, void* bits) {
  auto it = bitmaps_.find(bitmap);
  if (it == bitmaps_.end() || bits == nullptr) return 0;
  const std::vector<std::uint8_t>& source = it->second.bits();
  const std::size_t count = std::min<std::size_t>(size, source.size());
  std::memcpy(bits, source.data(), count);
  return static_cast<long>(count);
}

bool PosixTextDevice::delete_object(GdiObject object) {
  if (object == kStockFont || object == kStockBitmap) return true;  // stock objects stay
  if (selected_anywhere(object)) return false;
  // A handle lives in at most one of the two maps, so the sum is 0 or 1; 0 means it was unknown.
  return fonts_.erase(object) + bitmaps_.erase(object) > 0;
}

// Drops the context's selections but not the objects themselves, which can be deleted from then on
// unless another context holds them.
bool PosixTextDevice::delete_dc(DeviceContext dc) { return contexts_.erase(dc) > 0; }

}  // namespace velnor::platform::posix
