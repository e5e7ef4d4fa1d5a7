// The Win32 platform on the real system calls: files and their share modes, the spooler's
// refusals, the DCB that SetCommState receives, and GDI's one-bit bitmaps.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/failure_reason.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_host.h"
#include "platform/win32/win32_serial_line.h"
#include "platform/win32/win32_spooler.h"
#include "platform/win32/win32_text_device.h"
#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

using platform::FileHandle;
using platform::kInvalidFile;
using platform::OpenMode;
using platform::RenameResult;

// Each test gets a fresh temporary directory and its own file layer, so the fixed names used below
// cannot meet between tests. The helpers check with EXPECT, not ASSERT, because ASSERT macros may
// only stand in functions that return void.
class Win32FilesTest : public ::testing::Test {
 protected:
  // Checks the reported count as well as the result, so a write that succeeds but is short fails
  // the test too.
  std::string write_bytes(FileHandle file, const std::string& bytes) {
    std::uint32_t written = 0;
    EXPECT_TRUE(
        files_.write(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written));
    EXPECT_EQ(written, bytes.size());
    return bytes;
  }
  // Reads until a call gives 0 at the end of the file or -1 on failure. Both end the loop alike,
  // so a failed read shows up as a string too short for the caller's comparison.
  std::string read_all(FileHandle file) {
    std::string bytes;
    // A small chunk makes longer files take several reads. For the 7 bytes of the spool file
    // below, the first read fills the chunk and the second returns 0.
    char chunk[7];
    for (std::int64_t n; (n = files_.read(file, chunk, sizeof chunk)) > 0;) {
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
  }

  TempDir dir_;
  platform::win32::Win32Files files_;
};

TEST_F(Win32FilesTest, CurrentDirectoryFollowsGetCurrentDirectoryContract) {
  char buffer[260] = {};
  const std::uint32_t length = files_.current_directory(buffer, sizeof buffer);
  ASSERT_GT(length, 0u);
  // A result below the buffer size means that the path fitted. Success returns the length without
  // the terminating zero, while the too-small case below returns the size with it, hence length +
  // 1.
  ASSERT_LT(length, sizeof buffer);
  EXPECT_EQ(std::strlen(buffer), length);
  // Too small: nothing written, the size needed (zero included) returned.
  char small[2] = {'x', 'y'};
  EXPECT_EQ(files_.current_directory(small, sizeof small), length + 1);
  EXPECT_EQ(small[0], 'x');
}

TEST_F(Win32FilesTest, CreateEmptiesAndSharesForReadingBack) {
  const std::string path = dir_.file("spool.prn");
  write_file(path, "old content that must go");
  const FileHandle spool = files_.create(path.c_str());
  ASSERT_NE(spool, kInvalidFile);
  // Length 0 before the first write shows that create itself discarded the old content.
  EXPECT_EQ(files_.length(spool), 0);
  write_bytes(spool, "N\r\n");
  // The explicit count of 4 is needed because the text begins with a zero byte; without it the
  // string would be empty. Together with the 3 bytes before it, the file holds 7.
  write_bytes(spool, std::string("\0\xFF\r\n", 4));

  // While the spool file is open, a shared reader may open it; an exclusive one may not.
  const FileHandle shared = files_.open(path.c_str(), OpenMode::kReadShared);
  ASSERT_NE(shared, kInvalidFile);
  EXPECT_EQ(files_.open(path.c_str(), OpenMode::kReadExclusive), kInvalidFile);
  EXPECT_EQ(files_.length(shared), 7);
  EXPECT_EQ(escaped(read_all(shared)), escaped(std::string("N\r\n\0\xFF\r\n", 7)));
  // A read of no bytes succeeds with 0 and may pass a null buffer; it is not the -1 of a failure.
  EXPECT_EQ(files_.read(shared, nullptr, 0), 0);
  EXPECT_TRUE(files_.close(shared));
  EXPECT_TRUE(files_.flush(spool));
  // Both earlier handles must be closed by here, or the exclusive open below would be refused as
  // the one above was.
  EXPECT_TRUE(files_.close(spool));

  // An exclusive reader keeps every other opener out, the spool file's creator included.
  const FileHandle exclusive = files_.open(path.c_str(), OpenMode::kReadExclusive);
  ASSERT_NE(exclusive, kInvalidFile);
  EXPECT_EQ(files_.open(path.c_str(), OpenMode::kReadShared), kInvalidFile);
  // The refusal matters because create empties the file it opens: the reader would otherwise lose
  // the content under its hands.
  EXPECT_EQ(files_.create(path.c_str()), kInvalidFile);
  EXPECT_TRUE(files_.close(exclusive));
}

TEST_F(Win32FilesTest, CreateWriteCutsToLengthZeroAndWritesOnly) {
  const std::string path = dir_.file("PrnTmp");
  write_file(path, "0123456789");
  const FileHandle file = files_.open(path.c_str(), OpenMode::kCreateWrite);
  ASSERT_NE(file, kInvalidFile);
  EXPECT_EQ(files_.length(file), 0);
  char byte;
  // The handle has no read access, so the result is -1 for failure and not the 0 that an empty
  // file would give.
  EXPECT_EQ(files_.read(file, &byte, 1), -1);
  write_bytes(file, "abc");
  EXPECT_TRUE(files_.close(file));
  // None of the ten old digits may follow the three new bytes.
  EXPECT_EQ(read_file(path), "abc");
}

TEST_F(Win32FilesTest, RenameReplacesInOneStep) {
  const std::string from = dir_.file("new");
  const std::string to = dir_.file("print file");
  write_file(from, "new");
  write_file(to, "old");
  EXPECT_EQ(files_.rename(from.c_str(), to.c_str()), RenameResult::kOk);
  EXPECT_EQ(read_file(to), "new");
  EXPECT_FALSE(file_exists(from));
  // The first rename used up the source name, so the same call again finds nothing to move.
  EXPECT_EQ(files_.rename(from.c_str(), to.c_str()), RenameResult::kFailed);
  EXPECT_EQ(files_.rename(nullptr, to.c_str()), RenameResult::kFailed);
}

// The calls that let ChangeCopies rewrite a file in place: a temporary under a name of its own
// that never opens an existing file, identity by file index, the attributes carried over, and a
// replacement in one step that keeps them.
TEST_F(Win32FilesTest, UniqueTemporaryIdentityAttributesAndReplacement) {
  const std::string print_file = dir_.file("label.prn");
  write_file(print_file, "old");
  // The hidden attribute is the marker followed through this test: set on the print file, copied
  // to the temporary, and looked for again after the temporary has taken the print file's place.
  ASSERT_NE(::SetFileAttributesA(print_file.c_str(), FILE_ATTRIBUTE_HIDDEN), 0);

  char first[260] = {};
  char second[260] = {};
  std::snprintf(first, sizeof first, "%s", dir_.file("PrnTmp").c_str());
  // Both buffers start with the same base name. create_unique writes the name it chose back into
  // the buffer, so two calls must leave two different names.
  std::snprintf(second, sizeof second, "%s", first);
  const FileHandle a = files_.create_unique(first, sizeof first);
  const FileHandle b = files_.create_unique(second, sizeof second);
  ASSERT_NE(a, kInvalidFile);
  ASSERT_NE(b, kInvalidFile);
  EXPECT_STRNE(first, second);
  EXPECT_EQ(std::strlen(first), dir_.file("PrnTmp").size() + platform::kUniqueSuffixLength);
  char no_room[260] = {};
  std::snprintf(no_room, sizeof no_room, "%s", dir_.file("PrnTmp").c_str());
  // The size passed leaves three bytes after the base name, the terminating zero included. That is
  // too little for the suffix, and the call must fail rather than cut the name or write past the
  // size given.
  EXPECT_EQ(files_.create_unique(no_room, static_cast<std::uint32_t>(std::strlen(no_room) + 3)),
            kInvalidFile);

  const FileHandle source = files_.open(print_file.c_str(), OpenMode::kReadShared);
  ASSERT_NE(source, kInvalidFile);
  // The three files are open at the same time while their identities are compared, which matters
  // because a file system may give the index of a deleted file to a new one.
  platform::FileIdentity id_a = {}, id_b = {}, id_source = {};
  ASSERT_TRUE(files_.identity(a, &id_a));
  ASSERT_TRUE(files_.identity(b, &id_b));
  ASSERT_TRUE(files_.identity(source, &id_source));
  EXPECT_FALSE(id_a == id_b);
  EXPECT_FALSE(id_a == id_source);
  EXPECT_FALSE(files_.identity(kInvalidFile, &id_a));

  write_bytes(a, "new");
  // Works from handle to handle, so both the source and the temporary must still be open here.
  EXPECT_TRUE(files_.copy_attributes(source, a));
  EXPECT_TRUE(files_.close(source));
  EXPECT_TRUE(files_.close(a));
  // All three handles are closed before the remove and the rename, so that no open handle on
  // either name can stand in their way.
  EXPECT_TRUE(files_.close(b));
  EXPECT_TRUE(files_.remove(second));
  EXPECT_EQ(files_.rename(first, print_file.c_str()), RenameResult::kOk);
  EXPECT_EQ(read_file(print_file), "new");
  EXPECT_FALSE(file_exists(first));
  // The file under this name is now the former temporary, so the attribute can only have come
  // through copy_attributes.
  EXPECT_NE(::GetFileAttributesA(print_file.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

  char full[260] = {};
  const std::uint32_t length = files_.final_path(print_file.c_str(), full, sizeof full);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, sizeof full);
  // Follows the same contract as current_directory: a null buffer of size 0 asks for the size,
  // terminating zero included. A missing file gives 0, which cannot be mistaken for a length.
  EXPECT_EQ(files_.final_path(print_file.c_str(), nullptr, 0), length + 1);
  EXPECT_EQ(files_.final_path(dir_.file("missing").c_str(), full, sizeof full), 0u);
}

TEST_F(Win32FilesTest, CallsOnNoFileFail) {
  const std::string missing = dir_.file("missing");
  // Starts at a value no call here would store, so the 0 checked below proves that a failed write
  // sets the count too.
  std::uint32_t written = 99;
  char byte;
  EXPECT_FALSE(files_.write(kInvalidFile, "x", 1, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(files_.close(kInvalidFile));
  // The -1 keeps a failure apart from an empty file, whose length is 0.
  EXPECT_EQ(files_.length(kInvalidFile), -1);
  EXPECT_EQ(files_.read(kInvalidFile, &byte, 1), -1);
  EXPECT_FALSE(files_.flush(kInvalidFile));
  EXPECT_FALSE(files_.remove(missing.c_str()));
  EXPECT_FALSE(files_.remove(""));
  EXPECT_FALSE(files_.remove(nullptr));
  EXPECT_EQ(files_.create(nullptr), kInvalidFile);
  // kCreateWrite is left out because it would create the missing file instead of failing.
  for (OpenMode mode : {OpenMode::kReadShared, OpenMode::kReadExclusive}) {
    EXPECT_EQ(files_.open(missing.c_str(), mode), kInvalidFile);
    EXPECT_EQ(files_.open(dir_.path().c_str(), mode), kInvalidFile) << "a directory";
  }
}

TEST(Win32SpoolerTest, RefusesUnknownPrintersAndHandleZero) {
  platform::win32::Win32Spooler spooler;
  platform::PrinterHandle handle = 0;
  EXPECT_FALSE(spooler.open_printer("velnor no such printer", &handle));
  EXPECT_FALSE(spooler.open_printer(nullptr, &handle));
  EXPECT_EQ(handle, 0u);
  EXPECT_FALSE(spooler.close_printer(0));
  // A job number of 0 means that no document was started, as with StartDocPrinter.
  EXPECT_EQ(spooler.start_doc(0, {"My PrintJob", nullptr, "RAW"}), 0u);
}

TEST(Win32SerialLineTest, DcbCarriesTheSettingsBitForBit) {
  // One flags word and the four DCB bit fields it must turn into.
  struct Row {
    std::uint32_t flags;
    unsigned cts, dsr, dtr, rts;
  };
  // 3 sets bits 0 and 1, fBinary and fParity, and leaves both controls at 0, disabled. 0x202F adds
  // bits 2 and 3 for CTS and DSR flow, the value 2 in bits 4-5 (0x20) for fDtrControl, and the
  // value 2 in bits 12-13 (0x2000) for fRtsControl; 2 is the handshake setting of both.
  for (const Row& row : {Row{3, 0, 0, DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE},
                         Row{0x202F, 1, 1, DTR_CONTROL_HANDSHAKE, RTS_CONTROL_HANDSHAKE}}) {
    SCOPED_TRACE(row.flags);
    platform::CommSettings settings = {};
    settings.dcb_length = 28;
    settings.baud_rate = 115200;
    settings.flags = row.flags;
    settings.xon_lim = 2048;
    settings.xoff_lim = 3072;
    settings.byte_size = 8;
    settings.xon_char = 17;
    settings.xoff_char = 19;
    DCB dcb;
    // The DCB is filled with a pattern first, so a byte that fill_dcb fails to set differs from
    // the settings in the comparison below.
    std::memset(&dcb, 0xA5, sizeof dcb);
    platform::win32::fill_dcb(settings, &dcb);
    // Comparing raw memory demands that the settings have the layout of the 28-byte DCB, reserved
    // fields included. The checks after it read the same bytes through the system's own field
    // names, which shows that each value sits in the right place.
    EXPECT_EQ(std::memcmp(&dcb, &settings, sizeof dcb), 0);
    EXPECT_EQ(dcb.DCBlength, 28u);
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_EQ(dcb.fBinary, 1u);
    EXPECT_EQ(dcb.fParity, 1u);
    EXPECT_EQ(dcb.fOutxCtsFlow, row.cts);
    EXPECT_EQ(dcb.fOutxDsrFlow, row.dsr);
    EXPECT_EQ(dcb.fDtrControl, row.dtr);
    EXPECT_EQ(dcb.fRtsControl, row.rts);
    EXPECT_EQ(dcb.fOutX, 0u);
    EXPECT_EQ(dcb.fInX, 0u);
    EXPECT_EQ(dcb.XonLim, 2048);
    EXPECT_EQ(dcb.XoffLim, 3072);
    EXPECT_EQ(dcb.ByteSize, 8);
    // Parity and stop bits are not set above: NOPARITY and ONESTOPBIT are both 0, which the empty
    // initialiser supplies. fParity only switches checking on and is separate from this scheme.
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.XonChar, 17);
    EXPECT_EQ(dcb.XoffChar, 19);
  }
}

TEST(Win32SerialLineTest, RefusesAHandleThatIsNoSerialLine) {
  platform::win32::Win32SerialLine serial;
  platform::CommSettings settings = {};
  settings.dcb_length = 28;
  settings.baud_rate = 9600;
  EXPECT_FALSE(serial.set_comm_state(0, settings));
}

// Without either device printer their names give the stand-in, a memory device context whose
// sizes are 203-dpi dots, drawn at 300 dpi when VELNOR_TEXT_DPI says so (read at each use);
// any other name gives nothing.
TEST(Win32TextDeviceTest, StandInWithoutTheDevicePrinters) {
  platform::win32::Win32TextDevice text;
  EXPECT_EQ(text.create_dc("VELNOR M-9999"), 0u);
  struct Extent {
    int cx = 0, cy = 0;
  };
  // Measures one text on the device's context and on a memory context made from it, and returns
  // the first extent. A null dpi removes the variable. It must be set before create_dc, so that
  // the context is made under the resolution being tested.
  auto measure = [&](const char* device, const char* dpi) {
    ::SetEnvironmentVariableA("VELNOR_TEXT_DPI", dpi);
    Extent extent;
    const platform::DeviceContext dc = text.create_dc(device);
    EXPECT_NE(dc, 0u) << device;
    // An ASSERT cannot be used in a lambda that returns a value, so a missing context returns the
    // zero extent, which also fails the comparisons made later.
    if (dc == 0) return extent;
    EXPECT_EQ(::GetObjectType(reinterpret_cast<HGDIOBJ>(dc)), DWORD{OBJ_MEMDC});
    // A negative height asks for a character height of 40 units rather than a cell height, so the
    // line is usually taller than 40.
    const platform::GdiObject font = text.create_font({-40, 0, 0, 0, 400, 0, 0, 0, "DejaVu Sans"});
    const platform::DeviceContext memory = text.create_compatible_dc(dc);
    const platform::GdiObject previous = text.select_object(dc, font);
    const platform::GdiObject previous_memory = text.select_object(memory, font);
    Extent memory_extent;
    EXPECT_TRUE(text.text_extent(dc, "Hello", 5, &extent.cx, &extent.cy));
    // The memory context made from the stand-in measures, and so draws, as the stand-in does.
    EXPECT_TRUE(text.text_extent(memory, "Hello", 5, &memory_extent.cx, &memory_extent.cy));
    EXPECT_EQ(memory_extent.cx, extent.cx);
    EXPECT_EQ(memory_extent.cy, extent.cy);
    text.select_object(memory, previous_memory);
    // The old fonts go back first, because a font should not be deleted while a context still has
    // it selected.
    text.select_object(dc, previous);
    EXPECT_TRUE(text.delete_dc(memory));
    EXPECT_TRUE(text.delete_object(font));
    EXPECT_TRUE(text.delete_dc(dc));
    return extent;
  };
  const Extent at_203 = measure("VELNOR M-4200", nullptr);
  const Extent at_300 = measure("VELNOR M-5300", "300");
  const Extent unknown = measure("VELNOR M-4200", "250");
  ::SetEnvironmentVariableA("VELNOR_TEXT_DPI", nullptr);
  // Rules out a zero extent too, with which the comparisons below would pass without having
  // measured anything.
  EXPECT_GT(at_203.cx, at_203.cy);
  // A width of 100 at 203 dpi should become about 148 at 300. The margin of 3 is for glyph sizes
  // that are rounded to whole pixels at each resolution.
  EXPECT_NEAR(at_300.cx, at_203.cx * 300.0 / 203, 3);
  EXPECT_NEAR(at_300.cy, at_203.cy * 300.0 / 203, 3);
  EXPECT_EQ(unknown.cx, at_203.cx);
  EXPECT_EQ(unknown.cy, at_203.cy);
}

// A one-bit bitmap starts as set, takes text in black (0 bits) on a memory device context, and
// reads back in rows top first.
TEST(Win32TextDeviceTest, MonochromeBitmapRoundTrip) {
  platform::win32::Win32TextDevice text;
  const platform::DeviceContext memory = text.create_compatible_dc(0);
  ASSERT_NE(memory, 0u);
  const platform::GdiObject bitmap = text.create_bitmap(64, 32, 1, 1);
  ASSERT_NE(bitmap, 0u);
  int width = 0, height = 0;
  ASSERT_TRUE(text.bitmap_size(bitmap, &width, &height));
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 32);
  // 64 pixels make 8 bytes a row, which is already a whole number of 16-bit words, so the rows
  // carry no padding: 8 * 32 = 256 bytes.
  unsigned char pixels[64 * 32 / 8];
  std::memset(pixels, 0xFF, sizeof pixels);
  EXPECT_EQ(text.set_bitmap_bits(bitmap, sizeof pixels, pixels), long{sizeof pixels});

  const platform::GdiObject previous_bitmap = text.select_object(memory, bitmap);
  // A memory context starts with a bitmap of one pixel, so nothing useful can be drawn until this
  // selection has succeeded.
  ASSERT_NE(previous_bitmap, 0u);
  const platform::GdiObject previous_font = text.select_object(memory, text.stock_system_font());
  EXPECT_TRUE(text.text_out(memory, 2, 2, "WM", 2));
  // Overwrites the buffer so that the result must come from the bitmap. 0x55 has four 0 bits, so
  // an untouched buffer would count 256 * 4 = 1024 black pixels, which is just not below the limit
  // of 64 * 32 / 2 = 1024.
  std::memset(pixels, 0x55, sizeof pixels);
  EXPECT_EQ(text.get_bitmap_bits(bitmap, sizeof pixels, pixels), long{sizeof pixels});
  int black = 0;
  for (unsigned char byte : pixels) {
    // Counts the 0 bits, since ink is 0 and the background 1.
    for (int bit = 0; bit < 8; ++bit) black += (byte >> bit & 1) == 0;
  }
  EXPECT_GT(black, 0) << "no ink";
  EXPECT_LT(black, 64 * 32 / 2) << "more ink than a two-letter text";

  text.select_object(memory, previous_font);
  // The bitmap must leave the context before it is deleted, so the original one is put back.
  text.select_object(memory, previous_bitmap);
  EXPECT_TRUE(text.delete_dc(memory));
  EXPECT_TRUE(text.delete_object(bitmap));
}

// Installs "VELNOR M-4200" for the life of the scope with the driver and port of the printer
// that VELNOR_TEST_PRINTER names (the spooler test points it at a CUPS queue). Under wine such a
// printer lasts only for the process that added it: the next process's spooler start deletes
// printers on CUPS ports that CUPS does not know.
class DevicePrinter {
 public:
  // Each failure returns with handle_ still null, and the destructor then does nothing. A printer
  // that already has this name makes AddPrinterA fail, so it is left in place and not deleted at
  // the end.
  DevicePrinter() {
    const char* source = std::getenv("VELNOR_TEST_PRINTER");
    HANDLE printer = nullptr;
    if (source == nullptr || !::OpenPrinterA(const_cast<char*>(source), &printer, nullptr)) return;
    // The first GetPrinterA call is expected to fail and only reports the size needed; the second
    // fills a buffer of that size.
    DWORD needed = 0;
    ::GetPrinterA(printer, 2, nullptr, 0, &needed);
    // The strings that info points to lie in this same buffer, so it has to live until AddPrinterA
    // has read the port and driver names.
    std::string buffer(needed, '\0');
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
    const BOOL got =
        ::GetPrinterA(printer, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed);
    ::ClosePrinter(printer);
    if (!got) return;
    PRINTER_INFO_2A added = {};
    added.pPrinterName = const_cast<char*>("VELNOR M-4200");
    added.pPortName = info->pPortName;
    added.pDriverName = info->pDriverName;
    added.pPrintProcessor = const_cast<char*>("WinPrint");
    added.pDatatype = const_cast<char*>("RAW");
    handle_ = ::AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&added));
  }
  // DeletePrinter works on an open handle, so it comes before ClosePrinter.
  ~DevicePrinter() {
    if (handle_ == nullptr) return;
    ::DeletePrinter(handle_);
    ::ClosePrinter(handle_);
  }
  // A copy would delete the printer and close the same handle a second time.
  DevicePrinter(const DevicePrinter&) = delete;
  DevicePrinter& operator=(const DevicePrinter&) = delete;

 private:
  HANDLE handle_ = nullptr;
};

// Text on the label printer's own device context, as the TrueType path draws it: measured in the
// printer's pixels, drawn into a bitmap rounded up to multiples of 32, turned by the escapement.
TEST(Win32TextDeviceTest, DrawsOnTheDevicePrinter) {
  // Declared first, so that the printer exists before create_dc looks for it and goes only after
  // the contexts below are done with.
  DevicePrinter installed;
  platform::win32::Win32TextDevice text;
  const platform::DeviceContext printer = text.create_dc("VELNOR M-4200");
  if (printer == 0) GTEST_SKIP() << "no printer installed as VELNOR M-4200";
  struct Row {
    int escapement;
    bool turned;
  };
  // Escapement counts tenths of a degree, so 900 is a quarter turn counterclockwise.
  for (const Row& row : {Row{0, false}, Row{900, true}}) {
    SCOPED_TRACE(row.escapement);
    const platform::GdiObject font =
        text.create_font({-40, 0, row.escapement, 0, 400, 0, 0, 0, "DejaVu Sans"});
    ASSERT_NE(font, 0u);
    const platform::GdiObject printer_font = text.select_object(printer, font);
    int cx = 0, cy = 0;
    ASSERT_TRUE(text.text_extent(printer, "Hello", 5, &cx, &cy));
    // Holds for the turned row as well, because the extent is measured along the text and ignores
    // the escapement.
    EXPECT_GT(cx, cy);
    // Rounds up and keeps exact multiples: 90 gives 121 / 32 * 32 = 96, and 96 gives 127 / 32 * 32
    // = 96.
    const int w = (cx + 31) / 32 * 32, h = (cy + 31) / 32 * 32;
    // A quarter turn swaps the sides, so the long side of the text becomes the bitmap's height.
    const int width = row.turned ? h : w, height = row.turned ? w : h;
    const platform::DeviceContext memory = text.create_compatible_dc(printer);
    ASSERT_NE(memory, 0u);
    const platform::GdiObject bitmap = text.create_bitmap(width, height, 1, 1);
    ASSERT_NE(bitmap, 0u);
    // The width is a multiple of 32, so rows have no padding and the division by 8 is exact: 96 by
    // 64 pixels take 768 bytes.
    std::string pixels(static_cast<std::size_t>(width * height / 8), '\xFF');
    text.set_bitmap_bits(bitmap, static_cast<std::uint32_t>(pixels.size()), pixels.data());
    const platform::GdiObject previous_bitmap = text.select_object(memory, bitmap);
    const platform::GdiObject previous_font = text.select_object(memory, font);
    // Turned text runs upwards from its starting point, so it starts at y = w, the bottom edge.
    // From y = 0 it would leave the bitmap at the top.
    EXPECT_TRUE(text.text_out(memory, 0, row.turned ? w : 0, "Hello", 5));
    EXPECT_EQ(
        text.get_bitmap_bits(bitmap, static_cast<std::uint32_t>(pixels.size()), pixels.data()),
        static_cast<long>(pixels.size()));
    std::size_t black = 0;
    for (char byte : pixels) {
      for (int bit = 0; bit < 8; ++bit) black += (static_cast<unsigned char>(byte) >> bit & 1) == 0;
    }
    EXPECT_GT(black, 0u) << "no ink";
    EXPECT_LT(black, pixels.size() * 8 / 2);
    text.select_object(memory, previous_font);
    text.select_object(memory, previous_bitmap);
    EXPECT_TRUE(text.delete_dc(memory));
    EXPECT_TRUE(text.delete_object(bitmap));
    text.select_object(printer, printer_font);
    // The font was selected in two contexts. The memory context is gone and the printer's has its
    // old font back, so nothing uses it any more.
    EXPECT_TRUE(text.delete_object(font));
  }
  EXPECT_TRUE(text.delete_dc(printer));
}

// The host services: environment, the spool lock, the window station, failure lines.
TEST(Win32HostTest, EnvironmentSeesWhatTheHostSets) {
  platform::win32::Win32Host host;
  ASSERT_TRUE(::SetEnvironmentVariableA("VELNOR_TEST_VARIABLE", "a value"));
  EXPECT_STREQ(host.environment("VELNOR_TEST_VARIABLE"), "a value");
  // Long enough to show that the value is not cut to a small fixed buffer.
  const std::string long_value(1000, 'v');
  ASSERT_TRUE(::SetEnvironmentVariableA("VELNOR_TEST_VARIABLE", long_value.c_str()));
  EXPECT_EQ(std::string(host.environment("VELNOR_TEST_VARIABLE")), long_value);
  ASSERT_TRUE(::SetEnvironmentVariableA("VELNOR_TEST_VARIABLE", nullptr));
  // A variable that was removed gives null, which callers can tell from one that is set to an
  // empty value.
  EXPECT_EQ(host.environment("VELNOR_TEST_VARIABLE"), nullptr);
}

TEST(Win32HostTest, SpoolLockExcludesAnotherHolderUntilReleased) {
  TempDir dir;
  platform::win32::Win32Host host;
  // Starts as true so that the check after the first lock proves that success clears it.
  bool timed_out = true;
  const platform::LockHandle first = host.lock_directory(dir.path().c_str(), 0, &timed_out);
  ASSERT_NE(first, platform::kNoLock);
  EXPECT_FALSE(timed_out);
  // A second handle is another holder, as another process's would be.
  const DWORD start = ::GetTickCount();
  EXPECT_EQ(host.lock_directory(dir.path().c_str(), 200, &timed_out), platform::kNoLock);
  EXPECT_TRUE(timed_out);
  // GetTickCount moves in steps of about 10 to 16 ms, so a wait of 200 may measure slightly less.
  // The unsigned subtraction stays right even when the counter wraps.
  EXPECT_GE(::GetTickCount() - start, 190u);
  host.unlock_directory(first);
  // With a wait of 0 there is a single chance, so this succeeds only if the unlock took effect at
  // once.
  const platform::LockHandle second = host.lock_directory(dir.path().c_str(), 0, &timed_out);
  EXPECT_NE(second, platform::kNoLock);
  host.unlock_directory(second);
  // Unlocking leaves the lock file on disk, so its presence does not mean that the directory is
  // locked.
  EXPECT_TRUE(file_exists(dir.file("velnortemp.lck")));
  EXPECT_EQ(host.lock_directory(dir.file("missing").c_str(), 0, &timed_out), platform::kNoLock);
  // A directory that does not exist is a failure of its own: no lock, but no time-out either, so
  // callers can tell it from a busy one.
  EXPECT_FALSE(timed_out);
}

TEST(Win32HostTest, FailedCallsNoteTheSystemsReason) {
  TempDir dir;
  // The missing part is a directory and not the file itself, which is why the system answers with
  // error 3, path not found, and not 2, file not found.
  const std::string missing = dir.file("missing\\spool.prn");
  // The reason outlives the call that noted it, so one left by an earlier failure is removed
  // first.
  platform::clear_failure_reason();
  EXPECT_EQ(platform::win32::Win32Files().create(missing.c_str()), kInvalidFile);
  EXPECT_EQ(std::string(platform::failure_reason()),
            "CreateFileA " + missing + ": " + platform::win32::error_text(ERROR_PATH_NOT_FOUND) +
                " (GetLastError 3)");
}

TEST(Win32HostTest, OrdinaryProcessHasAVisibleWindowStation) {
  // Depends on where the test runs: it needs a session with a visible window station, which a
  // service normally lacks.
  EXPECT_TRUE(platform::win32::Win32Host().boxes_reach_a_user());
}

TEST(Win32HostTest, LogLinesAreAppended) {
  TempDir dir;
  platform::win32::Win32Host host;
  const std::string log = dir.file("velnor.log");
  host.write_log_line(log.c_str(), "velnor: one");
  host.write_log_line(log.c_str(), "velnor: two");
  // The caller passes lines without an ending and write_log_line adds CR LF. The second call keeps
  // the first line.
  EXPECT_EQ(escaped(read_file(log)), escaped("velnor: one\r\nvelnor: two\r\n"));
}

// The real boxes, counted on their way to MessageBoxA (which returns at once without a display).
class CountedBoxes : public platform::MessageBoxes {
 public:
  void show(int box, const platform::MessageText& text) override {
    ++count;
    // Goes to the default platform's boxes and not to those of the platform in use, which in the
    // test below is this very object.
    platform::default_platform().boxes.show(box, text);
  }
  int count = 0;
};

TEST(Win32HostTest, BoxesOffNeverCallMessageBoxA) {
  platform::Platform& real = platform::default_platform();
  CountedBoxes boxes;
  // Everything but the boxes is the real platform, so OpenPort fails through the actual spooler.
  platform::Platform counted{real.files, real.spooler, real.text, real.serial,
                             boxes,      real.memory,  real.host};
  platform::ScopedPlatform scope(counted);
  // Port state is shared by the whole process, so whatever earlier tests left behind is cleared
  // before counting.
  reset_port_state();
  ASSERT_TRUE(::SetEnvironmentVariableA("VELNOR_MESSAGE_BOXES", "off"));
  EXPECT_EQ(OpenPort("no such printer"), -2992);
  ClosePort();
  // Neither the failed OpenPort nor ClosePort may reach the boxes while they are off; the error
  // code is still returned.
  EXPECT_EQ(boxes.count, 0);
  ASSERT_TRUE(::SetEnvironmentVariableA("VELNOR_MESSAGE_BOXES", nullptr));
  ClosePort();
  // The same ClosePort with the variable removed shows one box. This proves that the counter is
  // really in the path, and that the setting takes effect without loading the library again.
  EXPECT_EQ(boxes.count, 1);
}

}  // namespace
}  // namespace velnor::testing
