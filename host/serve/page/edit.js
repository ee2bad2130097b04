// serve --edit's layout mode: a frame over each running gauge of the window that the mouse, a
// finger or the arrow keys move and resize while the gauge goes on running beneath it (with
// Arrange off the clicks reach the gauges again), a grid, the aspect kept unless asked, undo
// and redo, lines added from the gauges folder's modules and removed, and the save, after
// which the server loads the window again from the file and the page follows it.
import { pageZoom } from './gauges.js';

/**
 * The window's gauge lines as /api/edit gives them. `gauge`: the running gauge's index, -1 for a
 * placeholder's line; `place`: where it is drawn (window pixels); `native`: its own size.
 * @typedef {{ x: number, y: number, width: number, height: number }} Box
 * @typedef {{ key: string, module: string, x: number, y: number, width: number | null, height: number | null,
 *             parameter: string, gauge: number, place: Box | null,
 *             native: { width: number, height: number } | null }} EditLine
 * @typedef {{ file: string, window: string, version: string, modules: string[], lines: EditLine[] }} EditInfo
 * A line as the author has it now: `box` where it goes, `from` where the file puts it (null for
 * an added one), `sized` when an added one was resized.
 * @typedef {{ key: string, module: string, gauge: string, parameter: string, index: number, box: Box,
 *             from: Box | null, removed: boolean, sized: boolean, aspect: number,
 *             given: { width: number | null, height: number | null } }} Item
 * @typedef {{ saved: string, backup: string, reload: boolean }} SaveAnswer
 */

const ADDED_SIDE = 96;  // an added gauge's box until the reload gives its size

const editor = {
  /** @type {EditInfo | null} */ info: null,
  /** @type {Item[]} */ items: [],
  /** @type {string[]} */ undo: [],
  /** @type {string[]} */ redo: [],
  selected: -1,
  /** @type {HTMLElement[]} */ frames: [],
  /** @type {HTMLElement | null} */ box: null,
};

/** @param {string} id */
function el(id) { return /** @type {HTMLInputElement} */ (document.getElementById(id)); }

function gridStep() { return Math.max(1, Math.floor(Number(el('layout-grid').value) || 1)); }
/** @param {number} v */
function snap(v) { const g = gridStep(); return Math.round(v / g) * g; }

/** @param {string} text @param {boolean} [bad] */
function say(text, bad = false) {
  const s = el('layout-status');
  s.textContent = text;
  s.classList.toggle('bad', bad);
}

// The sizes the line gives, as the server writes them: unchanged as the file has them; a width
// alone while the aspect holds, as the simulator derives the height from it.
/** @param {Item} it */
function sizeText(it) {
  const b = it.box, f = it.from, given = it.given;
  if (!f) return it.sized ? `, ${b.width}, ${b.height}` : '';
  const same = b.width === f.width && b.height === f.height;
  const w = same ? given.width : b.width, derived = Math.max(1, Math.floor((2 * b.width + it.aspect) / (2 * it.aspect)));
  const h = same ? given.height : given.width !== null && given.height === null && derived === b.height ? null : b.height;
  return (w !== null || h !== null ? `, ${w === null ? '' : w}` : '') + (h !== null ? `, ${h}` : '');
}

/** @param {Item} it */
function lineText(it) {
  return `${it.key}=${it.module}, ${it.box.x}, ${it.box.y}${sizeText(it)}${it.parameter ? ', ' + it.parameter : ''}`;
}

/** @param {Item} it */
function changed(it) {
  const a = it.box, b = it.from;
  return !b || a.x !== b.x || a.y !== b.y || a.width !== b.width || a.height !== b.height;
}

function snapshot() { return JSON.stringify({ items: editor.items, selected: editor.selected }); }
/** @param {string} text */
function restore(text) {
  const s = /** @type {{ items: Item[], selected: number }} */ (JSON.parse(text));
  editor.items = s.items;
  editor.selected = s.selected;
  rebuildFrames();
}

// Before a change: what undo goes back to.
function remember() {
  editor.undo.push(snapshot());
  editor.redo = [];
}

/** @param {string[]} from @param {string[]} to */
function travel(from, to) {
  const back = from.pop();
  if (back === undefined) return;
  to.push(snapshot());
  restore(back);
}

// A frame and its gauge laid where the item's box is, at the page's zoom.
/** @param {Item} it @param {HTMLElement} frame */
function place(it, frame) {
  const z = pageZoom(), b = it.box;
  const style = { left: b.x * z + 'px', top: b.y * z + 'px', width: b.width * z + 'px', height: b.height * z + 'px' };
  Object.assign(frame.style, style);
  frame.hidden = it.removed;
  frame.classList.toggle('selected', editor.items.indexOf(it) === editor.selected);
  const gauge = it.index >= 0 ? document.getElementById(`gauge-${it.index}`) : null;
  if (gauge) {
    Object.assign(gauge.style, style);
    gauge.classList.toggle('layout-removed', it.removed);  // Show's own hiding stays as it is
  }
}

function showAll() {
  editor.items.forEach((it, i) => place(it, editor.frames[i]));
  const list = el('layout-lines');
  list.replaceChildren(...editor.items.map((it, i) => {
    const li = document.createElement('li');
    const b = it.box;
    li.textContent = `${lineText(it)}  — at ${b.x},${b.y}, ${b.width}×${b.height}` +
                     (it.removed ? ' (removed)' : !it.from ? ' (added)' : changed(it) ? ' (changed)' : '');
    li.className = i === editor.selected ? 'selected' : '';
    li.addEventListener('click', () => select(i));
    return li;
  }));
  el('layout-undo').disabled = editor.undo.length === 0;
  el('layout-redo').disabled = editor.redo.length === 0;
  el('layout-remove').disabled = editor.selected < 0 || editor.items[editor.selected].removed;
}

/** @param {number} i */
function select(i) {
  editor.selected = i;
  showAll();
}

function rebuildFrames() {
  for (const f of editor.frames) f.remove();
  editor.frames = editor.items.map((it, i) => buildFrame(it, i));
  showAll();
}

/** @param {Item} it @param {number} i */
function buildFrame(it, i) {
  const frame = document.createElement('div');
  frame.className = 'layout-frame' + (it.index < 0 ? ' added' : '');
  frame.id = `layout-frame-${it.key}`;
  frame.tabIndex = 0;
  frame.setAttribute('role', 'button');
  frame.setAttribute('aria-label', `${it.key} ${it.module}: drag to move, arrow keys move (Shift: 10 times)`);
  const label = document.createElement('span');
  label.className = 'layout-label';
  label.textContent = `${it.key} ${it.gauge}`;
  const handle = document.createElement('div');
  handle.className = 'layout-handle';
  handle.title = 'drag to resize (Shift: free aspect)';
  frame.append(label, handle);
  listenDrag(frame, i);
  frame.addEventListener('keydown', event => onKey(i, event));
  frame.addEventListener('focus', () => { if (editor.selected !== i) select(i); });
  if (editor.box) editor.box.appendChild(frame);
  return frame;
}

/** @param {number} i @param {KeyboardEvent} event */
function onKey(i, event) {
  const moves = /** @type {Record<string, [number, number]>} */ ({ ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] });
  const m = moves[event.key];
  if (!m) return;
  event.preventDefault();
  const step = gridStep() * (event.shiftKey ? 10 : 1), it = editor.items[i];
  remember();
  it.box = Object.assign({}, it.box, { x: it.box.x + m[0] * step, y: it.box.y + m[1] * step });
  showAll();
}

/** @param {PointerEvent} event */
function windowPoint(event) {
  const r = /** @type {HTMLElement} */ (editor.box).getBoundingClientRect(), z = pageZoom();
  return { x: (event.clientX - r.left) / z, y: (event.clientY - r.top) / z };
}

// The box a drag from `start` gives: moved, or resized from its corner.
/** @param {Item} it @param {Box} start @param {{ x: number, y: number }} d @param {boolean} resize @param {boolean} free */
function dragged(it, start, d, resize, free) {
  if (!resize) return Object.assign({}, start, { x: snap(start.x + d.x), y: snap(start.y + d.y) });
  const width = Math.max(1, snap(start.x + start.width + d.x) - start.x);
  const keep = el('layout-aspect').checked && !free;
  const height = keep ? Math.max(1, Math.round(width / it.aspect))
                      : Math.max(1, snap(start.y + start.height + d.y) - start.y);
  return Object.assign({}, start, { width, height });
}

/** @param {HTMLElement} frame @param {number} i */
function listenDrag(frame, i) {
  /** @type {{ at: { x: number, y: number }, start: Box, resize: boolean, before: string } | null} */
  let drag = null;
  frame.addEventListener('pointerdown', event => {
    if (event.button !== 0) return;
    event.preventDefault();
    frame.setPointerCapture(event.pointerId);
    frame.focus({ preventScroll: true });
    select(i);
    const it = editor.items[i];
    const resize = event.target instanceof HTMLElement && event.target.classList.contains('layout-handle');
    drag = { at: windowPoint(event), start: it.box, resize, before: snapshot() };
  });
  frame.addEventListener('pointermove', event => {
    if (!drag) return;
    const p = windowPoint(event), it = editor.items[i];
    it.box = dragged(it, drag.start, { x: p.x - drag.at.x, y: p.y - drag.at.y }, drag.resize, event.shiftKey);
    if (drag.resize && !it.from) it.sized = true;
    place(it, frame);
  });
  const end = () => {
    if (!drag) return;
    const it = editor.items[i], start = drag.start;
    if (JSON.stringify(it.box) !== JSON.stringify(start)) {
      editor.undo.push(drag.before);
      editor.redo = [];
    }
    drag = null;
    showAll();
  };
  frame.addEventListener('pointerup', end);
  frame.addEventListener('pointercancel', end);
}

/** @param {EditLine} line @returns {Item} */
function itemOf(line) {
  const box = line.place || { x: line.x, y: line.y, width: line.width || ADDED_SIDE, height: line.height || ADDED_SIDE };
  const aspect = line.native ? line.native.width / line.native.height : box.width / box.height;
  return { key: line.key, module: line.module, gauge: line.module.split('!').pop() || '', parameter: line.parameter,
           index: line.gauge, box, from: Object.assign({}, box), removed: false, sized: false, aspect,
           given: { width: line.width, height: line.height } };
}

// The next free gaugeNN after every line, as the server numbers an added one.
function nextKey() {
  const keys = editor.items.map(it => it.key).concat(editor.info ? editor.info.lines.map(l => l.key) : []);
  const highest = Math.max(-1, ...keys.map(k => Number(k.slice(5))));
  return 'gauge' + String(highest + 1).padStart(2, '0');
}

function addLine() {
  const module = el('layout-module').value, gauge = el('layout-gauge').value.trim() || module;
  if (!module) return;
  remember();
  editor.items.push({ key: nextKey(), module: `${module}!${gauge}`, gauge, parameter: '', index: -1,
                      box: { x: 0, y: 0, width: ADDED_SIDE, height: ADDED_SIDE }, from: null, removed: false,
                      sized: false, aspect: 1, given: { width: null, height: null } });
  editor.selected = editor.items.length - 1;
  rebuildFrames();
}

function removeLine() {
  const it = editor.items[editor.selected];
  if (!it) return;
  remember();
  if (it.from) it.removed = true;
  else editor.items.splice(editor.selected, 1);
  editor.selected = -1;
  rebuildFrames();
}

// What the save carries: the changed lines' numbers, the removed lines' names, the added lines.
function edits() {
  const kept = editor.items.filter(it => it.from && !it.removed && changed(it));
  return {
    version: editor.info ? editor.info.version : '',
    changed: kept.map(it => ({ key: it.key, x: it.box.x, y: it.box.y, width: it.box.width, height: it.box.height })),
    removed: editor.items.filter(it => it.from && it.removed).map(it => it.key),
    added: editor.items.filter(it => !it.from).map(it => Object.assign(
      { module: it.module.split('!')[0], gauge: it.gauge, x: it.box.x, y: it.box.y },
      it.sized ? { width: it.box.width, height: it.box.height } : {})),
  };
}

/** @param {string} path @param {Record<string, unknown>} body */
async function post(path, body) {
  const res = await fetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  const text = await res.text();
  if (!res.ok) throw Object.assign(new Error(text.trim()), { status: res.status });
  return /** @type {SaveAnswer} */ (JSON.parse(text));
}

// The server loads the window again and comes back on the same port: the page then does too.
async function followReload() {
  const old = editor.info ? editor.info.version : '';
  for (;;) {
    await new Promise(r => setTimeout(r, 300));
    try {
      const res = await fetch('/api/edit');
      if (res.ok && (/** @type {EditInfo} */ (await res.json())).version !== old) break;
    } catch {}
  }
  location.reload();
}

async function save() {
  el('layout-save').disabled = true;
  try {
    const answer = await post('/api/edit/save', edits());
    say(`saved into ${answer.saved} (the old file is ${answer.backup}); loading the window again…`);
    Object.assign(window, { layoutSaved: answer });
    await followReload();
  } catch (e) {
    const error = /** @type {Error & { status?: number }} */ (e);
    say(error.message, true);
    el('layout-reload').hidden = error.status !== 409;
    el('layout-save').disabled = false;
  }
}

async function reloadFromDisk() {
  await post('/api/edit/reload', {});
  say('loading the window again from the file…');
  await followReload();
}

/** @param {KeyboardEvent} event */
function onUndoKeys(event) {
  if (!(event.ctrlKey || event.metaKey)) return;
  const key = event.key.toLowerCase();
  if (key === 'z' && !event.shiftKey) travel(editor.undo, editor.redo);
  else if (key === 'y' || (key === 'z' && event.shiftKey)) travel(editor.redo, editor.undo);
  else return;
  event.preventDefault();
}

// The toolbar above the window: what it shows and each control's work.
function buildToolbar() {
  const bar = document.createElement('section');
  bar.id = 'layout-box';
  bar.innerHTML = `<h2>Layout</h2>
    <label><input type="checkbox" id="layout-arrange" checked> Arrange (off: clicks go to the gauges)</label>
    <label>Grid <input type="number" id="layout-grid" min="1" max="64" value="1"> px</label>
    <label><input type="checkbox" id="layout-aspect" checked> Keep aspect (Shift while resizing frees it)</label>
    <button type="button" id="layout-undo" title="Ctrl+Z">Undo</button>
    <button type="button" id="layout-redo" title="Ctrl+Y">Redo</button>
    <select id="layout-module" aria-label="module to add"></select>
    <input type="text" id="layout-gauge" size="12" placeholder="gauge name" aria-label="gauge name">
    <button type="button" id="layout-add">Add</button>
    <button type="button" id="layout-remove">Remove</button>
    <button type="button" id="layout-save">Save</button>
    <button type="button" id="layout-reload" hidden>Reload from the file</button>
    <p id="layout-status" role="status"></p><ol id="layout-lines"></ol>`;
  const panel = /** @type {HTMLElement} */ (document.getElementById('panel'));
  panel.prepend(bar);
  return bar;
}

function listenToolbar() {
  const arrange = el('layout-arrange');
  arrange.addEventListener('change', () => document.body.classList.toggle('arranging', arrange.checked));
  el('layout-undo').addEventListener('click', () => travel(editor.undo, editor.redo));
  el('layout-redo').addEventListener('click', () => travel(editor.redo, editor.undo));
  el('layout-add').addEventListener('click', addLine);
  el('layout-remove').addEventListener('click', removeLine);
  el('layout-save').addEventListener('click', () => { save(); });
  el('layout-reload').addEventListener('click', () => {
    reloadFromDisk().catch((/** @type {unknown} */ e) => say(String(e), true));
  });
  const module = el('layout-module');
  module.addEventListener('change', () => { el('layout-gauge').value = module.value; });
  document.addEventListener('keydown', onUndoKeys);
  // The gauges' code lays them out anew at a new zoom: the frames follow.
  const again = () => setTimeout(showAll, 0);
  el('zoom').addEventListener('change', again);
  addEventListener('resize', again);
}

/** The layout mode over a built window, if the server offers it. @param {EditInfo} info */
export function startEditor(info) {
  editor.info = info;
  editor.box = document.getElementById('window-box');
  editor.items = info.lines.filter(l => l.gauge >= 0).map(itemOf);
  buildToolbar();
  const module = /** @type {HTMLSelectElement} */ (document.getElementById('layout-module'));
  for (const m of info.modules) module.add(new Option(m, m));
  el('layout-gauge').value = module.value;
  listenToolbar();
  document.body.classList.add('arranging');
  rebuildFrames();
  Object.assign(window, { layoutEditor: editor });
}
