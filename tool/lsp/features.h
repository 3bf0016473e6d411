// features.h - what the server answers about an open help source, as the
// JSON of LSP 3.17: diagnostics from the findings of `check`, the hover of a
// record's window, document symbols, folding ranges and the code actions
// whose fix is certain. The answers that grow with the document are written
// as JSON text, in pieces; the small ones are trees.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "tool/lsp/document.h"
#include "tool/lsp/json_text.h"
#include "tool/reading/display_text.h"

namespace tool::lsp {

// The diagnostics of a document shown at the most, unless the client asks
// for another number.
constexpr std::size_t kDefaultMaxDiagnostics = 1000;

// Appends the Diagnostic[] of the document's findings, each with its code.
// With more findings than `cap` (0: no cap), the first cap - 1 and one
// more that says how many are left out and how to see them all.
void append_diagnostics(std::string& out, const Document& doc, TextDecoder& decoder, std::size_t cap);

// A Hover for a key line or window line: the record's window drawn as
// `show --plain` draws it, in a Markdown code block, with its key and the
// text's size; null elsewhere.
nlohmann::json hover(const Document& doc, const Position& at, TextDecoder& decoder);

// DocumentSymbol[] (or, for a client without hierarchical symbols,
// SymbolInformation[]): one per record, named by its key.
void write_document_symbols(const Document& doc, bool hierarchical, TextDecoder& decoder, const JsonPieces::Sink& out);

// FoldingRange[]: each record of more than one line, and the comment lines
// before the first record.
void write_folding_ranges(const Document& doc, const JsonPieces::Sink& out);

// CodeAction[] for the findings on the editor lines first to last: delete
// a blank line between records, put byte 1 in place of a typed "^A", add
// the missing terminator line at the end.
nlohmann::json code_actions(const Document& doc, long first_line, long last_line, TextDecoder& decoder);

}  // namespace tool::lsp
