// Speed figure of the live page's map: `gaugehost serve --world demo` with both real modules
// (emulated) in headless Chromium, driven by the browser test's helpers; the map's frames drawn
// a second while the aircraft flies, beside the states the page took in that time.
//
//   node tests/browser/world_page_bench.mjs [--gaugehost PATH] [--gau-dir DIR] [--runs N] [--chromium PATH]
//
// Defaults: this checkout's build/release/host/gaugehost and dist/, 5 runs, chromium on PATH.
// Prints a Markdown table, one row a figure: its least, median and greatest over the runs and
// the load average when the first run began. Nothing here judges a figure: the exit code is 1
// only when something could not be measured.
import { loadavg } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Panel, startServer, stopServer, launchChromium, waitDrawn } from './panel_driver.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const WINDOW_MS = 10000;  // the frames are counted over

function options(argv) {
  const o = { gaugehost: join(ROOT, 'build/release/host/gaugehost'), gauDir: join(ROOT, 'dist'), runs: 5, chromium: undefined };
  const names = { '--gaugehost': 'gaugehost', '--gau-dir': 'gauDir', '--runs': 'runs', '--chromium': 'chromium' };
  for (let i = 0; i < argv.length; i += 2) {
    const key = names[argv[i]];
    if (!key || argv[i + 1] === undefined) throw new Error(`unknown or incomplete argument "${argv[i]}"`);
    o[key] = key === 'runs' ? Number(argv[i + 1]) : argv[i + 1];
  }
  if (!Number.isInteger(o.runs) || o.runs < 1) throw new Error('--runs takes a whole number from 1');
  return o;
}

const sleep = ms => new Promise(r => setTimeout(r, ms));
const median = xs => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

// The map's frames and the states the page took, a second, over WINDOW_MS.
async function measure(page) {
  const read = () => page.evaluate(() => ({ frames: window.panelMap.facts().frames, tick: window.panelState.tick }));
  const before = await read(), t0 = performance.now();
  await sleep(WINDOW_MS);
  const after = await read(), seconds = (performance.now() - t0) / 1000;
  return { frames: (after.frames - before.frames) / seconds, ticks: (after.tick - before.tick) / seconds };
}

async function main() {
  const o = options(process.argv.slice(2));
  const load = loadavg()[0];
  const server = await startServer(o.gaugehost, [join(o.gauDir, 'Brevanolis.gau'), join(o.gauDir, 'TESMORA.gau'),
                                                 '--world', 'demo']);
  const runs = { frames: [], ticks: [] };
  let browser;
  try {
    browser = await launchChromium(o.chromium);
    const page = browser.context.pages()[0] || await browser.context.newPage();
    const panel = new Panel();
    panel.attach(server.url, page);
    await page.goto(server.url + '/');
    await waitDrawn(page, 'both gauges drawn');
    await panel.until('the map drawn', () => page.evaluate(() => (window.panelMap?.facts().frames ?? 0) > 0));
    for (let run = 0; run < o.runs; run++) {
      const m = await measure(page);
      runs.frames.push(m.frames);
      runs.ticks.push(m.ticks);
      process.stderr.write(`map ${run + 1}/${o.runs}\n`);
    }
  } finally {
    if (browser) await browser.close();
    await stopServer(server.proc);
  }
  console.log('| figure (a page on serve --world demo, the aircraft flying) | min | median | max | runs | load average at the start |');
  console.log('|---|---|---|---|---|---|');
  for (const [name, values] of [['page map frames per second', runs.frames], ['ticks per second', runs.ticks]]) {
    const s = [...values].sort((a, b) => a - b);
    console.log(`| ${name} | ${s[0].toFixed(1)} | ${median(s).toFixed(1)} | ${s[s.length - 1].toFixed(1)} | ${s.length} | ${load.toFixed(1)} |`);
  }
}

main().catch(e => {
  console.error(`world_page_bench: cannot measure: ${e.message}`);
  process.exit(1);
});
