// extension.js - starts `tavrelh lsp` for help sources (language tavrelh)
// and hands it the editor's documents: the findings of check appear as
// problems, a key line's hover shows the record's window, the outline lists
// the records and the quick fixes mend what is certain.
//
// The syntax colours and the language mode need no server, so the extension
// activates whether or not the server starts. When `tavrelh` cannot be found
// it says where it looked and offers the tavrelh.path setting; a change of
// tavrelh.path or tavrelh.codepage, and the restart command, start a new
// server.
'use strict';
const fs = require('fs');
const path = require('path');
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

const kName = 'tavrelh help sources';
const kOpenSetting = 'Open the tavrelh.path setting';

let client;  // the running client, if any
let output;  // one output channel for every client in turn
let queue = Promise.resolve();  // starts and stops, one after the other

// Runs `step` after the steps queued before it; a failed step does not stop
// the ones after it.
function enqueue(step) {
  queue = queue.then(step).catch((err) => output.appendLine(`${err && err.stack ? err.stack : err}`));
  return queue;
}

function isExecutableFile(file) {
  try {
    if (!fs.statSync(file).isFile()) return false;
    fs.accessSync(file, fs.constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// The program that `command` names, found as the server's start would find
// it: a name with a directory in it as it stands, else in the directories
// of PATH (on Windows also with the endings of PATHEXT). Undefined when
// there is none.
function findProgram(command) {
  const windows = process.platform === 'win32';
  const endings = windows ? ['', ...(process.env.PATHEXT || '.COM;.EXE;.BAT;.CMD').split(';').filter(Boolean)] : [''];
  const first = (base) => endings.map((e) => base + e).find(isExecutableFile);
  if (command.includes('/') || (windows && command.includes('\\'))) return first(command);
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const found = dir ? first(path.join(dir, command)) : undefined;
    if (found) return found;
  }
  return undefined;
}

// What to tell the user when `command` cannot be found.
function notFoundMessage(command, configured) {
  if (command.includes('/') || command.includes('\\')) {
    return `tavrelh: the language server was not started: tavrelh.path is ${command}, and no program is there. ` +
      'Set tavrelh.path to the full path of tavrelh.';
  }
  const named = configured ? ` (tavrelh.path names ${command})` : '';
  return `tavrelh: the language server was not started: ${command} is not on the PATH${named}, ` +
    `which is ${process.env.PATH || 'empty'}. ` +
    'A remote VS Code and code-server use the PATH of the login shell (~/.profile), not that of the shell ' +
    'they were started from. Set tavrelh.path to the full path of tavrelh.';
}

// Shows `message` with a button that opens the tavrelh.path setting.
function offerSetting(message) {
  output.appendLine(message);
  vscode.window.showErrorMessage(message, kOpenSetting).then((choice) => {
    if (choice === kOpenSetting) vscode.commands.executeCommand('workbench.action.openSettings', 'tavrelh.path');
  });
}

async function startClient() {
  const config = vscode.workspace.getConfiguration('tavrelh');
  const configured = config.get('path', 'tavrelh').trim();
  const command = configured || 'tavrelh';
  const program = findProgram(command);
  if (!program) {
    offerSetting(notFoundMessage(command, configured !== '' && configured !== 'tavrelh'));
    return;
  }
  const server = { command: program, args: ['lsp', '--codepage', config.get('codepage', '437')] };
  const c = new LanguageClient('tavrelh', kName, server, {
    documentSelector: [{ language: 'tavrelh' }],
    outputChannel: output,
  });
  try {
    await c.start();
    client = c;
  } catch (err) {
    // Found, but it would not run (not a program for this machine, say), or
    // it is no language server.
    offerSetting(`tavrelh: the language server ${program} did not start: ${err && err.message ? err.message : err}. ` +
      'Set tavrelh.path to the full path of tavrelh.');
  }
}

async function stopClient() {
  const c = client;
  client = undefined;
  if (c && c.needsStop()) await c.stop().catch((err) => output.appendLine(`stopping the server: ${err}`));
}

function restart() {
  return enqueue(async () => {
    await stopClient();
    await startClient();
  });
}

function activate(context) {
  output = vscode.window.createOutputChannel(kName);
  context.subscriptions.push(
    output,
    vscode.commands.registerCommand('tavrelh.restart', restart),
    vscode.workspace.onDidChangeConfiguration((e) => {
      if (e.affectsConfiguration('tavrelh.path') || e.affectsConfiguration('tavrelh.codepage')) restart();
    }),
  );
  enqueue(startClient);
}

function deactivate() {
  return enqueue(stopClient);
}

module.exports = { activate, deactivate };
