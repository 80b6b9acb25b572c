// JSON: shown as written in a fenced block.
#include <gtest/gtest.h>

#include "../reading.hpp"

using tolvane::testing::read_bytes;
using tolvane::testing::ScratchDir;

namespace {

TEST(JsonReader, TextAsItStandsInAFenceLongerThanAnyBacktickRunInside) {
  ScratchDir dir;
  EXPECT_EQ(read_bytes(dir, "a.json", "{\"clave_uno\": [1, 2]}\n").text,
            "```json\n{\"clave_uno\": [1, 2]}\n```");
  // Invalid JSON is shown all the same.
  EXPECT_EQ(read_bytes(dir, "b.JSON", "{roto: ```x````").text,
            "`````json\n{roto: ```x````\n`````");
  EXPECT_EQ(read_bytes(dir, "c.json", " \n").text, "");
}

}  // namespace
