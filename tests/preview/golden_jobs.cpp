#include "golden_jobs.h"

#include "preview_support.h"
#include "support/mono_image.h"
#include "support/port_fixture.h"

namespace velnor::testing {

std::string pcx_file(int width, int height, const std::vector<unsigned char>& rows) {
  std::string file = pcx_header(width, height);
  for (const unsigned char byte : rows) {
    file += static_cast<char>(0xC1);
    file += static_cast<char>(byte);
  }
  return file;
}

namespace {

// A 16 × 12 picture: a frame with a diagonal, 0 bits black.
std::vector<unsigned char> picture_rows() {
  std::vector<unsigned char> rows;
  for (int y = 0; y < 12; ++y) {
    unsigned bits = 0xFFFF;
    for (int x = 0; x < 16; ++x) {
      // Clears the bit of each black dot, x = 0 being the highest. Row 1 loses dots 0, 3 and 15,
      // which leaves 0x6FFE, stored as 6F FE.
      if (y == 0 || y == 11 || x == 0 || x == 15 || x == y + 2) bits &= ~(0x8000u >> x);
    }
    rows.push_back(static_cast<unsigned char>(bits >> 8));
    rows.push_back(static_cast<unsigned char>(bits & 0xFF));
  }
  return rows;
}

std::vector<GoldenJob> make_jobs() {
  const std::vector<unsigned char> rows = picture_rows();
  // Built from iterators because the first row is two zero bytes, which would end a C string. Its
  // 24 bytes match the 2 bytes by 12 rows that the GW commands announce.
  const std::string picture(rows.begin(), rows.end());
  // A GM command states the exact byte length of the file after it, so the length is taken from
  // the same pcx_file call. In the form job, the lines after the question mark answer the prompts
  // in order: Ada for V00, then 7 for C0.
  std::vector<GoldenJob> jobs = {
      {"sample_label", 203, read_file(golden_dir() + "/sample_label.prn")},
      {"fonts_203", 203,
       "N\r\nq420\r\nQ300,24\r\n"
       "T10,10,0,1,1,1,N,\"Font 1 Abc 123\"\r\n"
       "T10,30,0,2,1,1,N,\"Font 2 Abc 123\"\r\n"
       "T10,55,0,3,1,1,N,\"Font 3 Abc 123\"\r\n"
       "T10,85,0,4,1,1,N,\"Font 4 Abc\"\r\n"
       "T10,120,0,5,1,1,N,\"FONT 5 Abc\"\r\n"
       "T10,180,0,2,3,2,N,\"3x2\"\r\n"
       "T150,180,0,1,1,5,N,\"1x5\"\r\n"
       "T250,180,0,3,2,1,N,\"2x1\"\r\n"
       "W1,1\r\n"},
      {"fonts_300", 300,
       "N\r\nq620\r\nQ420,24\r\n"
       "T10,10,0,1,1,1,N,\"Font 1 Abc 123\"\r\n"
       "T10,40,0,2,1,1,N,\"Font 2 Abc 123\"\r\n"
       "T10,80,0,3,1,1,N,\"Font 3 Abc 123\"\r\n"
       "T10,125,0,4,1,1,N,\"Font 4 Abc\"\r\n"
       "T10,180,0,5,1,1,N,\"FONT 5 Abc\"\r\n"
       "T10,280,0,2,3,2,N,\"3x2\"\r\n"
       "W1,1\r\n"},
      {"rotations_reverse", 203,
       "N\r\nq400\r\nQ300,0\r\n"
       "T200,150,0,3,1,1,N,\"ROT 0\"\r\n"
       "T200,150,1,3,1,1,N,\"ROT 1\"\r\n"
       "T200,150,2,3,1,1,N,\"ROT 2\"\r\n"
       "T200,150,3,3,1,1,N,\"ROT 3\"\r\n"
       "T10,10,0,4,1,1,R,\" REV \"\r\n"
       "T390,10,1,2,2,1,R,\"R1\"\r\n"
       "T10,290,3,1,1,2,R,\"R3\"\r\n"
       "W1,1\r\n"},
      {"lines_boxes", 203,
       "N\r\nq400\r\nQ200,0\r\n"
       "X10,10,4,390,190\r\n"
       "LO20,20,100,10\r\n"
       "LE30,15,50,20\r\n"
       "T40,60,0,4,1,1,N,\"XOR\"\r\n"
       "LE35,58,60,30\r\n"
       "LO20,120,100,20\r\n"
       "LW30,125,80,6\r\n"
       "LS200,30,3,380,100\r\n"
       "LS200,180,2,230,40\r\n"
       "W1,1\r\n"},
      {"bitmap_gw", 203,
       "N\r\nq100\r\nQ40,0\r\nGW10,8,2,12" + picture + "GW40,8,2,12" + picture +
           "LE38,6,20,16\r\nW1,1\r\n"},
      {"stored_pcx", 203,
       "N\r\nq100\r\nQ40,0\r\nGK\"PIC\"\r\nGM\"PIC\"" +
           std::to_string(pcx_file(16, 12, rows).size()) + "\r\n" + pcx_file(16, 12, rows) +
           "GG10,8,\"PIC\"\r\nGG60,20,\"PIC\"\r\nW1,1\r\n"},
      {"form_counter", 203,
       "FK\"CARD\"\r\nFS\"CARD\"\r\nV00,8,L\r\n\"Name\"\r\nC0,3,R,+1\r\n,\"Serial\"\r\n\r\n"
       "N\r\nq300\r\nQ80,0\r\n"
       "T10,10,0,3,1,1,N,\"NAME \"V00\"!\"\r\n"
       "T10,40,0,3,1,1,R,\"SERIAL \"C0\r\nFE\r\n"
       "FR\"CARD\"\r\n?\r\nAda\r\n7\r\nW3,2\r\n"},
      {"origin_direction", 203,
       "N\r\nq200\r\nQ60,0\r\nR20,10\r\nZB\r\nT0,0,0,3,1,1,N,\"ORIGIN\"\r\nLO0,30,100,4\r\n"
       "W1,1\r\nZT\r\nR0,0\r\n"},
      {"barcode_rotations", 203,
       "N\r\nq400\r\nQ400,0\r\n"
       "B200,200,0,3,2,5,40,B,\"A1\"\r\n"
       "B200,200,1,3,2,5,40,B,\"A1\"\r\n"
       "B200,200,2,3,2,5,40,B,\"A1\"\r\n"
       "B200,200,3,3,2,5,40,B,\"A1\"\r\n"
       "W1,1\r\n"},
  };
  return jobs;
}

}  // namespace

const std::vector<GoldenJob>& golden_jobs() {
  // Initialised on first use, once even with several threads, and never changed after, so
  // references into it stay valid.
  static const std::vector<GoldenJob> jobs = make_jobs();
  return jobs;
}

}  // namespace velnor::testing
