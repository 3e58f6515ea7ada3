/*
 * Feeds scripted keys through a Console into AnswerReader and checks the returned line, the echo
 * on an in-memory screen and the ending when the keys run out. Each test builds its own console
 * through ConsoleWithKeys, which keeps plain pointers to the keyboard and renderer so that a test
 * can still reach them after the console has taken them over. A table covers the editing of a
 * single line, and the tests after it cover length, successive lines, echo, end of input and
 * discarding.
 */
#include "limits/answer_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display/console.h"
#include "display/memory_renderer.h"
#include "display/screen.h"
#include "platform/keyboard.h"

namespace bront {
namespace {

// The two plain pointers are valid only as long as console lives, because it receives both
// objects.
struct Typed {
  ScriptedKeyboard* keyboard;
  MemoryRenderer* renderer;
  std::unique_ptr<Console> console;
};

Typed ConsoleWithKeys(const std::string& keys) {
  auto keyboard = std::make_unique<ScriptedKeyboard>(keys);
  auto renderer = std::make_unique<MemoryRenderer>();
  // The pointers are taken before the moves below, which leave both unique_ptrs null.
  Typed typed{keyboard.get(), renderer.get(), nullptr};
  typed.console = std::make_unique<Console>(std::move(renderer), std::move(keyboard));
  return typed;
}

struct LineCase {
  const char* name;
  std::string keys;
  std::string line;
};

class AnswerLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(AnswerLineTest, EditsAsTyped) {
  const LineCase& c = GetParam();
  Typed typed = ConsoleWithKeys(c.keys);
  AnswerReader reader(*typed.console);
  EXPECT_EQ(reader.ReadLine(), c.line);
}

// The extended-key case passes its length, 5, because the string would otherwise end at the NUL
// after "1" and hold no Enter. Literals are split after \x7f and \x1b so that the following digit
// is not read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Keys, AnswerLineTest,
    ::testing::Values(LineCase{"plain", "123\r", "123"}, LineCase{"line_feed_is_enter", "45\n", "45"},
                      LineCase{"empty", "\r", ""}, LineCase{"backspace", "12\b3\r", "13"},
                      LineCase{"delete_is_backspace", "12\x7f" "3\r", "13"},
                      LineCase{"backspace_on_empty_line", "\b\b7\r", "7"},
                      LineCase{"control_keys_ignored", "1\x01\x1b" "2\r", "12"},
                      LineCase{"extended_key_and_scan_code_dropped", std::string("1\0H2\r", 5), "12"},
                      LineCase{"blanks_kept", " 1 \r", " 1 "}),
    [](const ::testing::TestParamInfo<LineCase>& param_info) { return std::string(param_info.param.name); });

TEST(AnswerLineTest, KeepsAtMost255Characters) {
  // The 45 nines beyond 255 are read and dropped, and the Enter after them still ends the line.
  Typed typed = ConsoleWithKeys(std::string(300, '9') + "\r");
  AnswerReader reader(*typed.console);
  EXPECT_EQ(reader.ReadLine(), std::string(255, '9'));
}

TEST(AnswerLineTest, EachLineEndsAtItsOwnEnter) {
  Typed typed = ConsoleWithKeys("10\r20\r");
  AnswerReader reader(*typed.console);
  EXPECT_EQ(reader.ReadLine(), "10");
  EXPECT_EQ(reader.ReadLine(), "20");
}

TEST(AnswerLineTest, EchoesAndRubsOutOnTheScreen) {
  Typed typed = ConsoleWithKeys("12\b3\r");
  Screen& screen = typed.console->screen();
  typed.console->GotoXY(5, 5);
  typed.console->Print("=> ");
  AnswerReader reader(*typed.console);
  reader.ReadLine();
  // GotoXY counts from 1 and RowText from 0, so position 5,5 is row 4 here with four blanks before
  // the arrow.
  EXPECT_EQ(screen.RowText(4).substr(0, 12), "    => 13   ");
  // Enter moved the cursor to the start of the next line.
  EXPECT_EQ(screen.cursor_row(), 5);
  EXPECT_EQ(screen.cursor_column(), 0);
}

TEST(AnswerLineTest, EndOfInputEndsAsCtrlBreak) {
  Typed typed = ConsoleWithKeys("12");
  AnswerReader reader(*typed.console);
  try {
    reader.ReadLine();
    FAIL() << "the line was taken without Enter";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, kCtrlBreakExitCode);
  }
}

TEST(AnswerLineTest, DiscardDropsTerminalTypeAheadOnly) {
  Typed typed = ConsoleWithKeys("9\r5\r");
  AnswerReader reader(*typed.console);
  reader.DiscardWaitingKeys();  // a script of answers: kept
  EXPECT_EQ(reader.ReadLine(), "9");
  typed.keyboard->set_discards_type_ahead(true);  // keys typed ahead at a terminal: dropped
  typed.keyboard->Add("7\r");
  reader.DiscardWaitingKeys();
  // The "5" and its Enter left from the script go too, along with the added "7" and Enter.
  EXPECT_EQ(typed.keyboard->keys_left(), 0u);
}

}  // namespace
}  // namespace bront
