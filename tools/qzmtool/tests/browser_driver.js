'use strict';
// Drives headless Chromium over its DevTools pipe for the viewer's tests and
// benchmark: only node and the browser, no package.
//
//   node browser_driver.js --chromium PATH [--size WxH] [--flag ARG]... STEP...
//
// Steps, run in order:
//   open=URL     load the page offline; wait until it has settled
//   hash=TEXT    set location.hash (it must change); wait for the page's next frame
//   pick=FILE    give FILE to the page's file picker; wait until it is read
//   drop=FILE    drag FILE from outside onto the middle of the page and drop it
//   drag=DX,DY   drag with the left mouse button from the middle by DX, DY
//   wheel=DY     turn the mouse wheel by DY over the middle
//   pinch=D      two fingers on the middle move apart by D pixels each
//   shot=PNG     screenshot of the viewport
//   report       print state, message, panel, conversion (the box of the
//                conversion's warnings, as shown), hash, first-frame-ms,
//                exceptions and the requests made besides the pages opened,
//                one "key: value" line each, then "end"
// Exits 1 with a line on standard error when a step fails or times out.
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const TIMEOUT_MS = 30000;

function parseArgs(argv) {
  const out = { chromium: 'chromium', width: 512, height: 512, flags: [], steps: [] };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '--chromium') out.chromium = argv[++i];
    else if (a === '--flag') out.flags.push(argv[++i]);
    else if (a === '--size') [out.width, out.height] = argv[++i].split('x').map(Number);
    else {
      const at = a.indexOf('=');
      out.steps.push(at < 0 ? { name: a, value: '' } : { name: a.slice(0, at), value: a.slice(at + 1) });
    }
  }
  return out;
}

class Browser {
  constructor(chromium, flags) {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qzm-chromium-'));
    const args = [
      '--headless', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--remote-debugging-pipe', '--user-data-dir=' + this.profile,
      // nothing leaves the machine, not even the browser's own background requests
      '--host-resolver-rules=MAP * ~NOTFOUND', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-default-apps', '--disable-extensions',
      '--no-first-run', '--hide-scrollbars', ...flags, 'about:blank',
    ];
    this.proc = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = '';
    this.proc.stderr.on('data', (d) => { this.stderr = (this.stderr + d).slice(-4000); });
    this.exited = new Promise((resolve) => this.proc.on('exit', resolve));
    let buffer = Buffer.alloc(0);
    this.proc.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      for (let end; (end = buffer.indexOf(0)) >= 0; buffer = buffer.subarray(end + 1)) {
        this.dispatch(JSON.parse(buffer.subarray(0, end).toString('utf8')));
      }
    });
    this.proc.stdio[3].on('error', () => {});
  }

  dispatch(message) {
    if (message.id === undefined) {
      for (const listener of this.listeners) listener(message);
      return;
    }
    const waiting = this.pending.get(message.id);
    this.pending.delete(message.id);
    if (!waiting) return;
    if (message.error) waiting.reject(new Error(waiting.method + ': ' + message.error.message));
    else waiting.resolve(message.result);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    this.proc.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
  }

  async close() {
    this.send('Browser.close').catch(() => {});
    const timer = setTimeout(() => this.proc.kill('SIGKILL'), 3000);
    await this.exited;
    clearTimeout(timer);
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const browser = new Browser(args.chromium, args.flags);
  const requests = [];
  const exceptions = [];
  const pages = new Set(['about:blank']);
  try {
    const { targetInfos } = await browser.send('Target.getTargets');
    const page = targetInfos.find((t) => t.type === 'page');
    const { sessionId } = await browser.send('Target.attachToTarget', { targetId: page.targetId, flatten: true });
    const send = (method, params) => browser.send(method, params, sessionId);
    browser.listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === 'Network.requestWillBeSent') requests.push(m.params.request.url);
      if (m.method === 'Runtime.exceptionThrown') {
        const d = m.params.exceptionDetails;
        exceptions.push((d.exception && d.exception.description) || d.text);
      }
    });
    await send('Runtime.enable');
    await send('Page.enable');
    await send('Network.enable');
    await send('Network.emulateNetworkConditions',
               { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await send('Emulation.setDeviceMetricsOverride',
               { width: args.width, height: args.height, deviceScaleFactor: 1, mobile: false });

    const evaluate = async (expression) => {
      const r = await send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
      if (r.exceptionDetails) throw new Error(expression + ': ' + r.exceptionDetails.text);
      return r.result.value;
    };
    // Polls until expression is true; a page in the middle of loading may not answer.
    const waitFor = async (expression, what) => {
      const until = Date.now() + TIMEOUT_MS;
      for (;;) {
        try {
          if (await evaluate(expression)) return;
        } catch (e) {
          // the old document went away under the evaluation
        }
        if (Date.now() > until) {
          const seen = await evaluate('document.documentElement.outerHTML.slice(0, 300)').catch((e) => e.message);
          throw new Error('timed out waiting for ' + what + '; exceptions: ' + JSON.stringify(exceptions) +
                          '; the page begins: ' + seen);
        }
        await sleep(25);
      }
    };
    // Input is handled before the next animation frame; the second one has drawn it.
    const nextFrame = () => evaluate('new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))');
    const middle = { x: args.width / 2, y: args.height / 2 };
    const data = (key) => evaluate('document.documentElement.dataset.' + key + ' || ""');
    const settled = "['ready', 'error', 'empty'].includes(document.documentElement.dataset.state)";

    for (const step of args.steps) {
      if (step.name === 'open') {
        pages.add(step.value.replace(/#.*/, ''));
        const { errorText } = await send('Page.navigate', { url: step.value });
        if (errorText) throw new Error('cannot open ' + step.value + ': ' + errorText);
        await waitFor("document.readyState === 'complete' && " + settled, 'the page to settle');
      } else if (step.name === 'hash') {
        // the page answers hashchange with a frame; this listener comes after its own
        const hash = JSON.stringify(step.value);
        await evaluate('new Promise((done) => {' +
                       "  addEventListener('hashchange', () => requestAnimationFrame(() => requestAnimationFrame(done)), { once: true });" +
                       '  location.hash = ' + hash + ';' +
                       '})');
      } else if (step.name === 'pick') {
        const loads = Number(await data('loads'));
        const { root } = await send('DOM.getDocument');
        const { nodeId } = await send('DOM.querySelector', { nodeId: root.nodeId, selector: 'input[type=file]' });
        await send('DOM.setFileInputFiles', { nodeId, files: [path.resolve(step.value)] });
        await waitFor('Number(document.documentElement.dataset.loads) > ' + loads + ' && ' + settled,
                      'the page to read ' + step.value);
      } else if (step.name === 'drop') {
        const loads = Number(await data('loads'));
        const drag = { items: [], files: [path.resolve(step.value)], dragOperationsMask: 1 };
        for (const type of ['dragEnter', 'dragOver', 'drop']) {
          await send('Input.dispatchDragEvent', { type, x: middle.x, y: middle.y, data: drag });
        }
        await waitFor('Number(document.documentElement.dataset.loads) > ' + loads + ' && ' + settled,
                      'the page to read ' + step.value);
      } else if (step.name === 'drag') {
        const [dx, dy] = step.value.split(',').map(Number);
        const mouse = (type, f, buttons) => send('Input.dispatchMouseEvent',
          { type, x: middle.x + f * dx, y: middle.y + f * dy, button: 'left', buttons, clickCount: 1 });
        await mouse('mousePressed', 0, 1);
        for (let i = 1; i <= 8; ++i) await mouse('mouseMoved', i / 8, 1);
        await mouse('mouseReleased', 1, 0);
        await nextFrame();
      } else if (step.name === 'wheel') {
        await send('Input.dispatchMouseEvent',
                   { type: 'mouseWheel', x: middle.x, y: middle.y, deltaX: 0, deltaY: Number(step.value) });
        await nextFrame();
      } else if (step.name === 'pinch') {
        const d = Number(step.value);
        const fingers = (f) => [0, 1].map((id) => ({ id, x: middle.x + (id ? 1 : -1) * (20 + f * d), y: middle.y }));
        await send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers(0) });
        for (let i = 1; i <= 8; ++i) await send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(i / 8) });
        await send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        await nextFrame();
      } else if (step.name === 'shot') {
        const { data: png } = await send('Page.captureScreenshot', { format: 'png' });
        fs.writeFileSync(step.value, Buffer.from(png, 'base64'));
      } else if (step.name === 'report') {
        const one = (text) => String(text).trim().replace(/\s*\n\s*/g, ' | ').replace(/\s+/g, ' ');
        const own = requests.filter((u) => !pages.has(u.replace(/#.*/, '')));
        const lines = [
          'state: ' + (await data('state')),
          'message: ' + one(await evaluate("(document.getElementById('message') || {}).innerText || ''")),
          'panel: ' + one(await evaluate("(document.getElementById('panel') || {}).innerText || ''")),
          // only what shows: a box that is not drawn says nothing
          'conversion: ' + one(await evaluate("(() => { const box = document.getElementById('conversion');" +
                                              " return box && box.getClientRects().length ? box.innerText : ''; })()")),
          'hash: ' + (await evaluate('location.hash')),
          'first-frame-ms: ' + (await data('firstFrameMs')),
          'requests: ' + own.length,
          ...own.map((u) => 'request: ' + u),
          ...exceptions.map((e) => 'exception: ' + one(e)),
        ];
        process.stdout.write(lines.join('\n') + '\nend\n');
      } else {
        throw new Error('unknown step ' + step.name);
      }
    }
  } finally {
    await browser.close();
  }
}

main().then(() => process.exit(0), (e) => {
  process.stderr.write('browser_driver: ' + e.message + '\n');
  process.exit(1);
});
