// extension.js - starts `tavrelh lsp` for help sources (language tavrelh)
// and hands it the editor's documents: the findings of check appear as
// problems, a key line's hover shows the record's window, the outline lists
// the records and the quick fixes mend what is certain.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const config = vscode.workspace.getConfiguration('tavrelh');
  const server = {
    command: config.get('path', 'tavrelh'),
    args: ['lsp', '--codepage', config.get('codepage', '437')],
  };
  client = new LanguageClient('tavrelh', 'tavrelh help sources', server, {
    documentSelector: [{ language: 'tavrelh' }],
  });
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
