// record_view.h - what the commands share about a record: its window, its
// text as screen lines, the decoder that --codepage names.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/cli/commands.h"
#include "tool/reading/display_text.h"
#include "tool/reading/help_record.h"
#include "tool/reading/window.h"

namespace tool {

// The window, when its four cells hold numbers.
std::optional<Window> record_window(const HelpRecord& record);

// The text's lines, one string per character.
std::vector<std::vector<std::string>> screen_lines(std::string_view text, TextDecoder& decoder);

// The decoder for --codepage; nullptr after a message when it names none.
std::unique_ptr<TextDecoder> open_decoder(const CommonOptions& common);

}  // namespace tool
