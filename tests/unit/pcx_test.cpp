#include "truetype/pcx.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "port/port_state.h"
#include "support/port_fixture.h"
#include "truetype/pcx_line.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

using truetype::BitmapDescription;
using truetype::PcxGraphicsDownloadBitmap;
using Bytes = std::vector<unsigned char>;

Bytes repeat(std::size_t count, unsigned char b) { return Bytes(count, b); }
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A run is written as 0xC0 plus its length, then the byte. Six bits hold the length, so 63 is the
// longest run and 70 bytes of FF split into 63 and 7: FF FF C7 FF. A single byte below 0x40 stands
// for itself, while one from 0x40 up takes a run of one, C1 40. That is why 64 zeros end in a bare
// 00 but 64 bytes of FF end in C1 FF.
TEST(PcxEncodeLineTest, Vectors) {
  struct Row {
    const char* what;
    Bytes line;
    Bytes encoded;
  };
  const std::vector<Row> rows = {
      {"mixed",
       {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x3F, 0x41, 0xC5},
       {0xC4, 0xFF, 0x00, 0x3F, 0xC1, 0x41, 0xC1, 0xC5}},
      {"70 FF then 80", join({repeat(70, 0xFF), {0x80}}), {0xFF, 0xFF, 0xC7, 0xFF, 0xC1, 0x80}},
      {"64 zeros", repeat(64, 0x00), {0xFF, 0x00, 0x00}},
      {"8 zeros", repeat(8, 0x00), {0xC8, 0x00}},
      {"run to the end", repeat(3, 0xAA), {0xC3, 0xAA}},
      {"lone 3F", {0x3F}, {0x3F}},
      {"lone 40", {0x40}, {0xC1, 0x40}},
      {"lone BF", {0xBF}, {0xC1, 0xBF}},
      {"lone C0", {0xC0}, {0xC1, 0xC0}},
      {"62", repeat(62, 0xFF), {0xFE, 0xFF}},
      {"63", repeat(63, 0xFF), {0xFF, 0xFF}},
      {"64", repeat(64, 0xFF), {0xFF, 0xFF, 0xC1, 0xFF}},
      {"126", repeat(126, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF}},
      {"127", repeat(127, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF, 0xC1, 0xFF}},
      {"127 zeros", repeat(127, 0x00), {0xFF, 0x00, 0xFF, 0x00, 0x00}},
      {"65 of 3F", repeat(65, 0x3F), {0xFF, 0x3F, 0xC2, 0x3F}},
      {"no two equal", {0x01, 0x02, 0x41, 0x42, 0x01}, {0x01, 0x02, 0xC1, 0x41, 0xC1, 0x42, 0x01}},
      {"run across a word",
       join({repeat(9, 0xFF), {0x00}, repeat(17, 0xFF)}),
       {0xC9, 0xFF, 0x00, 0xD1, 0xFF}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The line sits in a block of exactly its size: a read past it is caught by the sanitizer.
    auto* source = new unsigned char[row.line.size()];
    std::copy(row.line.begin(), row.line.end(), source);
    // The worst line has no runs and no byte below 0x40, so it doubles in size; the 8 extra bytes
    // keep the buffer non-empty for short lines too.
    Bytes out(2 * row.line.size() + 8, 0xEE);
    const int length =
        truetype::PcxEncodeLine(out.data(), source, static_cast<int>(row.line.size()));
    delete[] source;
    // A negative length must stop the test here, since the cast below would turn it into a huge
    // size.
    ASSERT_GE(length, 0);
    out.resize(static_cast<std::size_t>(length));
    EXPECT_EQ(escaped(text(out)), escaped(text(row.encoded)));
  }
}

// Zero and negative lengths both give 0, and the EE in the first output byte shows that nothing
// was written before the length was looked at.
TEST(PcxEncodeLineTest, NothingForAnEmptyLine) {
  unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  const unsigned char source[1] = {0x55};
  EXPECT_EQ(truetype::PcxEncodeLine(out, source, 0), 0);
  EXPECT_EQ(truetype::PcxEncodeLine(out, source, -4), 0);
  EXPECT_EQ(out[0], 0xEE);
}

TEST(PcxEncodeLineTest, BoundedEncodingStopsAtCapacity) {
  const Bytes line = {0x41, 0x41, 0x00, 0x80, 0x05};  // C2 41 00 C1 80 05
  Bytes out(16, 0xEE);
  EXPECT_EQ(truetype::encode_pcx_line(out.data(), 6, line.data(), line.size()), 6);
  // The full encoding takes 6 bytes. Capacity 5 lacks room for the final 05, 4 would split the
  // pair C1 80, 3 ends just before that pair, and 0 has no room at all.
  for (std::size_t capacity : {5u, 4u, 3u, 0u}) {
    SCOPED_TRACE(capacity);
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(truetype::encode_pcx_line(out.data(), capacity, line.data(), line.size()), -1);
    EXPECT_EQ(out[capacity], 0xEE) << "nothing past the capacity";
  }
}

// Low byte first, as PCX stores its 16-bit fields, and higher bits are dropped: 0x0102 gives 02
// 01.
std::string put16(unsigned value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// The window's right and bottom are the last pixel's coordinates, not sizes, so a 64 by 32 image
// passes 63 and 31. Strings with zero bytes are given an explicit length, because a plain literal
// would end at the first zero. The parts add up to 16 + 48 + 2 + 8 + 54 = 128.
std::string header(unsigned bits, unsigned right, unsigned bottom, unsigned bytes_per_line) {
  std::string h = std::string("\x0A\x05\x01", 3) + static_cast<char>(bits) + put16(0) + put16(0) +
                  put16(right) + put16(bottom) + put16(0) + put16(0) + std::string(48, '\0') +
                  std::string("\0\x01", 2) + put16(bytes_per_line) + put16(1) + put16(0) +
                  put16(0) + std::string(54, '\0');
  EXPECT_EQ(h.size(), 128u);
  return h;
}

class PcxDownloadTest : public PortTest {
 protected:
  std::string temporary() const { return dir_.file("velnor.pcx"); }
  // The PCX file that a download line carries, after its GK line and GM header.
  std::string downloaded_pcx(const std::string& name) {
    const std::string bytes = appended();
    const std::string del = "GK\"" + name + "\"\r\n";
    EXPECT_EQ(bytes.compare(0, del.size(), del), 0) << escaped(bytes.substr(0, 40));
    // The search starts after the GK line, so the first line end found is the one closing the GM
    // header. Any 0D 0A inside the binary PCX data comes later and does not matter.
    const std::size_t end = bytes.find("\r\n", del.size());
    return bytes.substr(end + 2);
  }
};

TEST_F(PcxDownloadTest, WhiteBitmapFileFieldByField) {
  open_label();
  const Bytes pixels = repeat(8 * 32, 0xFF);
  // A nonzero value is stored first; otherwise the zero read back after the call would prove
  // nothing.
  velnor::port::store(-42);
  EXPECT_EQ(PcxGraphicsDownloadBitmap({64, 32, 1}, pixels.data(), "TT0"), 0);
  EXPECT_EQ(GetErrState(), 0) << "a success is stored";
  std::string lines;
  // Runs stop at the end of a line, so 32 lines of eight FF bytes give 32 pairs C8 FF and not one
  // long run. With the header that is 128 + 32 * 2 = 192, the size in the GM line.
  for (int i = 0; i < 32; ++i) lines += "\xC8\xFF";
  const std::string pcx = header(1, 63, 31, 8) + lines;
  EXPECT_EQ(escaped(appended()), escaped("GK\"TT0\"\r\nGM\"TT0\"192\r\n" + pcx));
  EXPECT_FALSE(file_exists(temporary()));
}

TEST_F(PcxDownloadTest, HeightZeroIsTheHeaderAlone) {
  open_label();
  // Null pixels are accepted here because there is no line to read. The bottom coordinate is 0 -
  // 1, which is FFFF in 16 bits, and 40 pixels make 5 bytes per line.
  EXPECT_EQ(PcxGraphicsDownloadBitmap({40, 0, 1}, nullptr, "E"), 0);
  EXPECT_EQ(escaped(appended()), escaped("GK\"E\"\r\nGM\"E\"128\r\n" + header(1, 39, 0xFFFF, 5)));
  EXPECT_FALSE(file_exists(temporary()));
}

// Bits per pixel, window and bytes per line are their low bits; a width that is not a multiple
// of 8 drops the last pixels of each line.
TEST_F(PcxDownloadTest, HeaderKeepsLowBits) {
  open_label();
  const Bytes pixels = {0x00, 0x01, 0x40};
  EXPECT_EQ(PcxGraphicsDownloadBitmap({0x1001F, 1, 0x0102}, nullptr, "W"), VLN_E_PCX_NO_LINE_BYTES)
      << "null pixels with lines to read";
  mark();
  // The width of 31 leaves 31 / 8 = 3 bytes per line, while the right coordinate is still 30. Bits
  // per pixel, 0x0102, goes into the header as 02 and does not change the line's byte count.
  EXPECT_EQ(PcxGraphicsDownloadBitmap({31, 1, 0x0102}, pixels.data(), "W"), 0);
  EXPECT_EQ(escaped(downloaded_pcx("W")),
            escaped(header(2, 30, 0, 3) + std::string("\x00\x01\xC1\x40", 4)));
}

TEST_F(PcxDownloadTest, Refusals) {
  open_label();
  const Bytes pixels = repeat(4096, 0x55);
  struct Row {
    const char* what;
    BitmapDescription description;
    const unsigned char* pixels;
    int code;
  };
  // A width below 8 has no whole byte per line and is refused even at height 0, unlike the
  // 40-pixel image of that height. Null pixels are refused once there are lines to read.
  const std::vector<Row> rows = {
      {"width 7", {7, 4, 1}, pixels.data(), VLN_E_PCX_NO_LINE_BYTES},
      {"width 0", {0, 4, 1}, pixels.data(), VLN_E_PCX_NO_LINE_BYTES},
      {"width negative", {-64, 4, 1}, pixels.data(), VLN_E_PCX_NO_LINE_BYTES},
      {"width 7, height 0", {7, 0, 1}, pixels.data(), VLN_E_PCX_NO_LINE_BYTES},
      {"null pixels", {64, 4, 1}, nullptr, VLN_E_PCX_NO_LINE_BYTES},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Resetting the state in each round keeps the previous row's code from passing for this one's.
    velnor::port::store(0);
    EXPECT_EQ(PcxGraphicsDownloadBitmap(row.description, row.pixels, "R"), row.code);
    EXPECT_EQ(GetErrState(), row.code);
    EXPECT_EQ(appended(), "");
    EXPECT_FALSE(file_exists(temporary()));
  }
  const std::size_t opened = fake_.files().paths_opened().size();
  ClosePort();
  // A closed port is reported by the return value alone: the stored 3 survives, and the unchanged
  // count of opened paths shows that the call gave up before touching a file.
  velnor::port::store(3);
  EXPECT_EQ(PcxGraphicsDownloadBitmap({64, 4, 1}, pixels.data(), "R"), VLN_E_PCX_NOT_OPEN);
  EXPECT_EQ(GetErrState(), 3);
  EXPECT_EQ(fake_.files().paths_opened().size(), opened);
}

// A line of 512 bytes encodes to at most 1024; wider lines may not fit the line buffer.
TEST_F(PcxDownloadTest, LineBufferLimit) {
  open_label();
  Bytes worst(600);
  // Neighbours alternate between 40 and 41, so there are no runs and each byte needs its own C1
  // prefix. This is the input that grows the most.
  for (std::size_t i = 0; i < worst.size(); ++i)
    worst[i] = static_cast<unsigned char>(0x40 + i % 2);
  // 4096 / 8 = 512 bytes double to exactly 1024 and fit.
  EXPECT_EQ(PcxGraphicsDownloadBitmap({4096, 1, 1}, worst.data(), "L"), 0);
  EXPECT_EQ(downloaded_pcx("L").size(), 128u + 1024u);

  mark();
  // 4800 / 8 = 600 bytes would need 1200, so the download is refused with nothing appended.
  EXPECT_EQ(PcxGraphicsDownloadBitmap({4800, 1, 1}, worst.data(), "L"), VLN_E_PCX_LINE_TOO_LONG);
  EXPECT_EQ(GetErrState(), VLN_E_PCX_LINE_TOO_LONG);
  EXPECT_EQ(appended(), "");
  EXPECT_FALSE(file_exists(temporary()));
}

TEST_F(PcxDownloadTest, FailedDownloadIsReturnedAndStored) {
  open_label();
  const Bytes pixels = repeat(8 * 2, 0xFF);
  velnor::port::close_spool_file();  // every append now fails
  EXPECT_EQ(PcxGraphicsDownloadBitmap({64, 2, 1}, pixels.data(), "F"),
            VLN_E_PCX_DOWNLOAD_APPEND_FAILED);
  EXPECT_EQ(GetErrState(), VLN_E_PCX_DOWNLOAD_APPEND_FAILED);
  EXPECT_FALSE(file_exists(temporary()));
}

TEST_F(PcxDownloadTest, BadNameStillDownloads) {
  open_label();
  const Bytes pixels = repeat(8, 0xFF);
  // A name of 17 letters is refused with its own code, which is both returned and stored. Nothing
  // reaches the spool and no temporary file is left behind.
  EXPECT_EQ(PcxGraphicsDownloadBitmap({64, 1, 1}, pixels.data(), "ABCDEFGHIJKLMNOPQ"),
            VLN_E_PCX_DOWNLOAD_NAME_REFUSED);
  EXPECT_EQ(GetErrState(), VLN_E_PCX_DOWNLOAD_NAME_REFUSED);
  EXPECT_EQ(appended(), "");
  EXPECT_FALSE(file_exists(temporary()));
}

TEST_F(PcxDownloadTest, FaultSweep) {
  open_label();
  // Tall enough that the encoded lines take more than one write: each write can fail.
  constexpr int kHeight = 8000;
  Bytes pixels(16 * kHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 5 == 0 ? 0x00 : 0xFF;
  const std::set<int> allowed = {0,
                                 VLN_E_PCX_NO_HEADER_MEMORY,
                                 VLN_E_PCX_NO_LINE_MEMORY,
                                 VLN_E_PCX_TEMPORARY_FAILED,
                                 VLN_E_PCX_DOWNLOAD_NO_MEMORY,
                                 VLN_E_PCX_FILE_NOT_OPENED,
                                 VLN_E_PCX_DOWNLOAD_APPEND_FAILED,
                                 VLN_E_PCX_FILE_LENGTH_FAILED,
                                 VLN_E_PCX_FILE_READ_FAILED};
  for (FaultSweep sweep(fake_.faults()); sweep.next();) {
    SCOPED_TRACE(sweep.n());
    ASSERT_EQ(VLN_ClearBuffer(), 0);
    mark();
    velnor::port::store(99);
    fake_.faults().clear_log();
    sweep.arm();
    const int result = PcxGraphicsDownloadBitmap({128, kHeight, 1}, pixels.data(), "S");
    const bool injected = sweep.disarm();
    EXPECT_TRUE(allowed.count(result)) << result;
    EXPECT_EQ(GetErrState(), result);
    EXPECT_EQ(fake_.files().open_handles(), 1u) << "only the spool file stays open";
    EXPECT_EQ(fake_.memory().live_blocks(), 2u) << "only the two port buffers stay";
    bool remove_failed = false;
    for (const std::string& call : fake_.faults().log()) remove_failed |= call == "remove!";
    if (!remove_failed) {
      EXPECT_FALSE(file_exists(temporary()));
    }
    if (result == 0) {
      EXPECT_NE(appended().find("GM\"S\""), std::string::npos);
    }
    if (!injected) {
      EXPECT_EQ(result, 0);
    }
  }
}

// Decodes a PCX file with netpbm's pcxtoppm; each pixel becomes one bit, 1 for white.
Bytes decode_with_pcxtoppm(const std::string& pcx_path, int* width, int* height) {
  const std::string ppm_path = pcx_path + ".ppm";
  const std::string command = "pcxtoppm '" + pcx_path + "' > '" + ppm_path + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  const std::string ppm = read_file(ppm_path);
  int maxval = 0;
  int consumed = 0;
  // The %n conversion is not counted in sscanf's result, so 3 means that width, height and maximum
  // were all read.
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", width, height, &maxval, &consumed) != 3) return {};
  // One whitespace byte separates the maximum from the binary samples.
  const std::size_t start = static_cast<std::size_t>(consumed) + 1;
  const std::size_t bytes_per_line = static_cast<std::size_t>(*width) / 8;
  Bytes bits(bytes_per_line * static_cast<std::size_t>(*height), 0);
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      const std::size_t at = start + 3 * (static_cast<std::size_t>(y) * *width + x);
      if (at + 2 >= ppm.size()) return {};
      const bool white = static_cast<unsigned char>(ppm[at]) == maxval &&
                         static_cast<unsigned char>(ppm[at + 1]) == maxval &&
                         static_cast<unsigned char>(ppm[at + 2]) == maxval;
      // The leftmost pixel is the high bit, as in the source bitmap: x = 10 sets 0x80 >> 2 = 0x20
      // in byte 1 of its line.
      if (white) bits[y * bytes_per_line + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
  }
  return bits;
}

TEST_F(PcxDownloadTest, RoundTripThroughAnIndependentDecoder) {
#if defined(_WIN32)
  GTEST_SKIP() << "the independent decoder is a Linux program; the Linux suites run this test";
#endif
  // The random image encodes to more than the temporary file's write buffer.
  const int width = 1024;
  const int height = 480;
  const std::size_t bytes_per_line = width / 8;
  Bytes text_like(bytes_per_line * height, 0xFF);
  // Dark marks in a band of 32 lines on white give long runs mixed with short ones; the random
  // image has hardly any runs.
  for (int y = 8; y < 40; ++y) {
    for (std::size_t x = 4; x + 3 < bytes_per_line; x += 9) {
      text_like[y * bytes_per_line + x] = static_cast<unsigned char>(0xF0 >> (y % 4));
      if (y % 3 == 0) text_like[y * bytes_per_line + x + 1] = 0x00;
      if (y % 5 == 0) text_like[y * bytes_per_line + x + 2] = 0x81;
    }
  }
  Bytes random(bytes_per_line * height);
  // The fixed seed gives the same image on each run, so a failure can be repeated.
  std::mt19937 generator(20240517);
  for (unsigned char& b : random) b = static_cast<unsigned char>(generator());

  open_label();
  for (const Bytes* pixels : {&text_like, &random}) {
    SCOPED_TRACE(pixels == &text_like ? "text-like" : "random");
    mark();
    ASSERT_EQ(PcxGraphicsDownloadBitmap({width, height, 1}, pixels->data(), "RT"), 0);
    const std::string pcx_path = dir_.file("decoded.pcx");
    write_file(pcx_path, downloaded_pcx("RT"));
    // A failed decode returns no pixels and may leave these at 0, so it shows up as a mismatch
    // below.
    int decoded_width = 0;
    int decoded_height = 0;
    const Bytes decoded = decode_with_pcxtoppm(pcx_path, &decoded_width, &decoded_height);
    EXPECT_EQ(decoded_width, width);
    EXPECT_EQ(decoded_height, height);
    // Comparing inside EXPECT_TRUE keeps a failure from printing up to 61440 bytes per image.
    EXPECT_TRUE(decoded == *pixels) << "pixels differ after decoding";
  }
}

}  // namespace
}  // namespace velnor::testing
