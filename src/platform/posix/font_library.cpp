#include "platform/posix/font_library.h"

#include <fontconfig/fontconfig.h>
#include FT_TRUETYPE_TABLES_H

#include <algorithm>

namespace velnor::platform::posix {
namespace {

// The Windows weight scale is the OpenType one.
constexpr int kSemiBold = 600;

// Frees a fontconfig pattern when the scope ends.
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

}  // namespace

FontLibrary::~FontLibrary() {
  // Faces first: FreeType closes them with the library otherwise, and Face would close again.
  faces_.clear();
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

bool FontLibrary::start() {
  if (!started_) {
    started_ = true;
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    if (library_ != nullptr && FcInit() != FcTrue) {
      FT_Done_FreeType(library_);
      library_ = nullptr;
    }
  }
  return library_ != nullptr;
}

std::optional<FontLibrary::Choice> FontLibrary::choose(const char* family, int weight,
                                                       bool italic) {
  Pattern pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  if (family != nullptr && family[0] != '\0') {
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  }
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  if (FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern) != FcTrue) return std::nullopt;
  FcDefaultSubstitute(pattern.get());
  FcResult result;
  Pattern found(FcFontMatch(nullptr, pattern.get(), &result));
  if (!found) return std::nullopt;
  FcChar8* file = nullptr;
  if (FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  Choice choice{reinterpret_cast<const char*>(file), 0};
  FcPatternGetInteger(found.get(), FC_INDEX, 0, &choice.index);
  return choice;
}

std::shared_ptr<Face> FontLibrary::open_face(const std::string& file, int index) {
  const auto key = std::make_pair(file, index);
  auto it = faces_.find(key);
  if (it != faces_.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(library_, file.c_str(), index, &face) != 0) return nullptr;
  auto opened = std::make_shared<Face>(face);
  if (faces_.size() >= kMaxFaces) {
    // Drop the faces no font uses now; those still in use stay open through their owners.
    for (auto old = faces_.begin(); old != faces_.end();) {
      old = old->second.use_count() == 1 ? faces_.erase(old) : std::next(old);
    }
  }
  if (faces_.size() < kMaxFaces) faces_.emplace(key, opened);
  return opened;
}

std::optional<FontMatch> FontLibrary::match(const char* family, int weight, bool italic) {
  if (!start()) return std::nullopt;
  weight = std::clamp(weight, 1, 1000);
  Key key{family != nullptr, family != nullptr ? family : "", weight, italic};
  auto it = choices_.find(key);
  if (it == choices_.end()) {
    if (choices_.size() >= kMaxChoices) choices_.clear();
    it = choices_.emplace(key, choose(family, weight, italic)).first;
  }
  if (!it->second) return std::nullopt;
  const Choice& choice = *it->second;
  std::shared_ptr<Face> face = open_face(choice.file, choice.index);
  if (!face) return std::nullopt;
  // The file's own style decides what is missing: fontconfig's rules may already have marked
  // the match as bold or oblique when only a synthetic style would make it so.
  FT_Face ft = face->get();
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  const int own_weight = os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass > 0
                             ? os2->usWeightClass
                             : ((ft->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400);
  const bool own_italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  return FontMatch{std::move(face), choice.file, weight >= kSemiBold && own_weight < kSemiBold,
                   italic && !own_italic};
}

}  // namespace velnor::platform::posix
