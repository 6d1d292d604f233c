// Drives the real program inside the hermetic namespace: a virtual display with a window
// manager, the fake remote application on port 443 of the test deployment's hosts, the program
// itself, and what can be read back from them (beacons, requests, standard error, exit status,
// screenshots).
import { spawn, execFile } from 'node:child_process';
import {
  mkdtempSync, readFileSync, existsSync, mkdirSync, rmSync, readdirSync, readlinkSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import net from 'node:net';
import { startFakeRemote } from '../../servers/fake-remote.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const repo = join(here, '..', '..', '..');
export const env = {
  program: process.env.TESSORA_E2E_PROGRAM,
  pki: process.env.TESSORA_E2E_PKI,
  keys: process.env.TESSORA_E2E_KEYS,
  productionHost: process.env.TESSORA_E2E_PRODUCTION_HOST,
  legacyHost: process.env.TESSORA_E2E_LEGACY_HOST,
  // Where the web-font hosts resolve.
  fontAddress: process.env.TESSORA_E2E_FONT_ADDRESS,
  screenshots: process.env.TESSORA_E2E_SCREENSHOTS ?? join(repo, 'build', 'screenshots', 'e2e'),
};
export const inNamespace = Boolean(process.env.TESSORA_IN_NAMESPACE && env.program);

const run = promisify(execFile);

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export async function waitFor(what, predicate, { timeoutMs = 20000, intervalMs = 100 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(intervalMs);
  }
}

// Xvfb on a free display number, with a window manager so that windows can be maximised. With
// `tcp` it also listens on TCP (port 6000 + the number, loopback only in the test namespace).
export async function startDisplay({ tcp = false } = {}) {
  const listen = tcp ? ['-listen', 'tcp'] : ['-nolisten', 'tcp'];
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', ...listen], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  const display = `:${number}`;
  const xenv = { ...process.env, DISPLAY: display };
  // The window manager keeps its log and sessions in a home of its own, not in the account's.
  const wmHome = mkdtempSync(join(tmpdir(), 'tessora-e2e-wm-'));
  let wm = null;
  let said = '';
  const startWindowManager = () => {
    wm = spawn('openbox', ['--sm-disable'], {
      env: { ...xenv, HOME: wmHome, XDG_CACHE_HOME: join(wmHome, '.cache'), XDG_CONFIG_HOME: join(wmHome, '.config'),
        XDG_DATA_HOME: join(wmHome, '.local', 'share') },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    wm.stdout.on('data', (d) => { said += d; });
    wm.stderr.on('data', (d) => { said += d; });
    wm.once('exit', (code, signal) => { said += `[openbox ended: ${code ?? signal}]`; });
  };
  startWindowManager();
  // A window manager announces itself on the root window once it manages windows; on a busy
  // machine it sometimes gives up on a display that is not ready yet, and is started again. The
  // roads close windows and maximise them through it. An xprop that gets no answer is ended, so
  // the wait's own limit holds.
  await waitFor('the window manager', async () => {
    if (wm.exitCode !== null || wm.signalCode !== null) startWindowManager();
    return run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: xenv, timeout: 5000 })
      .then(({ stdout }) => /window id #/.test(stdout), () => false);
  }, { timeoutMs: 120000, intervalMs: 200 }).catch((error) => {
    wm.kill();
    xvfb.kill();
    rmSync(wmHome, { recursive: true, force: true });
    throw new Error(`${error.message}; openbox: ${said}`);
  });
  const ended = (child) => (child.exitCode !== null || child.signalCode !== null
    ? Promise.resolve()
    : new Promise((resolve) => child.once('exit', resolve)));
  return {
    display,
    async stop() {
      wm.kill();
      xvfb.kill();
      await Promise.all([ended(wm), ended(xvfb)]);
      rmSync(wmHome, { recursive: true, force: true });
    },
  };
}

export async function screenshot(display, name) {
  mkdirSync(env.screenshots, { recursive: true });
  const file = join(env.screenshots, `${name}.png`);
  await run('import', ['-display', display, '-window', 'root', file]);
  return file;
}

// The fake remote application over TLS on port 443; the hosts file maps the test deployment's
// hosts to 127.0.0.1.
export async function startRemote(config = {}) {
  const tls = {
    cert: readFileSync(join(env.pki, 'server.pem')),
    key: readFileSync(join(env.pki, 'server.key')),
  };
  return startFakeRemote({ port: 443, host: '127.0.0.1', tls, config });
}

// A server on port 443 of the web-font hosts' address that accepts every connection and never
// answers, as a firewall or proxy that black-holes the font service does.
export async function startSilentFontHost() {
  const sockets = new Set();
  let accepted = 0;
  const server = net.createServer((socket) => {
    accepted += 1;
    sockets.add(socket);
    socket.on('error', () => {});
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(443, env.fontAddress, resolve);
  });
  return {
    accepted: () => accepted,
    async close() {
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// Starts the program with a fresh home folder (its own webview data and store files). Every
// folder that the program writes to lies inside it, named explicitly rather than left to defaults.
// The home doubles as the runtime folder unless `runtimeDir` names another one, or is null for
// none; `extraEnv` adds variables (another TMPDIR, for one); `program` starts another executable
// (a launcher that sets up what node cannot pass) in place of the program.
export function startProgram(display, { home, runnerLog, runtimeDir, extraEnv = {}, program } = {}) {
  const userHome = home ?? mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
  const runtime = runtimeDir === undefined ? userHome : runtimeDir;
  // Its temporary folder too, unless the test names one (a read-only home has no room for it).
  const temporary = extraEnv.TMPDIR ?? join(userHome, 'tmp');
  if (extraEnv.TMPDIR === undefined) mkdirSync(temporary, { recursive: true, mode: 0o700 });
  const child = spawn(program ?? env.program, [], {
    env: {
      PATH: process.env.PATH,
      DISPLAY: display,
      HOME: userHome,
      XDG_DATA_HOME: join(userHome, '.local', 'share'),
      XDG_CACHE_HOME: join(userHome, '.cache'),
      XDG_CONFIG_HOME: join(userHome, '.config'),
      ...(runtime === null ? {} : { XDG_RUNTIME_DIR: runtime }),
      TMPDIR: temporary,
      TESSORA_E2E_RUNNER_LOG: runnerLog ?? join(userHome, 'runner.log'),
      ...extraEnv,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  child.stdout.on('data', () => {});
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    pid: child.pid,
    home: userHome,
    runnerLog: runnerLog ?? join(userHome, 'runner.log'),
    stderr: () => stderr,
    exited,
    kill(signal) {
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      return exited;
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      return exited;
    },
  };
}

// The copies of the program that run with `home` as their home folder, by process id: a restarted
// copy is no child of the test, which finds it here.
export function copiesIn(home) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== env.program) continue;
      if (readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(`HOME=${home}`)) found.push(Number(pid));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

// The folder of the program's store files in a home folder of startProgram.
export function storeFolder(home) {
  return join(home, '.local', 'share', 'com.fernwick.desktop');
}

export function readRunnerLog(path) {
  return existsSync(path) ? readFileSync(path, 'utf8').split('\n').filter(Boolean) : null;
}

// Signs a package with the test deployment's secret key (prehashed minisign signature) and
// returns the base64 text of the signature file, as a release record carries it.
export async function signPackage(file, trustedComment) {
  await run('minisign', ['-S', '-s', join(env.keys, 'test.key'), '-m', file, '-t', trustedComment], {
    input: '',
  });
  return readFileSync(`${file}.minisig`).toString('base64');
}

// One run of the program against the fake remote application with `config`, torn down whatever
// the body does.
export async function withProgram(config, body, { home, program: launcher } = {}) {
  const display = await startDisplay();
  const remote = await startRemote(config);
  const program = startProgram(display.display, { home, program: launcher });
  try {
    await body({ display: display.display, remote, program });
  } finally {
    await program.stop();
    await remote.close();
    await display.stop();
  }
}

// The program's main window on `display`: the visible one of its name. GTK's client leader, an
// unmapped 10 × 10 window, answers to the same name, and activating it stalls for seconds.
export async function programWindow(display, { timeoutMs = 20000 } = {}) {
  const xenv = { ...process.env, DISPLAY: display };
  return waitFor('the program\'s visible window', () => run('xdotool', ['search', '--onlyvisible', '--name', '^Tessora$'], { env: xenv })
    .then(({ stdout }) => stdout.trim().split('\n')[0], () => ''), { timeoutMs });
}

// Types keys into the program's window, as a person at the keyboard would; returns that window.
export async function pressKeys(display, ...keys) {
  const xenv = { ...process.env, DISPLAY: display };
  const windowId = await programWindow(display);
  await run('xdotool', ['windowactivate', '--sync', windowId], { env: xenv });
  // Keys go to the focused window through XTEST: GTK ignores synthetic events sent to a window.
  await run('xdotool', ['key', '--delay', '150', ...keys], { env: xenv });
  return windowId;
}
