// features.h - what the server answers about an open help source, as the
// JSON of LSP 3.17: diagnostics from the findings of `check`, the hover of a
// record's window, document symbols, folding ranges and the code actions
// whose fix is certain.
#pragma once

#include <nlohmann/json.hpp>

#include "tool/lsp/document.h"
#include "tool/reading/display_text.h"

namespace tool::lsp {

// Diagnostic[] of the document's findings, each with its code.
nlohmann::json diagnostics(const Document& doc, TextDecoder& decoder);

// A Hover for a key line or window line: the record's window drawn as
// `show --plain` draws it, in a Markdown code block, with its key and the
// text's size; null elsewhere.
nlohmann::json hover(const Document& doc, const Position& at, TextDecoder& decoder);

// DocumentSymbol[] (or, for a client without hierarchical symbols,
// SymbolInformation[]): one per record, named by its key.
nlohmann::json document_symbols(const Document& doc, bool hierarchical, TextDecoder& decoder);

// FoldingRange[]: each record of more than one line, and the comment lines
// before the first record.
nlohmann::json folding_ranges(const Document& doc);

// CodeAction[] for the findings on the editor lines first to last: delete
// a blank line between records, put byte 1 in place of a typed "^A", add
// the missing terminator line at the end.
nlohmann::json code_actions(const Document& doc, long first_line, long last_line, TextDecoder& decoder);

}  // namespace tool::lsp
