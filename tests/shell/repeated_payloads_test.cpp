// Payloads that repeat cross to a page as their change, which the page rebuilds byte for byte. The
// cases file is shared with the pages' bridge tests: what this side sends for each payload there is
// what the page side rebuilds from, so the two sides are held to one reading of the numbers.
#include "shell/bridge/repeated_payloads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "wire/json_reader.h"

namespace tabulon::shell::bridge {
namespace {

SharedJson shared(std::string text) { return shared_json(std::move(text)); }

CarriedPayload carried_of(const wire::Json& json) {
  CarriedPayload carried;
  if (json.contains("keep")) carried.keep = json["keep"].get<std::uint32_t>();
  if (json.contains("base")) {
    carried.change = PayloadChange{json["base"].get<std::uint32_t>(), json["head"].get<std::uint32_t>(),
                                   json["tail"].get<std::uint32_t>(), json["middle"].get<std::string>()};
  }
  return carried;
}

TEST(RepeatedPayloads, CrossAsTheSharedCasesSayAndRebuildByteForByte) {
  std::ifstream file(TABULON_REPEATED_PAYLOAD_CASES);
  ASSERT_TRUE(file) << TABULON_REPEATED_PAYLOAD_CASES;
  std::stringstream text;
  text << file.rdbuf();
  const wire::Json cases = wire::Json::parse(text.str())["cases"];
  ASSERT_GE(cases.size(), 8u);

  RepeatedPayloads repeated;
  std::map<std::string, std::string> page_kept;  // what the page keeps for each listener
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const std::string listener = cases[i]["listener"].get<std::string>();
    const std::string payload = cases[i]["payload"].get<std::string>();
    const CarriedPayload carried = repeated.carry(listener, shared(payload));
    EXPECT_EQ(carried, carried_of(cases[i]["carried"]));
    if (carried.change) {
      ASSERT_TRUE(page_kept.contains(listener));
      EXPECT_EQ(rebuilt_payload(page_kept[listener], *carried.change), payload);
      // Only what differs crosses.
      EXPECT_LT(carried.change->middle.size(), payload.size() / 2);
    }
    if (carried.keep != 0) page_kept[listener] = payload;
    else page_kept.erase(listener);
  }
}

TEST(RepeatedPayloads, WhatIsNotKeptCrossesWhole) {
  const std::string big(5000, 'a');
  struct Case {
    const char* what;
    std::string listener;
    std::string first;
    std::string second;
    bool second_is_change;
  };
  const std::vector<Case> cases{
      {"an event that reports what happened", "", big, big + "b", false},
      {"a small payload", "1 units-updated", "\"mm\"", "\"inches\"", false},
      {"a payload after a small one", "1 x", "\"mm\"", big, false},
      {"a payload that is mostly new", "1 x", big, std::string(5000, 'b'), false},
      {"a payload that the view would have to mend", "1 x", big, big + "\xff", false},
      {"the same payload again", "1 x", big, big, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RepeatedPayloads repeated;
    repeated.carry(c.listener, shared(c.first));
    const CarriedPayload second = repeated.carry(c.listener, shared(c.second));
    EXPECT_EQ(second.change.has_value(), c.second_is_change);
    if (c.second_is_change) {
      EXPECT_EQ(rebuilt_payload(c.first, *second.change), c.second);
    }
  }
}

TEST(RepeatedPayloads, TheVeryTextKeptCrossesAsNothingChanged) {
  const SharedJson list = shared(std::string(3000, 'a') + "°𝔸" + std::string(3000, 'b'));
  RepeatedPayloads repeated;
  repeated.carry("1 x", list);
  const CarriedPayload again = repeated.carry("1 x", list);
  ASSERT_TRUE(again.change);
  EXPECT_EQ(again.change->head, 6003u);
  EXPECT_EQ(again.change->tail, 0u);
  EXPECT_EQ(rebuilt_payload(list->joined(), *again.change), list->joined());
  // What it keeps then is counted right for the change after it.
  const CarriedPayload changed = repeated.carry("1 x", shared(std::string(3000, 'a') + "°𝔸" + std::string(3000, 'c')));
  ASSERT_TRUE(changed.change);
  EXPECT_EQ(changed.change->head, 3003u);
  EXPECT_EQ(changed.change->tail, 0u);
}

TEST(RepeatedPayloads, AForgottenPageOrAListenerBeyondTheLimitGetsItsNextPayloadWhole) {
  const std::string big(5000, 'a');
  RepeatedPayloads repeated;
  repeated.carry("1 x", shared(big));
  repeated.forget();  // the page reloaded, or a batch was not taken
  EXPECT_FALSE(repeated.carry("1 x", shared(big)).change);
  EXPECT_TRUE(repeated.carry("1 x", shared(big)).change);

  for (std::size_t i = 0; i < RepeatedPayloads::kMostListeners; ++i) repeated.carry(std::to_string(i + 2) + " x", shared(big));
  EXPECT_FALSE(repeated.carry("1 x", shared(big)).change);
}

// A payload in pieces, the records shared between lists as the model shares them, crosses exactly
// as its joined text would: the same numbers, and a change the page rebuilds byte for byte.
TEST(RepeatedPayloads, APayloadInPiecesCrossesAsItsJoinedTextWould) {
  using Piece = base::SharedText::Piece;
  const auto piece = [](std::string text) { return std::make_shared<const std::string>(std::move(text)); };
  const auto list = [](std::vector<Piece> pieces) { return std::make_shared<const base::SharedText>(std::move(pieces)); };
  std::string records;
  for (int i = 0; i < 60; ++i) records += R"j({"type":"point","name":"Point (°)","point":{"x":1.25,"y":-2.5}},)j";
  const Piece kept_records = piece(records + R"j({"type":"point","name":"𝔸"})j");
  const Piece more_records = piece(records + R"j({"type":"point","name":"𝔸"},{"type":"point","name":"Bore"})j");
  const Piece end = piece("]}");
  const Piece cut_start = piece("{\"measurements\":[{\"name\":\"\xc3");  // a character cut by the piece's end
  const std::vector<std::pair<const char*, SharedJson>> cases{
      {"the first list", list({piece(R"j({"measurements":[{"type":"line","x":1.0},)j"), kept_records, end})},
      {"item 0 moved", list({piece(R"j({"measurements":[{"type":"line","x":1.5},)j"), kept_records, end})},
      {"item 0 longer, its end changed", list({piece(R"j({"measurements":[{"type":"line","x":1.5,"y":"°"},)j"), kept_records, end})},
      {"a record added", list({piece(R"j({"measurements":[{"type":"line","x":1.5,"y":"°"},)j"), more_records, end})},
      {"the same pieces in a new list", list({piece(R"j({"measurements":[{"type":"line","x":1.5,"y":"°"},)j"), more_records, end})},
      {"item 0 changed before a character", list({piece(R"j({"measurements":[{"type":"line","x":2,"y":"𝔸"},)j"), more_records, end})},
      {"a character across two pieces", list({cut_start, piece("\xa9\"},"), more_records, end})},
      {"the records cleared", list({piece(R"j({"measurements":[{"type":"none"})j"), end})},
  };
  RepeatedPayloads in_pieces;
  RepeatedPayloads joined;
  std::string page_kept;
  for (const auto& [what, payload] : cases) {
    SCOPED_TRACE(what);
    const std::string text = payload->joined();
    const CarriedPayload carried = in_pieces.carry("1 free-measurement-updated", payload);
    EXPECT_EQ(carried, joined.carry("1 free-measurement-updated", shared(text)));
    if (carried.change) {
      EXPECT_EQ(rebuilt_payload(page_kept, *carried.change), text);
    }
    page_kept = carried.keep != 0 ? text : std::string();
  }
}

TEST(RepeatedPayloads, Utf16LengthsCountSurrogatePairs) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("a°"), 2u);
  EXPECT_EQ(utf16_length("€"), 1u);
  EXPECT_EQ(utf16_length("𝔸"), 2u);
  // Counted eight bytes at a time: characters across every place of a word, against a count of
  // one character at a time ("a°€𝔸" is 1 + 1 + 1 + 2 units).
  std::string mixed;
  for (int i = 0; i < 101; ++i) mixed += "a°€𝔸";
  for (std::size_t start = 0; start < 10; ++start) {
    const std::string_view text = std::string_view(mixed).substr(start * 10);  // whole groups of 10 bytes
    EXPECT_EQ(utf16_length(text), 5 * (101 - start));
    EXPECT_EQ(utf16_length(text.substr(0, text.size() - 4)), 5 * (101 - start) - 2) << "without the last 𝔸";
    EXPECT_EQ(utf16_length(text.substr(0, text.size() - 7)), 5 * (101 - start) - 3) << "nor the € before it";
  }
  EXPECT_EQ(rebuilt_payload("a𝔸b", PayloadChange{1, 3, 1, "c"}), std::optional<std::string>("a𝔸cb"));
  EXPECT_EQ(rebuilt_payload("ab", PayloadChange{1, 2, 1, "c"}), std::nullopt);  // more kept than there is
}

}  // namespace
}  // namespace tabulon::shell::bridge
