/*
 * Checks the record that SetPCComPort() fills and hands to the serial port, byte for byte, and the
 * copy the port module keeps. The fake serial device logs what was applied and can be told to
 * refuse it. Failures come back as the return value and leave the stored error state alone.
 */
#include "port/serial_settings.h"

#include <cstring>
#include <string>
#include <vector>

#include "port/port_state.h"
#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

// The record as the 28 bytes of a DCB, little-endian.
std::string record_bytes(const platform::CommSettings& settings) {
  std::string bytes(sizeof settings, '\0');
  // Copying the raw bytes compares the whole record, including fields the tests never name.
  std::memcpy(bytes.data(), &settings, sizeof settings);
  return bytes;
}

std::string expected_record(std::uint32_t baud, std::uint32_t flags) {
  auto le = [](std::uint32_t value, int size) {
    std::string out;
    for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
  };
  return le(28, 4) + le(baud, 4) + le(flags, 4) + le(0, 2) + le(2048, 2) + le(3072, 2) +
         std::string("\x08\x00\x00\x11\x13\x00\x00\x00", 8) + le(0, 2);
}

class SerialSettingsTest : public PortTest {};

TEST_F(SerialSettingsTest, RecordIsFilledCompletely) {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  struct Row {
    std::uint32_t baud;
    int flow;
    std::uint32_t flags;
  };
  // Flow 0 gives flags 3 and each other value, even 7 or -1, gives 8239. Baud rates pass through
  // unchecked, 0 and the largest included. The last row repeats the first to show that no flags
  // linger from earlier calls.
  const std::vector<Row> rows = {
      {9600, 0, 3},        {115200, 1, 8239}, {115200, 7, 8239}, {19200, -1, 8239},
      {4294967295u, 0, 3}, {0, 0, 3},         {123457, 1, 8239}, {9600, 0, 3},
  };
  velnor::port::store(-7);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.baud) + " flow " + std::to_string(row.flow));
    EXPECT_EQ(SetPCComPort(row.baud, row.flow), 0);
    ASSERT_FALSE(fake_.serial().applied().empty());
    const auto& applied = fake_.serial().applied().back();
    EXPECT_EQ(applied.handle, velnor::port::state().port_handle);
    EXPECT_EQ(escaped(record_bytes(applied.settings)),
              escaped(expected_record(row.baud, row.flags)));
    EXPECT_EQ(record_bytes(velnor::port::comm_settings()), record_bytes(applied.settings));
  }
  EXPECT_EQ(GetErrState(), -7);
}

TEST_F(SerialSettingsTest, ClosedPortAndRefusal) {
  const std::string before = record_bytes(velnor::port::comm_settings());
  EXPECT_EQ(SetPCComPort(9600, 1), VLN_E_SERIAL_NOT_OPEN);
  // With the port closed the kept record stays as it was.
  EXPECT_EQ(record_bytes(velnor::port::comm_settings()), before);
  EXPECT_TRUE(fake_.serial().applied().empty());
  EXPECT_EQ(GetErrState(), 0);

  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  velnor::port::store(-7);
  fake_.serial().set_accepts(false);
  EXPECT_EQ(SetPCComPort(9600, 0), VLN_E_SERIAL_REFUSED);
  EXPECT_EQ(GetErrState(), -7);
  // A refusal comes after the record is filled, so the kept copy already holds the refused
  // settings.
  EXPECT_EQ(escaped(record_bytes(velnor::port::comm_settings())),
            escaped(expected_record(9600, 3)));
}

}  // namespace
}  // namespace velnor::testing
