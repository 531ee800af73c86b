/*
 * Checks how decideCommandLine sorts an argument list into the command-line form or the
 * interactive questions, and what completeSettings then leaves in the settings of the command-line
 * form. The cases show that the command-line form needs exactly a first argument of one character
 * and a colon, optionally followed by a single y, Y, n or N. Verification is off only for n or N,
 * and there is always one loop and no continuing after a failure. Any other shape, including no
 * arguments, falls back to the interactive form.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/settings.h"

namespace {

struct CommandLineCase {
  std::vector<const char*> arguments;  // after the program path
  SettingsForm form;
  char letter;  // after completion; unused for the interactive form
  bool verify;
};

const CommandLineCase kCases[] = {
    {{"E:"}, SettingsForm::CommandLine, 'E', true},
    {{"e:", "n"}, SettingsForm::CommandLine, 'E', false},
    {{"e:", "N"}, SettingsForm::CommandLine, 'E', false},
    {{"E:", "y"}, SettingsForm::CommandLine, 'E', true},
    {{"E:", "Y"}, SettingsForm::CommandLine, 'E', true},
    // The first character is not checked for being a letter; clearing bit
    // 0x20 alters it all the same.
    {{"1:"}, SettingsForm::CommandLine, '1' & ~0x20, true},
    {{"::", "n"}, SettingsForm::CommandLine, ':' & ~0x20, false},
    {{}, SettingsForm::Interactive, 0, true},
    {{"E:", "x"}, SettingsForm::Interactive, 0, true},
    {{"E:", "yes"}, SettingsForm::Interactive, 0, true},
    {{"E:", ""}, SettingsForm::Interactive, 0, true},
    {{"E:\\"}, SettingsForm::Interactive, 0, true},
    {{"E"}, SettingsForm::Interactive, 0, true},
    {{"E:", "y", "z"}, SettingsForm::Interactive, 0, true},
    {{"EE", "Y"}, SettingsForm::Interactive, 0, true},
    {{"E;"}, SettingsForm::Interactive, 0, true},
    {{"n", "E:"}, SettingsForm::Interactive, 0, true},
};

}  // namespace

TEST(CommandLine, FormAndSettingsFromTheArguments) {
  for (const CommandLineCase& c : kCases) {
    // The cases hold only what follows the program path, so one is put in front, and the count
    // passed is the size of the whole vector.
    std::vector<const char*> argv{"korvel"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const char* a : c.arguments) shown += std::string("[") + a + "]";

    CommandLineDecision decision = decideCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(decision.form, c.form) << shown;
    // Interactive cases carry no letter, so only their form is compared.
    if (decision.form != SettingsForm::CommandLine) continue;
    // The letter is checked after completion, where "e:" must come out as 'E': 0x65 with bit 0x20
    // cleared is 0x45.
    completeSettings(&decision.settings);
    EXPECT_EQ(decision.settings.driveRoot[0], c.letter) << shown;
    EXPECT_EQ(decision.settings.driveRoot[1], ':') << shown;
    EXPECT_EQ(decision.settings.driveRoot[2], '\0') << shown;
    EXPECT_EQ(decision.settings.verifyAfterFill, c.verify) << shown;
    EXPECT_EQ(decision.settings.loopCount, 1) << shown;
    EXPECT_FALSE(decision.settings.continueAfterFailure) << shown;
  }
}
