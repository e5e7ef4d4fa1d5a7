// Finding a font file for a face name, weight and italic flag through fontconfig, and keeping
// the FreeType faces opened for them. Both are cached across calls: matching and opening a face
// cost far more than rendering a line of text.
#ifndef VELNOR_PLATFORM_POSIX_FONT_LIBRARY_H_
#define VELNOR_PLATFORM_POSIX_FONT_LIBRARY_H_

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace velnor::platform::posix {

// An open FreeType face, closed when the last user lets go of it.
class Face {
 public:
  explicit Face(FT_Face face) : face_(face) {}
  ~Face() { FT_Done_Face(face_); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  FT_Face get() const { return face_; }

 private:
  FT_Face face_;
};

// The font chosen for a request, and the styles the file lacks, to be made by hand.
struct FontMatch {
  std::shared_ptr<Face> face;
  std::string file;
  bool embolden = false;  // bold asked for, the file is lighter than semi-bold
  bool slant = false;     // italic asked for, the file is upright
};

class FontLibrary {
 public:
  FontLibrary() = default;
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // The best font for family (null or empty: fontconfig's default), weight (the Windows scale,
  // 1 to 1000; 400 regular, 700 bold) and italic. A family that is not installed gives
  // fontconfig's best match, never a failure; nullopt only when no font can be opened at all.
  std::optional<FontMatch> match(const char* family, int weight, bool italic);

 private:
  struct Choice {
    std::string file;
    int index;
  };
  using Key = std::tuple<bool, std::string, int, bool>;

  bool start();
  std::optional<Choice> choose(const char* family, int weight, bool italic);
  std::shared_ptr<Face> open_face(const std::string& file, int index);

  // Bounds on the caches: a host naming ever new faces must not grow them without end.
  static constexpr std::size_t kMaxChoices = 64;
  static constexpr std::size_t kMaxFaces = 16;

  FT_Library library_ = nullptr;
  bool started_ = false;
  std::map<Key, std::optional<Choice>> choices_;
  std::map<std::pair<std::string, int>, std::shared_ptr<Face>> faces_;
};

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_FONT_LIBRARY_H_
