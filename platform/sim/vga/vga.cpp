/*
 * Routes the processor's port reads and writes to the VGA's register blocks and carries the
 * effects on to the memory window, the raster and the display. A write that may alter the picture
 * is bracketed: the display is told the time before the register changes and the new value after
 * it. Two steps derive state from the registers: mode_registers_changed picks the window's access
 * paths and timing_registers_changed retimes the beam, so code that changes a register they read
 * has to run them afterwards. A mode set loads whole blocks from a table and then runs both, and a
 * reset goes through the same load.
 */
#include "sim/vga/vga.h"

#include <cstddef>

#include "sim/core/clock.h"
#include "sim/vga/bios_font.h"
#include "sim/vga/bios_modes.h"

namespace sim {

namespace {

using Path = WindowPath;
using MemoryMap = GraphicsControllerRegisters::MemoryMap;

// The port switches use the 0x3Dx names only, since decoded_port has already turned a selected
// 0x3Bx port into its 0x3Dx twin; the mono names serve owns_port.
enum Port : std::uint16_t {
  crtc_index_mono = 0x3B4,
  crtc_data_mono = 0x3B5,
  input_status_1_mono = 0x3BA,  // Feature Control when written
  attribute_index_data = 0x3C0,
  attribute_data_read = 0x3C1,
  misc_output_write = 0x3C2,  // Input Status 0 when read
  sequencer_index = 0x3C4,
  sequencer_data = 0x3C5,
  dac_pel_mask = 0x3C6,
  dac_read_address = 0x3C7,  // DAC State when read
  dac_write_address = 0x3C8,
  dac_data = 0x3C9,
  feature_control_read = 0x3CA,
  misc_output_read = 0x3CC,
  graphics_index = 0x3CE,
  graphics_data = 0x3CF,
  crtc_index_colour = 0x3D4,
  crtc_data_colour = 0x3D5,
  input_status_1_colour = 0x3DA,  // Feature Control when written
};

// A read gives this at a port without a read case, which includes the CRT controller ports of the
// set that is not selected.
constexpr std::uint8_t not_decoded = 0xFF;

// The alphanumeric modes' font in plane 2, as the BIOS loads it whatever bit 7 of the mode says:
// character map 0, 32 bytes a character, of which the 8 x 16 font fills the first sixteen.
void load_font(VideoMemory& memory) {
  constexpr std::uint32_t bytes_per_character = 32;
  for (unsigned character = 0; character < 256; ++character) {
    for (unsigned row = 0; row < bytes_per_character; ++row) {
      const std::uint8_t bits = row < 16 ? bios_font_8x16[character][row] : 0;
      // Character 0x41 starts at offset 0x41 * 32 = 0x820. Its rows 16 to 31 are written as 0, so
      // that nothing the plane held before stays there.
      memory.set_plane_byte(2, character * bytes_per_character + row, bits);
    }
  }
}
using Target = PictureChange::Target;

}  // namespace

// Both address sets are claimed whichever one is selected; a port of the other set then reads as
// 0xFF and ignores writes.
bool Vga::owns_port(std::uint16_t port) noexcept {
  return (port >= 0x3C0 && port <= 0x3CF) || port == crtc_index_mono || port == crtc_data_mono ||
         port == input_status_1_mono || port == crtc_index_colour || port == crtc_data_colour ||
         port == input_status_1_colour;
}

// The CRT controller and Input Status 1 answer at 0x3Dx or at 0x3Bx, as the I/O Address Select
// bit of the Miscellaneous Output register says: such a port by its 0x3Dx name, or 0 when the
// other set is selected.
std::uint16_t Vga::decoded_port(std::uint16_t port) const {
  const std::uint16_t block = port & 0xFFF0;
  if (block != 0x3B0 && block != 0x3D0) {
    return port;
  }
  const std::uint16_t selected = misc_.colour_io_addresses() ? 0x3D0 : 0x3B0;
  if (block != selected) {
    // No case of the port switches is 0, so the access falls to their default.
    return 0;
  }
  // With the mono set selected, 0x3BA becomes 0x3BA - 0x3B0 + 0x3D0 = 0x3DA.
  return static_cast<std::uint16_t>(port - block + 0x3D0);
}

std::uint8_t Vga::read_port(std::uint16_t port, Nanoseconds now) noexcept {
  switch (decoded_port(port)) {
    case attribute_index_data:
      return attribute_.read_address();
    case attribute_data_read:
      return attribute_.read_data();
    case misc_output_write:
      return 0x00;  // Input Status 0: no switch sense, no CRT interrupt
    case sequencer_index:
      return sequencer_.read_index();
    case sequencer_data:
      return sequencer_.read_data();
    case dac_pel_mask:
      return dac_.pel_mask;
    case dac_read_address:
      return dac_.read_state();
    case dac_write_address:
      return dac_.read_write_address();
    case dac_data:
      return dac_.read_data();
    case feature_control_read:
      return feature_control_;
    case misc_output_read:
      return misc_.value;
    case graphics_index:
      return graphics_.read_index();
    case graphics_data:
      return graphics_.read_data();
    case crtc_index_colour:
      return crtc_.read_index();
    case crtc_data_colour:
      return crtc_.read_data();
    case input_status_1_colour:
      return read_input_status_1(now);
    default:
      return not_decoded;
  }
}

void Vga::write_port(std::uint16_t port, std::uint8_t value, Nanoseconds now) noexcept {
  switch (decoded_port(port)) {
    case attribute_index_data:
      write_attribute(value, now);
      break;
    case misc_output_write:
      write_miscellaneous_output(value, now);
      break;
    case sequencer_index:
      sequencer_.write_index(value);
      break;
    case sequencer_data:
      write_sequencer_data(value, now);
      break;
    case dac_pel_mask:
      write_pel_mask(value, now);
      break;
    case dac_read_address:
      dac_.write_read_address(value);
      break;
    case dac_write_address:
      dac_.write_write_address(value);
      break;
    case dac_data:
      write_dac_data(value, now);
      break;
    case graphics_index:
      graphics_.write_index(value);
      break;
    case graphics_data:
      write_graphics_data(value);
      break;
    case crtc_index_colour:
      crtc_.write_index(value);
      break;
    case crtc_data_colour:
      write_crtc_data(value, now);
      break;
    case input_status_1_colour:
      // Two bits are kept, and they read back at 0x3CA, not here.
      feature_control_ = value & 0x03;
      break;
    default:
      break;
  }
}

void Vga::write_attribute(std::uint8_t value, Nanoseconds now) {
  display_.before_write(now);
  // Port 0x3C0 takes an address and a data byte in turn, and the write moves the flip-flop on:
  // which of the two this is, and whether the picture was on, must be noted first.
  const bool data = attribute_.expecting_data;
  const bool picture_was_on = attribute_.picture_on();
  attribute_.write(value);
  if (data && attribute_.index() < AttributeController::count) {
    display_.written(now, Target::attribute, attribute_.index(), attribute_.read_data());
  } else if (!data && attribute_.picture_on() != picture_was_on) {
    // An address write is reported only when it switches the picture on or off; merely selecting
    // another register is not.
    display_.written(now, Target::attribute_address, 0, attribute_.read_address());
  }
}

void Vga::write_miscellaneous_output(std::uint8_t value, Nanoseconds now) {
  misc_.value = value;
  // The register holds both the RAM enable, which the window's paths depend on, and the clock
  // select, which the timing depends on.
  mode_registers_changed();
  timing_registers_changed(now);
}

void Vga::write_sequencer_data(std::uint8_t value, Nanoseconds now) {
  display_.before_write(now);
  sequencer_.write_data(value);
  // The address register can hold 0 to 7 but the block has five registers: at 5 to 7 nothing was
  // stored, so there is nothing to report.
  if (sequencer_.index < Sequencer::count) {
    // The value is read back so that the display gets the stored bits: 0xFF written to Map Mask is
    // reported as 0x0F.
    display_.written(now, Target::sequencer, sequencer_.index, sequencer_.read_data());
  }
  mode_registers_changed();
  // Clocking Mode is the one sequencer register that the timing is worked out from.
  if (sequencer_.index == offsetof(SequencerRegisters, clocking_mode)) {
    timing_registers_changed(now);
  }
}

void Vga::write_pel_mask(std::uint8_t value, Nanoseconds now) {
  display_.before_write(now);
  dac_.pel_mask = value;
  display_.written(now, Target::pel_mask, 0, value);
}

// A colour takes effect with its third component, and only then reaches the picture.
void Vga::write_dac_data(std::uint8_t value, Nanoseconds now) {
  // The third component moves the DAC on to the next colour, so this colour's number is taken
  // before the write.
  const std::uint8_t colour = dac_.address;
  if (dac_.component != 2) {
    dac_.write_data(value);
    return;
  }
  display_.before_write(now);
  dac_.write_data(value);
  const DacColour& written = dac_.colours[colour];
  display_.written(now, Target::dac_colour, colour, written.red, written.green, written.blue);
}

void Vga::write_graphics_data(std::uint8_t value) {
  graphics_.write_data(value);
  // The choice of paths tests several registers of this block, so it is made again after each data
  // write; the timing uses none of them.
  mode_registers_changed();
}

void Vga::write_crtc_data(std::uint8_t value, Nanoseconds now) {
  display_.before_write(now);
  crtc_.write_data(value);
  if (crtc_.index < CrtController::count) {
    display_.written(now, Target::crtc, crtc_.index, crtc_.read_data());
  }
  // Later registers do not lead to a retiming. A write below that leaves the timing equal, such as
  // one to a cursor register, ends early in timing_registers_changed.
  if (crtc_.index <= offsetof(CrtControllerRegisters, vertical_display_end)) {
    timing_registers_changed(now);
  }
}

bool Vga::memory_decoded() const {
  return misc_.ram_enabled();
}

// Where the Memory Map Select puts the processor's window, from 0xA0000.
VideoWindow::Range Vga::mapped_range() const {
  switch (graphics_.memory_map()) {
    case MemoryMap::a0000_128k:
      return {0x00000, 0x20000};
    case MemoryMap::a0000_64k:
      return {0x00000, 0x10000};
    case MemoryMap::b0000_32k:
      return {0x10000, 0x8000};
    case MemoryMap::b8000_32k:
      break;
  }
  // The window at 0xB8000: 0xA0000 + 0x18000, 32 KB long.
  return {0x18000, 0x8000};
}

// Chooses how the window serves the next accesses. A fast path does exactly what the general
// one would in the same register state, latches included.
void Vga::mode_registers_changed() {
  const bool decoded = memory_decoded();
  const VideoWindow::Range mapped = mapped_range();
  window_.map(mapped);
  // The general route is the default; a store or a load leaves it only when the tests below show
  // that a shortcut gives the same result.
  Path store = Path::out_of_line;
  Path load = Path::out_of_line;
  if (!decoded) {
    store = load = Path::not_decoded;
  } else if (mapped.first == 0) {  // the fast paths serve a window at 0xA0000
    // In this state a store puts the processor's byte unchanged into the planes it addresses: no
    // rotation, no set/reset, no logical function, and no bit taken from the latches.
    const bool plain_stores =
        graphics_.graphics_mode.write_mode == 0 && graphics_.enable_set_reset.planes == 0 &&
        graphics_.data_rotate.rotate_count == 0 &&
        graphics_.function() == GraphicsControllerRegisters::Function::replace &&
        graphics_.bit_mask == 0xFF && sequencer_.map_mask.map_enable == 0x0F;
    // Read mode 0 returns a plane's byte; read mode 1, the colour compare, stays on the general
    // route.
    const bool plain_loads = graphics_.graphics_mode.read_mode == 0;
    if (sequencer_.memory_mode.chain4) {
      if (plain_stores) {
        store = Path::chain4;
      }
      if (plain_loads) {
        load = Path::chain4;
      }
    } else {
      // Stores go by the sequencer's odd/even bit and loads by the graphics controller's, so a
      // program that sets just one of them can have one fast path and one general one.
      if (plain_stores && sequencer_.memory_mode.odd_even_disable) {
        store = Path::planar;
      }
      if (plain_loads && !graphics_.graphics_mode.odd_even) {
        load = Path::planar;
      }
    }
  }
  // The general logic is worked out whichever paths are chosen.
  window_.general_logic().work_out(sequencer_, graphics_);
  window_.choose_paths(store, load, decoded, graphics_.read_map_select.map_select);
}

void Vga::timing_registers_changed(Nanoseconds now) {
  const RasterTiming timing = RasterTiming::from_registers(misc_, sequencer_, crtc_);
  if (timing == raster_.timing()) {
    return;
  }
  // The display is told while the raster still runs on the old timing, and again once the new one
  // is in force.
  display_.before_retiming(now);
  raster_.retime(timing, now);
  display_.retimed(now);
}

void Vga::load_standard_mode(std::uint8_t mode, Nanoseconds now) {
  // Bit 7 is no part of the mode number: it asks for the memory to be kept. An unknown mode
  // returns with nothing changed.
  const StandardMode* standard = find_standard_mode(mode & 0x7F);
  if (standard == nullptr) {
    return;
  }
  display_.before_write(now);

  misc_.value = standard->miscellaneous_output;
  // set_bytes copies the table's bytes as they are, without the mask that a port write applies.
  sequencer_.set_bytes(standard->sequencer);
  // The BIOS lifts the CRTC's write protection, loads all its registers and lets Vertical
  // Retrace End set the protection again.
  crtc_.set_bytes(standard->crtc);
  graphics_.set_bytes(standard->graphics_controller);
  attribute_.set_bytes(standard->attribute);
  // Index 0 with only Palette Address Source set, which gives the display the palette and so turns
  // the picture on.
  attribute_.address.value.byte =
      decltype(AttributeController::Address::palette_address_source)::mask;
  // The next write to 0x3C0 is then taken as an address.
  attribute_.reset_flip_flop();
  dac_.colours = *standard->palette;
  dac_.write_write_address(0);
  dac_.pel_mask = 0xFF;

  // Mode 0x03 clears the memory and 0x83 keeps it, though the font is loaded for both.
  if ((mode & 0x80) == 0) {
    window_.memory().fill(0);
    if (!standard->graphics) {
      // The text buffer at B8000: each word a blank (plane 0) with attribute 07 (plane 1), the
      // odd/even addressing putting both at the even offset.
      for (std::uint32_t offset = 0; offset < 0x8000; offset += 2) {
        window_.memory().set_plane_byte(0, offset, 0x20);
        window_.memory().set_plane_byte(1, offset, 0x07);
      }
    }
  }
  if (!standard->graphics) {
    load_font(window_.memory());
  }
  display_.mode_set(now);
  // The blocks were loaded without going through the port writes, so both derived steps have to be
  // run here, after the last register is in place.
  mode_registers_changed();
  timing_registers_changed(now);
}

bool Vga::bios_set_mode(std::uint8_t mode, Nanoseconds now) noexcept {
  // Tested before the screenshot, so that a refused mode has no effect at all.
  if (find_standard_mode(mode & 0x7F) == nullptr) {
    return false;
  }
  if (graphics_on_display()) {
    // Taken before the load, which replaces the registers and, with bit 7 clear, the memory that
    // the picture is drawn from.
    display_.take_screenshot(now);
  }
  load_standard_mode(mode, now);
  return true;
}

void Vga::reset(Nanoseconds now, const char* screenshot_path) {
  display_.reset(screenshot_path);
  misc_ = MiscellaneousOutput{};
  sequencer_ = Sequencer{};
  crtc_ = CrtController{};
  graphics_ = GraphicsController{};
  attribute_ = AttributeController{};
  dac_ = Dac{};
  feature_control_ = 0;
  window_.power_on();
  load_standard_mode(0x03, now);
  raster_.start(raster_.timing(), now);
  display_.start(now);
}

void Vga::at_exit(Nanoseconds now) noexcept {
  // Unlike a mode set, this asks for the picture without testing for a graphics mode.
  display_.take_screenshot(now);
}

}  // namespace sim
