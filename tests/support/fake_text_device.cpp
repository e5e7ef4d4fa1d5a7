/*
 * Simulates a drawing device in memory so that tests can check how callers handle fonts, bitmaps
 * and device contexts. Objects and contexts live in two maps but take their handles from one
 * counter, so a number names only one of them. Measuring and drawing look up what is selected into
 * the context and record it. Deletion searches the same contexts, so a caller must deselect an
 * object, or delete its context, before deleting the object.
 */
#include "support/fake_text_device.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velnor::testing {

using platform::DeviceContext;
using platform::GdiObject;

std::size_t FakeTextDevice::live_objects() const { return objects_.size() + contexts_.size(); }

GdiObject FakeTextDevice::create_font(const platform::FontRequest& request) {
  if (faults_.step(Call::kCreateFont)) return 0;
  fonts_.push_back(request);
  // Pushed together with the request and only past the fault check, so both lists match index by
  // index.
  face_names_.push_back(request.face_name != nullptr ? std::optional<std::string>(request.face_name)
                                                     : std::nullopt);
  const GdiObject font = next_++;
  objects_[font] = Object{Kind::kFont, 0, 0, {}};
  return font;
}

GdiObject FakeTextDevice::stock_system_font() {
  if (faults_.step(Call::kStockFont)) return 0;
  return kStockFont;
}

DeviceContext FakeTextDevice::create_dc(const char* device) {
  // Recorded before the checks, so refused requests are listed too, a null name as an empty
  // string.
  dc_requests_.emplace_back(device != nullptr ? device : "");
  if (faults_.step(Call::kCreateDc)) return 0;
  if (device == nullptr || devices_.count(device) == 0) return 0;
  const DeviceContext dc = next_++;
  contexts_[dc] = Context{kDefaultFont, 0, false};
  return dc;
}

DeviceContext FakeTextDevice::create_compatible_dc(DeviceContext dc) {
  if (faults_.step(Call::kCreateCompatibleDc) || contexts_.count(dc) == 0) return 0;
  const DeviceContext memory = next_++;
  contexts_[memory] = Context{kDefaultFont, kDefaultBitmap, true};
  return memory;
}

// Returns the previously selected object, which the caller selects back before deleting the new
// one; 0 means nothing changed.
GdiObject FakeTextDevice::select_object(DeviceContext dc, GdiObject object) {
  if (faults_.step(Call::kSelectObject)) return 0;
  auto context = contexts_.find(dc);
  if (context == contexts_.end()) return 0;
  // The reserved handles have no entry in objects_, so they are compared by value. The count test
  // must come first, since operator[] would insert an unknown handle and raise live_objects().
  const bool is_font = object == kStockFont || object == kDefaultFont ||
                       (objects_.count(object) != 0 && objects_[object].kind == Kind::kFont);
  const bool is_bitmap = object == kDefaultBitmap ||
                         (objects_.count(object) != 0 && objects_[object].kind == Kind::kBitmap);
  if (is_font) return std::exchange(context->second.font, object);
  if (is_bitmap && context->second.memory) return std::exchange(context->second.bitmap, object);
  return 0;
}

bool FakeTextDevice::text_extent(DeviceContext dc, const char* text, int length, int* cx, int* cy) {
  if (faults_.step(Call::kTextExtent) || contexts_.count(dc) == 0) return false;
  measures_.push_back({std::string(text, static_cast<std::size_t>(std::max(length, 0))), length,
                       contexts_[dc].font});
  *cx = cx_;
  *cy = cy_;
  return true;
}

GdiObject FakeTextDevice::create_bitmap(int width, int height, unsigned planes,
                                        unsigned bits_per_pixel) {
  if (faults_.step(Call::kCreateBitmap)) return 0;
  if (width < 0 || height < 0 || planes != 1 || bits_per_pixel != 1) return 0;
  bitmaps_created_.push_back({width, height});
  const GdiObject bitmap = next_++;
  Object object{Kind::kBitmap, width, height, {}};
  // Rows are padded to whole 16-bit words: width 17 gives (17 + 15) / 16 * 2 = 4 bytes, so 3 rows
  // take 12.
  object.bits.assign(static_cast<std::size_t>((width + 15) / 16 * 2) * height, 0);
  objects_[bitmap] = std::move(object);
  return bitmap;
}

long FakeTextDevice::set_bitmap_bits(GdiObject bitmap, std::uint32_t size, const void* bits) {
  if (faults_.step(Call::kSetBitmapBits)) return 0;
  auto it = objects_.find(bitmap);
  if (it == objects_.end() || it->second.kind != Kind::kBitmap) return 0;
  const std::size_t n = std::min<std::size_t>(size, it->second.bits.size());
  std::memcpy(it->second.bits.data(), bits, n);
  return static_cast<long>(n);
}

bool FakeTextDevice::bitmap_size(GdiObject bitmap, int* width, int* height) {
  if (faults_.step(Call::kBitmapSize)) return false;
  auto it = objects_.find(bitmap);
  if (it == objects_.end() || it->second.kind != Kind::kBitmap) return false;
  *width = it->second.width + extra_width_;
  *height = it->second.height + extra_height_;
  return true;
}

bool FakeTextDevice::text_out(DeviceContext dc, int x, int y, const char* text, int length) {
  if (faults_.step(Call::kTextOut) || contexts_.count(dc) == 0) return false;
  texts_.push_back(
      {x, y, std::string(text, static_cast<std::size_t>(std::max(length, 0))), contexts_[dc].font});
  // Ink one pixel at the top-left corner of the bitmap, so that the drawing shows in the bits.
  auto bitmap = objects_.find(contexts_[dc].bitmap);
  // Ink is a cleared bit, so it shows only if the caller set that bit to 1 beforehand; a new
  // bitmap is all zeros. The default bitmap has no entry in objects_, so drawing on it is recorded
  // but changes no bits.
  if (bitmap != objects_.end() && !bitmap->second.bits.empty()) bitmap->second.bits[0] &= 0x7F;
  return true;
}

long FakeTextDevice::get_bitmap_bits(GdiObject bitmap, std::uint32_t size, void* bits) {
  if (faults_.step(Call::kGetBitmapBits)) return 0;
  auto it = objects_.find(bitmap);
  if (it == objects_.end() || it->second.kind != Kind::kBitmap) return 0;
  // Copies no more than is stored, even if misreport_bitmap_size made the caller ask for more; the
  // rest of the buffer stays untouched.
  const std::size_t n = std::min<std::size_t>(size, it->second.bits.size());
  std::memcpy(bits, it->second.bits.data(), n);
  return static_cast<long>(n);
}

bool FakeTextDevice::selected_anywhere(GdiObject object) const {
  for (const auto& [dc, context] : contexts_) {
    if (context.font == object || context.bitmap == object) return true;
  }
  return false;
}

bool FakeTextDevice::delete_object(GdiObject object) {
  // An injected failure is only reported at the end: the object is still erased, so it does not
  // count as live afterwards.
  const bool fail = faults_.step(Call::kDeleteObject);
  if (object == kStockFont) return true;  // deleting a stock object is harmless
  auto it = objects_.find(object);
  if (it == objects_.end() || selected_anywhere(object)) {
    ++violations_;
    return false;
  }
  objects_.erase(it);
  return !fail;
}

bool FakeTextDevice::delete_dc(DeviceContext dc) {
  const bool fail = faults_.step(Call::kDeleteDc);
  // Erasing the context also drops its selections, which frees its font and bitmap for deletion.
  if (contexts_.erase(dc) == 0) {
    ++violations_;
    return false;
  }
  return !fail;
}

}  // namespace velnor::testing
