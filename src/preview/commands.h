// The command families of the printer's command language. Each family is one table of rows
// {letters, handler}, the letters written once; a handler reads its line's parameters and
// returns what the line needs next (a block of binary data, and what takes it).
#ifndef VELNOR_PREVIEW_COMMANDS_H_
#define VELNOR_PREVIEW_COMMANDS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::preview {

class Machine;

// The binary data that follows a command line: count bytes, given to take when they have come
// (complete) or the job ended first. keep false: the bytes are read past and take gets none.
struct Next {
  long long count = 0;
  bool keep = false;
  std::function<void(Machine& machine, std::string_view data, bool complete)> take;
};

using Handler = Next (*)(Machine& machine, std::string_view args);

struct CommandRow {
  const char* letters;
  Handler handler;
  // A setting's action in words ("speed 4"); the other families word their actions themselves.
  const char* words = nullptr;
};

const std::vector<CommandRow>& settings_commands();
const std::vector<CommandRow>& control_commands();
const std::vector<CommandRow>& drawing_commands();
const std::vector<CommandRow>& graphic_commands();
const std::vector<CommandRow>& form_commands();

// The row whose letters begin line, every family's rows searched longer letters first; null
// for an unknown command.
const CommandRow* find_command(std::string_view line);

// A bitmap header's numbers, "x,y,bytes,lines" after "GW".
struct BitmapHeader {
  int x = 0, y = 0, bytes = 0, lines = 0;
  // The library sends bytes × lines data bytes whenever that product is positive.
  long long data_length() const { return static_cast<long long>(bytes) * lines; }
};
bool read_bitmap_header(std::string_view args, BitmapHeader* header);

// A stored graphic's line, "name"length after "GM": length bytes of a PCX file follow.
struct GraphicHeader {
  std::string name;
  int length = 0;
};
bool read_graphic_header(std::string_view args, GraphicHeader* header);

// The binary data a command line announces, read as its command reads it: bytes × lines after
// a bitmap header, the length after a stored graphic's name, none after any other line.
long long data_length(std::string_view line);

// Deleting ("*" for all) and listing what is stored by name, for the forms' and the graphics'
// families alike.
enum class StoredKind { kForm, kGraphic };
template <StoredKind kind>
Next delete_stored(Machine& machine, std::string_view args);
template <StoredKind kind>
Next list_stored(Machine& machine, std::string_view args);

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_COMMANDS_H_
