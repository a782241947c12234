// The places of every layer that raises: each is shown as the program counter
// of an untrapped error report, so no two may share a number, and none is 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "run/channels/channel_places.h"
#include "run/program_places.h"
#include "run/rotation/rotation_places.h"
#include "run/text/text_places.h"

namespace kestrion {
namespace {

TEST(ProgramPlaces, EveryPlaceOfEveryLayerHasANumberOfItsOwnAndNeverZero) {
  struct Layer {
    std::string name;
    std::vector<ProgramPlace> places;
  };
  const std::vector<Layer> layers = {
      {"program", {program_place::kAll.begin(), program_place::kAll.end()}},
      {"text", {text_place::kAll.begin(), text_place::kAll.end()}},
      {"channels", {channel_place::kAll.begin(), channel_place::kAll.end()}},
      {"rotation", {rotation_place::kAll.begin(), rotation_place::kAll.end()}},
  };
  std::map<std::uint32_t, std::string> owner;  // number -> the layer and index that has it
  for (const Layer& layer : layers) {
    EXPECT_FALSE(layer.places.empty()) << layer.name;
    for (std::size_t i = 0; i < layer.places.size(); ++i) {
      auto number = static_cast<std::uint32_t>(layer.places[i]);
      std::string who = layer.name + " place " + std::to_string(i);
      EXPECT_NE(number, 0u) << who;
      auto [it, fresh] = owner.emplace(number, who);
      EXPECT_TRUE(fresh) << who << " has " << number << ", as " << it->second << " has";
    }
  }
}

}  // namespace
}  // namespace kestrion
