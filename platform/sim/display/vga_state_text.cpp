/*
 * Turns a recorded frame into a plain text report and stores it under a name derived from the
 * picture's. The report runs from the raster timing through the starting registers and the
 * recorded writes, in the order the record holds them, to the ending registers. Both register
 * dumps come from one formatter, so the two states can be compared as strings. The environment
 * switch is a separate question for the caller: neither building nor writing the text consults it.
 */
#include "sim/display/vga_state_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/display/frame_record.h"
#include "sim/host/whole_file.h"
#include "sim/vga/raster_timing.h"

namespace sim {
namespace {

// The mask keeps the result at two digits whatever is passed, so 0x1FF gives "ff" and the text
// always fits the buffer.
std::string hex2(unsigned value) {
  char text[4] = {};
  std::snprintf(text, sizeof text, "%02x", value & 0xFF);
  return text;
}

template <typename Registers>
std::string register_line(const char* name, const Registers& registers) {
  std::string line(name);
  // The label ends with the last index, not the count: five registers read "0x00-0x04:". The block
  // must not be empty, since size 0 would wrap round and print 0xff.
  line.append(" 0x00-0x").append(hex2(unsigned(registers.size() - 1))).append(":");
  for (const std::uint8_t value : registers) {
    line.append(" ").append(hex2(value));
  }
  return line.append("\n");
}

std::string registers_text(const PictureRegisters& registers) {
  std::string text = register_line("sequencer", vga_registers::register_bytes(registers.sequencer));
  text += register_line("crtc", vga_registers::register_bytes(registers.crtc));
  text += register_line("attribute", vga_registers::register_bytes(registers.attribute));
  text.append("attribute address: 0x")
      .append(hex2(registers.attribute_address.value.byte))
      .append("\n");
  text.append("pel mask: 0x").append(hex2(registers.dac.pel_mask)).append("\n");
  text.append("dac colours (red green blue, six bits each):\n");
  // Eight colours to a row, labelled with the index of the first: colour 0x13 is the fourth entry
  // of row 0x10.
  for (unsigned first = 0; first < 256; first += 8) {
    text.append("0x").append(hex2(first)).append(":");
    for (unsigned i = first; i < first + 8; ++i) {
      const DacColour& colour = registers.dac.colours[i];
      text.append("  ").append(hex2(colour.red)).append(" ").append(hex2(colour.green));
      text.append(" ").append(hex2(colour.blue));
    }
    text.append("\n");
  }
  return text;
}

const char* target_name(PictureChange::Target target) {
  switch (target) {
    case PictureChange::Target::sequencer:
      return "sequencer";
    case PictureChange::Target::crtc:
      return "crtc";
    case PictureChange::Target::attribute:
      return "attribute";
    case PictureChange::Target::attribute_address:
      return "attribute address";
    case PictureChange::Target::dac_colour:
      return "dac colour";
    case PictureChange::Target::pel_mask:
      return "pel mask";
  }
  // Reached only by a value that matches no case. Without a default in the switch, a compiler that
  // warns of unhandled enumerators can point out a new target.
  return "?";
}

std::string change_text(const PictureChange& change) {
  std::string text = "line ";
  text.append(std::to_string(change.first_whole_line()))
      .append(": ")
      .append(target_name(change.target));
  switch (change.target) {
    case PictureChange::Target::dac_colour:
      text.append(" 0x").append(hex2(change.index)).append(" = ").append(hex2(change.value[0]));
      text.append(" ").append(hex2(change.value[1])).append(" ").append(hex2(change.value[2]));
      break;
    case PictureChange::Target::attribute_address:
    case PictureChange::Target::pel_mask:
      text.append(" = 0x").append(hex2(change.value[0]));
      break;
    default:
      text.append(" 0x").append(hex2(change.index)).append(" = 0x").append(hex2(change.value[0]));
      break;
  }
  return text.append("\n");
}

}  // namespace

std::string vga_state_text(const std::string& title, const FrameRecord& frame,
                           const RasterTiming& timing) {
  char raster[256] = {};
  // The clock is held in kHz and printed in MHz, so 25175 reads 25.175. Text beyond the buffer
  // would be cut off, not overrun it.
  std::snprintf(raster, sizeof raster,
                "raster: dot clock %.3f MHz, %u clocks a line (%u displayed), %u lines (%u "
                "displayed), vertical retrace from line %u for %u lines, %.3f frames a second\n",
                double(timing.dot_clock_khz) / 1000.0, timing.line_clocks, timing.display_clocks,
                timing.total_lines, timing.display_lines, timing.retrace_start_line,
                timing.retrace_lines, timing.frames_per_second());
  std::string text = title + "\n" + raster;
  text += "\nregisters at the vertical retrace that began the frame:\n";
  text += registers_text(frame.first);
  text += "\nwrites during the frame (" + std::to_string(frame.change_count) +
          "), each from the scan line it reaches, counted from the retrace:\n";
  for (unsigned i = 0; i < frame.change_count; ++i) {
    text += change_text(frame.changes[i]);
  }
  // `never_full` marks a record that held every write. Otherwise the list above is incomplete, and
  // the reader is told from which line.
  if (frame.full_from != FrameRecord::never_full) {
    text += "more writes than the record holds from line " + std::to_string(frame.full_from) +
            ": drawn from there with the registers as the frame ended\n";
  }
  if (frame.mode_set) {
    text += "the video BIOS set a mode during the frame\n";
  }
  // The comparison is of the printed text, so the second dump appears just when it would show
  // something new. A register changed and then restored within the frame appears among the writes
  // but causes no second dump.
  const std::string first = registers_text(frame.first);
  const std::string last = registers_text(frame.last);
  if (last != first) {
    text += "\nregisters as the frame ended:\n" + last;
  }
  return text;
}

std::string vga_state_path(const std::string& picture_path) {
  const std::size_t slash = picture_path.rfind('/');
  const std::size_t dot = picture_path.rfind('.');
  // A dot in a directory name is no extension: "run.1/pic" becomes "run.1/pic.txt", while
  // "shot-2.png" becomes "shot-2.txt".
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_extension ? picture_path.substr(0, dot) : picture_path) + ".txt";
}

bool write_vga_state(const std::string& path, const std::string& text) {
  WholeFile file;
  // Its name is the machine's own, made from the picture's.
  return file.begin(path.c_str(), NameGiven::by_program) && file.write(text.data(), text.size()) &&
         file.finish();
}

bool vga_state_wanted() {
  const char* value = std::getenv("BLITMARK_VGA_STATE");
  // Only the exact text "0" switches it off; "00" or "no" counts as a request.
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace sim
