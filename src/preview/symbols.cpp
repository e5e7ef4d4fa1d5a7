// zint encodes; this file maps the printer's type names onto zint's symbologies and redraws the
// encoded pattern in dots. zint's own raster is never used: it scales the whole symbol, while the
// printer sets the narrow and the wide element widths apart.
//
// How the printer reads a `B` line's data is not written down anywhere we can see; these are the
// readings taken here (each a guess of the printer's behaviour):
// - Types match exactly, case included.
// - `1A`/`1B`/`1C`: the data must fit the subset (A: bytes 0-95, B: 32-127, C: an even count of
//   digits). `1B` and `1C` then come out in that subset alone. zint 2.11 cannot force subset A, so
//   `1A` is encoded by zint's automatic choice: the same characters, maybe another start code.
// - `1E`: data in brackets or parentheses, "[01]..." or "(01)...", is read as GS1 element strings
//   (zint checks each element's length and characters); bare data is taken as element strings
//   already run together and encoded after FNC1 unchecked, as the printer could not know where
//   one element ends.
// - `0`: 17 digits (zint adds the check digit), or 18 (the last must be that check digit), either
//   with or without the leading application identifier "00"; encoded as GS1-128 with AI 00.
// - EAN/UPC add-ons: the last 2 or 5 digits of the data; what comes before is the main number,
//   with or without its check digit (a check digit given is checked).
// - `2`, `2C`, `2D`: an odd count of digits (check digit included) gets a leading zero.
// - `K`: the data carries its start and stop characters (A to D).
// - The readable line is zint's human-readable text (Code 39 between asterisks, EAN/UPC with the
//   add-on after a space), centred under the bars, or starting at the left edge when it is wider.
//   Postnet has none. EAN/UPC guard bars are as tall as the others.
#include "preview/symbols.h"

#include <zint.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include "preview/fields.h"

namespace velnor::preview {
namespace {

struct ZintDelete {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using ZintSymbol = std::unique_ptr<zint_symbol, ZintDelete>;

SymbolResult failure(std::string message) {
  SymbolResult result;
  result.error = std::move(message);
  return result;
}

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool bytes_within(std::string_view text, unsigned low, unsigned high) {
  return std::all_of(text.begin(), text.end(), [&](char c) {
    const unsigned byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
  });
}

bool module_set(const zint_symbol& symbol, int row, int column) {
  return (symbol.encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

// What zint is asked for one `B` type.
struct Encoding {
  std::string name;  // for messages
  int symbology = 0;
  int option_2 = 0;
  int input_mode = DATA_MODE;
  int output_options = 0;
  std::string data;
  bool two_widths = false;   // wide elements are `wide` dots, narrow ones `narrow`
  bool has_readable = true;  // Postnet has no readable line
  bool readable_is_data = false;
  char given_check = 0;  // shipping container code: the check digit that came with the data
};

// What a type's data must be beyond the bytes zint takes, and how it goes to zint.
enum class Rule {
  kAsGiven,
  kSubsetA,
  kSubsetB,
  kSubsetC,
  kGs1,
  kShippingContainer,
  kRetail,  // EAN and UPC: a main number with or without its check digit, then add-on digits
};

struct TypeRow {
  std::string_view type;
  Rule rule;
  std::string_view name;  // for messages
  int symbology;
  int option_2 = 0;  // zint's check digit mode for Code 39 and 2 of 5 (2 of 5: 1 shown, 2 hidden)
  bool two_widths = false;  // wide elements are `wide` dots, narrow ones `narrow`
  // kRetail: the symbology when the check digit comes with the data, the main number's digits
  // without it (UPC-E may lead with its number system too), and the add-on digits.
  int with_check = 0;
  int digits = 0;
  int addon = 0;
};

constexpr TypeRow retail(std::string_view type, std::string_view name, int plain, int with_check,
                         int digits, int addon) {
  return {type, Rule::kRetail, name, plain, 0, false, with_check, digits, addon};
}

constexpr TypeRow kTypes[] = {
    {"1", Rule::kAsGiven, "Code 128", BARCODE_CODE128},
    {"1A", Rule::kSubsetA, "Code 128 subset A", BARCODE_CODE128},
    {"1B", Rule::kSubsetB, "Code 128 subset B", BARCODE_CODE128B},
    // All digits in pairs: zint keeps to subset C.
    {"1C", Rule::kSubsetC, "Code 128 subset C", BARCODE_CODE128},
    {"1E", Rule::kGs1, "GS1-128", BARCODE_GS1_128},
    // zint adds the check digit; one given is compared with it after encoding.
    {"0", Rule::kShippingContainer, "Code 128 shipping container code", BARCODE_NVE18},
    {"3", Rule::kAsGiven, "Code 39", BARCODE_CODE39, 0, true},
    {"3C", Rule::kAsGiven, "Code 39", BARCODE_CODE39, 1, true},
    {"9", Rule::kAsGiven, "Code 93", BARCODE_CODE93},
    retail("E30", "EAN-13", BARCODE_EANX, BARCODE_EANX_CHK, 12, 0),
    retail("E32", "EAN-13", BARCODE_EANX, BARCODE_EANX_CHK, 12, 2),
    retail("E35", "EAN-13", BARCODE_EANX, BARCODE_EANX_CHK, 12, 5),
    retail("E80", "EAN-8", BARCODE_EANX, BARCODE_EANX_CHK, 7, 0),
    retail("E82", "EAN-8", BARCODE_EANX, BARCODE_EANX_CHK, 7, 2),
    retail("E85", "EAN-8", BARCODE_EANX, BARCODE_EANX_CHK, 7, 5),
    retail("UA0", "UPC-A", BARCODE_UPCA, BARCODE_UPCA_CHK, 11, 0),
    retail("UA2", "UPC-A", BARCODE_UPCA, BARCODE_UPCA_CHK, 11, 2),
    retail("UA5", "UPC-A", BARCODE_UPCA, BARCODE_UPCA_CHK, 11, 5),
    retail("UE0", "UPC-E", BARCODE_UPCE, BARCODE_UPCE_CHK, 6, 0),
    retail("UE2", "UPC-E", BARCODE_UPCE, BARCODE_UPCE_CHK, 6, 2),
    retail("UE5", "UPC-E", BARCODE_UPCE, BARCODE_UPCE_CHK, 6, 5),
    {"2", Rule::kAsGiven, "Interleaved 2 of 5", BARCODE_C25INTER, 0, true},
    {"2C", Rule::kAsGiven, "Interleaved 2 of 5", BARCODE_C25INTER, 2, true},
    {"2D", Rule::kAsGiven, "Interleaved 2 of 5", BARCODE_C25INTER, 1, true},
    {"K", Rule::kAsGiven, "Codabar", BARCODE_CODABAR, 0, true},
    {"P", Rule::kAsGiven, "Postnet", BARCODE_POSTNET},
};

// Fills `out` for zint; returns an error, empty when the type and data are acceptable so far.
std::string encode_type(const TypeRow& row, std::string_view data, Encoding& out) {
  out.name = std::string(row.name);
  out.symbology = row.symbology;
  out.option_2 = row.option_2;
  out.two_widths = row.two_widths;
  out.data.assign(data);
  if (row.symbology == BARCODE_POSTNET) {
    out.output_options = COMPLIANT_HEIGHT;  // for the standard short-to-tall ratio
    out.has_readable = false;
  }
  switch (row.rule) {
    case Rule::kAsGiven:
      return {};
    case Rule::kSubsetA:
      if (!bytes_within(data, 0, 95)) return "Code 128 subset A holds bytes 0 to 95 only";
      return {};
    case Rule::kSubsetB:
      if (!bytes_within(data, 32, 127)) return "Code 128 subset B holds bytes 32 to 127 only";
      return {};
    case Rule::kSubsetC:
      if (!is_digits(data) || data.size() % 2 != 0) {
        return "Code 128 subset C holds an even number of digits only";
      }
      return {};
    case Rule::kGs1:
      out.input_mode = GS1_MODE;
      if (!data.empty() && data.front() == '(') {
        out.input_mode |= GS1PARENS_MODE;
      } else if (data.empty() || data.front() != '[') {
        out.input_mode |= GS1NOCHECK_MODE;
        out.data = "[]" + out.data;  // zint's unnamed element: FNC1, then the data as it stands
        out.readable_is_data = true;
      }
      return {};
    case Rule::kShippingContainer: {
      std::string_view digits = data;
      if ((digits.size() == 19 || digits.size() == 20) && digits.substr(0, 2) == "00") {
        digits.remove_prefix(2);
      }
      if (!is_digits(digits) || (digits.size() != 17 && digits.size() != 18)) {
        return "shipping container code needs 17 or 18 digits, optionally after \"00\"";
      }
      out.data.assign(digits.substr(0, 17));
      if (digits.size() == 18) out.given_check = digits[17];
      return {};
    }
    case Rule::kRetail: {
      const std::size_t addon = static_cast<std::size_t>(row.addon);
      if (!is_digits(data) || data.size() <= addon) return out.name + " data must be digits";
      const std::size_t main = data.size() - addon;
      const std::size_t digits = static_cast<std::size_t>(row.digits);
      const bool upce = row.symbology == BARCODE_UPCE;  // may lead with its number system
      if (main == digits || (upce && main == digits + 1)) {
        out.symbology = row.symbology;
      } else if (main == digits + (upce ? 2 : 1)) {
        out.symbology = row.with_check;
      } else {
        return out.name + " needs " + std::to_string(digits) + " digits" +
               (upce ? " (7 with the number system)" : "") + " or one more with the check digit" +
               (addon ? ", then " + std::to_string(addon) + " add-on digits" : std::string());
      }
      if (addon)
        out.data = std::string(data.substr(0, main)) + "+" + std::string(data.substr(main));
      return {};
    }
  }
  return "unknown barcode type";
}

// zint's readable text is UTF-8 made from the data's bytes taken as Latin-1; the printer's fonts
// draw one byte a character, so the bytes go back as they came.
std::string latin1(std::string_view utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()) {
      bytes += static_cast<char>(((lead & 0x03) << 6) | (utf8[++i] & 0x3F));
    } else {
      bytes += static_cast<char>(lead);
    }
  }
  return bytes;
}

// Encodes with zint; null with `error` set when zint refuses. Warnings are accepted: the printer
// prints a symbol that bends a standard's recommendations too.
ZintSymbol run_zint(int symbology, int option_1, int option_2, int option_3, int input_mode,
                    int output_options, const std::string& data, std::string& error) {
  if (data.size() > 100000) {  // far beyond any symbology's capacity; keeps the count an int
    error = "data too long";
    return nullptr;
  }
  ZintSymbol symbol(ZBarcode_Create());
  if (!symbol) throw std::bad_alloc();
  symbol->symbology = symbology;
  symbol->option_1 = option_1;
  symbol->option_2 = option_2;
  symbol->option_3 = option_3;
  symbol->input_mode = input_mode;
  symbol->output_options = output_options;
  const int status =
      ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
  if (status >= ZINT_ERROR) {
    if (status == ZINT_ERROR_MEMORY) throw std::bad_alloc();
    error = symbol->errtxt;
    return nullptr;
  }
  return symbol;
}

bool within_budget(long long width, long long height) {
  return width <= kMaxSymbolSide && height <= kMaxSymbolSide && width * height <= kMaxSymbolPixels;
}

std::string size_error(long long width, long long height) {
  return "symbol of " + std::to_string(width) + " x " + std::to_string(height) +
         " dots is larger than " + std::to_string(kMaxSymbolSide) + " dots a side or " +
         std::to_string(kMaxSymbolPixels) + " dots in all";
}

// A white image of the symbol's size, or the failure that names a size beyond the bounds.
SymbolResult blank(long long width, long long height) {
  if (!within_budget(width, height)) return failure(size_error(width, height));
  SymbolResult result;
  result.image.width = static_cast<int>(width);
  result.image.height = static_cast<int>(height);
  result.image.pixels.assign(static_cast<std::size_t>(width * height), 0);
  return result;
}

void fill_line(Bitmap& image, int y, int x0, int x1) {
  const auto line = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
  std::fill(line + x0, line + x1, 1);
}

// Copies line y onto the `count` lines below it: a symbol is a few distinct lines, each repeated.
void repeat_line(Bitmap& image, int y, int count) {
  const auto line = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
  for (int i = 1; i <= count; ++i) std::copy_n(line, image.width, line + i * image.width);
}

// One bar or space of the linear pattern, in dots.
struct Element {
  bool bar;
  bool tall;  // Postnet: full height; otherwise always
  long long dots;
};

SymbolResult draw_linear(const Encoding& encoding, const zint_symbol& symbol, int narrow, int wide,
                         int height, bool readable, int dpi, const TextRenderer& render_text) {
  std::vector<Element> elements;
  long long bars_width = 0;
  const bool modulated = symbol.symbology == BARCODE_POSTNET;
  for (int column = 0; column < symbol.width;) {
    bool bar = false;
    for (int row = 0; row < symbol.rows && !bar; ++row) bar = module_set(symbol, row, column);
    int end = column + 1;
    if (!modulated) {  // a Postnet bar is one module; elsewhere a run of equal modules is one
                       // element
      while (end < symbol.width) {
        bool next = false;
        for (int row = 0; row < symbol.rows && !next; ++row) next = module_set(symbol, row, end);
        if (next != bar) break;
        ++end;
      }
    }
    const int modules = end - column;
    const long long dots = encoding.two_widths ? (modules == 1 ? narrow : wide)
                                               : static_cast<long long>(modules) * narrow;
    elements.push_back({bar, !modulated || module_set(symbol, 0, column), dots});
    bars_width += dots;
    if (bars_width > kMaxSymbolSide) return failure(size_error(bars_width, height));
    column = end;
  }
  // zint ends some symbols with an inter-character space; the symbol ends at its last bar.
  while (!elements.empty() && !elements.back().bar) {
    bars_width -= elements.back().dots;
    elements.pop_back();
  }

  Bitmap text;
  if (readable && encoding.has_readable && render_text) {
    std::string line = encoding.readable_is_data
                           ? encoding.data.substr(2)
                           : latin1(reinterpret_cast<const char*>(symbol.text));
    std::replace(line.begin(), line.end(), '+', ' ');  // EAN/UPC add-on separator
    if (!line.empty()) text = render_text(line);
    if (text.width < 0 || text.height < 0 ||
        text.pixels.size() != static_cast<std::size_t>(text.width) * text.height) {
      return failure("the readable line came back as a malformed image");
    }
  }
  const int gap = text.height > 0 ? std::max(1, (dpi + 50) / 100) : 0;
  const long long width = std::max<long long>(bars_width, text.width);
  const long long total_height = static_cast<long long>(height) + gap + text.height;
  SymbolResult result = blank(width, total_height);
  if (!result.error.empty()) return result;
  Bitmap& image = result.image;
  // Postnet's short bars stand on the baseline; zint's standard heights give their share.
  int short_height = height;
  if (modulated) {
    const float share = symbol.row_height[1] / (symbol.row_height[0] + symbol.row_height[1]);
    short_height = std::max(1, static_cast<int>(height * share + 0.5f));
  }
  // Two bands: above the short bars only the tall ones, then every bar.
  auto draw_band = [&](int top, int bottom, bool every_bar) {
    if (top >= bottom) return;
    int x = 0;
    for (const Element& element : elements) {
      const int next = x + static_cast<int>(element.dots);
      if (element.bar && (element.tall || every_bar)) fill_line(image, top, x, next);
      x = next;
    }
    repeat_line(image, top, bottom - top - 1);
  };
  draw_band(0, height - short_height, false);
  draw_band(height - short_height, height, true);
  if (text.height > 0) {
    const int left = text.width <= bars_width ? static_cast<int>(bars_width - text.width) / 2 : 0;
    for (int y = 0; y < text.height; ++y) {
      std::copy_n(text.pixels.begin() + static_cast<std::ptrdiff_t>(y) * text.width, text.width,
                  image.pixels.begin() +
                      static_cast<std::ptrdiff_t>(height + gap + y) * image.width + left);
    }
  }
  result.ok = true;
  return result;
}

}  // namespace

SymbolResult draw_barcode(std::string_view type, int narrow, int wide, int height, bool readable,
                          std::string_view data, int dpi, const TextRenderer& render_text) {
  try {
    const TypeRow* row = nullptr;
    for (const TypeRow& candidate : kTypes) {
      if (candidate.type == type) row = &candidate;
    }
    if (row == nullptr) return failure("unknown barcode type \"" + shown(type) + "\"");
    if (narrow < 1) return failure("narrow bar width must be at least 1 dot");
    if (height < 1) return failure("bar height must be at least 1 dot");
    if (narrow > kMaxSymbolSide || height > kMaxSymbolSide) {
      return failure(size_error(narrow, height));
    }
    Encoding encoding;
    std::string error = encode_type(*row, data, encoding);
    if (!error.empty()) return failure(error);
    if (encoding.two_widths && wide < narrow) {
      return failure(encoding.name + " needs a wide bar width of at least the narrow width");
    }
    if (encoding.two_widths && wide > kMaxSymbolSide) return failure(size_error(wide, height));
    ZintSymbol symbol = run_zint(encoding.symbology, -1, encoding.option_2, 0, encoding.input_mode,
                                 encoding.output_options, encoding.data, error);
    if (!symbol) return failure(encoding.name + " refused the data: " + error);
    const std::string_view text(reinterpret_cast<const char*>(symbol->text));
    if (encoding.given_check && !text.empty() && text.back() != encoding.given_check) {
      return failure(encoding.name + " check digit is " + text.back() + ", not " +
                     encoding.given_check);
    }
    return draw_linear(encoding, *symbol, narrow, wide, height, readable, dpi, render_text);
  } catch (const std::bad_alloc&) {
    return failure("out of memory drawing the barcode");
  } catch (const std::exception& e) {
    return failure(std::string("barcode not drawn: ") + e.what());
  }
}

namespace {

// Modules a row beside the data columns: start, row indicators, stop (compact: one indicator and
// a one-module stop).
int pdf417_overhead(bool truncated) { return truncated ? 35 : 69; }

int pdf417_columns(const zint_symbol& symbol, bool truncated) {
  return (symbol.width - pdf417_overhead(truncated)) / 17;
}

}  // namespace

// The printer's compression flag picks no different symbol here: zint always chooses the
// compaction modes, and the data reads back the same either way (a guess).
SymbolResult draw_pdf417(const Pdf417Params& params, std::string_view data) {
  try {
    if (params.security < 0 || params.security > 8) {
      return failure("PDF417 security level must be 0 to 8");
    }
    if (params.compression < 0 || params.compression > 1) {
      return failure("PDF417 compression flag must be 0 or 1");
    }
    if (params.module_width < 1 || params.row_height < 1) {
      return failure("PDF417 module width and row height must be at least 1 dot");
    }
    if (params.module_width > kMaxSymbolSide || params.row_height > kMaxSymbolSide) {
      return failure(size_error(params.module_width, params.row_height));
    }
    if (params.max_rows != 0 && (params.max_rows < 3 || params.max_rows > 90)) {
      return failure("PDF417 rows must be 0 (automatic) or 3 to 90");
    }
    if (params.max_columns < 0 || params.max_columns > 30) {
      return failure("PDF417 columns must be 0 (automatic) or 1 to 30");
    }
    if (params.width < 0 || params.height < 0) {
      return failure("PDF417 bounding width and height must not be negative");
    }
    const int symbology = params.truncated ? BARCODE_PDF417COMP : BARCODE_PDF417;
    const std::string bytes(data);
    std::string error;
    auto encode = [&](int columns, int rows) {
      return run_zint(symbology, params.security, columns, rows, DATA_MODE, 0, bytes, error);
    };
    auto width_of = [&](const zint_symbol& s) {
      return static_cast<long long>(s.width) * params.module_width;
    };
    auto height_of = [&](const zint_symbol& s) {
      return static_cast<long long>(s.rows) * params.row_height;
    };
    auto fits = [&](const zint_symbol& s) {
      return (params.max_rows == 0 || s.rows <= params.max_rows) &&
             (params.max_columns == 0 ||
              pdf417_columns(s, params.truncated) <= params.max_columns) &&
             (params.width == 0 || width_of(s) <= params.width) &&
             (params.height == 0 || height_of(s) <= params.height);
    };

    // The encoder's own shape first; then, when that breaks a bound, the rows asked for, and last
    // the widest shape the bounds allow, which has the fewest rows.
    ZintSymbol symbol = encode(params.max_columns, 0);
    if (!symbol) return failure("PDF417 refused the data: " + error);
    if (!fits(*symbol) && params.max_rows != 0 && symbol->rows > params.max_rows) {
      if (ZintSymbol again = encode(params.max_columns, params.max_rows); again) {
        symbol = std::move(again);
      }
    }
    if (!fits(*symbol)) {
      int columns = params.max_columns ? params.max_columns : 30;
      if (params.width != 0) {
        const long long modules = params.width / params.module_width;
        columns = static_cast<int>(
            std::min<long long>(columns, (modules - pdf417_overhead(params.truncated)) / 17));
      }
      if (columns >= 1) {
        if (ZintSymbol again = encode(columns, 0); again) symbol = std::move(again);
      }
    }
    if (!fits(*symbol)) {
      return failure("PDF417 of " + std::to_string(symbol->rows) + " rows and " +
                     std::to_string(pdf417_columns(*symbol, params.truncated)) +
                     " columns does not fit the bounds asked for");
    }
    const long long width = width_of(*symbol);
    const long long height = height_of(*symbol);
    SymbolResult result = blank(width, height);
    if (!result.error.empty()) return result;
    Bitmap& image = result.image;
    for (int row = 0; row < symbol->rows; ++row) {
      const int top = row * params.row_height;
      for (int column = 0; column < symbol->width; ++column) {
        if (module_set(*symbol, row, column)) {
          fill_line(image, top, column * params.module_width, (column + 1) * params.module_width);
        }
      }
      repeat_line(image, top, params.row_height - 1);
    }
    result.ok = true;
    return result;
  } catch (const std::bad_alloc&) {
    return failure("out of memory drawing the PDF417 symbol");
  }
}

}  // namespace velnor::preview
