// code_server_test.js - the extension inside a real VS Code: code-server
// serves the workbench, headless Chromium driven by playwright-core shows
// it, and the test reads what a user would see. The .vsix is installed as a
// user installs it (--install-extension); the help source is a copy of one
// with known mistakes. Everything the run writes (code-server's data, its
// extensions, the home directory and the workspace) lives in a temporary
// directory, removed at the end unless a check failed.
//
//   node code_server_test.js CODE_SERVER VSIX TAVRELH SOURCE
//
// CODE_SERVER is the code-server program (the node it needs first on PATH),
// TAVRELH the program the extension is to start, SOURCE the help source.
// Chromium is the one on PATH, or CHROMIUM. Prints one line per check and
// "vscode: N passed, N failed"; a failed check ends the run, and its
// directory is kept with a screenshot of the page.
'use strict';
const assert = require('assert');
const cp = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

const [codeServer, vsix, tavrelh, source] = process.argv.slice(2);
const kNotFoundToastSeconds = 30;

// ---- The files of the run.

function makeRun() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrelh-vscode-'));
  const at = (...parts) => path.join(root, ...parts);
  for (const dir of ['home/bin', 'home/.config', 'home/.cache', 'data/User', 'extensions', 'work', 'bin', 'tmp']) {
    fs.mkdirSync(at(dir), { recursive: true });
  }
  fs.copyFileSync(tavrelh, at('bin/tavrelh'));
  fs.copyFileSync(tavrelh, at('home/bin/tavrelh'));
  // The login shell's PATH, which the extension host gets, finds the copy
  // in the home directory.
  fs.writeFileSync(at('home/.profile'), 'PATH="$HOME/bin:$PATH"\n');
  const file = at('work', path.basename(source));
  fs.copyFileSync(source, file);
  return { root, at, file };
}

function writeSettings(run, tavrelhSettings) {
  const settings = {
    'workbench.startupEditor': 'none',
    'workbench.tips.enabled': false,
    'workbench.enableExperiments': false,
    'workbench.secondarySideBar.defaultVisibility': 'hidden',
    'chat.disableAIFeatures': true,
    'security.workspace.trust.enabled': false,
    'telemetry.telemetryLevel': 'off',
    'update.mode': 'none',
    'extensions.autoCheckUpdates': false,
    'extensions.autoUpdate': false,
    'extensions.ignoreRecommendations': true,
    // A port that another program opens would bring a toast that takes the
    // focus.
    'remote.autoForwardPorts': false,
    ...tavrelhSettings,
  };
  fs.writeFileSync(run.at('data/User/settings.json'), JSON.stringify(settings, null, 2));
}

// ---- code-server.

function serverEnv(run) {
  return {
    ...process.env,
    HOME: run.at('home'),
    SHELL: '/bin/bash',
    XDG_CONFIG_HOME: run.at('home/.config'),
    XDG_DATA_HOME: run.at('home/.local/share'),
    XDG_CACHE_HOME: run.at('home/.cache'),
    TMPDIR: run.at('tmp'),
  };
}

function serverArgs(run) {
  return ['--user-data-dir', run.at('data'), '--extensions-dir', run.at('extensions')];
}

function installExtension(run) {
  const r = cp.spawnSync(codeServer, [...serverArgs(run), '--install-extension', vsix],
    { env: serverEnv(run), encoding: 'utf8', timeout: 60000 });
  assert.strictEqual(r.status, 0, `--install-extension: ${r.stdout}${r.stderr}`);
  assert.match(r.stdout, /successfully installed/, r.stdout);
}

// Starts code-server on a free port of 127.0.0.1; resolves to the process
// and the address it listens on.
function startServer(run) {
  const args = ['--auth', 'none', '--bind-addr', '127.0.0.1:0', '--disable-telemetry', '--disable-update-check',
    '--disable-workspace-trust', '--disable-getting-started-override', ...serverArgs(run), run.at('work')];
  const child = cp.spawn(codeServer, args, { env: serverEnv(run), detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  const log = fs.createWriteStream(run.at('code-server.log'));
  child.stdout.pipe(log);
  child.stderr.pipe(log);
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`code-server did not start: ${seen}`)), 60000);
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const m = /HTTP server listening on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(seen);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[1] });
      }
    });
    child.on('exit', (status) => {
      clearTimeout(timer);
      reject(new Error(`code-server ended (${status}): ${seen}`));
    });
  });
}

// Ends code-server's whole process group (its extension host and the
// language servers with it).
async function stopServer(server) {
  const group = -server.child.pid;
  const alive = () => {
    try {
      process.kill(group, 0);
      return true;
    } catch {
      return false;
    }
  };
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    if (!alive()) return;
    process.kill(group, signal);
    for (let i = 0; i < 50 && alive(); i++) await sleep(100);
  }
}

// ---- Waiting and the language servers.

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it returns something other than undefined, null or
// false; fails with `what` and the last value seen after `seconds`.
async function waitFor(what, probe, seconds = 20) {
  const end = Date.now() + seconds * 1000;
  let last;
  for (;;) {
    last = await probe();
    if (last !== undefined && last !== null && last !== false) return last;
    if (Date.now() > end) throw new Error(`waited ${seconds} s for ${what}; last seen: ${JSON.stringify(last)}`);
    await sleep(200);
  }
}

// The running `tavrelh lsp` processes started from the run's copies:
// [{ pid, exe, args }].
function languageServers(run) {
  const copies = [run.at('bin/tavrelh'), run.at('home/bin/tavrelh')];
  const out = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const exe = fs.readlinkSync(`/proc/${name}/exe`);
      if (!copies.includes(exe)) continue;
      const args = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0').slice(1, -1);
      const state = /^State:\s+(\S)/m.exec(fs.readFileSync(`/proc/${name}/status`, 'utf8'));
      if (args[0] === 'lsp' && state && state[1] !== 'Z') out.push({ pid: Number(name), exe, args });
    } catch {
      // Gone while being read.
    }
  }
  return out;
}

// The one language server once it is the only one and not `old`.
async function newServer(run, old) {
  let servers = [];
  const probe = () => {
    servers = languageServers(run);
    return servers.length === 1 && (!old || servers[0].pid !== old.pid) ? servers[0] : undefined;
  };
  return waitFor('one new language server', probe).catch((err) => {
    throw new Error(`${err.message}; running: ${JSON.stringify(servers)}, before: ${JSON.stringify(old)}`);
  });
}

// ---- The workbench.

async function runCommand(page, title) {
  await page.keyboard.press('F1');
  const input = page.locator('.quick-input-widget input');
  await input.waitFor();
  await input.fill(`>${title}`);
  await waitFor(`the command "${title}" in the palette`, async () => {
    const focused = page.locator('.quick-input-list .monaco-list-row.focused');
    return (await focused.count()) === 1 && (await focused.innerText()).includes(title);
  });
  await page.keyboard.press('Enter');
  await page.locator('.quick-input-widget').waitFor({ state: 'hidden' });
}

// Waits until the keys go to the text of the editor.
function editorHasFocus(page) {
  return waitFor('the editor to have the focus', () => page.evaluate(() =>
    document.activeElement?.closest('.editor-instance .monaco-editor') !== null));
}

// The one setting `id` in the settings editor; opens the editor at it
// unless it is open.
async function settingItem(page, id) {
  if ((await page.locator('.settings-editor').count()) === 0) {
    await runCommand(page, 'Preferences: Open Settings (UI)');
    await page.locator('.settings-editor').waitFor();
    await page.keyboard.press('Control+A');
    await page.keyboard.type(id);
  }
  const item = page.locator(`.settings-editor .setting-item-contents[data-key="${id}"]`);
  await item.waitFor();
  return item;
}

// Changes a setting as a user does, in the settings editor; closes the
// editor once settings.json holds the new value. (VS Code does not notice
// every outside change of settings.json.)
async function setSetting(run, page, id, value) {
  const item = await settingItem(page, id);
  const select = item.locator('select');
  if ((await select.count()) === 1) {
    await select.selectOption(value);
  } else {
    const input = item.locator('input');
    await input.fill(value);
    await input.press('Enter');
  }
  const defaults = { 'tavrelh.path': 'tavrelh', 'tavrelh.codepage': '437' };
  await waitFor(`${id} ${value} in settings.json`, () => {
    let settings;
    try {
      settings = JSON.parse(fs.readFileSync(run.at('data/User/settings.json'), 'utf8'));
    } catch {
      return false;  // read while VS Code writes it
    }
    return (settings[id] ?? defaults[id]) === value;
  });
  await page.keyboard.press('Escape');
  await page.locator('.settings-editor').waitFor({ state: 'detached' });
}

// (The cursor moves as the line number is typed, before Enter gives the
// editor back the focus.)
async function goToLine(page, line) {
  await page.keyboard.press('Control+G');
  await page.locator('.quick-input-widget input').fill(`:${line}`);
  await page.keyboard.press('Enter');
  await page.locator('.quick-input-widget').waitFor({ state: 'hidden' });
  await editorHasFocus(page);
  await waitFor(`the cursor on line ${line}`, async () =>
    (await page.locator('[id="status.editor.selection"]').innerText()).includes(`Ln ${line},`));
}

async function focusEditor(page) {
  await runCommand(page, 'View: Focus First Editor Group');
  await editorHasFocus(page);
}

// The toasts on screen: [{ message, buttons }].
async function toasts(page) {
  return page.$$eval('.notifications-toasts .notification-list-item', (items) => items.map((item) => ({
    message: item.querySelector('.notification-list-item-message')?.innerText ?? '',
    buttons: [...item.querySelectorAll('.notification-list-item-buttons-container .monaco-button')].map((b) => b.innerText),
  })));
}

async function closeToasts(page) {
  for (const close of await page.locator('.notifications-toasts .codicon-notifications-clear').all()) {
    await close.click().catch(() => {});
  }
}

// The findings of `tavrelh check FILE` as the Problems panel shows them,
// sorted: "Error 3:1 key-not-numbers: MESSAGE".
function checkFindings(file) {
  const r = cp.spawnSync(tavrelh, ['check', file], { encoding: 'utf8' });
  const out = [];
  for (const line of r.stdout.split('\n')) {
    const m = /^.*?:(\d+):(\d+): (error|warning): (.*) \[([a-z-]+)\]$/.exec(line);
    if (m) out.push(`${m[3] === 'error' ? 'Error' : 'Warning'} ${m[1]}:${m[2]} ${m[5]}: ${m[4]}`);
  }
  assert.ok(out.length > 0, `tavrelh check ${file} found nothing: ${r.stdout}${r.stderr}`);
  return out.sort();
}

// Waits until the rows of the Problems panel, in the same form and sorted,
// are `want`; fails with the difference.
async function expectProblems(page, want) {
  let rows = [];
  const read = async () => {
    const shown = await page.$$eval('.markers-panel .monaco-list-row', (els) =>
      els.map((e) => ({ label: e.getAttribute('aria-label') ?? '', text: e.innerText })));
    rows = [];
    for (const { label, text } of shown) {
      const m = /^(Error|Warning): (.*) at line (\d+) and character (\d+)\. generated by tavrelh$/s.exec(label);
      // The source and the code, shown as "tavrelh(code)", are lines of their own.
      const code = /\ntavrelh\n([a-z-]+)\n\[Ln \d+, Col \d+\]$/.exec(text.trim());
      if (m && code) rows.push(`${m[1]} ${m[3]}:${m[4]} ${code[1]}: ${m[2]}`);
    }
    rows.sort();
    return JSON.stringify(rows) === JSON.stringify(want);
  };
  await waitFor('the Problems panel', read).catch(() => assert.deepStrictEqual(rows, want));
}

// The colour of the first token of the editor line whose text starts with
// `start`.
async function lineColour(page, start) {
  return waitFor(`the line "${start}" on screen`, () => page.$$eval('.monaco-editor .view-lines .view-line', (lines, start) => {
    const line = lines.find((l) => l.innerText.replace(/\u00a0/g, ' ').startsWith(start));
    return line ? getComputedStyle(line.querySelector('span span')).color : undefined;
  }, start));
}

// ---- The checks, in order: each leaves the workbench as the next expects.

async function checks(run, page, passed) {
  const missing = run.at('missing/tavrelh');

  await passed('not found at the start: the extension says so and offers the setting', async () => {
    const want = `tavrelh: the language server was not started: tavrelh.path is ${missing}, and no program is there. ` +
      'Set tavrelh.path to the full path of tavrelh.';
    const toast = await waitFor('the message that tavrelh is not found',
      async () => (await toasts(page)).find((t) => t.message.startsWith('tavrelh:')), kNotFoundToastSeconds);
    assert.strictEqual(toast.message, want);
    assert.deepStrictEqual(toast.buttons, ['Open the tavrelh.path setting']);
    const others = (await toasts(page)).filter((t) => /couldn't create connection|failed to activate/i.test(t.message));
    assert.deepStrictEqual(others, []);
    assert.deepStrictEqual(languageServers(run), []);
  });

  await passed('colours, language mode and code page without a server', async () => {
    const colours = {
      key: await lineColour(page, '1,2,3 a text taller'),
      window: await lineColour(page, '8,20,5,40'),
      text: await lineColour(page, 'The most this customer may owe,'),
      comment: await lineColour(page, '* MISTAKES.hlp'),
    };
    assert.strictEqual(new Set(Object.values(colours)).size, 4, JSON.stringify(colours));
    assert.strictEqual(await page.locator('[id="status.editor.mode"]').innerText(), 'tavrelh help source');
    assert.strictEqual(await page.locator('[id="status.editor.encoding"]').innerText(), 'CP437');
  });

  await passed('the button opens the setting, and the mended setting starts the server', async () => {
    await page.locator('.notifications-toasts .monaco-button', { hasText: 'Open the tavrelh.path setting' }).click();
    await page.locator('.settings-editor').waitFor();
    const item = await settingItem(page, 'tavrelh.path');
    assert.strictEqual(await page.locator('.settings-editor .setting-item-contents').count(), 1);
    assert.strictEqual(await item.locator('input').inputValue(), missing);
    await setSetting(run, page, 'tavrelh.path', run.at('bin/tavrelh'));
    const server = await newServer(run);
    assert.deepStrictEqual(server.args, ['lsp', '--codepage', '437']);
    assert.strictEqual(server.exe, run.at('bin/tavrelh'));
  });

  await passed('the Problems panel holds what tavrelh check finds', async () => {
    await focusEditor(page);
    await runCommand(page, 'Problems: Focus on Problems View');
    await runCommand(page, 'View: Toggle Maximized Panel');
    const want = checkFindings(run.file);
    await expectProblems(page, want);
    await runCommand(page, 'View: Toggle Maximized Panel');
  });

  await passed('the hover of a key line draws its window', async () => {
    await focusEditor(page);
    await goToLine(page, 21);
    await runCommand(page, 'Show or Focus Hover');
    const hover = await waitFor('the hover', async () => {
      const text = await page.locator('.monaco-hover:not(.hidden) .hover-contents').allInnerTexts();
      return text.join('\n').includes('Rows') ? text.join('\n') : undefined;
    });
    assert.match(hover, /^1,2,3 window 8,20-12,59 \(top,left-bottom,right\), text 4 lines, 83 bytes, longest line 31\n/);
    assert.match(hover, /\nRows 7 to 13 of the 80 x 25 screen:\n/);
    const rows = hover.split('\n').filter((l) => /[┌│└]/.test(l));
    assert.deepStrictEqual(rows, [
      `${' '.repeat(20)}┌${'─'.repeat(38)}┐`,
      `${' '.repeat(20)}│${'The most this customer may owe,'.padEnd(38)}│`,
      `${' '.repeat(20)}│${'in whole pounds.'.padEnd(38)}│`,
      `${' '.repeat(20)}│${' '.repeat(38)}│`,
      `${' '.repeat(20)}└${'─'.repeat(38)}┘`,
    ], hover);
    await page.keyboard.press('Escape');
  });

  await passed('quick fixes mend a spelled terminator and a blank line, saved as cp437 bytes', async () => {
    const before = fs.readFileSync(run.file);
    for (const [line, title] of [[47, "Replace '^A' by the terminator byte 1 (Ctrl-A)"], [12, 'Delete the blank line']]) {
      await focusEditor(page);
      await goToLine(page, line);
      const item = page.locator('.action-widget .monaco-list-row', { hasText: title });
      // Now and then the menu does not show although the server has answered
      // with the fix (while the editor settles after the edit before): the
      // key is pressed again, as a user would.
      await waitFor(`the quick fix "${title}"`, async () => {
        await page.keyboard.press('Control+.');
        return item.waitFor({ timeout: 3000 }).then(() => true, () => page.keyboard.press('Escape').then(() => false));
      });
      await item.click();
    }
    await page.keyboard.press('Control+S');
    const lines = before.toString('latin1').split('\r\n');
    assert.strictEqual(lines[46], '^A');
    lines[46] = '\x01';
    lines.splice(11, 1);
    const want = Buffer.from(lines.join('\r\n'), 'latin1');
    await waitFor('the saved file', () => fs.readFileSync(run.file).equals(want));
    const findings = checkFindings(run.file);
    assert.ok(!findings.some((f) => / (blank-line|spelled-terminator):/.test(f)), findings.join('\n'));
    await runCommand(page, 'Problems: Focus on Problems View');
    await runCommand(page, 'View: Toggle Maximized Panel');
    await expectProblems(page, findings);
    await runCommand(page, 'View: Toggle Maximized Panel');
  });

  await passed('the outline lists the records by key', async () => {
    await focusEditor(page);
    await runCommand(page, 'Explorer: Focus on Outline View');
    // The outline shows as many rows as its pane has room for.
    const records = await waitFor('the outline', async () => {
      const rows = await page.$$eval('.outline-pane .monaco-list-row', (els) => els.map((e) =>
        `${e.querySelector('.label-name')?.innerText} ${e.querySelector('.label-description')?.innerText}`));
      return rows.length >= 4 ? rows : undefined;
    });
    const want = [
      'HELP 5,10-8,39 the key is a word, not three numbers',
      '1,2 5,10-8,39 a key of two numbers',
      '1,2,4 12,20-14,59 a blank line stands before this key line',
      '2,1,1 99,1-119,10 a window that reaches row 119',
      '1,2,3 8,20-12,59 a text taller than its window: 4 lines in an inside of 3 rows',
      '3,1,1 12,40-14,69 a text wider than its window: 32 characters in an inside of 28',
    ];
    assert.deepStrictEqual(records, want.slice(0, records.length));
  });

  let server = languageServers(run)[0];
  await passed('the restart command starts a new server', async () => {
    await focusEditor(page);
    await runCommand(page, 'tavrelh: Restart the language server');
    server = await newServer(run, server);
    assert.strictEqual(server.exe, run.at('bin/tavrelh'));
  });

  await passed('a new code page starts a new server', async () => {
    await setSetting(run, page, 'tavrelh.codepage', '850');
    server = await newServer(run, server);
    assert.deepStrictEqual(server.args, ['lsp', '--codepage', '850']);
  });

  await passed("the program's name is looked up on the login shell's PATH (~/.profile)", async () => {
    await setSetting(run, page, 'tavrelh.path', 'tavrelh');
    server = await newServer(run, server);
    assert.strictEqual(server.exe, run.at('home/bin/tavrelh'));
  });

  await passed('a name not on the PATH: the old server ends, the message shows the PATH', async () => {
    await closeToasts(page);
    await setSetting(run, page, 'tavrelh.path', 'tavrelh-absent');
    const toast = await waitFor('the message that tavrelh-absent is not on the PATH',
      async () => (await toasts(page)).find((t) => t.message.includes('tavrelh-absent')));
    const m = /^tavrelh: the language server was not started: tavrelh-absent is not on the PATH \(tavrelh.path names tavrelh-absent\), which is (\S+)\. A remote VS Code and code-server use the PATH of the login shell \(~\/.profile\), not that of the shell they were started from\. Set tavrelh.path to the full path of tavrelh\.$/.exec(toast.message);
    assert.ok(m, toast.message);
    assert.ok(m[1].split(':').includes(run.at('home/bin')), m[1]);
    await waitFor('the old server to end', () => languageServers(run).length === 0);
  });
}

// CHROMIUM, else the first chromium on PATH.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(dir || '.', 'chromium');
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch {
      // Not in this directory.
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

// Opens the workbench on the run's folder and the source in its editor.
async function openSource(run, page, url) {
  await page.goto(`${url}?folder=${encodeURIComponent(run.at('work'))}`);
  await page.locator('.monaco-workbench .part.editor').waitFor({ timeout: 60000 });
  await page.keyboard.press('Control+P');
  await page.locator('.quick-input-widget input').fill(path.basename(run.file));
  await waitFor('the file in quick open', async () =>
    (await page.locator('.quick-input-list .monaco-list-row.focused').count()) === 1);
  await page.keyboard.press('Enter');
  await page.locator('.editor-instance .monaco-editor .view-lines').first().waitFor();
}

async function main() {
  const run = makeRun();
  let passedCount = 0;
  let failedCount = 0;
  let server;
  let browser;
  let page;
  try {
    writeSettings(run, { 'tavrelh.path': run.at('missing/tavrelh') });
    installExtension(run);
    server = await startServer(run);
    browser = await chromium.launch({
      executablePath: findChromium(),
      args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
    });
    page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
    await openSource(run, page, server.url);
    await checks(run, page, async (name, check) => {
      const t0 = Date.now();
      try {
        await check();
        passedCount++;
        console.log(`ok: ${name} (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
      } catch (err) {
        failedCount++;
        console.log(`FAILED: ${name}: ${err && err.message ? err.message : err}`);
        throw err;
      }
    });
  } catch (err) {
    if (failedCount === 0) {
      failedCount++;
      console.log(`FAILED: ${err && err.stack ? err.stack : err}`);
    }
    if (page) await page.screenshot({ path: run.at('failure.png') }).catch(() => {});
    console.log(`  the run's files (code-server.log, data/logs, failure.png) are kept in ${run.root}`);
  } finally {
    if (browser) await browser.close();
    if (server) await stopServer(server);
    // A language server that outlived its extension host.
    for (const { pid } of languageServers(run)) process.kill(pid, 'SIGKILL');
  }
  if (failedCount === 0) fs.rmSync(run.root, { recursive: true, force: true });
  console.log(`vscode: ${passedCount} passed, ${failedCount} failed`);
  process.exitCode = failedCount === 0 ? 0 : 1;
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
