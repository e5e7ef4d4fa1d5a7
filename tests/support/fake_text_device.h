// The fake text device: fixed text extents, real bitmaps in memory, a record of every call,
// and a check that no object is deleted while it is selected into a live device context.
#ifndef VELNOR_TESTS_SUPPORT_FAKE_TEXT_DEVICE_H_
#define VELNOR_TESTS_SUPPORT_FAKE_TEXT_DEVICE_H_

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/faults.h"

namespace velnor::testing {

class FakeTextDevice : public platform::TextDevice {
 public:
  explicit FakeTextDevice(Faults& faults) : faults_(faults) {}

  // Device names for which create_dc gives a context.
  void add_device(const std::string& name) { devices_.insert(name); }
  void remove_device(const std::string& name) { devices_.erase(name); }
  // The extent text_extent reports for any text.
  void set_extent(int cx, int cy) {
    cx_ = cx;
    cy_ = cy;
  }

  // Makes bitmap_size report sides larger than the bitmap's by these amounts, as a device that
  // misreports would.
  void misreport_bitmap_size(int extra_width, int extra_height) {
    extra_width_ = extra_width;
    extra_height_ = extra_height;
  }
  // The stock font's handle, the font used when create_font gives none.
  static constexpr platform::GdiObject stock_font() { return kStockFont; }

  struct TextOut {
    int x;
    int y;
    std::string text;
    platform::GdiObject font;  // the font selected into the context when drawing
  };
  struct Measure {
    std::string text;
    int length;
    platform::GdiObject font;
  };
  struct Size {
    int width;
    int height;
  };
  // The requests with their face names copied (nullopt for a null name); the pointer in a
  // FontRequest is the caller's and may be gone.
  const std::vector<platform::FontRequest>& fonts_requested() const { return fonts_; }
  const std::vector<std::optional<std::string>>& face_names() const { return face_names_; }
  const std::vector<Measure>& measures() const { return measures_; }
  const std::vector<Size>& bitmaps_created() const { return bitmaps_created_; }
  const std::vector<std::string>& dc_requests() const { return dc_requests_; }
  const std::vector<TextOut>& texts_drawn() const { return texts_; }
  // Objects and contexts created and not yet deleted (the stock font excluded).
  std::size_t live_objects() const;
  // Deletions refused because the object was still selected, or of unknown objects.
  int violations() const { return violations_; }

  platform::GdiObject create_font(const platform::FontRequest& request) override;
  platform::GdiObject stock_system_font() override;
  platform::DeviceContext create_dc(const char* device) override;
  platform::DeviceContext create_compatible_dc(platform::DeviceContext dc) override;
  platform::GdiObject select_object(platform::DeviceContext dc, platform::GdiObject object) override;
  bool text_extent(platform::DeviceContext dc, const char* text, int length, int* cx,
                   int* cy) override;
  platform::GdiObject create_bitmap(int width, int height, unsigned planes,
                                    unsigned bits_per_pixel) override;
  long set_bitmap_bits(platform::GdiObject bitmap, std::uint32_t size, const void* bits) override;
  bool bitmap_size(platform::GdiObject bitmap, int* width, int* height) override;
  bool text_out(platform::DeviceContext dc, int x, int y, const char* text, int length) override;
  long get_bitmap_bits(platform::GdiObject bitmap, std::uint32_t size, void* bits) override;
  bool delete_object(platform::GdiObject object) override;
  bool delete_dc(platform::DeviceContext dc) override;

 private:
  enum class Kind { kFont, kBitmap };
  struct Object {
    Kind kind;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bits;
  };
  struct Context {
    platform::GdiObject font = 0;
    platform::GdiObject bitmap = 0;
    bool memory = false;
  };
  bool selected_anywhere(platform::GdiObject object) const;

  static constexpr platform::GdiObject kStockFont = 1;
  static constexpr platform::GdiObject kDefaultFont = 2;    // a new context's font
  static constexpr platform::GdiObject kDefaultBitmap = 3;  // a new memory context's bitmap

  Faults& faults_;
  std::set<std::string> devices_;
  int cx_ = 100;
  int cy_ = 20;
  platform::GdiObject next_ = 100;
  std::map<platform::GdiObject, Object> objects_;
  std::map<platform::DeviceContext, Context> contexts_;
  std::vector<platform::FontRequest> fonts_;
  std::vector<std::optional<std::string>> face_names_;
  std::vector<Measure> measures_;
  std::vector<Size> bitmaps_created_;
  int extra_width_ = 0;
  int extra_height_ = 0;
  std::vector<std::string> dc_requests_;
  std::vector<TextOut> texts_;
  int violations_ = 0;
};

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_FAKE_TEXT_DEVICE_H_
