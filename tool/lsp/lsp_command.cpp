// lsp_command.cpp - `tavrelh lsp`: the language server on standard input
// and output, until the exit notification or the end of the input.
#include "platform/file.h"
#include "platform/std_streams.h"
#include "tool/cli/commands.h"
#include "tool/cli/output.h"
#include "tool/lsp/server.h"
#include "tool/reading/display_text.h"

namespace tool {

int run_lsp(const CommonOptions& common) {
  const std::optional<int> code_page = parse_code_page(common.code_page);
  std::unique_ptr<lsp::Server> server;
  if (code_page) {
    server = lsp::Server::open(*code_page, [](std::string_view framed) {
      // A client that has gone reads nothing more: what it misses is lost.
      (void)platform::write_bytes(platform::StdStream::kOut, framed);
    });
  }
  if (!server) return fail("code page '" + common.code_page + "' is not one of 437, 850, 1252, utf-8");
  // documentSymbol of a big source answers with many megabytes: room for
  // one of them in the pipe to the editor spares most of the waits for it.
  platform::widen_pipe(platform::StdStream::kOut, std::size_t{1} << 20);
  platform::File in(0);
  std::string buffer(std::size_t{1} << 16, '\0');
  for (;;) {
    const long n = in.read(buffer.data(), buffer.size());
    if (n <= 0) break;  // the end of the input, or a read that failed
    if (!server->feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
  }
  return server->exit_status();
}

}  // namespace tool
