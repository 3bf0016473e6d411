// grammar_test.js - the TextMate grammar, loaded by vscode-textmate with
// vscode-oniguruma as VS Code loads it, tokenizes each help source given
// on the command line line by line; the scope of each line's first token
// must be its kind as stage one reads the line: comments before the first
// record, then each record's key line, window line, text lines and
// terminator (a blank line between records is a key line). Prints
// "grammar: N passed, N failed".
'use strict';
const fs = require('fs');
const path = require('path');
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const kScopes = {
  comment: 'comment.line.asterisk.tavrelh',
  key: 'entity.name.tag.key.tavrelh',
  window: 'constant.numeric.window.tavrelh',
  text: 'string.unquoted.text.tavrelh',
  terminator: 'keyword.control.terminator.tavrelh',
};

// The kind of each line, by the source format's own reading.
function kinds(lines) {
  const out = [];
  let state = 'comment';
  for (const line of lines) {
    if (state === 'comment' && line.startsWith('*')) {
      out.push('comment');
      continue;
    }
    if (state === 'comment' || state === 'key') {
      out.push('key');
      state = 'window';
    } else if (state === 'window') {
      out.push('window');
      state = 'text';
    } else if (line.startsWith('\x01')) {
      out.push('terminator');
      state = 'key';
    } else {
      out.push('text');
    }
  }
  return out;
}

async function main() {
  const wasm = fs.readFileSync(path.join(path.dirname(require.resolve('vscode-oniguruma')), 'onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer);
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async () => {
      const file = path.join(__dirname, '..', 'syntaxes', 'tavrelh.tmLanguage.json');
      return textmate.parseRawGrammar(fs.readFileSync(file, 'utf8'), file);
    },
  });
  const grammar = await registry.loadGrammar('source.tavrelh');
  let passed = 0;
  let failed = 0;
  for (const source of process.argv.slice(2)) {
    // The code page bytes as VS Code's cp437 shows them do not matter here:
    // every byte that marks a line's kind is ASCII.
    const lines = fs.readFileSync(source, 'latin1').split('\n').map((l) => l.replace(/\r$/, ''));
    if (lines[lines.length - 1] === '') lines.pop();
    const expected = kinds(lines);
    let state = textmate.INITIAL;
    lines.forEach((line, i) => {
      const r = grammar.tokenizeLine(line, state);
      state = r.ruleStack;
      if (line === '') return;  // an empty line has no token to look at
      const scopes = r.tokens[0].scopes;
      const want = kScopes[expected[i]];
      if (scopes.includes(want)) {
        passed++;
      } else {
        failed++;
        console.log(`${source}:${i + 1}: ${JSON.stringify(line)} is ${scopes.join(' ')}, not ${want}`);
      }
    });
  }
  console.log(`grammar: ${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 && passed > 0 ? 0 : 1;
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
