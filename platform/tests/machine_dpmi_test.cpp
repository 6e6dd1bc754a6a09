// The DPMI host: the protected-mode vector table and the alias descriptors.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "platform/dpmi.h"
#include "sim/testing/testing.h"

namespace {

namespace testing_sim = sim::testing;
using platform::HandlerAddress;

// The tests compare these two by address and read nothing from what they do, so empty bodies are
// enough.
void handler_a() {}
void handler_b() {}

class Dpmi : public ::testing::Test {
 protected:
  // The tests change state that outlives them, such as all 256 vectors or a full alias table. A
  // fresh power-on before each lets one count aliases from 0 and find the system's handlers in
  // place.
  void SetUp() override { testing_sim::power_on(); }
  static HandlerAddress program(platform::InterruptEntry entry) {
    return {.selector = platform::program_code_selector(), .entry = entry};
  }
};

TEST_F(Dpmi, ProgramSelectorsAreDistinctFromTheSystems) {
  const HandlerAddress system_timer = platform::dpmi_get_protected_mode_vector(8);
  EXPECT_NE(system_timer.selector, platform::program_code_selector());
  EXPECT_NE(platform::program_code_selector(), platform::program_data_selector());
  EXPECT_NE(system_timer.entry, nullptr);
  EXPECT_NE(system_timer.entry, platform::dpmi_get_protected_mode_vector(9).entry);
}

TEST_F(Dpmi, SavedHandlerIsRestoredExactly) {
  // The comparisons take selector and entry together, so putting the saved handler back also shows
  // that the host accepts the system's own selector, not just the program's.
  for (const std::uint8_t vector : {std::uint8_t{8}, std::uint8_t{9}}) {
    const HandlerAddress saved = platform::dpmi_get_protected_mode_vector(vector);
    EXPECT_EQ(platform::dpmi_set_protected_mode_vector(vector, program(handler_a)), 0);
    EXPECT_EQ(platform::dpmi_get_protected_mode_vector(vector), program(handler_a));
    EXPECT_EQ(platform::dpmi_set_protected_mode_vector(vector, saved), 0);
    EXPECT_EQ(platform::dpmi_get_protected_mode_vector(vector), saved);
  }
}

TEST_F(Dpmi, EveryVectorHoldsItsOwnHandler) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  // All vectors are written before the first is read, and neighbours differ (8 has handler_a, 9
  // has handler_b), so a write that landed one entry off would show.
  for (int vector = 0; vector < 256; ++vector) {
    platform::dpmi_set_protected_mode_vector(static_cast<std::uint8_t>(vector),
                                             program(vector % 2 == 0 ? handler_a : handler_b));
  }
  for (int vector = 0; vector < 256; ++vector) {
    EXPECT_EQ(platform::dpmi_get_protected_mode_vector(static_cast<std::uint8_t>(vector)),
              program(vector % 2 == 0 ? handler_a : handler_b));
  }
}

TEST_F(Dpmi, SetWithADataSelectorIsRefusedAndChangesNothing) {
  const HandlerAddress before = platform::dpmi_get_protected_mode_vector(8);
  EXPECT_EQ(platform::dpmi_set_protected_mode_vector(
                8, {.selector = platform::program_data_selector(), .entry = handler_a}),
            0x8022);
  EXPECT_EQ(platform::dpmi_get_protected_mode_vector(8), before);
  // Empties the trace of what came before, the first refusal included, so that the one line
  // expected below belongs to the call with selector 0.
  testing_sim::take_trace_events();
  EXPECT_EQ(platform::dpmi_set_protected_mode_vector(8, {.selector = 0, .entry = handler_a}),
            0x8022);
  const auto lines = testing_sim::take_trace_events();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("selector=0x0000"), std::string::npos);
  EXPECT_NE(lines[0].find("result=0x8022"), std::string::npos);
}

TEST_F(Dpmi, EachAliasIsANewDataSelectorUntilTheTableIsFull) {
  // Starting the set with the selectors already in use makes insert() fail for an alias that
  // repeats one of them, as well as for one that repeats an earlier alias.
  std::set<std::uint16_t> selectors = {platform::program_code_selector(),
                                       platform::program_data_selector(),
                                       platform::dpmi_get_protected_mode_vector(8).selector};
  for (int i = 0; i < 16; ++i) {
    const std::uint16_t alias =
        platform::dpmi_create_alias_descriptor(platform::program_code_selector());
    EXPECT_TRUE(selectors.insert(alias).second) << "alias " << i << " repeats " << alias;
  }
  EXPECT_EQ(testing_sim::alias_count(), 16);
  // DPMI error 8011h, descriptor unavailable: what AX holds when the carry is set.
  EXPECT_EQ(platform::dpmi_create_alias_descriptor(platform::program_code_selector()), 0x8011);
  // The refused seventeenth request leaves the count at 16.
  EXPECT_EQ(testing_sim::alias_count(), 16);
}

TEST_F(Dpmi, AliasOfAnUnknownSelectorFails) {
  EXPECT_EQ(platform::dpmi_create_alias_descriptor(0x1234), 0x8022);
  EXPECT_EQ(testing_sim::alias_count(), 0);
}

}  // namespace
